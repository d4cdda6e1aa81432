// A glyph renderer on hand-made rasters: a glyph source that sets chosen
// pixels relative to the glyph origin and records the fonts asked for, the
// display's format set for each test, and raw access to surface pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/display/ddraw.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/direct_draw_surface.h"
#include "support/draw_fixture.h"
#include "text/glyph_source.h"
#include "text/text_renderer.h"

namespace rendertest {

using Points = std::vector<std::pair<int, int>>;

class FakeGlyphs : public CGlyphSource {
public:
    Points points;                            // every character's raster
    std::map<std::string, Points> perChar;    // overrides by character bytes
    bool failCreate = false;
    int created = 0;
    int deleted = 0;
    std::vector<LOGFONTA> requests;
    std::vector<std::string> drawn;           // the characters given to TextOut

    HFONT CreateFont(const LOGFONTA& lf) override {
        requests.push_back(lf);
        if (failCreate) return nullptr;
        ++created;
        return reinterpret_cast<HFONT>(static_cast<uintptr_t>(0x1000 + created));
    }
    void DeleteFont(HFONT) override { ++deleted; }
    void TextOut(HDC dc, HFONT, int x, int y, const char* text, int bytes, COLORREF color) override {
        const std::string ch(text, static_cast<size_t>(bytes));
        drawn.push_back(ch);
        auto it = perChar.find(ch);
        const Points& set = it != perChar.end() ? it->second : points;
        for (auto [px, py] : set) {
            const int X = x + px, Y = y + py;
            if (X < 0 || Y < 0 || X >= dc->Width() || Y >= dc->Height()) continue;
            host::WritePixel(dc->Layout(), dc->PixelAt(X, Y),
                             host::Rgb8{GetRValue(color), GetGValue(color), GetBValue(color)});
        }
    }
};

// Every pixel of a w × h rectangle at (x, y).
inline Points Solid(int x, int y, int w, int h) {
    Points p;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) p.push_back({x + i, y + j});
    return p;
}

using testsupport::FormatName;
using testsupport::GetRaw;
using testsupport::SetRaw;
inline const std::vector<PixelFormat>& Formats() { return testsupport::AllPixelFormats(); }

// Puts the manager in the format: GDI mode for 0, else the layer's DirectDraw.
inline void UseFormat(PixelFormat format) {
    CDirectDrawManager* m = GetDirectDrawManager();
    m->Init(nullptr, 0, format == kPixelFormatGdi ? 1 : 0);
    m->SetPixelFormat(format);
}

inline uint32_t Raw(CDirectDrawSurface& s, int x, int y) { return GetRaw(s, x, y); }
inline uint8_t& Alpha(CDirectDrawSurface& s, int x, int y) {
    return s.GetAlphaPlane()->GetBuffer()[static_cast<size_t>(y) * s.GetWidth() + x];
}
inline void FillRaw(CDirectDrawSurface& s, uint32_t v) {
    for (int y = 0; y < s.GetHeight(); ++y)
        for (int x = 0; x < s.GetWidth(); ++x) SetRaw(s, x, y, v);
}
// The whole pixel memory, padding and the spare rows included.
inline std::vector<uint8_t> Memory(CDirectDrawSurface& s) { return testsupport::Snapshot(s).bytes; }

// A surface's DC for the length of one expression or scope.
struct SurfaceDC {
    explicit SurfaceDC(CDirectDrawSurface& s) : surface(s) { surface.GetDC(&dc); }
    ~SurfaceDC() {
        if (dc) surface.ReleaseDC(dc);
    }
    CDirectDrawSurface& surface;
    HDC dc = nullptr;
};

// A colour packed as the layout stores 8-bit values (fields cut by shifts).
inline uint32_t Pack(PixelFormat f, int r, int g, int b) {
    switch (f) {
        case kPixelFormat555: return static_cast<uint32_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        case kPixelFormat565: return static_cast<uint32_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        default: return static_cast<uint32_t>((r << 16) | (g << 8) | b);
    }
}

class RendererTest : public ::testing::Test {
protected:
    // A renderer of the test's own in the format.
    void Use(PixelFormat format) {
        renderer = nullptr;
        m_pOwnRenderer.reset();
        UseFormat(format);
        m_pOwnRenderer = std::make_unique<CTextRenderer>();
        renderer = m_pOwnRenderer.get();
        renderer->Init();
        renderer->SetGlyphSource(&glyphs);
    }
    std::unique_ptr<CDirectDrawSurface> Surface(int w, int h) {
        auto s = std::make_unique<CDirectDrawSurface>();
        EXPECT_EQ(s->Create(w, h, DDSCAPS_SYSTEMMEMORY), 0);
        return s;
    }
    void TearDown() override {
        renderer = nullptr;
        m_pOwnRenderer.reset();
        UseFormat(kPixelFormatGdi);
    }

    FakeGlyphs glyphs;
    CTextRenderer* renderer = nullptr;

private:
    std::unique_ptr<CTextRenderer> m_pOwnRenderer;
};

}  // namespace rendertest
