// The glyph renderer on the host's real fonts: pixels appear, inside the
// character's area, for a two-byte and a one-byte character.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/text/sj_literal.h"
#include "renderer_fixture.h"
#include "text/glyph_source.h"

namespace rendertest {
namespace {

// The tests here switch the pixel format, so the teardown sets one fixed format again and the next
// test doesn't inherit the last one used.
class RealFontTest : public ::testing::Test {
protected:
    void TearDown() override { UseFormat(kPixelFormatGdi); }
};

TEST_F(RealFontTest, CharactersLandInsideTheirArea) {
    struct Case {
        const char* label;
        std::string text;
        int mode;
        PixelFormat format;
    };
    const std::vector<Case> cases = {
        {"two-byte, anti-aliased", u8"漢"_sj, 2, kPixelFormat8888},
        {"one-byte, plain", "A", 0, kPixelFormatGdi},
        {"two-byte, edged", u8"あ"_sj, 3, kPixelFormat565},
        {"one-byte, both", "g", 4, kPixelFormat888},
    };
    // The area allowed is two cells wide and one high: columns 30 to 77 and rows 20 to 43. It lies
    // well inside the 120 × 80 layer, so a stray pixel shows up instead of being clipped away.
    const int c = 24, h = 24, x = 30, y = 20;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        UseFormat(k.format);
        CTextRenderer r;
        r.Init();
        ASSERT_TRUE(r.IsReady());
        CDirectDrawSurface layer;
        ASSERT_EQ(layer.Create(120, 80, DDSCAPS_SYSTEMMEMORY), 0);
        r.SetSize(c, h);
        r.SetWeight(10);
        r.SetMode(k.mode);
        r.SetPos(x, y);
        r.DrawToLayer(&layer, k.text.c_str());
        int set = 0;
        for (int py = 0; py < layer.GetHeight(); ++py)
            for (int px = 0; px < layer.GetWidth(); ++px) {
                if (!Alpha(layer, px, py)) continue;
                ++set;
                EXPECT_TRUE(px >= x && px < x + 2 * c && py >= y && py < y + h) << px << "," << py;
            }
        // Without a minimum count, a renderer that drew nothing would pass the area check above.
        EXPECT_GT(set, 10);
        EXPECT_FALSE(r.HasFont());

        // The same character straight onto a picture through its DC.
        CDirectDrawSurface picture;
        ASSERT_EQ(picture.Create(120, 80, DDSCAPS_SYSTEMMEMORY), 0);
        // White gives drawn pixels a raw value other than 0, which is how the loop below tells
        // them from the untouched picture. Three pixels of margin are allowed on this path:
        // columns 27 to 80 and rows 17 to 46.
        r.SetColor(255, 255, 255);
        r.DrawToSurface(&picture, k.text.c_str());
        int changed = 0;
        for (int py = 0; py < picture.GetHeight(); ++py)
            for (int px = 0; px < picture.GetWidth(); ++px)
                if (Raw(picture, px, py) != 0) {
                    ++changed;
                    EXPECT_TRUE(px >= x - 3 && px < x + 2 * c + 3 && py >= y - 3 && py < y + h + 3)
                        << px << "," << py;
                }
        EXPECT_GT(changed, 10);
    }
}

// The host's fonts with their rasters never kept: every character is drawn
// and composed afresh.
class UnkeptHostGlyphs : public CGlyphSource {
public:
    // The three calls go straight to the host's source, so the glyph shapes are the same in both
    // passes. Whatever else CGlyphSource offers keeps its base behaviour, and that is what leaves
    // the renderer without kept rasters. Fonts are deleted by the source that made them.
    HFONT CreateFont(const LOGFONTA& lf) override { return HostGlyphSource()->CreateFont(lf); }
    void DeleteFont(HFONT font) override { HostGlyphSource()->DeleteFont(font); }
    void TextOut(HDC dc, HFONT font, int x, int y, const char* text, int bytes, COLORREF color) override {
        HostGlyphSource()->TextOut(dc, font, x, y, text, bytes, color);
    }
};

// Kept glyphs compose exactly as fresh ones: a shadowed page of repeated
// characters in two sizes, cut at the layer's edges, in every layout.
TEST_F(RealFontTest, KeptGlyphsComposeAsFreshOnes) {
    const std::string line = u8"吾輩は猫である。猫gA吾"_sj;
    UnkeptHostGlyphs unkept;
    for (PixelFormat f : Formats()) {
        SCOPED_TRACE(FormatName(f));
        UseFormat(f);
        std::vector<uint8_t> pages[2];
        std::vector<uint8_t> alphas[2];
        for (int k = 0; k < 2; ++k) {
            CTextRenderer r;
            r.Init();
            ASSERT_TRUE(r.IsReady());
            // The source is swapped after Init and in the second pass only; the first pass keeps
            // the renderer's own.
            if (k == 1) r.SetGlyphSource(&unkept);
            CDirectDrawSurface layer;
            ASSERT_EQ(layer.Create(200, 90, DDSCAPS_SYSTEMMEMORY), 0);
            for (int row = 0; row < 4; ++row) {
                const int cell = row % 2 == 0 ? 16 : 22;
                // The rows start at -10, 16, 42 and 68, so the first is cut at the top. The last
                // has 22-pixel cells and ends at 90, the layer's edge, while its shadow, 2 lower,
                // runs past it. At that size the line is 10 × 22 + 2 × 11 = 242 wide and is cut on
                // the right too.
                const int y = row * 26 - 10;
                r.SetSize(cell, cell);
                r.SetMode(row < 2 ? 2 : 3);
                // The black shadow goes down first, 2 pixels right of and below the text, so the
                // coloured text composes over alpha that is already there.
                r.SetColor(0, 0, 0);
                r.SetPos(-7, y + 2);
                r.DrawToLayer(&layer, line.c_str());
                r.SetMode(row == 2 ? 3 : 4);
                r.SetColor(250, 200, 100);
                r.SetPos(-9, y);
                r.DrawToLayer(&layer, line.c_str());
            }
            pages[k] = Memory(layer);
            const uint8_t* a = layer.GetAlphaPlane()->GetBuffer();
            alphas[k].assign(a, a + 200 * 90);
        }
        EXPECT_EQ(pages[0], pages[1]);
        EXPECT_EQ(alphas[0], alphas[1]);
        // Two blank pages would also be equal, so more than 2000 of the 18000 alpha bytes must be
        // set.
        EXPECT_GT(std::count_if(alphas[0].begin(), alphas[0].end(), [](uint8_t v) { return v != 0; }), 2000);
    }
}

}  // namespace
}  // namespace rendertest
