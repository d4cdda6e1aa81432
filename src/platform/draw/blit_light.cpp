// Lines lightened toward white (rain streaks) and the scaled additive blit of
// small pictures (snow flakes), each optionally kept out of masked areas.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/draw/blit_helpers.h"

namespace {

using BlendTables::Complement;
using fx::Fields;

// Side bits for OutCode. Each is its own power of two, so a corner region combines two of them,
// such as left and top giving 5, and two codes can be compared with a single AND.
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kTop = 4;
constexpr int kBottom = 8;

// Both bounds are inclusive: x == right or y == bottom still yields 0, so callers pass width - 1
// and height - 1.
int OutCode(int x, int y, int left, int top, int right, int bottom) {
    return (x < left ? kLeft : 0) | (x > right ? kRight : 0) | (y < top ? kTop : 0) | (y > bottom ? kBottom : 0);
}

// a + (b − a) × (e − base) / (to − base), truncating toward zero. The
// product of two int32 differences needs more than 64 bits.
int64_t Intersect(int a, int b, int e, int base, int to) {
    const __int128 num = static_cast<__int128>(int64_t{b} - a) * (int64_t{e} - base);
    return int64_t{a} + static_cast<int64_t>(num / (int64_t{to} - base));
}

// Moves one pixel toward white by the level (already 0..255).
void LightenAt(PixelFormat format, uint8_t* p, int level) {
    // Level 0 leaves the 16-bit formats unchanged, and their formulas differ. The 555 case mixes
    // toward 31, so level 255 lifts 0 to 30 (7905 >> 8) and keeps 31 at 31. The 565 case adds a
    // fixed step and clamps, so a level below 4 changes nothing and 4 to 7 moves green alone.
    switch (format) {
        case kPixelFormat555: {
            const Fields f = fx::Split(false, blit::Load16(p));
            const auto up = [level](int v) { return (v * (256 - level) + 31 * level) >> 8; };
            blit::Store16(p, fx::Join(false, {up(f.r), up(f.g), up(f.b)}));
            return;
        }
        case kPixelFormat565: {
            const Fields f = fx::Split(true, blit::Load16(p));
            blit::Store16(p, fx::Join(true, {std::min(f.r + (level >> 3), 31), std::min(f.g + (level >> 2), 63),
                                             std::min(f.b + (level >> 3), 31)}));
            return;
        }
        default: {
            // For 8888 the fourth byte goes through the same table as the colour bytes.
            const int n = format == kPixelFormat8888 ? 4 : 3;
            for (int k = 0; k < n; ++k) p[k] = static_cast<uint8_t>(level + Complement[p[k]][level]);
            return;
        }
    }
}

// Which mask byte keeps a pixel as it is.
enum class MaskRule {
    LightenOnZero,  // surfaces: only a 0 byte lets the pixel change
    KeepOn255,      // the DIB twins: only a 255 byte keeps it
};

// No mask lets every pixel change. The two rules part on bytes 1 to 254: a byte of 128 blocks the
// pixel under LightenOnZero but lets it change under KeepOn255.
bool MaskAllows(const CAlphaPlane* mask, int x, int y, MaskRule rule) {
    if (!mask) return true;
    const uint8_t m = mask->GetRow(y)[x];
    return rule == MaskRule::LightenOnZero ? m == 0 : m != 255;
}

// Clips the line to the image and lightens its Bresenham pixels, end points
// included. The mask must fit the image or be null.
void LightenLineIn(const ImageView& img, int x0, int y0, int x1, int y1, int level, const CAlphaPlane* mask,
                   MaskRule rule) {
    // ClipLine rewrites the local end points, and results 0 and 1 both go on to draw. It must run
    // before plot, which does no bounds check of its own.
    if (CDIB::ClipLine(&x0, &y0, &x1, &y1, 0, 0, img.width - 1, img.height - 1) < 0) return;
    level = fx::ClampByte(level);
    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    const int sx = x1 < x0 ? -1 : 1;
    const int sy = y1 < y0 ? -1 : 1;
    int x = x0;
    int y = y0;
    const auto plot = [&] {
        if (MaskAllows(mask, x, y, rule)) LightenAt(img.format, img.At(x, y), level);
    };
    // The longer axis advances on each step and err decides when the shorter one follows. For dx 4
    // and dy 2, err starts at -4 and reaches 0 after the first pixel, so the line visits (0,0),
    // (1,1), (2,1), (3,2), (4,2). Equal lengths take the else branch, and a single point is
    // plotted once because the loop runs dx + 1 times.
    if (dx < dy) {
        int err = -dy;
        for (int n = 0; n <= dy; ++n) {
            plot();
            y += sy;
            err += 2 * dx;
            if (err >= 0) {
                x += sx;
                err -= 2 * dy;
            }
        }
    } else {
        int err = -dx;
        for (int n = 0; n <= dx; ++n) {
            plot();
            x += sx;
            err += 2 * dy;
            if (err >= 0) {
                y += sy;
                err -= 2 * dx;
            }
        }
    }
}

// A mask of the wrong size is dropped rather than refused, so the drawing then goes ahead
// unmasked.
const CAlphaPlane* FittingMask(const CAlphaPlane* mask, const ImageView& img) {
    return fx::PlaneFits(mask, img.width, img.height) ? mask : nullptr;
}

// Adds the source, scaled to w × h by nearest samples, with saturation.
// 0 drawn, 3 clipped away; the mask must fit dst or be null (a 255 byte
// keeps the pixel).
int StretchAdd(const ImageView& dst, const ImageView& src, int dx, int dy, int w, int h, const CAlphaPlane* mask) {
    BltRect r = BltRect::ForFill(dx, dy, w, h, dst.width, dst.height);
    if (!BltRect::ClipBlt(r)) return 3;
    // Steps are 16.16 fixed point and come from the full w and h, so clipping doesn't alter the
    // scale. A source 8 wide drawn 3 wide steps by 174762 and samples columns 0, 2 and 5. Rounding
    // the step down keeps the last sample inside the source.
    const int64_t stepX = int64_t{src.width} * 65536 / w;
    const int64_t stepY = int64_t{src.height} * 65536 / h;
    const int bpp = BytesPerPixel(dst.format);
    const bool is565 = dst.format == kPixelFormat565;
    // Starts at the sample belonging to the first visible row, skipping those the clip cut off.
    int64_t y = r.clipSy * stepY;
    for (int j = 0; j < r.clipHeight; ++j, y += stepY) {
        uint8_t* d = dst.At(r.clipDx, r.clipDy + j);
        const uint8_t* srow = src.Row(y >> 16);
        const uint8_t* m = mask ? mask->GetRow(r.clipDy + j) + r.clipDx : nullptr;
        int64_t x = r.clipSx * stepX;
        for (int i = 0; i < r.clipWidth; ++i, x += stepX, d += bpp) {
            // The loop header advances x and d, so a kept pixel still uses up its source sample.
            if (m && m[i] == 255) continue;
            // The destination's pixel size is used for the source too, so both images must share
            // one format.
            const uint8_t* s = srow + (x >> 16) * bpp;
            // Packed fields are split and clamped one by one, since a plain 16-bit sum would carry
            // from one colour into the next.
            if (bpp == 2) {
                const Fields fd = fx::Split(is565, blit::Load16(d));
                const Fields fs = fx::Split(is565, blit::Load16(s));
                blit::Store16(d, fx::Join(is565, {std::min(fd.r + fs.r, 31), std::min(fd.g + fs.g, is565 ? 63 : 31),
                                                  std::min(fd.b + fs.b, 31)}));
                continue;
            }
            for (int k = 0; k < bpp; ++k) d[k] = static_cast<uint8_t>(std::min(d[k] + s[k], 255));
        }
    }
    return 0;
}

}  // namespace

