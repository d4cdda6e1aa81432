// The DCs of what the presenter shows: the main window's client area, whose
// drawings are presented at once (the game draws there itself only while the
// display task presents nothing), and the screen, read from the presenter's
// last picture in the layer's one screen space.
#pragma once

#include "host/graphics/gdi.h"

namespace host {

// A DC over the client area of the window the presenter shows; null for any
// other window or while the presenter is closed. Free it with ReleaseDC.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// Only the driver "DISPLAY": a DC that reads the screen, where the client
// area shows the presenter's last picture and everything else is black.
// Null for any other driver or while the presenter is closed. Free it with
// DeleteDC.
HDC CreateDC(const char* driver, const char* device, const char* output, const void* init);

}  // namespace host
