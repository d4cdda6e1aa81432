/*
 * Maps pixel formats to host layouts and clips blits and fills, treating each axis separately. A
 * two-image blit is clipped three times: the source against its image, the destination area
 * against its own, then what survives of the source against what survives of the destination.
 * Positions are widened to 64 bits first, so sums cannot overflow.
 */
#include "platform/draw/pixel_format.h"

#include <algorithm>

host::PixelLayout LayoutOf(PixelFormat format) {
    switch (format) {
        case kPixelFormat555: return host::PixelLayout::Rgb555;
        case kPixelFormat565: return host::PixelLayout::Rgb565;
        case kPixelFormat8888: return host::PixelLayout::Bgrx32;
        // GDI mode and 888 land here, but so does any unknown code; IsKnownPixelFormat tells them
        // apart.
        default: return host::PixelLayout::Bgr24;
    }
}

namespace {

// One axis of a clip in 64 bits: position, length and bound in, clipped
// position, cut and length out. False when nothing is left.
struct Axis {
    int64_t pos;
    int64_t len;
    int64_t bound;
    int64_t clipPos;
    int64_t cut;
    int64_t clipLen;
};

bool ClipAxis(Axis& a) {
    // Rejecting empty and outside spans first keeps clipLen at 1 or more. Position -5, length 20,
    // bound 10 gives clipPos 0, cut 5, clipLen 10.
    if (a.len <= 0 || a.bound <= 0 || a.pos >= a.bound || a.pos + a.len <= 0) return false;
    a.clipPos = std::max<int64_t>(a.pos, 0);
    a.cut = std::max<int64_t>(-a.pos, 0);
    a.clipLen = std::min(a.pos + a.len, a.bound) - a.clipPos;
    return true;
}

bool Clip2(Axis& x, Axis& y) {
    // Both axes are judged before either is used, as one rectangle.
    const bool vx = ClipAxis(x);
    const bool vy = ClipAxis(y);
    return vx && vy;
}

}  // namespace

int BltRect::ClipRect(ClipRecord& r) {
    Axis x{r.x, r.w, r.boundW, 0, 0, 0};
    Axis y{r.y, r.h, r.boundH, 0, 0, 0};
    if (!Clip2(x, y)) {
        // Only the sizes are cleared; the other result fields keep their old values, so check the
        // return value before using them.
        r.clipW = 0;
        r.clipH = 0;
        return 0;
    }
    r.clipX = static_cast<int32_t>(x.clipPos);
    r.clipY = static_cast<int32_t>(y.clipPos);
    r.cutLeft = static_cast<int32_t>(x.cut);
    r.cutTop = static_cast<int32_t>(y.cut);
    r.clipW = static_cast<int32_t>(x.clipLen);
    r.clipH = static_cast<int32_t>(y.clipLen);
    return 1;
}

int BltRect::ClipBlt(BltRect& r) {
    Axis sx{r.srcRect[0], r.srcRect[2], r.srcWidth, 0, 0, 0};
    Axis sy{r.srcRect[1], r.srcRect[3], r.srcHeight, 0, 0, 0};
    if (!Clip2(sx, sy)) return 0;
    Axis dx{r.dstRect[0], r.dstRect[2], r.dstWidth, 0, 0, 0};
    Axis dy{r.dstRect[1], r.dstRect[3], r.dstHeight, 0, 0, 0};
    if (!Clip2(dx, dy)) return 0;
    // The clipped source block, placed where it lands relative to the clipped
    // destination area.
    const int64_t x3 = static_cast<int64_t>(r.dx) + sx.clipPos - r.srcRect[0] - dx.clipPos;
    const int64_t y3 = static_cast<int64_t>(r.dy) + sy.clipPos - r.srcRect[1] - dy.clipPos;
    Axis bx{x3, sx.clipLen, dx.clipLen, 0, 0, 0};
    Axis by{y3, sy.clipLen, dy.clipLen, 0, 0, 0};
    if (!Clip2(bx, by)) return 0;
    // Back from area-relative to image coordinates. Source x -3, destination x 10, width 20,
    // images 100 and 15 wide: x3 is 3, so two columns are drawn at 13 from source column 0.
    r.clipDx = static_cast<int32_t>(bx.clipPos + dx.clipPos);
    r.clipDy = static_cast<int32_t>(by.clipPos + dy.clipPos);
    r.clipSx = static_cast<int32_t>(sx.clipPos + bx.clipPos - x3);
    r.clipSy = static_cast<int32_t>(sy.clipPos + by.clipPos - y3);
    r.clipWidth = static_cast<int32_t>(bx.clipLen);
    r.clipHeight = static_cast<int32_t>(by.clipLen);
    return 1;
}

BltRect BltRect::ForBlt(int dx, int dy, int w, int h, int dstW, int dstH, int sx, int sy, int srcW, int srcH) {
    BltRect r{};
    r.dx = dx;
    r.dy = dy;
    r.dstWidth = dstW;
    r.dstHeight = dstH;
    r.srcWidth = srcW;
    r.srcHeight = srcH;
    r.dstRect[0] = dx;
    r.dstRect[1] = dy;
    r.dstRect[2] = w;
    r.dstRect[3] = h;
    r.srcRect[0] = sx;
    r.srcRect[1] = sy;
    r.srcRect[2] = w;
    r.srcRect[3] = h;
    return r;
}

BltRect BltRect::ForFill(int x, int y, int w, int h, int dstW, int dstH) {
    // The made-up source is exactly w × h, so the source clip cuts nothing, and an empty size
    // still fails in ClipBlt.
    BltRect r = ForBlt(x, y, w, h, dstW, dstH, 0, 0, w, h);
    return r;
}
