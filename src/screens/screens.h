// The full-screen screens and the small scenes around the story, as the game
// application owns them. Until the screens are built these hold only what
// the application's start-up, frame loop and shut-down call on them.
#pragma once

#include "platform/app/message_target.h"
#include "platform/app/task.h"

class CDirectDrawSurface;

class CScreenBase : public CTask, public CMessageTarget {
public:
    LRESULT WndProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    // The question a screen asks on F2 or the menu's return to title; 1 when
    // it asked (its task is listed).
    int ConfirmReturnToTitle() { return 0; }
    CTaskWaitLink m_WaitLink;
};

class CTitleScreen : public CScreenBase {
public:
    // Until the title's menu is built, opening it begins the story at once,
    // as its new-game item does, when the game has a first script.
    int Open();
    int OpenSkipLogo() { return 1; }
    // The menu's load and system items, chosen from the application's keys.
    int SelectLoad() { return 1; }
    int SelectSystem() { return 1; }
    // The picture the title shows behind its menu, made while the scene ends.
    int BuildBackground() { return 1; }
};
class CSystemScreen : public CScreenBase {
public:
    int Open() { return 1; }
    // Readies the screen and draws it, for the fade that opens it.
    int Prepare() { return 1; }
    int Draw(CDirectDrawSurface*) { return 1; }
};
class CSaveLoadScreen : public CScreenBase {
public:
    // Over the scene's picture; mode 0 saves, 1 loads.
    int Open(CDirectDrawSurface*, int) { return 1; }
};
class CExtraGallery : public CScreenBase {
public:
    int Open() { return 1; }
};
class CWaitScene : public CScreenBase {};
