// The scene's keys, mouse and button pictures. Until scene input comes, a
// left click is the only input: it asks the runner to go on. No button is
// drawn or hit, and no command waits.
#include "game/game_app.h"
#include "game/scene/game_main.h"
#include "platform/app/tov_app.h"
#include "screens/screens.h"

LRESULT CGameMain::WndProc(HWND, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_LBUTTONDOWN:
        m_bLeftButtonHeld = 1;
        RequestAdvance();
        break;
    case WM_LBUTTONUP:
        m_bLeftButtonHeld = 0;
        break;
    default:
        break;
    }
    return 0;
}

void CGameMain::DrawButtons(CDirectDrawSurface*) {}

void CGameMain::ResetButtonState() { m_nHoverButton = 0; }

int CGameMain::HitTestButtons() { return -1; }

int CGameMain::PressButton(int) { return 0; }

int CGameMain::DispatchCommand() {
    m_nPendingCommand = 0;
    return 0;
}

int CGameMain::OpenSystemScreen() {
    if (!GetApp()) return 0;
    CSystemScreen* screen = GetGameApp()->GetSystemScreen();
    screen->Prepare();
    screen->Open();
    screen->m_WaitLink.SetWaiter(&m_WaitLink);
    m_WaitLink.SetBlocked(1);
    return 1;
}

int CGameMain::RequestHideWindow() {
    // The window comes back with the next click (or the bar's request).
    if (!GetApp() || !GetApp()->GetTaskList()->HasTask(this) || !IsMessageWindowEnabled()) return 0;
    SetMessageWindowEnabled(0);
    m_nSceneState = 4;
    m_nRedrawRequest = 1;
    m_Frame.Blt(0, 0, kScreenWidth, kScreenHeight, &m_Page[0], 0, 0, 0);
    if (CDirectDrawSurface* back = GetBackBuffer()) back->Blt(0, 0, kScreenWidth, kScreenHeight, &m_Page[0], 0, 0, 0);
    return 1;
}

void CGameMain::RequestSave() {
    StopAutoOrSkip();
    if (!GetApp()) return;
    CSaveLoadScreen* screen = GetGameApp()->GetSaveLoadScreen();
    screen->Open(GetBackBuffer(), 0);
    screen->m_WaitLink.SetWaiter(&m_WaitLink);
    m_WaitLink.SetBlocked(1);
}

void CGameMain::RequestLoad() {
    StopAutoOrSkip();
    if (!GetApp()) return;
    CSaveLoadScreen* screen = GetGameApp()->GetSaveLoadScreen();
    screen->Open(GetBackBuffer(), 1);
    screen->m_WaitLink.SetWaiter(&m_WaitLink);
    m_WaitLink.SetBlocked(1);
}

int CGameMain::AskReturnToTitle() {
    if (!GetApp() || !GetApp()->GetTaskList()->HasTask(this)) return 0;
    m_nReturnRequest = kReturnByPlayer;
    return 1;
}
