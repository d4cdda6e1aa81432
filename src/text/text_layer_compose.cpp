// Glyphs composed into text layers: colour pixels and the alpha plane
// together, a straight colour laid over what is already there.

#include <cstdint>
#include <vector>

#include "platform/draw/pixel_format.h"
#include "text/glyph_compose.h"
#include "text/glyph_plan.h"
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

// The glyph buffer's set pixels as bytes of 0 and 1, for the double-size
// pixels (u, v) with u in [u0 − m, u1 + m) and v in [v0 − m, v1 + m): row j
// holds v = v0 − m + j, column i holds u = u0 − m + i. Glyph pixel (8 + u,
// 8 + v) is read; callers keep the margin inside the buffer's cleared area.
struct BitPlane {
    std::vector<uint8_t> bytes;
    int width = 0;
    int rows = 0;
    const uint8_t* At(int i, int j) const { return bytes.data() + static_cast<size_t>(j) * width + i; }
    uint8_t* At(int i, int j) { return bytes.data() + static_cast<size_t>(j) * width + i; }
};

void ReadGlyph(const uint8_t* glyph, int u0, int u1, int v0, int v1, int m, BitPlane& out) {
    out.width = u1 - u0 + 2 * m;
    out.rows = v1 - v0 + 2 * m;
    out.bytes.resize(static_cast<size_t>(out.width) * out.rows);
    for (int j = 0; j < out.rows; ++j) {
        const uint8_t* src = glyph + static_cast<intptr_t>(8 + v0 - m + j) * glyph_raster::kPitch +
                             static_cast<intptr_t>(8 + u0 - m) * 3;
        uint8_t* dst = out.At(0, j);
        for (int i = 0; i < out.width; ++i) dst[i] = src[3 * i] != 0;
    }
}

// glyph_raster::Coverage on a plane: c is the centre, rows stride apart.
inline int PlaneCoverage(const uint8_t* c, int stride) {
    const int p = c[0], n = c[-stride], s = c[stride], w = c[-1], e = c[1];
    const int ne = c[1 - stride], sw = c[stride - 1], nw = c[-1 - stride], se = c[stride + 1];
    return p + n + s + e + w + ne + sw + (p & ((n & s) | (e & w) | (ne & sw) | (nw & se)));
}

// The edge rings of the double-size pixels of an area, with every pixel
// outside the area unmarked: text holds the glyph's pixels, grey the inner
// ring's, and marks (one pixel wider on each side, that border 0) any ring's.
struct EdgePlanes {
    BitPlane glyph;
    BitPlane text;
    BitPlane grey;
    BitPlane marks;
};

void BuildEdgePlanes(const uint8_t* glyph, const Area& a, EdgePlanes& e) {
    const int u0 = 2 * a.x0, u1 = 2 * a.x1, v0 = 2 * a.y0, v1 = 2 * a.y1;
    const int w = u1 - u0, h = v1 - v0;
    ReadGlyph(glyph, u0, u1, v0, v1, 2, e.glyph);
    for (BitPlane* p : {&e.text, &e.grey}) {
        p->width = w;
        p->rows = h;
        p->bytes.resize(static_cast<size_t>(w) * h);
    }
    e.marks.width = w + 2;
    e.marks.rows = h + 2;
    e.marks.bytes.assign(static_cast<size_t>(w + 2) * (h + 2), 0);
    const int gs = e.glyph.width;
    for (int j = 0; j < h; ++j) {
        const uint8_t* g = e.glyph.At(2, j + 2);
        uint8_t* t = e.text.At(0, j);
        uint8_t* q = e.grey.At(0, j);
        uint8_t* m = e.marks.At(1, j + 1);
        for (int i = 0; i < w; ++i) {
            const uint8_t set = g[i];
            const uint8_t inner = g[i - 1] | g[i + 1] | g[i - gs] | g[i + gs];
            const uint8_t outer = g[i - 2] | g[i + 2] | g[i - 2 * gs] | g[i + 2 * gs];
            t[i] = set;
            q[i] = inner & (set ^ 1);
            m[i] = set | inner | outer;
        }
    }
}

// True when nothing of the character's 2c × h area is clipped away.
bool WholeCell(const Area& a, int c, int h) { return a.x0 == 0 && a.x1 == 2 * c && a.y0 == 0 && a.y1 == h; }

// Scratch planes reused from character to character.
EdgePlanes& Scratch() {
    thread_local EdgePlanes planes;
    return planes;
}

}  // namespace

