/*
 * Fades from whatever is on screen to a list of four sound rows and a back button, then redraws
 * the list every frame. Open registers the object for window messages and as a task, and blocks
 * m_WaitLink until the cross fade ends; EventProc and WndProc both do nothing while it is blocked.
 * Clicks go from WndProc through HitTest to OnClick, which changes the sound or only sets the
 * state. Closing happens in the next EventProc, which sees state 2 and calls Close.
 */
#include "screens/extra_screen.h"

#include <string>

#include "effects/effects.h"
#include "game/game_app.h"
#include "host/text/sj_literal.h"
#include "platform/app/mouse.h"
#include "platform/app/tov_window.h"
#include "platform/draw/display_task.h"
#include "resources/main_menu.h"
#include "screens/confirm_scene.h"
#include "screens/extra_data.h"

namespace {

// The rows touch without gaps: four of 28 pixels from y 232 end at y 344.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kRowX = 15;
constexpr int kRowY = 232;
constexpr int kRowW = 432;
constexpr int kRowH = 28;

}  // namespace

CExtraScreen::CExtraScreen() : m_nState(0), m_nClicked(0), m_nPlayingRow(-1), m_bButtonHeld(0) {
    SetHandler(0, &CExtraScreen::EventProc);
}

CExtraScreen::~CExtraScreen() { m_pfnHandler[0] = &CTask::EmptyProc; }

int CExtraScreen::Open() {
    CGameApp* app = GetGameApp();
    app->EnableMenuCommand(IDM_RETURN_TO_TITLE, 1);
    app->EnableMenuCommand(IDM_SAVE, 0);
    app->EnableMenuCommand(IDM_LOAD, 0);
    app->EnableMenuCommand(IDM_SYSTEM, 0);
    app->GetWindow()->GetTargetList()->Register(this, 0);
    app->GetTaskList()->AddTask(this, kPriorityScreen);
    m_WaitLink.SetBlocked(0);
    m_Base.Free();
    m_Parts.Free();
    m_Base.Load("mode_extra_base.bmp", app->GetPictureArchive());
    m_Parts.Load("mode_extra_parts.bmp", app->GetPictureArchive());
    m_nState = 1;
    m_nClicked = 0;
    m_nPlayingRow = -1;
    m_FirstFrame.Create(kWidth, kHeight, DDSCAPS_SYSTEMMEMORY);
    m_OldScreen.Create(kWidth, kHeight, DDSCAPS_SYSTEMMEMORY);
    CDirectDrawSurface* back = app->GetDraw()->GetBackBuffer();
    // The old picture is copied out first because the fade is also given the back buffer itself.
    m_OldScreen.Blt(0, 0, kWidth, kHeight, back, 0, 0, 0);
    // Draw reads the mouse, so a row already under the pointer is lit in the picture that fades
    // in.
    Draw(&m_FirstFrame);
    CCrossEffect* fade = app->GetExtraCrossEffect();
    fade->Start(1000, back, &m_OldScreen, &m_FirstFrame, 1, nullptr);
    fade->m_WaitLink.SetWaiter(&m_WaitLink);
    fade->SetSkippable(1);
    m_WaitLink.SetBlocked(1);
    return 1;
}

// Bounds are inclusive and rows are tested from the top: y 260 fits row 1 (232 to 260) and row 2
// (260 to 288), and row 1 wins.
int CExtraScreen::HitTest(int x, int y) {
    if (x >= kRowX && x <= kRowX + kRowW)
        for (int k = 1; k <= kRows; ++k) {
            const int top = kRowY + kRowH * (k - 1);
            if (y >= top && y <= top + kRowH) return k;
        }
    if (x >= 15 && x <= 135 && y >= 544 && y <= 600) return kBack;
    return 0;
}

