// The compositions of one glyph, on hand-made rasters, in every layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "renderer_fixture.h"

namespace rendertest {
namespace {

constexpr int kW = 40;
constexpr int kH = 30;
constexpr int kX = 4;  // where the character is drawn
constexpr int kY = 3;
constexpr int kCell = 10;

// Rasters around the double-size centre of output pixel (0, 0).
const Points kLone = {{0, 0}};
const Points kCoverage4 = {{-1, 0}, {0, 0}, {1, 0}};
const Points kSolid3 = Solid(-1, -1, 3, 3);

struct LayerCase {
    const char* label;
    PixelFormat format;
    int mode;
    Points raster;  // relative to the glyph origin
    int r, g, b;    // text colour
    uint32_t oldRaw;
    uint8_t oldAlpha;
    int X, Y;  // the output pixel checked, relative to the draw position
    uint32_t raw;
    uint8_t alpha;
};

TEST_F(RendererTest, LayerCompositionsGiveTheWorkedValues) {
    const uint32_t kWhite888 = 0xFFFFFF;
    const std::vector<LayerCase> cases = {
        // Anti-aliased: coverage 8 over an empty pixel is the text colour.
        {"aa 555 full", kPixelFormat555, 2, kSolid3, 200, 100, 50, 0, 0, 0, 0, Pack(555, 200, 100, 50), 255},
        {"aa 565 full", kPixelFormat565, 2, kSolid3, 200, 100, 50, 0, 0, 0, 0, Pack(565, 200, 100, 50), 255},
        {"aa 888 full", kPixelFormat888, 2, kSolid3, 200, 100, 50, 0, 0, 0, 0, 0xC86432, 255},
        {"aa 8888 full", kPixelFormat8888, 2, kSolid3, 200, 100, 50, 0, 0, 0, 0, 0xC86432, 255},
        {"aa GDI full", kPixelFormatGdi, 2, kSolid3, 200, 100, 50, 0, 0, 0, 0, 0xC86432, 255},
        // Coverage 1 over alpha 0: the colour exactly, alpha Q.
        {"aa 888 coverage 1", kPixelFormat888, 2, kLone, 200, 100, 50, 0x123456, 0, 0, 0, 0xC86432, 143},
        {"aa GDI coverage 1", kPixelFormatGdi, 2, kLone, 200, 100, 50, 0x123456, 0, 0, 0, 0xC86432, 31},
        // White coverage 4 over opaque black.
        {"aa GDI coverage 4", kPixelFormatGdi, 2, kCoverage4, 255, 255, 255, 0, 255, 0, 0, 0x7F7F7F, 255},
        {"aa 888 coverage 4", kPixelFormat888, 2, kCoverage4, 255, 255, 255, 0, 255, 0, 0, 0xBFBFBF, 255},
        {"aa 565 coverage 4", kPixelFormat565, 2, kCoverage4, 255, 255, 255, 0, 255, 0, 0,
         (23u << 11) | (47u << 5) | 23u, 255},
        {"aa 8888 coverage 4 clears byte 3", kPixelFormat8888, 2, kCoverage4, 255, 255, 255, 0xFF000000u, 255, 0, 0,
         0xBFBFBF, 255},
        // Alpha never drops: Q 31, s 175, J 206 over alpha 200.
        {"aa GDI over partial alpha", kPixelFormatGdi, 2, kLone, 255, 255, 255, 0, 200, 0, 0, 0x262626, 206},
        {"aa: no coverage, untouched", kPixelFormat565, 2, kLone, 255, 255, 255, 0x1234, 9, 2, 2, 0x1234, 9},
        // Plain: the glyph's pixels in the text colour, alpha 255.
        {"plain 565", kPixelFormat565, 0, {{3, 2}}, 200, 100, 50, 0, 7, 3, 2, Pack(565, 200, 100, 50), 255},
        {"plain 555", kPixelFormat555, 0, {{3, 2}}, 200, 100, 50, 0, 7, 3, 2, Pack(555, 200, 100, 50), 255},
        {"plain 8888", kPixelFormat8888, 0, {{3, 2}}, 200, 100, 50, 0xFF000000u, 7, 3, 2, 0xC86432, 255},
        {"plain GDI", kPixelFormatGdi, 0, {{3, 2}}, 200, 100, 50, 0, 7, 3, 2, 0xC86432, 255},
        {"plain: unset pixel untouched", kPixelFormat888, 0, {{3, 2}}, 200, 100, 50, 0x010203, 7, 2, 2, 0x010203, 7},
        // Edged, one glyph pixel at the origin: text, two inner greys and
        // black averaged.
        {"edge 888", kPixelFormat888, 3, kLone, 255, 255, 255, 0x123456, 0, 0, 0, 0x7F7F7F, 255},
        {"edge GDI", kPixelFormatGdi, 3, kLone, 255, 255, 255, 0x123456, 0, 0, 0, 0x7F7F7F, 255},
        {"edge 8888 grey AA", kPixelFormat8888, 3, kLone, 255, 255, 255, 0xFF123456u, 0, 0, 0, 0x949494, 255},
        {"edge 555", kPixelFormat555, 3, kLone, 255, 255, 255, 0x1234, 0, 0, 0, 0x3DEF, 255},
        {"edge 565", kPixelFormat565, 3, kLone, 255, 255, 255, 0x1234, 0, 0, 0, 0x7BEF, 255},
        {"edge: outer ring at a block's corner is black", kPixelFormat888, 3, kLone, 255, 255, 255, 0x123456, 0, 1,
         0, 0x000000, 255},
        {"edge: unmarked corner draws nothing", kPixelFormat888, 3, {{1, 1}}, 255, 255, 255, 0x123456, 9, 0, 0,
         0x123456, 9},
        // Anti-aliased and edged. The marks are built over the cell only, so
        // at the cell's first column and row the rings to the left and above
        // count nothing: one glyph pixel at the origin has coverage 3 there.
        {"aa+edge at the cell's corner", kPixelFormat888, 4, kLone, 255, 255, 255, 0x123456, 0, 0, 0, 0x7F7F7F, 95},
        // One pixel further in: coverage 6, Q 191.
        {"aa+edge 888", kPixelFormat888, 4, {{2, 2}}, 255, 255, 255, 0x123456, 0, 1, 1, 0x7F7F7F, 191},
        {"aa+edge GDI", kPixelFormatGdi, 4, {{2, 2}}, 255, 255, 255, 0x123456, 0, 1, 1, 0x7F7F7F, 191},
        {"aa+edge 8888", kPixelFormat8888, 4, {{2, 2}}, 255, 255, 255, 0xFF123456u, 0, 1, 1, 0x949494, 191},
        {"aa+edge 555", kPixelFormat555, 4, {{2, 2}}, 255, 255, 255, 0x1234, 0, 1, 1, 0x3DEF, 191},
        {"aa+edge 565", kPixelFormat565, 4, {{2, 2}}, 255, 255, 255, 0x1234, 0, 1, 1, 0x7BEF, 191},
        {"aa+edge over opaque black", kPixelFormat888, 4, {{2, 2}}, 255, 255, 255, 0, 255, 1, 1, 0x5F5F5F, 255},
        {"aa+edge full coverage", kPixelFormat888, 4, Solid(-6, -6, 13, 13), 255, 255, 255, 0, 0, 1, 1, kWhite888,
         255},
    };
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.label);
        Use(c.format);
        glyphs.points = c.raster;
        auto s = Surface(kW, kH);
        FillRaw(*s, c.oldRaw);
        s->GetAlphaPlane()->Fill(c.oldAlpha);
        renderer->SetSize(kCell, kCell);
        renderer->SetColor(c.r, c.g, c.b);
        renderer->SetMode(c.mode);
        renderer->SetPos(kX, kY);
        EXPECT_EQ(renderer->DrawToLayer(s.get(), "A"), 1);
        EXPECT_EQ(Raw(*s, kX + c.X, kY + c.Y), c.raw) << std::hex << Raw(*s, kX + c.X, kY + c.Y);
        EXPECT_EQ(Alpha(*s, kX + c.X, kY + c.Y), c.alpha);
    }
}

