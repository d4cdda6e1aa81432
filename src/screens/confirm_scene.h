// Every yes/no question of the game: one modal box captioned with the
// game's title, whose answer stays here for the caller to read.
#pragma once

#include "platform/app/message_target.h"
#include "platform/app/task.h"

class CConfirmScene : public CTask, public CMessageTarget {
public:
    static constexpr int kYes = 2;
    static constexpr int kNo = 1;

    CConfirmScene();
    ~CConfirmScene() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Asks; the answer is in GetResult afterwards. Returns 1.
    int Ask(const char* text);
    int GetResult() const { return m_nResult; }
    // An answer given without asking (the script's own return to the title).
    void SetResult(int result) { m_nResult = result; }
    // True only while the question's box is open.
    bool IsAsking() const { return m_bAsking; }

    CTaskWaitLink m_WaitLink;

private:
    int32_t m_nResult;
    bool m_bAsking;
};
