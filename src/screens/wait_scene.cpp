#include "screens/wait_scene.h"

#include "host/timer/clock.h"
#include "screens/screen_common.h"

CWaitScene::CWaitScene()
    : m_bSkipRequest(0), m_bSkippable(0), m_bNotifyWaiter(0), m_dwDuration(0), m_dwStartTime(0) {
    SetHandler(0, &CWaitScene::EventProc);
}

CWaitScene::~CWaitScene() { m_pfnHandler[0] = &CTask::EmptyProc; }

int CWaitScene::Start(uint32_t durationMs) {
    m_bNotifyWaiter = 1;
    m_dwStartTime = host::TimeMs();
    m_dwDuration = durationMs;
    screens::JoinFrame(this, this, m_WaitLink, kPriorityScene);
    m_bSkipRequest = 0;
    return 1;
}

int CWaitScene::EventProc() {
    if (m_WaitLink.CheckBlocked()) return 0;
    if (m_bSkipRequest == 1) {
        m_bSkipRequest = 0;
        Finish();
        return 0;
    }
    // Elapsed time rather than an end time: the clock wraps.
    if (host::TimeMs() - m_dwStartTime >= m_dwDuration) Finish();
    return 0;
}

void CWaitScene::Finish() {
    if (m_bNotifyWaiter == 1) m_WaitLink.Signal();
    m_bKilled = 1;
    SetRemoved(1);
    m_WaitLink.SetBlocked(1);
}

LRESULT CWaitScene::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (m_WaitLink.IsBlocked() || m_bSkippable != 1) return 0;
    if ((message == WM_KEYUP && wParam == VK_RETURN) || message == WM_LBUTTONUP) m_bSkipRequest = 1;
    return 0;
}
