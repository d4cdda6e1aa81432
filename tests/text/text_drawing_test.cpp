// Strings and message pages drawn through the glyph renderer on hand-made
// rasters: one glyph pixel at each cell's top-left shows where every
// character went and in which colour.
#include "text/text_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/text/sj_literal.h"
#include "scene_text_fixture.h"
#include "support/cp932.h"
#include "text/message_page.h"

namespace rendertest {
namespace {

using testsupport::Sj;

constexpr uint32_t kUntouched = 0x00123456;

uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>((r << 16) | (g << 8) | b); }

class TextDrawing : public SceneTextTest {
protected:
    std::unique_ptr<CDirectDrawSurface> Blank(int w, int h) {
        auto s = Surface(w, h);
        FillRaw(*s, kUntouched);
        return s;
    }
    // The x of every column of row y whose pixel was drawn.
    static std::vector<int> DrawnColumns(CDirectDrawSurface& s, int y) {
        std::vector<int> xs;
        for (int x = 0; x < s.GetWidth(); ++x)
            if (Raw(s, x, y) != kUntouched) xs.push_back(x);
        return xs;
    }
};

TEST_F(TextDrawing, StringsAdvanceByCharacterAndStopAtTheEdge) {
    struct Case {
        const char* what;
        std::string text;
        int x, y;
        std::vector<int> columns;  // on row y
    };
    const std::vector<Case> cases = {
        {"the fifth would reach the edge: four are drawn", Sj("あいうえお"), 0, 5, {0, 20, 40, 60}},
        {"one-byte characters advance half a cell", "abc", 3, 5, {3, 13, 23}},
        {"mixed", Sj("aあb"), 0, 5, {0, 10, 30}},
        {"one that does not fit stops the row", Sj("あいうえa"), 20, 5, {20, 40, 60}},
        {"a cell reaching the bottom edge is not drawn", "ab", 0, 10, {}},
        {"a lead byte before the terminator is dropped", "a\x82", 0, 5, {0}},
        {"starting left of the surface", "abc", -10, 5, {0, 10}},
    };
    Use(kPixelFormat8888);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = Blank(100, 30);
        EXPECT_EQ(DrawTextString(s.get(), c.text.c_str(), c.x, c.y, 20, 20, 200, 100, 50, 0), 1);
        EXPECT_EQ(DrawnColumns(*s, c.y), c.columns);
        for (int x : c.columns) {
            EXPECT_EQ(Raw(*s, x, c.y), Rgb(200, 100, 50));
            EXPECT_EQ(Alpha(*s, x, c.y), 255);
        }
    }
    EXPECT_EQ(DrawTextString(nullptr, "a", 0, 0, 20, 20, 0, 0, 0, 0), 0);
    // The 22-pixel and sized forms are the same drawer.
    auto s = Blank(100, 30);
    DrawTextString22(s.get(), "ab", 1, 2, 255, 255, 255, 0);
    DrawTextStringSized(s.get(), "ab", 1, 4, 8, 8, 255, 255, 255, 0);
    EXPECT_EQ(DrawnColumns(*s, 2), (std::vector<int>{1, 12}));
    EXPECT_EQ(DrawnColumns(*s, 4), (std::vector<int>{1, 5}));
}

// The choices' opaque drawer: 22 x 22 cells straight onto the picture (no
// alpha plane), 11 pixels per one-byte character, and a cell drawn only
// while it ends inside: y + 22 below the height, x + 22 below the width.
TEST_F(TextDrawing, TheOpaqueDrawerUsesTwentyTwoPixelCells) {
    struct Case {
        const char* what;
        std::string text;
        int x, y;
        std::vector<int> columns;  // drawn on row y
    };
    const std::vector<Case> cases = {
        {"one-byte characters 11 apart", "abc", 2, 3, {2, 13, 24}},
        {"two-byte characters 22 apart", Sj("あい"), 1, 3, {1, 23}},
        {"the last row that fits: 77 + 22 < 100", "a", 5, 77, {5}},
        {"one row lower it does not", "a", 5, 78, {}},
        {"the last column that fits: 77 + 22 < 100", Sj("あ"), 77, 3, {77}},
        {"one column further it does not", Sj("あ"), 78, 3, {}},
    };
    Use(kPixelFormat8888);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = Blank(100, 100);
        const bool plane = s->GetAlphaPlane()->GetBuffer() != nullptr;
        if (plane) s->GetAlphaPlane()->Fill(77);
        EXPECT_EQ(DrawTextStringOpaque22(s.get(), c.text.c_str(), c.x, c.y, 200, 100, 50, 0), 1);
        EXPECT_EQ(DrawnColumns(*s, c.y), c.columns);
        for (int x : c.columns) {
            EXPECT_EQ(Raw(*s, x, c.y), Rgb(200, 100, 50));
            if (plane) {
                EXPECT_EQ(Alpha(*s, x, c.y), 77) << "no alpha is written";
            }
        }
        if (!c.columns.empty()) {
            EXPECT_EQ(renderer->GetCellWidth(), 22);
            EXPECT_EQ(renderer->GetCellHeight(), 22);
        }
    }
}

