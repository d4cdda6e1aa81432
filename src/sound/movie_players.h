// The two movie players, one for each drawing mode. Until movies are built
// these hold only what the game application calls on them.
#pragma once

#include <string>

#include "platform/app/message_target.h"
#include "platform/app/task.h"

// Stand-ins: Open reports that nothing could be played, so the script goes on.
class CDxShowMovie : public CTask, public CMessageTarget {
public:
    LRESULT WndProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    int Open(const std::string&) { return 0; }
    int Close() { return 0; }
    CTaskWaitLink m_WaitLink;
};

class CMciMovie : public CTask, public CMessageTarget {
public:
    LRESULT WndProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    int Open(const std::string&) { return 0; }
    void SetSkippable(int) {}
    int Close() { return 0; }
    CTaskWaitLink m_WaitLink;
};