// ---- line clipping ------------------------------------------------------------------

int CDIB::ClipLineToEdge(int code, int x0, int y0, int x1, int y1, int* outX, int* outY, int left, int top, int right,
                         int bottom) {
    if (!outX || !outY) return -1;
    for (const int edge : {kLeft, kRight, kTop, kBottom}) {
        if (!(code & edge)) continue;
        if (edge == kLeft || edge == kRight) {
            // A line parallel to this side never crosses it, and Intersect would divide by zero.
            if (x1 == x0) continue;
            const int e = edge == kLeft ? left : right;
            const int64_t y = Intersect(y0, y1, e, x0, x1);
            if (y < top || y > bottom) continue;
            *outX = e;
            *outY = static_cast<int>(y);
            return 1;
        }
        if (y1 == y0) continue;
        const int e = edge == kTop ? top : bottom;
        const int64_t x = Intersect(x0, x1, e, y0, y1);
        if (x < left || x > right) continue;
        *outX = static_cast<int>(x);
        *outY = e;
        return 1;
    }
    return -1;
}

// Returns 0 if the line is already inside, 1 if it was shortened and -1 if no part is visible. The
// caller's points are written only on 1.
int CDIB::ClipLine(int* x0, int* y0, int* x1, int* y1, int left, int top, int right, int bottom) {
    const int c0 = OutCode(*x0, *y0, left, top, right, bottom);
    const int c1 = OutCode(*x1, *y1, left, top, right, bottom);
    if ((c0 | c1) == 0) return 0;
    // Both ends lie beyond the same side, so nothing can cross the rectangle.
    if (c0 & c1) return -1;
    int ax = *x0, ay = *y0, bx = *x1, by = *y1;
    if (c0 && ClipLineToEdge(c0, *x0, *y0, *x1, *y1, &ax, &ay, left, top, right, bottom) < 0) return -1;
    // The ends swap roles here: the second point is the outside one, and it is cut against the
    // start as already clipped.
    if (c1 && ClipLineToEdge(c1, *x1, *y1, ax, ay, &bx, &by, left, top, right, bottom) < 0) return -1;
    *x0 = ax;
    *y0 = ay;
    *x1 = bx;
    *y1 = by;
    return 1;
}