TEST_F(TextDrawing, SettingsChooseModesShadowWeightAndFace) {
    struct Case {
        int antiAlias, edge, shadow, bold;
        int textMode;
        size_t drawsPerCharacter;
        int weight;
    };
    std::strcpy(Settings().szFace, u8"ＭＳ Ｐゴシック"_sj);
    Use(kPixelFormat8888);
    for (const Case& c : {Case{0, 0, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 2, 1, 1000}, {0, 1, 0, 0, 3, 1, 0},
                          {1, 1, 1, 0, 4, 2, 0}, {0, 0, 1, 0, 0, 2, 0}, {0, 0, 2, 7, 0, 1, 1000}}) {
        SCOPED_TRACE(testing::Message() << c.antiAlias << c.edge << c.shadow << c.bold);
        Settings().nAntiAlias = c.antiAlias;
        Settings().nEdge = c.edge;
        Settings().nShadow = c.shadow;
        Settings().nBold = c.bold;
        glyphs.drawn.clear();
        auto s = Blank(100, 30);
        DrawTextString(s.get(), "ab", 0, 0, 20, 20, 255, 255, 255, 0);
        EXPECT_EQ(renderer->GetMode(), c.textMode);
        EXPECT_EQ(glyphs.drawn.size(), 2 * c.drawsPerCharacter);
        EXPECT_EQ(renderer->GetWeight(), c.weight);
        EXPECT_STREQ(renderer->GetFace(), u8"ＭＳ Ｐゴシック"_sj);
    }
    // The shadow is black, two pixels right and down, under the text.
    Settings().nAntiAlias = Settings().nEdge = 0;
    Settings().nShadow = 1;
    glyphs.points = {{0, 0}, {2, 2}};
    auto s = Blank(100, 30);
    DrawTextString(s.get(), "a", 4, 4, 20, 20, 200, 100, 50, 0);
    EXPECT_EQ(Raw(*s, 4, 4), Rgb(200, 100, 50));
    EXPECT_EQ(Raw(*s, 6, 6), Rgb(200, 100, 50));  // the text's own pixel covers the shadow's
    EXPECT_EQ(Raw(*s, 8, 8), 0u);
    EXPECT_EQ(Alpha(*s, 8, 8), 255);
}

TEST_F(TextDrawing, ReadTextAndSpeakerColours) {
    struct Case {
        const char* what;
        int pageRead, readColorOn, readFlag, speakerColorsOn, speaker;
        uint32_t stringColour, cellColour;
    };
    const uint32_t given = Rgb(200, 100, 50), read = Rgb(1, 2, 3), name = Rgb(9, 8, 7), cell = Rgb(40, 50, 60);
    const std::vector<Case> cases = {
        {"unread", 0, 1, 1, 0, -1, given, cell},
        {"read and switched on", 1, 1, 1, 0, -1, read, read},
        {"read, switched off", 1, 0, 1, 0, -1, given, cell},
        {"read, the caller's flag 0", 1, 1, 0, 0, -1, given, cell},
        {"speaker colour", 0, 0, 1, 1, 5, given, name},
        {"speaker colours switched off", 0, 0, 1, 0, 5, given, cell},
        {"a damaged speaker colour is none", 0, 0, 1, 1, 40, given, cell},
        {"read colour wins over the speaker's", 1, 1, 1, 1, 5, read, read},
    };
    Use(kPixelFormatGdi);
    Settings().readColor[0] = 1, Settings().readColor[1] = 2, Settings().readColor[2] = 3;
    Settings().nameColors[5][0] = 9, Settings().nameColors[5][1] = 8, Settings().nameColors[5][2] = 7;
    MessageStyle style{};
    style.red = 40, style.green = 50, style.blue = 60;
    style.nFontWidth = style.nFontHeight = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        system->GetSystemData().SetPageRead(c.pageRead);
        Settings().nReadColorOn = c.readColorOn;
        Settings().bSpeakerColors = static_cast<uint8_t>(c.speakerColorsOn);
        auto s = Blank(100, 60);
        DrawTextString(s.get(), "a", 0, 0, 20, 20, 200, 100, 50, c.readFlag);
        EXPECT_EQ(Raw(*s, 0, 0), c.stringColour);
        MessagePage page;
        ClearMessagePage(page);
        system->AppendText(page, 0, style, "a", RECT{0, 0, 100, 60});
        page.nSpeakerColor = c.speaker;  // the cell keeps the style's colour
        DrawMessagePage(s.get(), page, 0, 0, c.readFlag);
        EXPECT_EQ(Raw(*s, 0, 9), c.cellColour);
    }
}

