// Plain pieces for checking blitters against their formulas: the blend
// tables' entries by direct arithmetic, 16-bit fields, the colour key, the
// rows a clipped blit touches found pixel by pixel, and mask fixtures.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <tuple>
#include <vector>

#include "platform/draw/direct_draw_surface.h"

namespace testsupport {

// floor(x · y / 255) and v − floor(v · a / 255).
int RefProduct(int x, int y);
int RefComplement(int v, int a);
// Moves d toward s by a / 255 as the table paths do.
int RefTableMix(int d, int s, int a);

bool Is16Bit(PixelFormat f);
// One colour field of a 16-bit pixel.
struct FieldSpec {
    int shift;
    int max;  // 31 or 63
    int Of(uint32_t v) const { return static_cast<int>(v >> shift) & max; }
    uint32_t Mask() const { return static_cast<uint32_t>(max) << shift; }
};
// Red, green, blue.
std::array<FieldSpec, 3> FieldSpecs(PixelFormat f);
// A 16-bit pixel from op(field) for each field (bit 15 of 555 is 0).
uint32_t ComposeFields(PixelFormat f, const std::function<int(const FieldSpec&)>& op);

uint32_t KeyOf(PixelFormat f);
bool RefIsKey(PixelFormat f, uint32_t raw);
// Turns about a quarter of the pixels into the key (in 8888 also with a
// fourth byte) and a few into values next to it, which are not: 555's key
// with bit 15 set, the others' with blue one above, and every layout's with
// green one step below full.
void PlantKeys(CDirectDrawSurface& s, uint32_t seed);

// Row y of the destination takes columns [x0, x1) from source row sy,
// column sx0 onward.
struct DrawnRow {
    int y;
    int x0;
    int x1;
    int sy;
    int sx0;
};
// The rows a blit of w × h from (sx, sy) to (dx, dy) draws, found from the
// bounds of both images directly.
std::vector<DrawnRow> DrawnRows(int dstW, int dstH, int srcW, int srcH, int dx, int dy, int w, int h, int sx, int sy);
// Their bounding rectangle, all zero for none.
RECT BoundsOf(const std::vector<DrawnRow>& rows);
std::tuple<LONG, LONG, LONG, LONG> AsTuple(const RECT& r);
std::tuple<LONG, LONG, LONG, LONG> DirtyOf(const CDirectDrawSurface& s);

// n bytes in runs of 0, of 255 and of other values.
std::vector<uint8_t> ByteRuns(size_t n, uint32_t seed);

}  // namespace testsupport
