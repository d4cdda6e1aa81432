/*
 * Software pixel storage and copying behind GDI-style calls. A DIB section owns one block of
 * 24-bit rows, and a device context describes pixels by pointer, size, pitch and layout, so the
 * drawing calls work on any layout pair. Layout-specific code sits in the Read and Write
 * templates. Whole rows go through a converter chosen once per BitBlt, while StretchBlt and
 * GetPixel go pixel by pixel through ReadPixel and WritePixel. Drawing calls clip to both images
 * before touching memory, and a BitBlt into a window ends by presenting the changed rectangle.
 */
#include "host/graphics/gdi.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/system/large_blocks.h"

namespace host {

int BytesPerPixel(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Bgr24: return 3;
        case PixelLayout::Bgrx32: return 4;
        case PixelLayout::Rgb565:
        case PixelLayout::Rgb555: return 2;
    }
    return 0;
}

// The size is computed again from pitch and rows, so both must still hold the values
// CreateDibSection allocated with.
DibSection::~DibSection() { FreeLargeBlock(m_bits, static_cast<size_t>(m_pitch) * static_cast<size_t>(m_rows)); }

HBITMAP CreateDibSection(int width, int rows, BlockUse use) {
    if (width <= 0 || width > kMaxImageSide || rows <= 0 || rows > kMaxImageSide + 2) return nullptr;
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets a pitch of
    // 16.
    const int pitch = (3 * width + 3) & ~3;
    const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(rows);
    // Zeroed by the allocator: fresh pages cost nothing until drawn on.
    uint8_t* bits = AllocateLargeBlock(bytes, use);
    if (!bits) return nullptr;
    DibSection* s = new (std::nothrow) DibSection();
    // Until the fields below are set no object owns the block, so it has to be released by hand
    // here.
    if (!s) {
        FreeLargeBlock(bits, bytes);
        return nullptr;
    }
    s->m_bits = bits;
    s->m_width = width;
    s->m_rows = rows;
    s->m_pitch = pitch;
    return s;
}

bool DeleteObject(HBITMAP bitmap) {
    if (!bitmap) return false;
    delete bitmap;
    return true;
}

HDC CreateMemoryDC(uint8_t* bits, int width, int height, int pitch, PixelLayout layout) {
    // A pitch smaller than one row of pixels would make neighbouring rows overlap, so it is
    // refused; a larger one is fine and leaves padding.
    if (!bits || width <= 0 || height <= 0 || pitch < width * BytesPerPixel(layout)) return nullptr;
    return new (std::nothrow) DeviceContext(bits, width, height, pitch, layout);
}

// The height may be less than the section's rows, which leaves the last rows of the block outside
// the DC's bounds. The DC is given the section's own memory, not a copy.
HDC CreateDibDC(HBITMAP bitmap, int height) {
    if (!bitmap || height <= 0 || height > bitmap->Rows()) return nullptr;
    return CreateMemoryDC(bitmap->Bits(), bitmap->Width(), height, bitmap->Pitch(), PixelLayout::Bgr24);
}

void DeleteDC(HDC dc) { delete dc; }