TEST_F(TextDrawing, PagesDrawCellsWhereTheLayoutPutThem) {
    Use(kPixelFormat8888);
    MessageStyle style{};
    style.red = style.green = style.blue = 255;
    style.nTextX = 2;
    style.nTextY = 0;
    style.nFontWidth = style.nFontHeight = 20;
    MessagePage page;
    ClearMessagePage(page);
    system->AppendText(page, 0, style, (Sj("あい") + "\n" + Sj("う")).c_str(), RECT{0, 0, 800, 600});
    RubyEntry& r = page.ruby[page.nRubyCount++];
    r = RubyEntry{page.nCharCount, {}, 2};
    std::memcpy(r.szRuby, Sj("か").c_str(), 2);
    system->AppendText(page, page.nCharCount, style, Sj("え").c_str(), RECT{0, 0, 800, 600});
    // Cells: あ (2, 9), い (23, 9), line feed, う (2, 38), え (23, 38); ruby
    // glyph か over え at (23 + 10 - 3, 29).
    auto s = Blank(60, 80);
    glyphs.drawn.clear();
    EXPECT_EQ(DrawMessagePage(s.get(), page, 10, 5, 0), 1);
    EXPECT_EQ(DrawnColumns(*s, 14), (std::vector<int>{12, 33}));
    EXPECT_EQ(DrawnColumns(*s, 34), (std::vector<int>{40}));  // the ruby
    EXPECT_EQ(Raw(*s, 40, 34), 0xFFFFFFu);
    EXPECT_EQ(DrawnColumns(*s, 43), (std::vector<int>{12, 33}));
    EXPECT_EQ(glyphs.drawn, (std::vector<std::string>{Sj("あ"), Sj("い"), Sj("う"), Sj("え"), Sj("か")}));
    // Cells that leave the surface are skipped; the others still come.
    auto narrow = Blank(52, 80);
    DrawMessagePage(narrow.get(), page, 10, 5, 0);
    EXPECT_EQ(DrawnColumns(*narrow, 14), (std::vector<int>{12}));
    EXPECT_EQ(DrawnColumns(*narrow, 43), (std::vector<int>{12}));

    // A damaged page reads only its cells and glyphs.
    page.nCharCount = 100000;
    page.nRubyGlyphCount = 100000;
    std::memcpy(page.cells[1].text, "abcd", 4);  // no terminator: one character
    glyphs.drawn.clear();
    DrawMessagePage(s.get(), page, 0, 0, 0);
    EXPECT_EQ(glyphs.drawn.size(), 5u);
    EXPECT_EQ(glyphs.drawn[1], "a");

    // Clearing first: black and transparent everywhere else.
    page.nCharCount = 1;
    page.nRubyGlyphCount = 0;
    auto cleared = Blank(60, 80);
    cleared->GetAlphaPlane()->Fill(77);
    EXPECT_EQ(ClearAndDrawMessagePage(cleared.get(), page, 0, 0, 0), 1);
    EXPECT_EQ(Raw(*cleared, 2, 9), 0xFFFFFFu);
    EXPECT_EQ(Raw(*cleared, 30, 30), 0u);
    EXPECT_EQ(Alpha(*cleared, 30, 30), 0);
    EXPECT_EQ(ClearAndDrawMessagePage(nullptr, page, 0, 0, 0), 0);
}

TEST_F(TextDrawing, InlinePicturesAreScaledToTheirCell) {
    OpenPictures({{"red.bmp", SolidPicture(25, 25, {255, 0, 0}, 255)}});
    Use(kPixelFormat8888);
    system->GetIconList().Add("red", "red.bmp");
    system->GetIconList().Add("gone", "missing.bmp");
    MessageStyle style{};
    style.nFontWidth = style.nFontHeight = 22;
    MessagePage page;
    ClearMessagePage(page);
    system->AppendText(page, 0, style, "{red}{gone}{unknown}", RECT{0, 0, 800, 600});
    ASSERT_EQ(page.nCharCount, 3);
    auto s = Blank(120, 40);
    glyphs.drawn.clear();
    DrawMessagePage(s.get(), page, 0, 0, 0);
    EXPECT_TRUE(glyphs.drawn.empty());  // pictures are no glyphs
    // 22 × 1024 / 25 = 901: the 25-pixel picture shrinks to the cell's 22.
    EXPECT_EQ(Raw(*s, 0, 9), 0xFF0000u);
    EXPECT_EQ(Raw(*s, 20, 29), 0xFF0000u);
    EXPECT_EQ(Raw(*s, 23, 9), kUntouched);
    EXPECT_EQ(Raw(*s, 0, 32), kUntouched);
    // The missing file and the unknown name draw nothing.
    for (int x = 23; x < 120; ++x) EXPECT_EQ(Raw(*s, x, 15), kUntouched) << x;
}

}  // namespace
}  // namespace rendertest
