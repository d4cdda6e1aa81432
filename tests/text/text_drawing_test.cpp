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
    auto untouched = Blank(100, 30);
    EXPECT_EQ(DrawTextString(untouched.get(), nullptr, 0, 5, 20, 20, 0, 0, 0, 0), 1);  // no text is nothing to draw
    EXPECT_EQ(DrawnColumns(*untouched, 5), (std::vector<int>{}));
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

// The speaker's name: cells of 22 x 22, a two-byte character 22 on. A glyph
// pixel at the cell area's last column and row (43, 21) shows, one further
// (44, 22) lies outside the area and does not.
TEST_F(TextDrawing, TheTwentyTwoPixelDrawerComposesAndAdvancesByItsCell) {
    Settings().nAntiAlias = Settings().nEdge = Settings().nShadow = 0;
    Use(kPixelFormat8888);
    glyphs.points = {{0, 0}, {43, 21}, {44, 22}};
    glyphs.requests.clear();
    auto s = Blank(80, 30);
    EXPECT_EQ(DrawTextString22(s.get(), Sj("あい").c_str(), 1, 2, 200, 100, 50, 0), 1);
    EXPECT_EQ(DrawnColumns(*s, 2), (std::vector<int>{1, 23}));
    EXPECT_EQ(DrawnColumns(*s, 23), (std::vector<int>{44, 66}));
    EXPECT_EQ(DrawnColumns(*s, 24), (std::vector<int>{}));
    EXPECT_EQ(Raw(*s, 66, 23), Rgb(200, 100, 50));
    ASSERT_EQ(glyphs.requests.size(), 2u);
    EXPECT_EQ(glyphs.requests[0].lfHeight, 22);  // plain text is rasterised at the cell's height
}

// The shadow lies black under the text at (+2, +2) and is never edged: with
// anti-aliasing it is smoothed (mode 2), without it plain (mode 0), whatever
// the edge setting. The glyph is a 2 x 2 block at the glyph origin. Plain, it
// fills output (0..1, 0..1). At double size it covers (8..9, 8..9), so output
// (0, 0) counts P, S and E (coverage 3), (1, 0) counts W and SW and (0, 1)
// counts N and NE (coverage 2 each), (1, 1) nothing; into an empty 8888 layer
// the alpha is Q = ((k + 8) x 255) >> 4: 175 for 3, 159 for 2.
TEST_F(TextDrawing, TheShadowIsBlackSmoothedWithAntiAliasingAndNeverEdged) {
    struct Case {
        int antiAlias, edge;
        int alpha[2][2];  // of the shadow's pixels (x + 2 + i, y + 2 + j), [j][i]; 0: untouched
    };
    const Case cases[] = {
        {0, 0, {{255, 255}, {255, 255}}},
        {0, 1, {{255, 255}, {255, 255}}},
        {1, 0, {{175, 159}, {159, 0}}},
        {1, 1, {{175, 159}, {159, 0}}},
    };
    Use(kPixelFormat8888);
    glyphs.points = Solid(0, 0, 2, 2);
    Settings().nShadow = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "anti-alias " << c.antiAlias << ", edge " << c.edge);
        Settings().nAntiAlias = c.antiAlias;
        Settings().nEdge = c.edge;
        auto s = Blank(60, 40);
        s->GetAlphaPlane()->Fill(0);
        DrawTextString(s.get(), "a", 10, 5, 20, 20, 200, 100, 50, 0);
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                SCOPED_TRACE(testing::Message() << "shadow pixel " << i << ", " << j);
                EXPECT_EQ(Alpha(*s, 12 + i, 7 + j), c.alpha[j][i]);
                EXPECT_EQ(Raw(*s, 12 + i, 7 + j), c.alpha[j][i] ? 0u : kUntouched);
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