TEST_F(RendererTest, ALayerShadowShowsThroughTheTextsEdge) {
    Use(kPixelFormatGdi);
    auto s = Surface(kW, kH);
    renderer->SetSize(kCell, kCell);
    renderer->SetMode(2);
    glyphs.points = kSolid3;
    renderer->SetColor(0, 0, 0);
    renderer->SetPos(kX, kY);
    renderer->DrawToLayer(s.get(), "A");
    glyphs.points = kCoverage4;
    renderer->SetColor(255, 255, 255);
    renderer->DrawToLayer(s.get(), "A");
    EXPECT_EQ(Raw(*s, kX, kY), 0x7F7F7Fu);
    EXPECT_EQ(Alpha(*s, kX, kY), 255);
}

// Which output pixels one glyph pixel reaches, over the whole layer.
TEST_F(RendererTest, OneGlyphPixelReachesExactlyTheseOutputPixels) {
    struct Case {
        const char* label;
        int mode;
        Points raster;
        std::vector<std::pair<int, int>> reached;  // relative to the draw position
    };
    const std::vector<Case> cases = {
        {"coverage of a block's top-left pixel", 2, {{4, 2}}, {{2, 1}}},
        {"coverage of a block's bottom-right pixel: the SW and NE samples", 2, {{5, 3}}, {{3, 1}, {2, 2}}},
        {"edge rings: the even pixels of the rings mark a plus", 3, {{4, 4}}, {{2, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}}},
        {"edge rings of an odd pixel mark no block", 3, {{5, 5}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Use(kPixelFormatGdi);
        glyphs.points = c.raster;
        auto s = Surface(kW, kH);
        renderer->SetSize(kCell, kCell);
        renderer->SetMode(c.mode);
        renderer->SetPos(kX, kY);
        renderer->DrawToLayer(s.get(), "A");
        std::vector<std::pair<int, int>> reached;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (Alpha(*s, x, y)) reached.push_back({x - kX, y - kY});
        auto expected = c.reached;
        std::sort(expected.begin(), expected.end(), [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
        EXPECT_EQ(reached, expected);
    }
}

struct ClipCase {
    int x;
    int y;
};

// A glyph that covers its whole cell, drawn across each edge: exactly the
// part of the 2c × h area inside the layer changes, colour and alpha.
TEST_F(RendererTest, LayerCompositionsStayInsideTheClippedCell) {
    const int c = 6, h = 8;
    const std::vector<ClipCase> positions = {{2, 2}, {-3, kH - 5}, {kW - 4, -7}, {-100, 0}, {0, kH}};
    for (PixelFormat f : Formats()) {
        for (int mode : {0, 2, 3, 4}) {
            Use(f);
            glyphs.points = Solid(-8, -8, 4 * c + 16, 2 * h + 16);
            for (const ClipCase& p : positions) {
                SCOPED_TRACE(FormatName(f) + " mode " + std::to_string(mode) + " at " + std::to_string(p.x) + "," +
                             std::to_string(p.y));
                auto s = Surface(kW, kH);
                FillRaw(*s, 0x5A5A);
                const auto before = Memory(*s);
                renderer->SetSize(c, h);
                renderer->SetColor(255, 255, 255);
                renderer->SetMode(mode);
                renderer->SetPos(p.x, p.y);
                renderer->DrawToLayer(s.get(), "A");
                const auto after = Memory(*s);
                const int bpp = BytesPerPixel(f);
                for (int y = 0; y < kH + 2; ++y)
                    for (int x = 0; x < s->GetPitch(); ++x) {
                        const int px = x / bpp;
                        const bool inside = y < kH && px < kW && px >= p.x && px < p.x + 2 * c && y >= p.y &&
                                            y < p.y + h;
                        const size_t i = static_cast<size_t>(y) * s->GetPitch() + x;
                        if (!inside) {
                            ASSERT_EQ(after[i], before[i]) << px << "," << y;
                        } else if (x % bpp == 0) {
                            // Mode 4's first column and row see no marks
                            // beyond the area, so their alpha is lower.
                            if (mode == 4) ASSERT_GT(Alpha(*s, px, y), 0) << px << "," << y;
                            else ASSERT_EQ(Alpha(*s, px, y), 255) << px << "," << y;
                        }
                    }
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        const bool inside = x >= p.x && x < p.x + 2 * c && y >= p.y && y < p.y + h;
                        if (!inside) {
                            ASSERT_EQ(Alpha(*s, x, y), 0) << x << "," << y;
                        }
                    }
            }
        }
    }
}

struct SurfaceCase {
    const char* label;
    PixelFormat format;
    int mode;
    Points raster;
    int r, g, b;
    uint32_t oldRaw;
    int X, Y;
    uint32_t raw;
};

TEST_F(RendererTest, OpaqueCompositionsGiveTheWorkedValues) {
    const uint32_t bg888 = 0x285078;  // (40, 80, 120)
    const uint32_t bg555 = Pack(555, 40, 80, 120);
    const uint32_t bg565 = Pack(565, 40, 80, 120);
    const std::vector<SurfaceCase> cases = {
        {"aa 888 coverage 4", kPixelFormat888, 2, kCoverage4, 255, 255, 255, 0, 0, 0, 0x7F7F7F},
        {"aa 888 coverage 8", kPixelFormat888, 2, kSolid3, 255, 255, 255, 0, 0, 0, 0xFFFFFF},
        {"aa 555 coverage 4", kPixelFormat555, 2, kCoverage4, 255, 255, 255, 0, 0, 0, 0x3DEF},
        {"aa 565 coverage 4", kPixelFormat565, 2, kCoverage4, 255, 255, 255, 0, 0, 0, 0x7BEF},
        {"aa 8888 coverage 4", kPixelFormat8888, 2, kCoverage4, 255, 255, 255, 0xFF000000u, 0, 0, 0x7F7F7F},
        {"aa 888 no coverage", kPixelFormat888, 2, kCoverage4, 255, 255, 255, bg888, 3, 3, bg888},
        {"aa through a DC", kPixelFormatGdi, 2, kCoverage4, 255, 255, 255, 0, 0, 0, 0x7F7F7F},
        {"aa through a DC, coverage 8", kPixelFormatGdi, 2, kSolid3, 255, 255, 255, 0, 0, 0, 0xFFFFFF},
        // Edged, one glyph pixel at (9, 9): text, two inner greys and one
        // background pixel.
        {"aa+edge 888", kPixelFormat888, 4, {{1, 1}}, 255, 255, 255, bg888, 0, 0, 0x89939D},
        {"aa+edge 8888", kPixelFormat8888, 4, {{1, 1}}, 255, 255, 255, bg888, 0, 0, 0x9EA8B2},
        {"aa+edge 555", kPixelFormat555, 4, {{1, 1}}, 255, 255, 255, bg555, 0, 0, (16u << 10) | (17u << 5) | 19u},
        {"aa+edge 565", kPixelFormat565, 4, {{1, 1}}, 255, 255, 255, bg565, 0, 0, (16u << 11) | (36u << 5) | 19u},
        {"aa+edge through a DC", kPixelFormatGdi, 4, {{1, 1}}, 255, 255, 255, bg888, 0, 0, 0x89939D},
        {"aa+edge: background block kept", kPixelFormat565, 4, {{1, 1}}, 255, 255, 255, bg565, 5, 5, bg565},
        {"aa+edge DC: background block kept", kPixelFormatGdi, 4, {{1, 1}}, 255, 255, 255, bg888, 5, 5, bg888},
    };
    for (const SurfaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        Use(c.format);
        glyphs.points = c.raster;
        auto s = Surface(kW, kH);
        FillRaw(*s, c.oldRaw);
        renderer->SetSize(kCell, kCell);
        renderer->SetColor(c.r, c.g, c.b);
        renderer->SetMode(c.mode);
        renderer->SetPos(kX, kY);
        EXPECT_EQ(renderer->DrawToSurface(s.get(), "A"), 1);
        EXPECT_EQ(Raw(*s, kX + c.X, kY + c.Y), c.raw) << std::hex << Raw(*s, kX + c.X, kY + c.Y);
        EXPECT_EQ(s->IsDirty(), 0);
    }
}

// Edged text on a DC: a one-pixel black outline at single size around the
// text colour, and the background copied back where no outline falls.
TEST_F(RendererTest, TheDeviceContextOutlineIsOnePixelWide) {
    for (PixelFormat f : Formats()) {
        SCOPED_TRACE(FormatName(f));
        Use(f);
        glyphs.points = {{0, 0}};  // single size: DC pixel (x, y)
        auto s = Surface(kW, kH);
        const uint32_t bg = Pack(f, 40, 80, 120);
        FillRaw(*s, bg);
        renderer->SetSize(kCell, kCell);
        renderer->SetColor(200, 100, 48);
        renderer->SetMode(3);
        renderer->SetPos(kX, kY);
        renderer->DrawToSurface(s.get(), "A");
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int dx = x - kX, dy = y - kY;
                uint32_t expect = bg;
                if (dx == 0 && dy == 0) expect = Pack(f, 200, 100, 48);
                else if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) expect = 0;
                ASSERT_EQ(Raw(*s, x, y), expect) << x << "," << y;
            }
    }
}

// The DC members write only their rectangle: 2c × h for the anti-aliased
// modes, the cell and three pixels around it for the outline.
TEST_F(RendererTest, DeviceContextPathsWriteOnlyTheirRectangle) {
    const int c = 5, h = 7;
    struct Case {
        int mode;
        int grow;  // pixels the written rectangle reaches beyond the cell
    };
    for (auto [mode, grow] : {Case{2, 0}, Case{4, 0}, Case{3, 3}}) {
        for (const ClipCase& p : std::vector<ClipCase>{{10, 9}, {-4, -2}, {kW - 6, kH - 3}}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
            Use(kPixelFormatGdi);
            glyphs.points = Solid(-8, -8, 4 * c + 16, 2 * h + 16);
            auto s = Surface(kW, kH);
            FillRaw(*s, 0x102030);
            renderer->SetSize(c, h);
            renderer->SetColor(255, 255, 255);
            renderer->SetMode(mode);
            renderer->SetPos(p.x, p.y);
            renderer->DrawToDC(SurfaceDC(*s).dc, "A");
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const bool inside = x >= p.x - grow && x < p.x + 2 * c + grow && y >= p.y - grow &&
                                        y < p.y + h + grow;
                    if (inside) {
                        ASSERT_NE(Raw(*s, x, y), 0x102030u) << x << "," << y;
                    } else {
                        ASSERT_EQ(Raw(*s, x, y), 0x102030u) << x << "," << y;
                    }
                }
        }
    }
}

}  // namespace
}  // namespace rendertest