// ---- CDIB (GDI mode) ---------------------------------------------------------------------

uint8_t* CDIB::LightenPixel(int x, int y, int level) { return LightenPixelMasked(x, y, level, &m_Alpha); }

// Returns the pixel's address even when the mask kept it unchanged, and null when there is no view
// or the point is outside.
uint8_t* CDIB::LightenPixelMasked(int x, int y, int level, CAlphaPlane* mask) {
    ImageView img{};
    if (!DibView(img) || x < 0 || y < 0 || x >= img.width || y >= img.height) return nullptr;
    uint8_t* p = img.At(x, y);
    if (MaskAllows(FittingMask(mask, img), x, y, MaskRule::KeepOn255)) LightenAt(img.format, p, fx::ClampByte(level));
    return p;
}

// The image's own alpha plane serves as the mask.
int CDIB::LightenLine(int x0, int y0, int x1, int y1, int level) {
    return LightenLineMasked(x0, y0, x1, y1, level, &m_Alpha);
}

// Returns 1 without a pixel view, otherwise 0, even if the line misses the image entirely.
int CDIB::LightenLineMasked(int x0, int y0, int x1, int y1, int level, CAlphaPlane* mask) {
    ImageView img{};
    if (!DibView(img)) return 1;
    LightenLineIn(img, x0, y0, x1, y1, level, FittingMask(mask, img), MaskRule::KeepOn255);
    return 0;
}

int CDIB::StretchAddBlt(int dx, int dy, int w, int h, CDIB* source) {
    return StretchAddBltMasked(dx, dy, w, h, source, nullptr);
}

// Returns 1 for no destination view, 2 for a missing or unusable source, and otherwise
// StretchAdd's 0 or 3.
int CDIB::StretchAddBltMasked(int dx, int dy, int w, int h, CDIB* source, CAlphaPlane* mask) {
    ImageView d{}, s{};
    if (!DibView(d)) return 1;
    if (!source || !source->DibView(s)) return 2;
    return StretchAdd(d, s, dx, dy, w, h, FittingMask(mask, d));
}

// ---- surfaces -------------------------------------------------------------------------------

int CDirectDrawSurface::LightenLine(int x0, int y0, int x1, int y1, int level) {
    // The mask rule changes with the mode: the CDIB path lightens under partial mask bytes, while
    // the surface path below needs a 0 byte.
    if (m_nPixelFormat == kPixelFormatGdi) return CDIB::LightenLine(x0, y0, x1, y1, level);
    return LightenLineMasked(x0, y0, x1, y1, level, &m_Alpha);
}

int CDirectDrawSurface::LightenLineMasked(int x0, int y0, int x1, int y1, int level, CAlphaPlane* mask) {
    if (m_nPixelFormat == kPixelFormatGdi) return CDIB::LightenLineMasked(x0, y0, x1, y1, level, mask);
    ImageView img{};
    fx::Unlocker held;
    if (!held.Add(this, LockView(img))) return 1;
    // The mask can be matched only after LockView has filled in the image size.
    LightenLineIn(img, x0, y0, x1, y1, level, FittingMask(mask, img), MaskRule::LightenOnZero);
    return 0;
}

int CDirectDrawSurface::StretchAddBlt(int dx, int dy, int w, int h, CDirectDrawSurface* source) {
    return StretchAddBltMasked(dx, dy, w, h, source, nullptr);
}

// Unlike the surface line drawing, a mask byte here keeps a pixel only at 255, in both modes.
int CDirectDrawSurface::StretchAddBltMasked(int dx, int dy, int w, int h, CDirectDrawSurface* source,
                                            CAlphaPlane* mask) {
    // A null source or one of another format falls through to the checks below, which report it as
    // 2 once the destination is locked.
    if (m_nPixelFormat == kPixelFormatGdi && source && SameFormat(source)) {
        return CDIB::StretchAddBltMasked(dx, dy, w, h, source, mask);
    }
    ImageView d{}, s{};
    fx::Unlocker held;
    if (!held.Add(this, LockView(d))) return 1;
    // The order matters: null is ruled out before source is used, and the formats are compared
    // before the source is locked.
    if (!source || !SameFormat(source) || !held.Add(source, source->LockView(s))) return 2;
    return StretchAdd(d, s, dx, dy, w, h, FittingMask(mask, d));
}
