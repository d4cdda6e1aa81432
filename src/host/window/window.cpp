#include "host/window/window.h"

namespace host {

void* WindowNativeHandle(HWND) { return nullptr; }
void NoteOwnModalStarting() {}
void NoteOwnModalEnded() {}

}  // namespace host
