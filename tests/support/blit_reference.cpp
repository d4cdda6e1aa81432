/*
 * Works out by direct arithmetic what a blit should produce, and fills surfaces and masks with
 * repeatable test data. DrawnRows gives the clipped rows, BoundsOf reduces them to a rectangle,
 * and AsTuple puts that in the same comparable form as DirtyOf's result. The generators use
 * wrapping unsigned arithmetic, so a seed gives the same data on each run.
 */
#include "support/blit_reference.h"

#include <algorithm>

#include "support/draw_fixture.h"

namespace testsupport {

int RefProduct(int x, int y) { return x * y / 255; }
int RefComplement(int v, int a) { return v - v * a / 255; }
// The two parts are rounded down separately, which can differ from rounding the whole blend once:
// d = 1, s = 2, a = 128 gives 1 + 1 = 2, while 1.5 rounded down is 1. Equal d and s come back
// unchanged.
int RefTableMix(int d, int s, int a) { return RefProduct(s, a) + RefComplement(d, a); }

bool Is16Bit(PixelFormat f) { return f == kPixelFormat555 || f == kPixelFormat565; }

std::array<FieldSpec, 3> FieldSpecs(PixelFormat f) {
    if (f == kPixelFormat555) return {FieldSpec{10, 31}, FieldSpec{5, 31}, FieldSpec{0, 31}};
    // Any format but 555 gets these fields, so the result has meaning only for the two 16-bit
    // formats.
    return {FieldSpec{11, 31}, FieldSpec{5, 63}, FieldSpec{0, 31}};
}

uint32_t ComposeFields(PixelFormat f, const std::function<int(const FieldSpec&)>& op) {
    uint32_t v = 0;
    // The mask drops excess bits instead of clamping, so 32 in a five-bit field becomes 0 and
    // cannot spill into its neighbour.
    for (const FieldSpec& s : FieldSpecs(f)) v |= static_cast<uint32_t>(op(s) & s.max) << s.shift;
    return v;
}

uint32_t KeyOf(PixelFormat f) {
    if (f == kPixelFormat555) return 0x03E0;
    if (f == kPixelFormat565) return 0x07E0;
    return 0x00FF00;
}

bool RefIsKey(PixelFormat f, uint32_t raw) {
    if (Is16Bit(f)) return raw == KeyOf(f);
    return (raw & 0xFFFFFF) == 0x00FF00;
}

void PlantKeys(CDirectDrawSurface& s, uint32_t seed) {
    const PixelFormat f = s.GetPixelFormat();
    const uint32_t key = KeyOf(f);
    const uint32_t notKey = f == kPixelFormat555 ? 0x83E0 : Is16Bit(f) ? 0x07E1 : 0x00FF01;
    const uint32_t alsoKey = f == kPixelFormat8888 ? 0xA500FF00u : key;
    // The key's red and blue with green one step below full.
    const uint32_t nearKey = f == kPixelFormat555 ? 0x03C0 : Is16Bit(f) ? 0x07C0 : 0x00FE00;
    uint32_t v = seed * 2246822519u + 3;
    for (int y = 0; y < s.GetHeight(); ++y) {
        for (int x = 0; x < s.GetWidth(); ++x) {
            v = v * 1103515245u + 12345u;
            // Of 16 values, 0 to 3 write a key, 4 and 5 a near miss, and the rest leave the pixel
            // as it was.
            const int pick = (v >> 20) % 16;
            if (pick < 3) SetRaw(s, x, y, key);
            if (pick == 3) SetRaw(s, x, y, alsoKey);
            if (pick == 4) SetRaw(s, x, y, notKey);
            if (pick == 5) SetRaw(s, x, y, nearKey);
        }
    }
}

std::vector<DrawnRow> DrawnRows(int dstW, int dstH, int srcW, int srcH, int dx, int dy, int w, int h, int sx, int sy) {
    std::vector<DrawnRow> rows;
    if (w <= 0 || h <= 0) return rows;
    // Destination column X reads source column X − dx + sx; both must lie in
    // their image and in the requested w × h.
    const int64_t shift = int64_t{sx} - dx;
    // The bounds come from 0 <= X + shift < srcW solved for X. With dx = -2, sx = 1, w = 5, srcW =
    // 10 and dstW = 8, shift is 3 and columns 0 to 2 are drawn, starting at source column 3.
    const int64_t x0 = std::max({int64_t{dx}, int64_t{0}, -shift});
    const int64_t x1 = std::min({int64_t{dx} + w, int64_t{dstW}, int64_t{srcW} - shift});
    if (x0 >= x1) return rows;
    for (int64_t Y = std::max<int64_t>(dy, 0); Y < std::min<int64_t>(int64_t{dy} + h, dstH); ++Y) {
        const int64_t SY = Y - dy + sy;
        // SY rises in step with Y, so skipping happens only at the two ends and the kept rows are
        // contiguous.
        if (SY < 0 || SY >= srcH) continue;
        rows.push_back({static_cast<int>(Y), static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(SY),
                        static_cast<int>(x0 + shift)});
    }
    return rows;
}

RECT BoundsOf(const std::vector<DrawnRow>& rows) {
    if (rows.empty()) return RECT{0, 0, 0, 0};
    // The first and last row are enough because the rows are contiguous and share one column
    // range; right and bottom are exclusive.
    RECT r{rows.front().x0, rows.front().y, rows.front().x1, rows.back().y + 1};
    return r;
}

std::tuple<LONG, LONG, LONG, LONG> AsTuple(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

std::tuple<LONG, LONG, LONG, LONG> DirtyOf(const CDirectDrawSurface& s) {
    RECT r;
    s.GetDirtyRect(&r);
    return AsTuple(r);
}

std::vector<uint8_t> ByteRuns(size_t n, uint32_t seed) {
    std::vector<uint8_t> a(n);
    uint32_t v = seed * 747796405u + 11;
    for (size_t i = 0; i < n;) {
        v = v * 1664525u + 1013904223u;
        const int kind = (v >> 28) % 3;
        const size_t run = 1 + ((v >> 12) % 13);
        for (size_t k = 0; k < run && i < n; ++k, ++i) {
            v = v * 1664525u + 1013904223u;
            // The third kind may also yield 0 or 255 by chance.
            a[i] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(v >> 24);
        }
    }
    return a;
}

}  // namespace testsupport
