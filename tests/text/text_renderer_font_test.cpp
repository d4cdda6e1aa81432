// The glyph renderer on the host's real fonts: pixels appear, inside the
// character's area, for a two-byte and a one-byte character.

#include <gtest/gtest.h>

#include <string>

#include "host/text/sj_literal.h"
#include "renderer_fixture.h"

namespace rendertest {
namespace {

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
        EXPECT_GT(set, 10);
        EXPECT_FALSE(r.HasFont());

        // The same character straight onto a picture through its DC.
        CDirectDrawSurface picture;
        ASSERT_EQ(picture.Create(120, 80, DDSCAPS_SYSTEMMEMORY), 0);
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

}  // namespace
}  // namespace rendertest
