/*
 * Runs a timed pause as a frame task: Start notes the clock and joins the frame, EventProc
 * compares the elapsed time with the duration, and Finish wakes the waiter and retires the task.
 */
#include "screens/wait_scene.h"

#include "host/timer/clock.h"

CWaitScene::CWaitScene() : m_dwDuration(0), m_dwStartTime(0) {
    SetHandler(0, &CWaitScene::EventProc);
    m_bSkipRequest = 0;
    m_bSkippable = 0;
}

CWaitScene::~CWaitScene() = default;

int CWaitScene::Start(uint32_t durationMs) {
    m_bNotify = 1;
    m_dwStartTime = host::TimeMs();
    m_dwDuration = durationMs;
    StartTask();
    return 1;
}

int CWaitScene::EventProc() {
    if (FrameBlockedOrSkipped([this] { Finish(); })) return 0;
    // Elapsed time rather than an end time: the clock wraps.
    if (host::TimeMs() - m_dwStartTime >= m_dwDuration) Finish();
    return 0;
}

void CWaitScene::Finish() {
    // Start sets m_bNotify, so a caller that wants no wake-up must clear it after Start.
    if (m_bNotify == 1) m_WaitLink.Signal();
    m_bKilled = 1;
    SetRemoved(1);
    m_WaitLink.SetBlocked(1);
}

LRESULT CWaitScene::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (m_WaitLink.IsBlocked() || m_bSkippable != 1) return 0;
    if ((message == WM_KEYUP && wParam == VK_RETURN) || message == WM_LBUTTONUP) m_bSkipRequest = 1;
    return 0;
}
