/*
 * Sets up and takes down the in-game scene, ties it to a game system, and decides what each draw
 * call copies to the back buffer. Binding hands the system pointers to the scene's own flags and
 * backlog, so they have to be withdrawn before the scene goes. Drawing works from requests set
 * elsewhere: m_Page[0] is the picture without windows, and m_Frame is the composed frame that can
 * be shown again.
 */
#include "game/scene/game_main.h"

#include "game/game_system.h"
#include "platform/app/tov_app.h"

CGameMain::CGameMain()
    : m_nSavedAuto(0),
      m_nSavedSkip(0),
      m_bWindowsDirty(0),
      m_nHoverButton(0),
      m_nRedrawRequest(0),
      m_nSceneState(0),
      m_nHoverChoice(-1),
      m_bBarOpen(0),
      m_bLeftButtonHeld(0),
      m_bMessageWindowEnabled(1),
      m_bScriptEnd(0),
      m_bEndFlag(0),
      m_bPageWait(0),
      m_bAdvanceRequest(0),
      m_bBarRequest(0),
      m_nRevealState(0),
      m_bBacklogRequest(0),
      m_bSkipping(0),
      m_bSystemScreenRequest(0),
      m_nReturnRequest(0),
      m_nPendingCommand(0),
      m_nChoiceMove(0),
      m_nWaitIconCall(0),
      m_TimedWait{},
      m_AutoWait{},
      m_pTaskList(nullptr),
      m_pMesWinDraw(nullptr),
      m_pRain(nullptr),
      m_pSnow(nullptr),
      m_pLeaves(nullptr),
      m_pSystem(nullptr),
      m_pPictures(nullptr),
      m_pBackBuffer(nullptr) {
    SetName("CGameMain::EventProc");
    CMessageTarget::m_strName = "CGameMain";
    SetHandler(0, &CGameMain::DrawProc);
    SetHandler(1, &CGameMain::EventProc);
    ResetButtonState();
    ClearTextReveal(m_Reveal);
}

CGameMain::~CGameMain() {
    // From here on a handler call reaches EmptyProc and not a scene that is half taken down.
    for (TaskHandler& h : m_pfnHandler) h = &CTask::EmptyProc;
    ResetScene();
    Bind(nullptr, nullptr);  // the system may outlive the scene
}

void CGameMain::Bind(CGameSystem* system, CArchive* pictures) {
    // A system being replaced would otherwise keep pointers into this scene. Binding the same
    // system again skips this and just sets them anew.
    if (m_pSystem && m_pSystem != system) {
        m_pSystem->SetSceneFlags(nullptr, nullptr);
        m_pSystem->SetHistory(nullptr);
    }
    m_pSystem = system;
    m_pPictures = pictures;
    m_Select.SetPictureArchive(pictures);
    if (m_pSystem) {
        m_pSystem->SetSceneFlags(&m_bScriptEnd, &m_bSkipping);
        // The scene's backlog is the ring that "WinClear" and the choices write.
        m_pSystem->SetHistory(&m_History);
    }
}

CDirectDrawSurface* CGameMain::GetBackBuffer() {
    // Without a surface set here, the application and its draw object must already exist.
    return m_pBackBuffer ? m_pBackBuffer : GetApp()->GetDraw()->GetBackBuffer();
}

GameState* CGameMain::LiveState() const { return m_pSystem ? m_pSystem->GetSystemData().GetState() : nullptr; }

void CGameMain::ReleaseSurfaces() {
    for (CDirectDrawSurface& s : m_Page) s.Free();
    m_WindowParts.Free();
    for (CDirectDrawSurface& s : m_Work) s.Free();
    m_Frame.Free();
    m_WeatherMask.Free();
    m_ScrollSurface.Free();
    m_PlaceParts.Free();
    for (CDirectDrawSurface& s : m_PlacePictures) s.Free();
}

int CGameMain::DrawProc() {
    CDirectDrawSurface* back = GetBackBuffer();
    if (!back) return 0;
    // Only the logic handler takes a signal off the link: it must see it.
    if (m_WaitLink.IsBlocked()) {
        // While a wait blocks the scene, only state 4 keeps copying the frame; in other states the
        // back buffer is left alone.
        if (m_nSceneState == 4) back->Blt(0, 0, kScreenWidth, kScreenHeight, &m_Frame, 0, 0, 0);
        return 0;
    }
    const GameState* state = LiveState();
    const bool weather = state && (state->rain.nOn || state->snow.nOn || state->leaves.nOn);
    // One branch runs per call. If both requests are set, the redraw stays pending for a later
    // call, and with the message window disabled neither is cleared.
    if (m_bWindowsDirty == 1 && IsMessageWindowEnabled()) {
        // Under weather the whole frame is put back first, so that the windows are not drawn over
        // what the last call left.
        if (weather) back->Blt(0, 0, kScreenWidth, kScreenHeight, &m_Frame, 0, 0, 0);
        // Restores rows 350 to 483, the open bar's strip, from the page.
        if (m_bBarOpen) back->Blt(0, 350, kScreenWidth, 134, &m_Page[0], 0, 350, 0);
        if (state) RestoreAndDrawWindows(back, *state);
        m_bWindowsDirty = 0;
    } else if (m_nRedrawRequest == 1 && IsMessageWindowEnabled()) {
        // The windows are drawn into m_Frame as well, so later weather copies already contain
        // them.
        m_Frame.Blt(0, 0, kScreenWidth, kScreenHeight, &m_Page[0], 0, 0, 0);
        if (state) DrawWindows(&m_Frame, *state);
        back->Blt(0, 0, kScreenWidth, kScreenHeight, &m_Frame, 0, 0, 0);
        m_nRedrawRequest = 0;
    } else if (weather) {
        back->Blt(0, 0, kScreenWidth, kScreenHeight, &m_Frame, 0, 0, 0);
    }
    return 0;
}
