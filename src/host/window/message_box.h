// Modal message boxes with CP932 text. Nothing is dispatched to the game's
// window while a box is open. Tests install a hook that records each box and
// answers it without blocking.
#pragma once

#include <functional>
#include <string>

#include "host/window/win_types.h"

namespace host {

struct MessageBoxCall {
    HWND owner;
    std::string text;     // CP932, as given
    std::string caption;  // CP932; empty for a null caption
    bool nullCaption;
    UINT type;
};

// Shows the box (the layer's own, host/window/box_window.h) and returns IDOK
// or IDCANCEL. A null caption shows "Error". Where no box can be shown (no
// display, or a video driver that shows nothing, as headless runs have) the
// box goes to standard error with the reason and answers IDOK for a box with
// only an OK button, IDCANCEL otherwise.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// The hook answers instead of any box; an empty function removes it.
void SetMessageBoxHook(std::function<int(const MessageBoxCall&)> hook);

}  // namespace host
