// Painting a window in answer to WM_PAINT: the paint DC covers the client
// area in the presenter's layout, and ending the paint shows what was drawn
// and validates the window, so no further WM_PAINT comes for it.
#pragma once

#include "host/graphics/gdi.h"
#include "host/window/win_types.h"

namespace host {

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;  // the whole client area: the layer keeps no finer region
};

// Null (and nothing validated) when the window is gone or has no client area.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
bool EndPaint(HWND window, const PAINTSTRUCT* paint);

}  // namespace host
