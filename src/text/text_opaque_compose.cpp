// Glyphs composed straight onto a picture: blended with the surface's pixels
// in its own layout, or, on a device context, in the renderer's 24-bit
// buffers between one copy in and one copy out.

#include <cstdint>

#include "platform/draw/pixel_format.h"
#include "text/glyph_compose.h"
#include "text/glyph_pixel_codec.h"
#include "text/glyph_raster.h"
#include "text/glyph_source.h"
#include "text/text_renderer.h"

using glyph_codec::Codec555;
using glyph_codec::Codec565;
using glyph_codec::Codec8888;
using glyph_codec::Codec888;
using glyph_compose::Area;
using glyph_compose::Pixels;

namespace {

// The glyph and background buffers share one row pitch and hold three bytes a pixel, blue first.
uint8_t* BufferAt(const GlyphBuffer& b, int x, int y) {
    return b.pBits + static_cast<intptr_t>(y) * glyph_raster::kPitch + static_cast<intptr_t>(x) * 3;
}

// True when a w × h rectangle at (x, y) meets the DC: the copies of a
// character wholly off the DC are skipped, and the offsets around it cannot
// overflow.
bool Meets(HDC dc, int64_t x, int64_t y, int64_t w, int64_t h) {
    // A rectangle that only touches an edge does not count: x = -20 with w = 20 ends at 0 and is
    // skipped.
    return x < dc->Width() && y < dc->Height() && x + w > 0 && y + h > 0;
}

}  // namespace

// Mixes the text colour into each pixel by the glyph's coverage k, 0 to 8, in the surface's own
// field depth, so no rounding through 8 bits takes place.
template <class C>
int CTextRenderer::SurfaceAntiAlias(CDirectDrawSurface* s) {
    // Load and Store step by the codec's pixel size, so a surface of another size is left
    // untouched; the result is 1 all the same.
    if (BytesPerPixel(s->GetPixelFormat()) != C::kBpp) return 1;
    const Area a = NearGlyph(glyph_compose::ClipArea(m_nX, m_nY, m_nFrameCellWidth, m_nFrameCellHeight,
                                                     s->GetWidth(), s->GetHeight()),
                             true);
    // Tested before the lock, so this return has nothing to unlock.
    if (a.Empty()) return 1;
    uint8_t* bits = s->Lock();
    if (!bits) return 1;
    const Pixels px{bits, s->GetPitch()};
    const uint32_t t[3] = {C::From8(m_nFrameRed, 0), C::From8(m_nFrameGreen, 1), C::From8(m_nFrameBlue, 2)};
    for (int Y = a.y0; Y < a.y1; ++Y)
        for (int X = a.x0; X < a.x1; ++X) {
            // The glyph is held at double size behind a margin of 8, so cell pixel (3, 5) takes
            // its coverage around glyph pixel (14, 18).
            const uint32_t k = glyph_raster::Coverage(m_Glyph.pBits, 8 + 2 * X, 8 + 2 * Y);
            if (!k) continue;
            uint8_t* p = px.At<C>(a.x + X, a.y + Y);
            const uint32_t old = C::Load(p);
            uint32_t f[3];
            // The weights add up to 8, hence the shift by 3: an old field of 10 under a text field
            // of 31 with k = 3 gives (50 + 93) >> 3 = 17.
            for (int i = 0; i < 3; ++i) f[i] = (C::Field(old, i) * (8 - k) + t[i] * k) >> 3;
            C::Store(p, C::Pack(f[0], f[1], f[2]));
        }
    s->Unlock();
    return 1;
}

// Builds the edged character at double size in the work surface, then shrinks it by averaging 2 ×
// 2 blocks into the target.
template <class C>
int CTextRenderer::SurfaceAntiAliasEdge(CDirectDrawSurface* s, uint32_t grey) {
    // One codec reads the work surface and writes the target, so both must have its pixel size.
    if (BytesPerPixel(s->GetPixelFormat()) != C::kBpp || BytesPerPixel(m_WorkSurface.GetPixelFormat()) != C::kBpp)
        return 1;
    const Area a = NearGlyph(glyph_compose::ClipArea(m_nX, m_nY, m_nFrameCellWidth, m_nFrameCellHeight,
                                                     s->GetWidth(), s->GetHeight()),
                             true);
    if (a.Empty()) return 1;
    uint8_t* workBits = m_WorkSurface.Lock();
    if (!workBits) return 1;
    uint8_t* bits = s->Lock();
    if (!bits) {
        // The work surface is already locked here and has to be released on this way out too.
        m_WorkSurface.Unlock();
        return 1;
    }
    const Pixels px{bits, s->GetPitch()};
    const Pixels work{workBits, m_WorkSurface.GetPitch()};
    // The surface's own pixels are passed in as well, so the image is finished before the loop
    // below begins to overwrite them.
    glyph_compose::BuildEdgeImage<C>(m_Glyph.pBits, work, a, C::PackScaled(m_nFrameRed, m_nFrameGreen, m_nFrameBlue),
                                     grey, px);
    for (int Y = a.y0; Y < a.y1; ++Y)
        for (int X = a.x0; X < a.x1; ++X)
            C::Store(px.At<C>(a.x + X, a.y + Y), glyph_compose::BlockAverage<C>(work, X, Y));
    s->Unlock();
    m_WorkSurface.Unlock();
    return 1;
}