namespace {

// 16-bit pixels are read low byte first, and each channel is shifted up with its low bits left
// zero. Full white in Rgb565 therefore reads as 248, 252, 248, not 255 throughout.
template <PixelLayout L>
inline Rgb8 Read(const uint8_t* p) {
    if constexpr (L == PixelLayout::Bgr24 || L == PixelLayout::Bgrx32) {
        return Rgb8{p[2], p[1], p[0]};
    } else {
        const unsigned v = static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
        if constexpr (L == PixelLayout::Rgb565) {
            return Rgb8{static_cast<uint8_t>(((v >> 11) & 0x1F) << 3), static_cast<uint8_t>(((v >> 5) & 0x3F) << 2),
                        static_cast<uint8_t>((v & 0x1F) << 3)};
        } else {
            return Rgb8{static_cast<uint8_t>(((v >> 10) & 0x1F) << 3), static_cast<uint8_t>(((v >> 5) & 0x1F) << 3),
                        static_cast<uint8_t>((v & 0x1F) << 3)};
        }
    }
}

// For 16-bit layouts the low bits of each channel are cut off, not rounded, so a value that came
// from Read packs back to the same channel bits. In Rgb565 the colour 255, 128, 0 becomes 0xFC00,
// stored as the bytes 00 FC.
template <PixelLayout L>
inline void Write(uint8_t* p, Rgb8 c) {
    if constexpr (L == PixelLayout::Bgr24) {
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    } else if constexpr (L == PixelLayout::Bgrx32) {
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        p[3] = 0;
    } else {
        unsigned v;
        if constexpr (L == PixelLayout::Rgb565) {
            v = (static_cast<unsigned>(c.r >> 3) << 11) | (static_cast<unsigned>(c.g >> 2) << 5) | (c.b >> 3);
        } else {
            v = (static_cast<unsigned>(c.r >> 3) << 10) | (static_cast<unsigned>(c.g >> 3) << 5) | (c.b >> 3);
        }
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
}

template <PixelLayout S, PixelLayout D>
void ConvertRow(const uint8_t* s, uint8_t* d, int n) {
    constexpr int sb = S == PixelLayout::Bgr24 ? 3 : S == PixelLayout::Bgrx32 ? 4 : 2;
    constexpr int db = D == PixelLayout::Bgr24 ? 3 : D == PixelLayout::Bgrx32 ? 4 : 2;
    for (int i = 0; i < n; ++i, s += sb, d += db) Write<D>(d, Read<S>(s));
}

using RowConverter = void (*)(const uint8_t*, uint8_t*, int);

// Together with Converter this turns two run-time layouts into one instantiated ConvertRow, so the
// pixel loop itself has no layout switch.
template <PixelLayout S>
RowConverter ConverterTo(PixelLayout d) {
    switch (d) {
        case PixelLayout::Bgr24: return &ConvertRow<S, PixelLayout::Bgr24>;
        case PixelLayout::Bgrx32: return &ConvertRow<S, PixelLayout::Bgrx32>;
        case PixelLayout::Rgb565: return &ConvertRow<S, PixelLayout::Rgb565>;
        case PixelLayout::Rgb555: return &ConvertRow<S, PixelLayout::Rgb555>;
    }
    return nullptr;
}

RowConverter Converter(PixelLayout s, PixelLayout d) {
    switch (s) {
        case PixelLayout::Bgr24: return ConverterTo<PixelLayout::Bgr24>(d);
        case PixelLayout::Bgrx32: return ConverterTo<PixelLayout::Bgrx32>(d);
        case PixelLayout::Rgb565: return ConverterTo<PixelLayout::Rgb565>(d);
        case PixelLayout::Rgb555: return ConverterTo<PixelLayout::Rgb555>(d);
    }
    return nullptr;
}

// One axis of a stretch: the source span [first, last) of destination index i.
struct Span {
    int64_t first;
    int64_t last;
};
// Needs i >= 0 and dn > 0; the source start is added after the division, so a negative start does
// not alter the rounding. Enlarging gives one source pixel per index: 2 onto 4 picks 0, 0, 1, 1.
// Shrinking gives adjoining spans without gaps: 5 onto 2 yields [0, 2) and [2, 5).
inline Span SourceSpan(int64_t i, int64_t s0, int64_t sn, int64_t dn) {
    const int64_t first = s0 + i * sn / dn;
    if (dn >= sn) return Span{first, first + 1};
    return Span{first, s0 + (i + 1) * sn / dn};
}

}  // namespace

Rgb8 ReadPixel(PixelLayout layout, const uint8_t* p) {
    switch (layout) {
        case PixelLayout::Bgr24: return Read<PixelLayout::Bgr24>(p);
        case PixelLayout::Bgrx32: return Read<PixelLayout::Bgrx32>(p);
        case PixelLayout::Rgb565: return Read<PixelLayout::Rgb565>(p);
        case PixelLayout::Rgb555: return Read<PixelLayout::Rgb555>(p);
    }
    return Rgb8{0, 0, 0};
}

void WritePixel(PixelLayout layout, uint8_t* p, Rgb8 c) {
    switch (layout) {
        case PixelLayout::Bgr24: Write<PixelLayout::Bgr24>(p, c); break;
        case PixelLayout::Bgrx32: Write<PixelLayout::Bgrx32>(p, c); break;
        case PixelLayout::Rgb565: Write<PixelLayout::Rgb565>(p, c); break;
        case PixelLayout::Rgb555: Write<PixelLayout::Rgb555>(p, c); break;
    }
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
    if (!dst || !src || w <= 0 || h <= 0) return FALSE;
    // Any other raster operation, and any blit onto the screen, reports success without drawing.
    if (rop != SRCCOPY || dst->Kind() == DcKind::Screen) return TRUE;
    if (src->Kind() == DcKind::Screen) {
        // Off the client the screen is black: clear the destination first,
        // then copy what the client shows.
        const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
        const int64_t x1 = std::min<int64_t>(int64_t{x} + w, dst->Width());
        const int64_t y1 = std::min<int64_t>(int64_t{y} + h, dst->Height());
        for (int64_t j = y0; j < y1; ++j)
            for (int64_t i = x0; i < x1; ++i)
                WritePixel(dst->Layout(), dst->PixelAt(static_cast<int>(i), static_cast<int>(j)), Rgb8{0, 0, 0});
        // Screen coordinates become client coordinates. With the client at 100, a source x of 90
        // becomes -10, and the clipping below then skips the first ten destination columns, which
        // stay black.
        const int64_t csx = int64_t{sx} - src->OriginX(), csy = int64_t{sy} - src->OriginY();
        // A start this far out cannot reach the client even with the largest width, so the black
        // fill is already the whole result.
        if (csx < INT32_MIN || csx > INT32_MAX || csy < INT32_MIN || csy > INT32_MAX) return TRUE;
        sx = static_cast<int>(csx);
        sy = static_cast<int>(csy);
    }
    // Clip in 64 bits against both images: first the source, then the
    // destination, moving the other side along.
    int64_t dx0 = x, dy0 = y, sx0 = sx, sy0 = sy, cw = w, ch = h;
    // Moves both starts by the same amount, so pixels keep their pairing. With d = 2, s = -3, n =
    // 10 the result is d = 5, s = 0, n = 7. The length may end up zero or negative, which the
    // caller tests for.
    auto clipAxis = [](int64_t& d, int64_t& s, int64_t& n, int64_t dBound, int64_t sBound) {
        if (s < 0) {
            d -= s;
            n += s;
            s = 0;
        }
        if (d < 0) {
            s -= d;
            n += d;
            d = 0;
        }
        n = std::min({n, sBound - s, dBound - d});
    };
    clipAxis(dx0, sx0, cw, dst->Width(), src->Width());
    clipAxis(dy0, sy0, ch, dst->Height(), src->Height());
    if (cw <= 0 || ch <= 0) return TRUE;
    const int n = static_cast<int>(cw);
    const bool same = dst->Layout() == src->Layout();
    const RowConverter conv = Converter(src->Layout(), dst->Layout());
    const size_t rowBytes = static_cast<size_t>(n) * BytesPerPixel(dst->Layout());
    for (int64_t j = 0; j < ch; ++j) {
        const uint8_t* s = src->PixelAt(static_cast<int>(sx0), static_cast<int>(sy0 + j));
        uint8_t* d = dst->PixelAt(static_cast<int>(dx0), static_cast<int>(dy0 + j));
        if (same) {
            // Equal layouts are copied as raw bytes, so the fourth byte of Bgrx32 survives here,
            // whereas a conversion writes it as 0. memmove permits source and destination to
            // overlap within the row.
            std::memmove(d, s, rowBytes);
        } else {
            conv(s, d, n);
        }
    }
    if (dst->Kind() == DcKind::Window)
        PresentWindowDcRect(dst, RECT{static_cast<LONG>(dx0), static_cast<LONG>(dy0), static_cast<LONG>(dx0 + cw),
                                      static_cast<LONG>(dy0 + ch)});
    return TRUE;
}

BOOL StretchBlt(HDC dst, int dx, int dy, int dw, int dh, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
    if (!dst || !src || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return FALSE;
    // Stretching to or from a window or the screen is not needed by the game.
    if (dst->Kind() != DcKind::Memory || src->Kind() != DcKind::Memory) return FALSE;
    if (rop != SRCCOPY) return TRUE;
    const PixelLayout sl = src->Layout();
    const PixelLayout dl = dst->Layout();
    // The loop bounds clip the destination index, not the rectangle, so the scale still follows
    // the full dw and dh. With dx = -3 the loop starts at i = 3, which lands in column 0.
    const int64_t i0 = std::max<int64_t>(0, -static_cast<int64_t>(dx));
    const int64_t i1 = std::min<int64_t>(dw, static_cast<int64_t>(dst->Width()) - dx);
    const int64_t j0 = std::max<int64_t>(0, -static_cast<int64_t>(dy));
    const int64_t j1 = std::min<int64_t>(dh, static_cast<int64_t>(dst->Height()) - dy);
    for (int64_t j = j0; j < j1; ++j) {
        Span ys = SourceSpan(j, sy, sh, dh);
        ys.first = std::max<int64_t>(ys.first, 0);
        ys.last = std::min<int64_t>(ys.last, src->Height());
        // A destination pixel whose span lies wholly outside the source keeps its old colour.
        if (ys.first >= ys.last) continue;
        for (int64_t i = i0; i < i1; ++i) {
            Span xs = SourceSpan(i, sx, sw, dw);
            xs.first = std::max<int64_t>(xs.first, 0);
            xs.last = std::min<int64_t>(xs.last, src->Width());
            if (xs.first >= xs.last) continue;
            // White is the neutral start for the bitwise AND below. When shrinking, all source
            // pixels of the span are combined, so a thin black line on white stays black instead
            // of being skipped or averaged; when enlarging, the single source pixel passes through
            // unchanged.
            Rgb8 c{0xFF, 0xFF, 0xFF};
            for (int64_t v = ys.first; v < ys.last; ++v) {
                for (int64_t u = xs.first; u < xs.last; ++u) {
                    const Rgb8 p = ReadPixel(sl, src->PixelAt(static_cast<int>(u), static_cast<int>(v)));
                    c.r &= p.r;
                    c.g &= p.g;
                    c.b &= p.b;
                }
            }
            WritePixel(dl, dst->PixelAt(static_cast<int>(dx + i), static_cast<int>(dy + j)), c);
        }
    }
    return TRUE;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    if (dc && dc->Kind() == DcKind::Screen) {
        const int64_t cx = int64_t{x} - dc->OriginX(), cy = int64_t{y} - dc->OriginY();
        // A screen point off the client reads as black, while a point outside any other DC gives
        // CLR_INVALID below. A null DC skips this block and is caught there too.
        if (cx < 0 || cy < 0 || cx >= dc->Width() || cy >= dc->Height()) return RGB(0, 0, 0);
        x = static_cast<int>(cx);
        y = static_cast<int>(cy);
    }
    if (!dc || x < 0 || y < 0 || x >= dc->Width() || y >= dc->Height()) return CLR_INVALID;
    const Rgb8 c = ReadPixel(dc->Layout(), dc->PixelAt(x, y));
    return RGB(c.r, c.g, c.b);
}

}  // namespace host
