// Pieces the glyph compositions share: the clipped area of one character and
// the double-size edge image of the opaque edge composition.
#pragma once

#include <algorithm>
#include <cstdint>

#include "text/glyph_raster.h"

namespace glyph_compose {

// The inner ring's grey, packed for each layout: half intensity, except 8888.
constexpr uint32_t kGrey555 = 0x3DEF;
constexpr uint32_t kGrey565 = 0x7BEF;
constexpr uint32_t kGrey888 = 0x808080;
constexpr uint32_t kGrey8888 = 0xAAAAAA;

// Output pixels (X, Y) of a character at (x, y), X in [x0, x1) and Y in
// [y0, y1), already clipped to a W × H destination.
struct Area {
    int x;
    int y;
    int x0;
    int x1;
    int y0;
    int y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// The 2c × h area at (x, y) clipped to W × H.
inline Area ClipArea(int x, int y, int c, int h, int W, int H) {
    const int64_t x0 = std::max<int64_t>(0, -static_cast<int64_t>(x));
    const int64_t x1 = std::min<int64_t>(2 * static_cast<int64_t>(c), static_cast<int64_t>(W) - x);
    const int64_t y0 = std::max<int64_t>(0, -static_cast<int64_t>(y));
    const int64_t y1 = std::min<int64_t>(h, static_cast<int64_t>(H) - y);
    Area a{x, y, 0, 0, 0, 0};
    if (x0 < x1 && y0 < y1) {
        a.x0 = static_cast<int>(x0);
        a.x1 = static_cast<int>(x1);
        a.y0 = static_cast<int>(y0);
        a.y1 = static_cast<int>(y1);
    }
    return a;
}

// Pixel memory: rows pitch bytes apart.
struct Pixels {
    uint8_t* bits;
    int pitch;
    template <class C>
    uint8_t* At(int x, int y) const {
        return bits + static_cast<intptr_t>(y) * pitch + static_cast<intptr_t>(x) * C::kBpp;
    }
};

// First sweep of the opaque edge composition over the double-size pixels of
// the area: work pixel (2X + i, 2Y + j) becomes the text colour, the grey or
// black by the edge ring of glyph pixel (8 + 2X + i, 8 + 2Y + j); an empty
// pixel takes the background pixel (x + X, y + Y).
template <class C>
void BuildEdgeImage(const uint8_t* glyph, const Pixels& work, const Area& a, uint32_t text, uint32_t grey,
                    const Pixels& background) {
    constexpr int P = glyph_raster::kPitch;
    for (int v = 2 * a.y0; v < 2 * a.y1; ++v) {
        const int py = 8 + v;
        const uint8_t* r0 = glyph + static_cast<intptr_t>(py) * P;
        const uint8_t* rm1 = r0 - P;
        const uint8_t* rp1 = r0 + P;
        const uint8_t* rm2 = r0 - 2 * P;
        const uint8_t* rp2 = r0 + 2 * P;
        for (int u = 2 * a.x0; u < 2 * a.x1; ++u) {
            const int o = 3 * (8 + u);
            uint32_t value;
            if (r0[o]) {
                value = text;
            } else if (r0[o - 3] | r0[o + 3] | rm1[o] | rp1[o]) {
                value = grey;
            } else if (r0[o - 6] | r0[o + 6] | rm2[o] | rp2[o]) {
                value = 0;
            } else {
                value = C::Load(background.At<C>(a.x + u / 2, a.y + v / 2));
            }
            C::Store(work.At<C>(u, v), value);
        }
    }
}

// The truncated per-field mean of the work image's 2 × 2 block of output
// pixel (X, Y).
template <class C>
uint32_t BlockAverage(const Pixels& work, int X, int Y) {
    return C::Average4(C::Load(work.At<C>(2 * X, 2 * Y)), C::Load(work.At<C>(2 * X + 1, 2 * Y)),
                       C::Load(work.At<C>(2 * X, 2 * Y + 1)), C::Load(work.At<C>(2 * X + 1, 2 * Y + 1)));
}

}  // namespace glyph_compose
