// Glyphs composed into text layers: colour pixels and the alpha plane
// together, a straight colour laid over what is already there.

#include "platform/draw/pixel_format.h"
#include "text/glyph_compose.h"
#include "text/glyph_pixel_codec.h"
#include "text/glyph_raster.h"
#include "text/text_renderer.h"

using glyph_codec::Codec555;
using glyph_codec::Codec565;
using glyph_codec::Codec8888;
using glyph_codec::Codec888;
using glyph_compose::Area;
using glyph_compose::kGrey555;
using glyph_compose::kGrey565;
using glyph_compose::kGrey8888;
using glyph_compose::kGrey888;
using glyph_compose::Pixels;

namespace {

// A locked layer: its pixels, its alpha plane (rows W bytes apart) and the
// clipped area of the character.
struct Layer {
    CDirectDrawSurface* surface;
    Pixels pixels;
    uint8_t* alpha;
    int width;
    Area area;

    uint8_t& Alpha(int X, int Y) const {
        return alpha[static_cast<intptr_t>(area.y + Y) * width + (area.x + X)];
    }
    template <class C>
    uint8_t* At(int X, int Y) const {
        return pixels.At<C>(area.x + X, area.y + Y);
    }
};

// Locks the layer; false (nothing locked) when it has no pixels, no alpha
// plane of its size, another pixel size than the codec's, or the area is empty.
template <class C>
bool OpenLayer(CDirectDrawSurface* s, int x, int y, int c, int h, Layer& out) {
    if (BytesPerPixel(s->GetPixelFormat()) != C::kBpp) return false;
    const int W = s->GetWidth();
    const int H = s->GetHeight();
    CAlphaPlane* plane = s->GetAlphaPlane();
    if (!plane->GetBuffer() || plane->GetWidth() != W || plane->GetHeight() < H) return false;
    const Area area = glyph_compose::ClipArea(x, y, c, h, W, H);
    if (area.Empty()) return false;
    uint8_t* bits = s->Lock();
    if (!bits) return false;
    out = Layer{s, Pixels{bits, s->GetPitch()}, plane->GetBuffer(), W, area};
    return true;
}

// The weight of anti-aliased coverage k: the display layouts never go below
// half, GDI mode scales from zero.
int AntiAliasWeight(int k, bool gdiWeights) { return gdiWeights ? (k * 255) >> 3 : ((k + 8) * 255) >> 4; }

// Lays a pixel of 8-bit colour m with weight q (1 to 255) over the layer pixel.
template <class C>
void Over(const Layer& l, int X, int Y, const uint32_t m[3], int q) {
    uint8_t& a = l.Alpha(X, Y);
    const int s = (255 - q) * a / 255;
    const int j = q + s;
    uint8_t* p = l.At<C>(X, Y);
    const uint32_t old = C::Load(p);
    uint32_t out[3];
    for (int i = 0; i < 3; ++i) {
        const uint32_t old8 = C::To8(C::Field(old, i), i);
        const uint32_t sum = old8 * static_cast<uint32_t>(s) + m[i] * static_cast<uint32_t>(q);
        out[i] = C::From8(glyph_codec::DivideByte(sum, j), i);
    }
    C::Store(p, C::Pack(out[0], out[1], out[2]));
    a = static_cast<uint8_t>(j);
}

}  // namespace

template <class C>
int CTextRenderer::LayerPlain(CDirectDrawSurface* s) {
    Layer l;
    if (!OpenLayer<C>(s, m_nX, m_nY, m_nFrameCellWidth, m_nFrameCellHeight, l)) return 1;
    const Area a = NearGlyph(l.area, false);
    const uint32_t text = C::Pack8(m_nFrameRed, m_nFrameGreen, m_nFrameBlue);
    for (int Y = a.y0; Y < a.y1; ++Y)
        for (int X = a.x0; X < a.x1; ++X)
            if (glyph_raster::Sample(m_Glyph.pBits, 4 + X, 4 + Y)) {
                C::Store(l.At<C>(X, Y), text);
                l.Alpha(X, Y) = 255;
            }
    s->Unlock();
    return 1;
}

template <class C>
int CTextRenderer::LayerAntiAlias(CDirectDrawSurface* s, bool gdiWeights) {
    Layer l;
    if (!OpenLayer<C>(s, m_nX, m_nY, m_nFrameCellWidth, m_nFrameCellHeight, l)) return 1;
    const Area a = NearGlyph(l.area, true);
    const uint32_t text[3] = {static_cast<uint32_t>(m_nFrameRed), static_cast<uint32_t>(m_nFrameGreen),
                              static_cast<uint32_t>(m_nFrameBlue)};
    for (int Y = a.y0; Y < a.y1; ++Y)
        for (int X = a.x0; X < a.x1; ++X) {
            const int k = glyph_raster::Coverage(m_Glyph.pBits, 8 + 2 * X, 8 + 2 * Y);
            if (k) Over<C>(l, X, Y, text, AntiAliasWeight(k, gdiWeights));
        }
    s->Unlock();
    return 1;
}