void BuildGlyphPlan(const uint8_t* glyph, const Area& a, GlyphPlan& plan) {
    plan.pixels.clear();
    if (a.Empty()) return;
    EdgePlanes& e = Scratch();
    BitPlane g;
    ReadGlyph(glyph, 2 * a.x0, 2 * a.x1, 2 * a.y0, 2 * a.y1, 1, g);
    BuildEdgePlanes(glyph, a, e);
    const int ts = e.text.width;
    for (int Y = a.y0; Y < a.y1; ++Y) {
        const int j = 2 * (Y - a.y0);
        const uint8_t* row = g.At(1, j + 1);
        const uint8_t* t = e.text.At(0, j);
        const uint8_t* q = e.grey.At(0, j);
        const uint8_t* m = e.marks.At(1, j + 1);
        for (int X = a.x0; X < a.x1; ++X) {
            const int i = 2 * (X - a.x0);
            const int k = PlaneCoverage(row + i, g.width);
            const int ring = PlaneCoverage(m + i, e.marks.width);
            if (!k && !ring && !m[i]) continue;
            plan.pixels.push_back(GlyphPlanPixel{static_cast<uint16_t>(X), static_cast<uint16_t>(Y),
                                                 static_cast<uint8_t>(k), static_cast<uint8_t>(ring), m[i],
                                                 static_cast<uint8_t>(t[i] + t[i + 1] + t[i + ts] + t[i + ts + 1]),
                                                 static_cast<uint8_t>(q[i] + q[i + 1] + q[i + ts] + q[i + ts + 1])});
        }
    }
}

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
    const uint32_t text[3] = {static_cast<uint32_t>(m_nFrameRed), static_cast<uint32_t>(m_nFrameGreen),
                              static_cast<uint32_t>(m_nFrameBlue)};
    if (m_pPlan && WholeCell(l.area, m_nFrameCellWidth, m_nFrameCellHeight)) {
        for (const GlyphPlanPixel& p : m_pPlan->pixels)
            if (p.coverage) Over<C>(l, p.x, p.y, text, AntiAliasWeight(p.coverage, gdiWeights));
        s->Unlock();
        return 1;
    }
    EnsureRaster();
    const Area a = NearGlyph(l.area, true);
    if (!a.Empty()) {
        BitPlane& g = Scratch().glyph;
        ReadGlyph(m_Glyph.pBits, 2 * a.x0, 2 * a.x1, 2 * a.y0, 2 * a.y1, 1, g);
        for (int Y = a.y0; Y < a.y1; ++Y) {
            const uint8_t* row = g.At(1, 2 * (Y - a.y0) + 1);
            for (int X = a.x0; X < a.x1; ++X) {
                const int k = PlaneCoverage(row + 2 * (X - a.x0), g.width);
                if (k) Over<C>(l, X, Y, text, AntiAliasWeight(k, gdiWeights));
            }
        }
    }
    s->Unlock();
    return 1;
}

// Edged (mode 3) and anti-aliased and edged (mode 4): the edge rings of the
// double-size pixels, each ring pixel standing for the text colour, the grey
// or black; then either the blocks whose top-left pixel is marked are laid on
// opaquely, or the marks' coverage lays the averaged blocks over the layer.
template <class C>
int CTextRenderer::LayerEdgeModes(CDirectDrawSurface* s, uint32_t grey, bool antiAlias) {
    Layer l;
    if (!OpenLayer<C>(s, m_nX, m_nY, m_nFrameCellWidth, m_nFrameCellHeight, l)) return 1;
    // A block of the edge image holds text, grey and black pixels only, so
    // its truncated mean follows from how many of each it holds.
    const uint32_t text = C::PackScaled(m_nFrameRed, m_nFrameGreen, m_nFrameBlue);
    const auto lay = [&](int X, int Y, int k, uint32_t nText, uint32_t nGrey) {
        uint32_t f[3];
        for (int c = 0; c < 3; ++c) f[c] = (nText * C::Field(text, c) + nGrey * C::Field(grey, c)) / 4;
        if (!antiAlias) {
            C::Store(l.At<C>(X, Y), C::Pack(f[0], f[1], f[2]));
            l.Alpha(X, Y) = 255;
            return;
        }
        const uint32_t mean[3] = {C::To8(f[0], 0), C::To8(f[1], 1), C::To8(f[2], 2)};
        Over<C>(l, X, Y, mean, (k * 255) >> 3);
    };
    if (m_pPlan && WholeCell(l.area, m_nFrameCellWidth, m_nFrameCellHeight)) {
        for (const GlyphPlanPixel& p : m_pPlan->pixels)
            if (antiAlias ? p.ringCoverage != 0 : p.marked != 0) lay(p.x, p.y, p.ringCoverage, p.text, p.grey);
        s->Unlock();
        return 1;
    }
    EnsureRaster();
    const Area a = NearGlyph(l.area, true);
    if (a.Empty()) {
        s->Unlock();
        return 1;
    }
    EdgePlanes& e = Scratch();
    BuildEdgePlanes(m_Glyph.pBits, a, e);
    const int ts = e.text.width;
    for (int Y = a.y0; Y < a.y1; ++Y) {
        const int j = 2 * (Y - a.y0);
        const uint8_t* t = e.text.At(0, j);
        const uint8_t* q = e.grey.At(0, j);
        const uint8_t* m = e.marks.At(1, j + 1);
        for (int X = a.x0; X < a.x1; ++X) {
            const int i = 2 * (X - a.x0);
            int k = 0;
            if (antiAlias) {
                k = PlaneCoverage(m + i, e.marks.width);
                if (!k) continue;
            } else if (!m[i]) {
                continue;
            }
            lay(X, Y, k, t[i] + t[i + 1] + t[i + ts] + t[i + ts + 1], q[i] + q[i + 1] + q[i + ts] + q[i + ts + 1]);
        }
    }
    s->Unlock();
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
