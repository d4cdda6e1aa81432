// The drawing operations that add, lighten, brighten or turn pixels do not
// mark what they change; their callers do, so that the display task presents
// it. Corners may come from saturated screen positions: they are clipped to the
// surface in 64 bits, and a rectangle left empty marks nothing.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/draw/direct_draw_surface.h"

inline void MarkChanged(CDirectDrawSurface* surface, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    if (!surface) return;
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, surface->GetWidth());
    bottom = std::min<int64_t>(bottom, surface->GetHeight());
    if (left >= right || top >= bottom) return;
    surface->AddDirtyRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                          static_cast<int>(bottom));
}