// Edged (mode 3) and anti-aliased and edged (mode 4): one double-size edge
// image, then either the blocks whose top-left pixel is marked are laid on
// opaquely, or the marks' coverage lays the averaged blocks over the layer.
template <class C>
int CTextRenderer::LayerEdgeModes(CDirectDrawSurface* s, uint32_t grey, bool antiAlias) {
    if (BytesPerPixel(m_WorkSurface.GetPixelFormat()) != C::kBpp) return 1;
    uint8_t* workBits = m_WorkSurface.Lock();
    if (!workBits) return 1;
    Layer l;
    if (!OpenLayer<C>(s, m_nX, m_nY, m_nFrameCellWidth, m_nFrameCellHeight, l)) {
        m_WorkSurface.Unlock();
        return 1;
    }
    const Pixels work{workBits, m_WorkSurface.GetPitch()};
    const Area a = NearGlyph(l.area, true);
    glyph_compose::BuildEdgeImage<C>(m_Glyph.pBits, m_Aux.pBits, work, a,
                                     C::PackScaled(m_nFrameRed, m_nFrameGreen, m_nFrameBlue), grey, nullptr);
    for (int Y = a.y0; Y < a.y1; ++Y)
        for (int X = a.x0; X < a.x1; ++X) {
            if (!antiAlias) {
                if (!glyph_raster::Sample(m_Aux.pBits, 8 + 2 * X, 8 + 2 * Y)) continue;
                C::Store(l.At<C>(X, Y), glyph_compose::BlockAverage<C>(work, X, Y));
                l.Alpha(X, Y) = 255;
                continue;
            }
            const int k = glyph_raster::Coverage(m_Aux.pBits, 8 + 2 * X, 8 + 2 * Y);
            if (!k) continue;
            const uint32_t avg = glyph_compose::BlockAverage<C>(work, X, Y);
            const uint32_t m[3] = {C::To8(C::Field(avg, 0), 0), C::To8(C::Field(avg, 1), 1),
                                   C::To8(C::Field(avg, 2), 2)};
            Over<C>(l, X, Y, m, (k * 255) >> 3);
        }
    s->Unlock();
    m_WorkSurface.Unlock();
    return 1;
}

int CTextRenderer::DrawLayerPlain555(CDirectDrawSurface* s, const char*) { return LayerPlain<Codec555>(s); }
int CTextRenderer::DrawLayerPlain565(CDirectDrawSurface* s, const char*) { return LayerPlain<Codec565>(s); }
int CTextRenderer::DrawLayerPlain888(CDirectDrawSurface* s, const char*) { return LayerPlain<Codec888>(s); }
int CTextRenderer::DrawLayerPlain8888(CDirectDrawSurface* s, const char*) { return LayerPlain<Codec8888>(s); }

int CTextRenderer::DrawLayerAntiAlias555(CDirectDrawSurface* s, const char*) {
    return LayerAntiAlias<Codec555>(s, false);
}
int CTextRenderer::DrawLayerAntiAlias565(CDirectDrawSurface* s, const char*) {
    return LayerAntiAlias<Codec565>(s, false);
}
int CTextRenderer::DrawLayerAntiAlias888(CDirectDrawSurface* s, const char*) {
    return LayerAntiAlias<Codec888>(s, false);
}
int CTextRenderer::DrawLayerAntiAlias8888(CDirectDrawSurface* s, const char*) {
    return LayerAntiAlias<Codec8888>(s, false);
}
int CTextRenderer::DrawLayerAntiAliasDIB(CDirectDrawSurface* s, const char*) {
    return LayerAntiAlias<Codec888>(s, true);
}

int CTextRenderer::DrawLayerEdge555(CDirectDrawSurface* s, const char*) { return LayerEdgeModes<Codec555>(s, kGrey555, false); }
int CTextRenderer::DrawLayerEdge565(CDirectDrawSurface* s, const char*) { return LayerEdgeModes<Codec565>(s, kGrey565, false); }
int CTextRenderer::DrawLayerEdge888(CDirectDrawSurface* s, const char*) { return LayerEdgeModes<Codec888>(s, kGrey888, false); }
int CTextRenderer::DrawLayerEdge8888(CDirectDrawSurface* s, const char*) {
    return LayerEdgeModes<Codec8888>(s, kGrey8888, false);
}

int CTextRenderer::DrawLayerAntiAliasEdge555(CDirectDrawSurface* s, const char*) {
    return LayerEdgeModes<Codec555>(s, kGrey555, true);
}
int CTextRenderer::DrawLayerAntiAliasEdge565(CDirectDrawSurface* s, const char*) {
    return LayerEdgeModes<Codec565>(s, kGrey565, true);
}
int CTextRenderer::DrawLayerAntiAliasEdge888(CDirectDrawSurface* s, const char*) {
    return LayerEdgeModes<Codec888>(s, kGrey888, true);
}
int CTextRenderer::DrawLayerAntiAliasEdge8888(CDirectDrawSurface* s, const char*) {
    return LayerEdgeModes<Codec8888>(s, kGrey8888, true);
}
