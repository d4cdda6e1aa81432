// The full-screen screens and the small scenes around the story, as the game
// application owns them. The extras gallery is still a stand-in: it holds
// only what the application and the title call.
#pragma once

#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "screens/save_load_screen.h"
#include "screens/system_screen.h"
#include "screens/title_screen.h"
#include "screens/wait_scene.h"

class CDirectDrawSurface;

// Stand-in shape of a screen that is not built yet.
class CScreenBase : public CTask, public CMessageTarget {
public:
    LRESULT WndProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    // The question a screen asks on F2 or the menu's return to title; 1 when
    // it asked (its task is listed).
    int ConfirmReturnToTitle() { return 0; }
    CTaskWaitLink m_WaitLink;
};

// Stand-in until the extras are built: opening joins the frame and ends in
// the first frame, waking its waiter, so that the title never stays blocked.
class CFinishAtOnceScreen : public CScreenBase {
public:
    CFinishAtOnceScreen() { SetHandler(0, &CFinishAtOnceScreen::EventProc); }
    int EventProc();
    int OpenAndFinish();
};

class CExtraGallery : public CFinishAtOnceScreen {
public:
    int Open(CDirectDrawSurface* = nullptr, int = 0) { return OpenAndFinish(); }
};
