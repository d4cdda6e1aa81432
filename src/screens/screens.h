// The full-screen screens and the small scenes around the story, as the game
// application owns them. The extras gallery is still a stand-in: it holds
// only what the application, the title and the settings screen call.
#pragma once

#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "screens/save_load_screen.h"
#include "screens/system_screen.h"
#include "screens/title_screen.h"
#include "screens/wait_scene.h"

class CDirectDrawSurface;

// Stand-in until the extras gallery is built: opening joins the frame and
// ends in the first frame, waking its waiter, so that the title never stays
// blocked.
class CExtraGallery : public CTask, public CMessageTarget {
public:
    CExtraGallery() { SetHandler(0, &CExtraGallery::EventProc); }
    LRESULT WndProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    int Open(CDirectDrawSurface* = nullptr, int = 0);
    int EventProc();
    int ConfirmReturnToTitle() { return 0; }
    CTaskWaitLink m_WaitLink;
};
