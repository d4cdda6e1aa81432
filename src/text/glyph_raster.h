// The two raster rules that every glyph composition shares, read on a 24-bit
// glyph buffer whose glyph was drawn in colour (1, 1, 1) on black: a pixel is
// set when its first byte is non-zero. Callers keep every sample inside the
// buffer's cleared area.
#pragma once

#include <cstdint>

namespace glyph_raster {

// Every glyph buffer is 640 × 480, 24 bits, top-down.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPitch = kWidth * 3;

inline int Sample(const uint8_t* bits, int x, int y) {
    return bits[static_cast<intptr_t>(y) * kPitch + static_cast<intptr_t>(x) * 3] != 0 ? 1 : 0;
}

// Coverage in eighths (0 to 8) of the output pixel whose double-size centre is
// (x, y): the centre, its four straight neighbours and the NE and SW
// diagonals, plus one when the centre is set and some opposite pair around it
// is set on both sides.
inline int Coverage(const uint8_t* bits, int x, int y) {
    const int p = Sample(bits, x, y);
    const int n = Sample(bits, x, y - 1);
    const int s = Sample(bits, x, y + 1);
    const int w = Sample(bits, x - 1, y);
    const int e = Sample(bits, x + 1, y);
    const int ne = Sample(bits, x + 1, y - 1);
    const int sw = Sample(bits, x - 1, y + 1);
    const int nw = Sample(bits, x - 1, y - 1);
    const int se = Sample(bits, x + 1, y + 1);
    int k = p + n + s + e + w + ne + sw;
    if (p && ((n && s) || (e && w) || (ne && sw) || (nw && se))) ++k;
    return k;
}

enum EdgeClass : int { kEdgeEmpty = 0, kEdgeGlyph = 1, kEdgeInner = 2, kEdgeOuter = 3 };

// The ring a pixel belongs to: the glyph itself, one pixel straight off it,
// two pixels straight off it, or none.
inline EdgeClass ClassifyEdge(const uint8_t* bits, int x, int y) {
    if (Sample(bits, x, y)) return kEdgeGlyph;
    if (Sample(bits, x, y - 1) | Sample(bits, x, y + 1) | Sample(bits, x - 1, y) | Sample(bits, x + 1, y))
        return kEdgeInner;
    if (Sample(bits, x, y - 2) | Sample(bits, x, y + 2) | Sample(bits, x - 2, y) | Sample(bits, x + 2, y))
        return kEdgeOuter;
    return kEdgeEmpty;
}

// Any of the eight neighbours set (the one-pixel outline of device contexts).
inline bool AnyNeighbour(const uint8_t* bits, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if ((dx || dy) && Sample(bits, x + dx, y + dy)) return true;
    return false;
}

}  // namespace glyph_raster