// These wrappers only choose the codec. The character argument goes unused because the glyph is
// read from m_Glyph, which must already hold it.
int CTextRenderer::DrawSurfaceAntiAlias555(CDirectDrawSurface* s, const char*) {
    return SurfaceAntiAlias<Codec555>(s);
}
int CTextRenderer::DrawSurfaceAntiAlias565(CDirectDrawSurface* s, const char*) {
    return SurfaceAntiAlias<Codec565>(s);
}
int CTextRenderer::DrawSurfaceAntiAlias888(CDirectDrawSurface* s, const char*) {
    return SurfaceAntiAlias<Codec888>(s);
}
int CTextRenderer::DrawSurfaceAntiAlias8888(CDirectDrawSurface* s, const char*) {
    return SurfaceAntiAlias<Codec8888>(s);
}
// The grey is a packed pixel, so each wrapper has to pass the constant that matches its codec's
// layout.
int CTextRenderer::DrawSurfaceAntiAliasEdge555(CDirectDrawSurface* s, const char*) {
    return SurfaceAntiAliasEdge<Codec555>(s, glyph_compose::kGrey555);
}
int CTextRenderer::DrawSurfaceAntiAliasEdge565(CDirectDrawSurface* s, const char*) {
    return SurfaceAntiAliasEdge<Codec565>(s, glyph_compose::kGrey565);
}
int CTextRenderer::DrawSurfaceAntiAliasEdge888(CDirectDrawSurface* s, const char*) {
    return SurfaceAntiAliasEdge<Codec888>(s, glyph_compose::kGrey888);
}
int CTextRenderer::DrawSurfaceAntiAliasEdge8888(CDirectDrawSurface* s, const char*) {
    return SurfaceAntiAliasEdge<Codec8888>(s, glyph_compose::kGrey8888);
}

// Draws through the glyph source with the font itself, without the glyph buffer or any blending.
int CTextRenderer::DrawPlainDC(HDC dc, const char* ch) {
    if (!dc || !ch) return 1;
    PrepareFont(dc);
    if (m_hFont && m_hFontDC == dc) {
        // A character is one or two bytes long, and a one-byte character must be followed by a
        // null to be counted as such; an empty string gives 0.
        const int bytes = ch[0] == '\0' ? 0 : (ch[1] == '\0' ? 1 : 2);
        m_pSource->TextOut(dc, m_hFont, m_nX, m_nY, ch, bytes, RGB(m_nRed, m_nGreen, m_nBlue));
    }
    // Reached whether or not the font was ready, so each PrepareFont here is followed by a
    // release.
    ReleaseFont();
    return 1;
}

int CTextRenderer::DrawAntiAliasDC(HDC dc, const char*) {
    const int c = m_nFrameCellWidth;
    const int h = m_nFrameCellHeight;
    const int x = m_nX;
    const int y = m_nY;
    if (!Meets(dc, x, y, 2 * c, h)) return 1;
    // The copy starts 4 pixels up and left of the character, so DC pixel (x + X, y + Y) lies at (4
    // + X, 4 + Y) in the buffer.
    host::BitBlt(m_Back.hDC, 0, 0, 4 * c + 8, 2 * h + 8, dc, x - 4, y - 4, SRCCOPY);
    const uint32_t t[3] = {static_cast<uint32_t>(m_nFrameBlue), static_cast<uint32_t>(m_nFrameGreen),
                           static_cast<uint32_t>(m_nFrameRed)};
    for (int Y = 0; Y < h; ++Y)
        for (int X = 0; X < 2 * c; ++X) {
            const uint32_t k = glyph_raster::Coverage(m_Glyph.pBits, 8 + 2 * X, 8 + 2 * Y);
            const uint8_t* b = BufferAt(m_Back, 4 + X, 4 + Y);
            uint8_t* o = BufferAt(m_Aux, 4 + X, 4 + Y);
            // Uncovered pixels must be copied too, because the whole cell goes back to the DC and
            // m_Aux would otherwise bring along what it held before.
            for (int i = 0; i < 3; ++i) o[i] = k ? static_cast<uint8_t>((b[i] * (8 - k) + t[i] * k) >> 3) : b[i];
        }
    host::BitBlt(dc, x, y, 2 * c, h, m_Aux.hDC, 4, 4, SRCCOPY);
    return 1;
}

