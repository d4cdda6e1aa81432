// The extras list: four extra sound files in rows, the one clicked plays
// once, and a back button returns to the title, which waits for this screen.
#pragma once

#include <cstdint>

#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_surface.h"

class CExtraScreen : public CTask, public CMessageTarget {
public:
    static constexpr int kRows = 4;
    static constexpr int kBack = 5;

    CExtraScreen();
    ~CExtraScreen() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    int EventProc();

    int Open();
    int Draw(CDirectDrawSurface* target);
    int OnClick(int item);
    int ConfirmReturnToTitle();
    int Close();
    // Rows 1 to 4, the back button 5, or 0; an edge two rows share is the
    // upper row's.
    static int HitTest(int x, int y);

    int32_t GetState() const { return m_nState; }
    int32_t GetPlayingRow() const { return m_nPlayingRow; }

    CTaskWaitLink m_WaitLink;

private:
    CDirectDrawSurface m_Base;
    CDirectDrawSurface m_Parts;
    CDirectDrawSurface m_FirstFrame;
    CDirectDrawSurface m_OldScreen;
    int32_t m_nState;
    int32_t m_nClicked;
    int32_t m_nPlayingRow;
    int32_t m_bButtonHeld;
};
