// The main window and its message queue, standing in for USER32: window
// classes and procedures, properties, a FIFO queue fed from SDL's events with
// Windows' merging, capture, the cursor, and the nominal frame metrics.
#pragma once

#include "host/window/win_types.h"

namespace host {

// The SDL window behind a handle, or null.
void* WindowNativeHandle(HWND window);

// Our own modal boxes steal the focus; the focus events they cause are not the
// player switching to another program.
void NoteOwnModalStarting();
void NoteOwnModalEnded();

}  // namespace host
