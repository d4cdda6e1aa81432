#include "platform/draw/blit_kernels.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace blit {

using BlendTables::Complement;
using BlendTables::Product;

bool IsKey(PixelFormat format, const uint8_t* p) {
    switch (format) {
        case kPixelFormat555: return ColorKey::Is555(Load16(p));
        case kPixelFormat565: return ColorKey::Is565(Load16(p));
        case kPixelFormat8888: return ColorKey::Is8888(Load32(p));
        default: return ColorKey::Is24(p);
    }
}

namespace {

template <int Bpp, typename KeyTest>
void KeyRow(uint8_t* d, const uint8_t* s, int n, KeyTest isKey) {
    for (int i = 0; i < n; ++i, d += Bpp, s += Bpp) {
        if (!isKey(s)) std::memcpy(d, s, Bpp);
    }
}

void KeyRowOf(PixelFormat format, uint8_t* d, const uint8_t* s, int n) {
    switch (format) {
        case kPixelFormat555: KeyRow<2>(d, s, n, [](const uint8_t* p) { return ColorKey::Is555(Load16(p)); }); break;
        case kPixelFormat565: KeyRow<2>(d, s, n, [](const uint8_t* p) { return ColorKey::Is565(Load16(p)); }); break;
        case kPixelFormat8888:
            KeyRow<4>(d, s, n, [](const uint8_t* p) { return ColorKey::Is8888(Load32(p)); });
            break;
        default: KeyRow<3>(d, s, n, [](const uint8_t* p) { return ColorKey::Is24(p); }); break;
    }
}

}  // namespace

void CopyRect(const ImageView& dst, const ImageView& src, const BltRect& r, bool keyed) {
    const int bpp = BytesPerPixel(dst.format);
    const size_t rowBytes = static_cast<size_t>(r.clipWidth) * bpp;
    // A blit within one image walks its rows from the bottom when it moves
    // them down, so no row is read after it was written.
    const bool upward = dst.bits == src.bits && r.clipDy > r.clipSy;
    for (int k = 0; k < r.clipHeight; ++k) {
        const int j = upward ? r.clipHeight - 1 - k : k;
        uint8_t* d = dst.At(r.clipDx, r.clipDy + j);
        const uint8_t* s = src.At(r.clipSx, r.clipSy + j);
        if (keyed) {
            KeyRowOf(dst.format, d, s, r.clipWidth);
        } else {
            std::memmove(d, s, rowBytes);
        }
    }
}

namespace {

// w = a + 1 for a ≠ 0, else 0; each field floor((d × (256 − w) + s × w) / 256).
template <uint32_t M0, uint32_t M1, uint32_t M2>
inline uint16_t Blend16(uint16_t d, uint16_t s, unsigned a) {
    if (a == 0) return d;
    if (a == 255) return s;
    const uint32_t w = a + 1;
    const uint32_t iw = 256 - w;
    const uint32_t f0 = (((d & M0) * iw + (s & M0) * w) >> 8) & M0;
    const uint32_t f1 = (((d & M1) * iw + (s & M1) * w) >> 8) & M1;
    const uint32_t f2 = (((d & M2) * iw + (s & M2) * w) >> 8) & M2;
    return static_cast<uint16_t>(f0 | f1 | f2);
}

template <uint32_t M0, uint32_t M1, uint32_t M2>
void AlphaRows16(const ImageView& dst, const ImageView& src, const CAlphaPlane& alpha, int dx, int dy, int w, int h,
                 int sx, int sy) {
    for (int j = 0; j < h; ++j) {
        uint8_t* d = dst.At(dx, dy + j);
        const uint8_t* s = src.At(sx, sy + j);
        const uint8_t* a = alpha.GetRow(sy + j) + sx;
        for (int i = 0; i < w; ++i, d += 2, s += 2) {
            if (a[i] == 0) continue;
            Store16(d, Blend16<M0, M1, M2>(Load16(d), Load16(s), a[i]));
        }
    }
}

// The table blend of one byte: exact at a = 0 and a = 255.
inline uint8_t TableBlend(uint8_t d, uint8_t s, uint8_t a) {
    return static_cast<uint8_t>(Product[s][a] + Complement[d][a]);
}

// The rounding of the 8-byte groups: floor((d × (255 − a) + s × a) / 256).
inline uint8_t GroupBlend(uint8_t d, uint8_t s, uint8_t a) {
    return static_cast<uint8_t>((d * (255u - a) + s * static_cast<unsigned>(a)) >> 8);
}

// Format 0: floor(((s − d) × a + 255 × d + 255) / 256), d at a = 0, s at 255.
inline uint8_t DibBlend(uint8_t d, uint8_t s, uint8_t a) {
    return static_cast<uint8_t>((s * static_cast<unsigned>(a) + d * (255u - a) + 255u) >> 8);
}

void ExpandAlpha(uint8_t* out, const uint8_t* a, int w, int bpp) {
    for (int i = 0; i < w; ++i) {
        std::memset(out + static_cast<size_t>(i) * bpp, a[i], static_cast<size_t>(bpp));
    }
}

void GroupRow(uint8_t* d, const uint8_t* s, const uint8_t* e, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t g;
        std::memcpy(&g, e + i, 8);
        if (g == 0) continue;
        if (g == ~uint64_t{0}) {
            std::memcpy(d + i, s + i, 8);
            continue;
        }
        for (size_t k = i; k < i + 8; ++k) d[k] = GroupBlend(d[k], s[k], e[k]);
    }
    for (; i < n; ++i) d[i] = TableBlend(d[i], s[i], e[i]);
}