int CExtraScreen::Draw(CDirectDrawSurface* target) {
    target->Blt(0, 0, kWidth, kHeight, &m_Base, 0, 0, 0);
    const auto [mx, my] = g_Mouse.GetPosition();
    const int hover = HitTest(mx, my);
    const bool playing = GetGameApp()->IsBgmPlaying() != 0;
    for (int k = 1; k <= kRows; ++k) {
        const int y = kRowY + kRowH * (k - 1);
        // Minus one leaves the row plain. The parts picture stacks three strips of 4 * 28 = 112
        // pixels: hover from 0, pressed from 112, playing from 224. Row 3 while playing is cut
        // from 224 + 56 = 280.
        int sy = -1;
        if (k - 1 == m_nPlayingRow) {
            if (playing) sy = 224 + kRowH * (k - 1);
        } else if (k == hover) {
            sy = (m_bButtonHeld ? 112 : 0) + kRowH * (k - 1);
        }
        if (sy >= 0) target->Blt(kRowX, y, kRowW, kRowH, &m_Parts, 0, sy, 1);
    }
    if (hover == kBack) target->Blt(15, 544, 120, 56, &m_Parts, m_bButtonHeld ? 120 : 0, 336, 1);
    return 1;
}

int CExtraScreen::OnClick(int item) {
    CGameApp* app = GetGameApp();
    if (item >= 1 && item <= kRows) {
        m_nPlayingRow = item - 1;
        // The old track stops before the lookup, so a row without a record or with an empty name
        // leaves silence.
        app->StopBgm();
        const ExtraNameEntry* record = app->GetExtraData()->GetExtra(item - 1);
        if (record && record->szName[0]) app->PlayBgm((std::string(record->szName) + ".ogg").c_str(), 0, 1);
    } else if (item == kBack) {
        m_nState = 2;
    }
    return 1;
}

// Returns 0 when this screen is not running, so the caller can tell that no question was asked. A
// yes takes the same path as the back button.
int CExtraScreen::ConfirmReturnToTitle() {
    CGameApp* app = GetGameApp();
    if (!app->GetTaskList()->HasTask(this)) return 0;
    CConfirmScene* confirm = app->GetConfirmScene();
    confirm->Ask(u8"タイトルに戻ります、宜しいですか？"_sj);
    if (confirm->GetResult() == CConfirmScene::kYes) OnClick(kBack);
    return 1;
}

int CExtraScreen::Close() {
    CGameApp* app = GetGameApp();
    for (CDirectDrawSurface* s : {&m_Base, &m_Parts, &m_FirstFrame, &m_OldScreen}) s->Free();
    m_bKilled = 1;
    SetRemoved(1);
    // Blocking keeps this object's own handlers idle from here on; the signal is for the task that
    // waits on this screen.
    m_WaitLink.SetBlocked(1);
    m_WaitLink.Signal();
    // As every screen opened from the title leaves the menu: the title's
    // return item would only rebuild the title's picture.
    app->EnableMenuCommand(IDM_RETURN_TO_TITLE, 0);
    app->EnableMenuCommand(IDM_SYSTEM, 1);
    app->EnableMenuCommand(IDM_SAVE, 0);
    app->EnableMenuCommand(IDM_LOAD, 0);
    app->StopBgm();
    return 1;
}

int CExtraScreen::EventProc() {
    if (m_WaitLink.CheckBlocked()) return 0;
    if (m_nState == 1) {
        Draw(GetGameApp()->GetDraw()->GetBackBuffer());
    } else if (m_nState == 2) {
        Close();
        m_nState = 0;
    }
    return 0;
}

LRESULT CExtraScreen::WndProc(HWND, UINT message, WPARAM, LPARAM) {
    if (m_WaitLink.IsBlocked()) return 0;
    switch (message) {
        case WM_LBUTTONDOWN:
            m_bButtonHeld = 1;
            return 0;
        case WM_LBUTTONUP: {
            m_bButtonHeld = 0;
            // The item is the one under the mouse at release, wherever the button went down.
            const auto [x, y] = g_Mouse.GetPosition();
            m_nClicked = HitTest(x, y);
            OnClick(m_nClicked);
            return 1;
        }
        case WM_RBUTTONUP:
            // Outside state 1 a right click is ignored, so a close already under way is not
            // requested again.
            if (m_nState != 1) return 0;
            m_nClicked = kBack;
            OnClick(kBack);
            return 1;
        default:
            return 0;
    }
}
