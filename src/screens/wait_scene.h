// A task that ends after a given time, or earlier on Enter or a left click
// when skippable, and wakes the task that waits for it (the logo's hold).
#pragma once

#include <cstdint>

#include "platform/app/message_target.h"
#include "platform/app/task.h"

class CWaitScene : public CTask, public CMessageTarget {
public:
    CWaitScene();
    ~CWaitScene() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Joins the frame; the caller links its own wait link and sets skippable.
    int Start(uint32_t durationMs);
    void SetSkippable(int value) { m_bSkippable = value; }
    int EventProc();
    void Finish();

    CTaskWaitLink m_WaitLink;
    int32_t m_bSkipRequest;
    int32_t m_bSkippable;
    int32_t m_bNotifyWaiter;
    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
};