void TableRow(uint8_t* d, const uint8_t* s, const uint8_t* a, int w, int bpp) {
    for (int i = 0; i < w; ++i, d += bpp, s += bpp) {
        const uint8_t al = a[i];
        if (al == 0) continue;
        for (int k = 0; k < bpp; ++k) d[k] = TableBlend(d[k], s[k], al);
    }
}

void DibRow(uint8_t* d, const uint8_t* s, const uint8_t* a, int w) {
    for (int i = 0; i < w; ++i, d += 3, s += 3) {
        const uint8_t al = a[i];
        if (al == 0) continue;
        if (al == 255) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            continue;
        }
        d[0] = DibBlend(d[0], s[0], al);
        d[1] = DibBlend(d[1], s[1], al);
        d[2] = DibBlend(d[2], s[2], al);
    }
}

}  // namespace

void AlphaRect(const ImageView& dst, const ImageView& src, const CAlphaPlane& alpha, int dx, int dy, int w, int h,
               int sx, int sy, bool mmx) {
    if (w <= 0 || h <= 0) return;
    switch (dst.format) {
        case kPixelFormat555: AlphaRows16<0x7C00, 0x03E0, 0x001F>(dst, src, alpha, dx, dy, w, h, sx, sy); return;
        case kPixelFormat565: AlphaRows16<0xF800, 0x07E0, 0x001F>(dst, src, alpha, dx, dy, w, h, sx, sy); return;
        case kPixelFormatGdi:
            // Both paths give the same bytes: the groups' shortcuts are exact.
            for (int j = 0; j < h; ++j) DibRow(dst.At(dx, dy + j), src.At(sx, sy + j), alpha.GetRow(sy + j) + sx, w);
            return;
        case kPixelFormat888:
        case kPixelFormat8888: break;
        default: return;
    }
    const int bpp = BytesPerPixel(dst.format);
    if (!mmx) {
        for (int j = 0; j < h; ++j) {
            TableRow(dst.At(dx, dy + j), src.At(sx, sy + j), alpha.GetRow(sy + j) + sx, w, bpp);
        }
        return;
    }
    const size_t n = static_cast<size_t>(w) * bpp;
    std::unique_ptr<uint8_t[]> expanded(new (std::nothrow) uint8_t[n]);
    if (!expanded) return;
    for (int j = 0; j < h; ++j) {
        ExpandAlpha(expanded.get(), alpha.GetRow(sy + j) + sx, w, bpp);
        GroupRow(dst.At(dx, dy + j), src.At(sx, sy + j), expanded.get(), n);
    }
}

uint32_t PackColour(PixelFormat format, int red, int green, int blue) {
    const uint32_t r = static_cast<uint8_t>(red);
    const uint32_t g = static_cast<uint8_t>(green);
    const uint32_t b = static_cast<uint8_t>(blue);
    switch (format) {
        case kPixelFormat555: return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        case kPixelFormat565: return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
        default: return r << 16 | g << 8 | b;
    }
}

