/*
 * Draws the bound scene's windows and wait icon over the back buffer while enabled. StartIn lists
 * and enables the task, Bind supplies the scene and perhaps a state, and EventProc does nothing
 * until both have happened.
 */
#include "text/mes_win_draw.h"

#include "game/data/game_state.h"
#include "game/game_app.h"
#include "game/game_system.h"
#include "platform/app/tov_app.h"
#include "platform/draw/display_task.h"

CMesWinDraw::CMesWinDraw() : m_bEnabled(0), m_pScene(nullptr), m_pState(nullptr), m_pBackBuffer(nullptr) {
    SetName("CMesWinDraw::EventProc");
    SetHandler(0, &CMesWinDraw::EventProc);
}

CMesWinDraw::~CMesWinDraw() = default;

int CMesWinDraw::Start() { return StartIn(*GetApp()->GetTaskList()); }

int CMesWinDraw::StartIn(CTaskList& list) {
    const int result = list.AddTask(this, kPriorityMessageWindow);
    m_bEnabled = 1;
    return result;
}

void CMesWinDraw::Bind(CMessageWindowScene* scene, const GameState* state) {
    m_pScene = scene;
    m_pState = state;
}

int CMesWinDraw::EventProc() {
    if (m_bEnabled == 0 || !m_pScene) return 0;
    CDirectDrawSurface* back = m_pBackBuffer;
    const GameState* state = m_pState;
    // What was not supplied is looked up on each run and kept in locals, so a changed buffer or
    // state is picked up in the next frame.
    if (!back || !state) {
        CGameApp* app = GetGameApp();
        if (!back) back = app->GetDraw()->GetBackBuffer();
        if (!state) state = app->GetGameSystem()->GetSystemData().GetState();
    }
    if (!back) return 0;
    // While the scene waits, a transition or effect redraws the back buffer
    // each frame and the windows go back on top here.
    if (state && m_pScene->GetState() == 1 && state->nWindowsShown == 1) m_pScene->DrawWindows(back, *state);
    // Drawn whether or not the windows were, since the scene itself decides about the icon.
    m_pScene->DrawWaitIcon(back, kWaitIconX, kWaitIconY);
    return 0;
}
