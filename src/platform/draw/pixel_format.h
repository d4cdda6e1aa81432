// The program-wide pixel-layout code, the transparent colour of keyed blits,
// the clip records every blitter computes, and the two blend tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/graphics/gdi.h"

// Decimal codes, not masks: 0 is GDI mode (the 24-bit DIB alone).
using PixelFormat = int32_t;
constexpr PixelFormat kPixelFormatGdi = 0;
constexpr PixelFormat kPixelFormat555 = 555;
constexpr PixelFormat kPixelFormat565 = 565;
constexpr PixelFormat kPixelFormat888 = 888;
constexpr PixelFormat kPixelFormat8888 = 8888;

// Bytes of one pixel; 0 for a code outside the five.
constexpr int BytesPerPixel(PixelFormat format) {
    switch (format) {
        case kPixelFormatGdi:
        case kPixelFormat888: return 3;
        case kPixelFormat8888: return 4;
        case kPixelFormat555:
        case kPixelFormat565: return 2;
        default: return 0;
    }
}
constexpr bool IsKnownPixelFormat(PixelFormat format) { return BytesPerPixel(format) != 0; }
// The layer's layout for a known code (GDI mode and 888 share one).
host::PixelLayout LayoutOf(PixelFormat format);

// Pure green is transparent in every layout.
struct ColorKey {
    static constexpr uint16_t k555 = 0x03E0;
    static constexpr uint16_t k565 = 0x07E0;
    static constexpr uint32_t k8888 = 0x00FF00;
    static constexpr bool Is555(uint16_t v) { return v == k555; }
    static constexpr bool Is565(uint16_t v) { return v == k565; }
    static constexpr bool Is24(const uint8_t* p) { return p[0] == 0 && p[1] == 255 && p[2] == 0; }
    static constexpr bool Is8888(uint32_t v) { return (v & 0xFFFFFF) == k8888; }
};

// One rectangle clipped against a bound.
struct ClipRecord {
    int32_t x;
    int32_t y;
    int32_t boundW;
    int32_t boundH;
    int32_t w;
    int32_t h;
    int32_t clipX;     // result: first column inside
    int32_t clipY;     // result: first row inside
    int32_t cutLeft;   // result: columns cut at the left
    int32_t cutTop;    // result: rows cut at the top
    int32_t clipW;     // result
    int32_t clipH;     // result
};
static_assert(sizeof(ClipRecord) == 48);

// The clip request and result of a two-image blit.
struct BltRect {
    int32_t dx;
    int32_t dy;
    int32_t dstWidth;
    int32_t dstHeight;
    int32_t srcWidth;
    int32_t srcHeight;
    int32_t clipDx;
    int32_t clipDy;
    int32_t clipSx;
    int32_t clipSy;
    int32_t clipWidth;
    int32_t clipHeight;
    int32_t dstRect[4];  // x, y, width, height that may be written
    int32_t srcRect[4];  // x, y, width, height to be read

    // 1 visible, 0 not (then the clipped width and height are 0). The
    // arithmetic runs in 64 bits: positions may be any int32.
    static int ClipRect(ClipRecord& r);
    // 1 when something is left to draw (the six results written), 0 otherwise
    // (the record unchanged).
    static int ClipBlt(BltRect& r);

    // The request of a blit of w × h from (sx, sy) of the source to (dx, dy).
    static BltRect ForBlt(int dx, int dy, int w, int h, int dstW, int dstH, int sx, int sy, int srcW,
                          int srcH);
    // The request of a fill of w × h at (x, y): only the destination clips.
    static BltRect ForFill(int x, int y, int w, int h, int dstW, int dstH);
};
static_assert(sizeof(BltRect) == 80);
static_assert(offsetof(BltRect, dstRect) == 48 && offsetof(BltRect, srcRect) == 64);

// Constant data, computed by the compiler with CDIB::InitBlendTables (dib.cpp):
// they lie in the program's read-only pages and cost nothing at start-up.
// Product[x][y] = floor(x · y / 255); Complement[v][a] = v − Product[v][a], so
// Product[s][a] + Complement[d][a] blends d toward s by a / 255 exactly.
namespace BlendTables {
struct Data {
    uint8_t product[256][256];
    uint8_t complement[256][256];
};
extern const Data kData;
inline constexpr const uint8_t (&Product)[256][256] = kData.product;
inline constexpr const uint8_t (&Complement)[256][256] = kData.complement;
}  // namespace BlendTables
