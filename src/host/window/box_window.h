// A message box of the layer's own on the window system: a small window of
// its own, drawn in software with the game's Japanese font, centred on the
// game's window (on the screen when there is none), answering keys and
// clicks in a loop of its own. The process does not fork for it.
#pragma once

#include <string>

#include "host/window/win_types.h"

namespace host {

// Runs the box until it is answered and stores the answer (IDOK or IDCANCEL).
// A box with an owner drops the input that came for the owner while it was
// open (see NoteOwnedBoxClosed), up to the moment it went.
// False, with the reason, when no box can be shown: no display, or a video
// driver that shows nothing (SDL's dummy and offscreen drivers), where a box
// would wait for ever.
// The caption is CP932, as the box's title.
bool RunBoxWindow(HWND owner, const std::string& cp932Text, const std::string& cp932Caption, UINT type, int* answer,
                  std::string* why);

}  // namespace host