void FillRect(const ImageView& dst, const BltRect& r, int red, int green, int blue) {
    const uint32_t c = PackColour(dst.format, red, green, blue);
    const int bpp = BytesPerPixel(dst.format);
    uint8_t pixel[4];
    if (bpp == 2) {
        Store16(pixel, static_cast<uint16_t>(c));
    } else {
        Store32(pixel, c);
    }
    for (int j = 0; j < r.clipHeight; ++j) {
        uint8_t* d = dst.At(r.clipDx, r.clipDy + j);
        if (bpp == 4) {
            for (int i = 0; i < r.clipWidth; ++i) std::memcpy(d + 4 * i, pixel, 4);
        } else if (bpp == 2) {
            for (int i = 0; i < r.clipWidth; ++i) std::memcpy(d + 2 * i, pixel, 2);
        } else {
            for (int i = 0; i < r.clipWidth; ++i) std::memcpy(d + 3 * i, pixel, 3);
        }
    }
}

void Invert(const ImageView& dst) {
    const int w = dst.width;
    for (int y = 0; y < dst.height; ++y) {
        uint8_t* d = dst.Row(y);
        switch (dst.format) {
            case kPixelFormat555:
                for (int i = 0; i < w; ++i) Store16(d + 2 * i, static_cast<uint16_t>(~Load16(d + 2 * i) & 0x7FFF));
                break;
            case kPixelFormat565:
                for (int i = 0; i < w; ++i) Store16(d + 2 * i, static_cast<uint16_t>(~Load16(d + 2 * i)));
                break;
            case kPixelFormat8888:
                for (int i = 0; i < w; ++i) Store32(d + 4 * i, ~Load32(d + 4 * i) & 0xFFFFFF);
                break;
            case kPixelFormatGdi:
            case kPixelFormat888:
                for (int i = 0; i < 3 * w; ++i) d[i] = static_cast<uint8_t>(~d[i]);
                break;
            default: return;
        }
    }
}

void Noise(const ImageView& dst, uint32_t& state) {
    const int bpp = BytesPerPixel(dst.format);
    if (dst.width < 2 || bpp == 0) return;
    for (int y = 0; y < dst.height; ++y) {
        uint8_t* d = dst.Row(y);
        for (int x = 0; x + 1 < dst.width; x += 2) {
            state = state * 1103515245u + 12345u;
            const uint32_t v = (state >> 16) & 0xFF;
            uint8_t* p = d + static_cast<size_t>(x) * bpp;
            switch (dst.format) {
                case kPixelFormat555: {
                    const uint16_t g = static_cast<uint16_t>((v >> 3) * 0x0421);
                    Store16(p, g);
                    Store16(p + 2, g);
                    break;
                }
                case kPixelFormat565: {
                    const uint16_t g = static_cast<uint16_t>((v >> 3) << 11 | (v >> 2) << 5 | (v >> 3));
                    Store16(p, g);
                    Store16(p + 2, g);
                    break;
                }
                case kPixelFormat8888:
                    Store32(p, v * 0x010101u);
                    Store32(p + 4, v * 0x010101u);
                    break;
                default: std::memset(p, static_cast<int>(v), 6); break;
            }
        }
    }
}

namespace {

inline uint32_t AddField(uint32_t v, uint32_t shift, uint32_t max, uint32_t add) {
    return std::min(((v >> shift) & max) + add, max);
}

}  // namespace

void AddBrightness(const ImageView& dst, const ImageView& src, int level) {
    const uint32_t l = static_cast<uint8_t>(level);
    const int w = dst.width;
    for (int y = 0; y < dst.height; ++y) {
        uint8_t* d = dst.Row(y);
        const uint8_t* s = src.Row(y);
        switch (dst.format) {
            case kPixelFormat555:
                for (int i = 0; i < w; ++i) {
                    const uint32_t v = Load16(s + 2 * i);
                    Store16(d + 2 * i, static_cast<uint16_t>(AddField(v, 10, 31, l >> 3) << 10 |
                                                             AddField(v, 5, 31, l >> 3) << 5 | AddField(v, 0, 31, l >> 3)));
                }
                break;
            case kPixelFormat565:
                for (int i = 0; i < w; ++i) {
                    const uint32_t v = Load16(s + 2 * i);
                    Store16(d + 2 * i, static_cast<uint16_t>(AddField(v, 11, 31, l >> 3) << 11 |
                                                             AddField(v, 5, 63, l >> 2) << 5 | AddField(v, 0, 31, l >> 3)));
                }
                break;
            case kPixelFormatGdi:
            case kPixelFormat888:
            case kPixelFormat8888: {
                const int n = w * BytesPerPixel(dst.format);
                for (int i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::min<uint32_t>(s[i] + l, 255));
                break;
            }
            default: return;
        }
    }
}

}  // namespace blit