// Works at single size, with the cell starting at (4, 4) in the buffers and the black edge
// reaching up to 3 pixels beyond it on each side.
int CTextRenderer::DrawEdgeDC(HDC dc, const char*) {
    const int c = m_nFrameCellWidth;
    const int h = m_nFrameCellHeight;
    const int x = m_nX;
    const int y = m_nY;
    // The test uses the widened rectangle, so a character whose cell is just off the DC still
    // shows its edge: at x = -2c - 2 one column remains visible.
    if (!Meets(dc, static_cast<int64_t>(x) - 3, static_cast<int64_t>(y) - 3, 2 * c + 6, h + 6)) return 1;
    host::BitBlt(m_Back.hDC, 0, 0, 2 * c + 8, h + 8, dc, x - 4, y - 4, SRCCOPY);
    const uint8_t text[3] = {static_cast<uint8_t>(m_nFrameBlue), static_cast<uint8_t>(m_nFrameGreen),
                             static_cast<uint8_t>(m_nFrameRed)};
    // Buffer column 1 is cell column -3 and column 2c + 6 is cell column 2c + 2, the full width of
    // the edge.
    for (int v = 1; v <= h + 6; ++v)
        for (int u = 1; u <= 2 * c + 6; ++u) {
            uint8_t* o = BufferAt(m_Aux, u, v);
            const uint8_t* src = text;
            static constexpr uint8_t kBlack[3] = {0, 0, 0};
            // The glyph wins over its edge, and the edge over the background.
            if (!glyph_raster::Sample(m_Glyph.pBits, u, v))
                src = glyph_raster::AnyNeighbour(m_Glyph.pBits, u, v) ? kBlack : BufferAt(m_Back, u, v);
            o[0] = src[0];
            o[1] = src[1];
            o[2] = src[2];
        }
    // Source (1, 1) belongs to DC position (x - 3, y - 3), since the buffer's origin stands for (x
    // - 4, y - 4).
    host::BitBlt(dc, x - 3, y - 3, 2 * c + 6, h + 6, m_Aux.hDC, 1, 1, SRCCOPY);
    return 1;
}

// Paints text and edge over a background enlarged to double size, then averages it down, which
// smooths the edge against the picture. Unlike DrawEdgeDC, it writes nothing outside the cell.
int CTextRenderer::DrawAntiAliasEdgeDC(HDC dc, const char*) {
    const int c = m_nFrameCellWidth;
    const int h = m_nFrameCellHeight;
    const int x = m_nX;
    const int y = m_nY;
    if (!Meets(dc, x, y, 2 * c, h)) return 1;
    // Each DC pixel (x + X, y + Y) becomes the 2 × 2 block at (8 + 2X, 8 + 2Y).
    host::StretchBlt(m_Back2x.hDC, 0, 0, 4 * c + 8, 2 * h + 8, dc, x - 4, y - 4, 2 * c + 4, h + 4, SRCCOPY);
    const uint8_t text[3] = {static_cast<uint8_t>(m_nFrameBlue), static_cast<uint8_t>(m_nFrameGreen),
                             static_cast<uint8_t>(m_nFrameRed)};
    for (int py = 8; py < 8 + 2 * h; ++py)
        for (int px = 8; px < 8 + 4 * c; ++px) {
            const glyph_raster::EdgeClass cls = glyph_raster::ClassifyEdge(m_Glyph.pBits, px, py);
            // Skipped pixels keep the enlarged background, which the averaging below then mixes
            // in.
            if (cls == glyph_raster::kEdgeEmpty) continue;
            uint8_t* o = BufferAt(m_Back2x, px, py);
            const uint8_t v = cls == glyph_raster::kEdgeInner ? 128 : 0;
            for (int i = 0; i < 3; ++i) o[i] = cls == glyph_raster::kEdgeGlyph ? text[i] : v;
        }
    // Written in place: every block read lies below the rows already written.
    for (int Y = 0; Y < h; ++Y)
        for (int X = 0; X < 2 * c; ++X) {
            const uint8_t* a = BufferAt(m_Back2x, 8 + 2 * X, 8 + 2 * Y);
            const uint8_t* b = a + glyph_raster::kPitch;
            uint8_t* o = BufferAt(m_Back2x, 4 + X, 4 + Y);
            // The sum is formed as int, so four bytes cannot overflow; two text bytes of 200, a
            // grey 128 and a black 0 give 528 / 4 = 132.
            for (int i = 0; i < 3; ++i) o[i] = static_cast<uint8_t>((a[i] + a[3 + i] + b[i] + b[3 + i]) / 4);
        }
    host::BitBlt(dc, x, y, 2 * c, h, m_Back2x.hDC, 4, 4, SRCCOPY);
    return 1;
}