// Furigana is small and sits on the line above: it carries no shadow even
// when the text below it does.
TEST_F(TextDrawing, RubyIsDrawnWithoutAShadow) {
    Settings().nAntiAlias = Settings().nEdge = 0;
    Settings().nShadow = 1;
    Use(kPixelFormat8888);
    MessageStyle style{};
    style.red = style.green = style.blue = 255;
    style.nTextX = 2;
    style.nFontWidth = style.nFontHeight = 20;
    MessagePage page;
    ClearMessagePage(page);
    system->AppendText(page, 0, style, (Sj("あ") + "\n").c_str(), RECT{0, 0, 800, 600});
    RubyEntry& r = page.ruby[page.nRubyCount++];
    r = RubyEntry{page.nCharCount, {}, 2};
    std::memcpy(r.szRuby, Sj("か").c_str(), 2);
    system->AppendText(page, page.nCharCount, style, Sj("え").c_str(), RECT{0, 0, 800, 600});
    // あ at (2, 9), え at (2, 38), its ruby か at (2 + 10 - 3, 29); offsets (10, 5).
    auto s = Blank(60, 80);
    DrawMessagePage(s.get(), page, 10, 5, 0);
    EXPECT_EQ(Raw(*s, 12, 14), 0xFFFFFFu);
    EXPECT_EQ(Raw(*s, 14, 16), 0u) << "the text's shadow";
    EXPECT_EQ(Raw(*s, 12, 43), 0xFFFFFFu);
    EXPECT_EQ(Raw(*s, 14, 45), 0u) << "the text's shadow";
    EXPECT_EQ(Raw(*s, 19, 34), 0xFFFFFFu) << "the ruby";
    EXPECT_EQ(Raw(*s, 21, 36), kUntouched) << "no shadow under the ruby";
    EXPECT_EQ(Alpha(*s, 21, 36), 0);
}

// Opaque text changes pictures that may be the back buffer, so the drawer
// marks what each character composes: two cells wide and one high from its
// position, cut to the picture; a shadow adds its own area at (+2, +2), and
// the edged outline reaches three pixels beyond the cells on every side.
TEST_F(TextDrawing, OpaqueTextMarksTheAreaItChanged) {
    struct Case {
        const char* what;
        int edge, shadow;
        const char* text;
        int x, y;
        RECT dirty;
    };
    const Case cases[] = {
        {"one character: 2 x 22 wide", 0, 0, "a", 5, 3, {5, 3, 49, 25}},
        {"the next one-byte character 11 on", 0, 0, "ab", 5, 3, {5, 3, 60, 25}},
        {"cut at the right edge", 0, 0, "a", 70, 3, {70, 3, 100, 25}},
        {"cut at the top and left", 0, 0, "a", -10, -5, {0, 0, 34, 17}},
        {"one row left inside", 0, 0, "a", 5, -21, {5, 0, 49, 1}},
        {"wholly above: nothing", 0, 0, "a", 5, -22, {0, 0, 0, 0}},
        {"with its shadow", 0, 1, "a", 5, 3, {5, 3, 51, 27}},
        {"edged: the outline 3 beyond", 1, 0, "a", 5, 3, {2, 0, 52, 28}},
        {"edged, the outline cut at the edges", 1, 0, "a", -10, 76, {0, 73, 37, 100}},
    };
    Settings().nAntiAlias = 0;
    Use(kPixelFormat8888);
    glyphs.points = {{0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings().nEdge = c.edge;
        Settings().nShadow = c.shadow;
        auto s = Blank(100, 100);
        s->ClearDirtyRect();
        DrawTextStringOpaque22(s.get(), c.text, c.x, c.y, 200, 100, 50, 0);
        RECT dirty;
        s->GetDirtyRect(&dirty);
        EXPECT_EQ(dirty.left, c.dirty.left);
        EXPECT_EQ(dirty.top, c.dirty.top);
        EXPECT_EQ(dirty.right, c.dirty.right);
        EXPECT_EQ(dirty.bottom, c.dirty.bottom);
        // Every pixel that changed lies inside the mark.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (Raw(*s, x, y) != kUntouched) {
                    EXPECT_TRUE(x >= dirty.left && x < dirty.right && y >= dirty.top && y < dirty.bottom)
                        << x << ", " << y;
                }
    }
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
