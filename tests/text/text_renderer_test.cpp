/*
 * Drives the text renderer through its three entry points, onto a layer, a surface or a DC, with a
 * fake glyph source in place of real fonts. The fake lights the points a test gives it and records
 * the fonts requested, the strings drawn and the fonts made and deleted. A test sets the format,
 * the points and the renderer's state, draws, then compares the surface's memory or these records.
 * The refusal tests rely on a draw call returning 1 even when it draws nothing, so they look at
 * the pixels and records instead.
 */
#include "text/text_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/text/sj_literal.h"
#include "platform/app/error_log.h"
#include "renderer_fixture.h"
#include "support/cp932.h"

namespace rendertest {
namespace {

TEST_F(RendererTest, InitSetsTheDefaults) {
    Use(kPixelFormat8888);
    CTextRenderer& r = *renderer;
    EXPECT_TRUE(r.IsReady());
    EXPECT_STREQ(r.GetFace(), u8"ＭＳ ゴシック"_sj);
    EXPECT_EQ(r.GetRed(), 255);
    EXPECT_EQ(r.GetGreen(), 255);
    EXPECT_EQ(r.GetBlue(), 255);
    EXPECT_EQ(r.GetX(), 0);
    EXPECT_EQ(r.GetY(), 0);
    EXPECT_EQ(r.GetMode(), 0);
    EXPECT_EQ(r.GetWeight(), 400);
    EXPECT_EQ(r.GetCellWidth(), 20);
    EXPECT_EQ(r.GetCellHeight(), 20);
    EXPECT_FALSE(r.HasFont());
}

// Out-of-range values are pulled to the nearest limit and not rejected: modes to 0..6, colours to
// 0..255, sizes to 0 or more. Positions may be negative.
TEST_F(RendererTest, SettersClampAsTheCallersExpect) {
    Use(kPixelFormatGdi);
    CTextRenderer& r = *renderer;
    struct IntCase {
        int in;
        int out;
    };
    for (auto [in, out] : {IntCase{-3, 0}, {0, 0}, {4, 4}, {6, 6}, {9, 6}}) {
        r.SetMode(in);
        EXPECT_EQ(r.GetMode(), out) << in;
    }
    // The argument counts in hundreds and the getter returns the product, held to 0..1000: 4 gives
    // 400, the default weight, and both 10 and 11 give 1000.
    for (auto [in, out] : {IntCase{-1, 0}, {0, 0}, {1, 100}, {4, 400}, {10, 1000}, {11, 1000}}) {
        r.SetWeight(in);
        EXPECT_EQ(r.GetWeight(), out) << in;
    }
    r.SetColor(300, -5, 128);
    EXPECT_EQ(r.GetRed(), 255);
    EXPECT_EQ(r.GetGreen(), 0);
    EXPECT_EQ(r.GetBlue(), 128);
    r.SetSize(-1, 10);
    EXPECT_EQ(r.GetCellWidth(), 0);
    EXPECT_EQ(r.GetCellHeight(), 10);
    r.SetSize(500, 600);  // no upper clamp
    EXPECT_EQ(r.GetCellWidth(), 500);
    r.SetPos(-7, -9);
    EXPECT_EQ(r.GetX(), -7);
    EXPECT_EQ(r.GetY(), -9);
}

// LOGFONTA's face name field holds 32 bytes with its terminator, which leaves 31 for the name.
TEST_F(RendererTest, SetFaceKeepsAtMost31BytesOfWholeCharacters) {
    Use(kPixelFormatGdi);
    const std::string kanji16 = testsupport::Sj("一二三四五六七八九十百千万億兆京");
    ASSERT_EQ(kanji16.size(), 32u);
    struct Case {
        const char* label;
        std::string in;
        std::string out;
    };
    // The 16 kanji take 32 bytes, so a cut at 31 would split the last one, and 15 characters or 30
    // bytes are kept. With "A" in front, 1 + 30 = 31 bytes fit exactly.
    const std::vector<Case> cases = {
        {"short", u8"ＭＳ Ｐゴシック"_sj, u8"ＭＳ Ｐゴシック"_sj},
        {"31 bytes", std::string(31, 'a'), std::string(31, 'a')},
        {"40 bytes", std::string(40, 'a'), std::string(31, 'a')},
        {"a two-byte character across byte 31", kanji16, kanji16.substr(0, 30)},
        {"one byte, then two-byte characters", testsupport::Sj("A") + kanji16, testsupport::Sj("A") + kanji16.substr(0, 30)},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        renderer->SetFace(c.in.c_str());
        EXPECT_EQ(std::string(renderer->GetFace()), c.out);
    }
    // A fixed field of 35 bytes without a terminator.
    char field[35];
    std::memset(field, 'x', sizeof field);
    renderer->SetFace(field);
    EXPECT_EQ(std::string(renderer->GetFace()), std::string(31, 'x'));
}

// The font of each draw: height h at single size and 2h at double size, the
// weight and face of the state, and no font left once the draw is over.
TEST_F(RendererTest, EachDrawMakesItsFontAndRestoresTheState) {
    struct Case {
        const char* label;
        int entry;  // 0 layer, 1 surface, 2 DC
        int mode;
        PixelFormat format;
        int fontHeight;
    };
    // Modes 2 and 4 ask for a font of 36, twice the cell height of 18, on all three entries. Mode
    // 3 does so on a layer only; on a surface or a DC it uses the single size.
    const std::vector<Case> cases = {
        {"layer plain", 0, 0, kPixelFormat8888, 18},      {"layer anti-aliased", 0, 2, kPixelFormat8888, 36},
        {"layer edged", 0, 3, kPixelFormat565, 36},       {"layer both", 0, 4, kPixelFormatGdi, 36},
        {"surface plain", 1, 0, kPixelFormat555, 18},     {"surface anti-aliased", 1, 2, kPixelFormat888, 36},
        {"surface edged (DC)", 1, 3, kPixelFormat8888, 18}, {"surface both", 1, 4, kPixelFormat565, 36},
        {"DC anti-aliased", 2, 2, kPixelFormatGdi, 36},   {"DC edged", 2, 3, kPixelFormatGdi, 18},
        {"DC both", 2, 4, kPixelFormatGdi, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Use(c.format);
        // Fresh records for each case; otherwise the count of one request below would include
        // earlier draws.
        glyphs = FakeGlyphs{};
        glyphs.points = {{0, 0}};
        auto s = Surface(64, 32);
        CTextRenderer& r = *renderer;
        r.SetSize(16, 18);
        r.SetColor(10, 20, 30);
        r.SetWeight(10);  // bold × 10
        r.SetFace(u8"ＭＳ Ｐゴシック"_sj);
        r.SetMode(c.mode);
        r.SetPos(5, 6);
        if (c.entry == 0) r.DrawToLayer(s.get(), "A");
        if (c.entry == 1) r.DrawToSurface(s.get(), "A");
        // The temporary SurfaceDC lives until the end of the full statement, so the DC is still
        // held while the renderer draws.
        if (c.entry == 2) r.DrawToDC(SurfaceDC(*s).dc, "A");
        ASSERT_EQ(glyphs.requests.size(), 1u);
        const LOGFONTA& lf = glyphs.requests[0];
        EXPECT_EQ(lf.lfHeight, c.fontHeight);
        EXPECT_EQ(lf.lfWidth, 0);
        EXPECT_EQ(lf.lfWeight, 1000);
        EXPECT_EQ(lf.lfItalic, 0);
        EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
        EXPECT_EQ(lf.lfClipPrecision, 0x90);
        EXPECT_STREQ(lf.lfFaceName, u8"ＭＳ Ｐゴシック"_sj);
        EXPECT_EQ(glyphs.drawn, std::vector<std::string>{"A"});
        // Equal counts mean the font made for the draw was also released by it.
        EXPECT_EQ(glyphs.created, glyphs.deleted);
        EXPECT_FALSE(r.HasFont());
        EXPECT_EQ(r.GetRed(), 10);
        EXPECT_EQ(r.GetGreen(), 20);
        EXPECT_EQ(r.GetBlue(), 30);
        EXPECT_EQ(r.GetCellWidth(), 16);
        EXPECT_EQ(r.GetCellHeight(), 18);
        EXPECT_EQ(r.GetX(), 5);
        EXPECT_EQ(r.GetY(), 6);
        EXPECT_EQ(s->IsDirty(), 0);
    }
}

TEST_F(RendererTest, ModesWithoutADrawingDrawNothing) {
    for (PixelFormat f : Formats()) {
        SCOPED_TRACE(FormatName(f));
        Use(f);
        glyphs = FakeGlyphs{};
        glyphs.points = Solid(0, 0, 40, 40);
        auto s = Surface(48, 48);
        const auto before = Memory(*s);
        // SetMode turns 9 into 6, so the modes tried are 1, 5 and 6. The glyph would cover most of
        // the surface, so a drawing in one of them couldn't go unnoticed.
        for (int mode : {1, 5, 9}) {
            renderer->SetMode(mode);
            EXPECT_EQ(renderer->DrawToLayer(s.get(), "A"), 1);
            EXPECT_EQ(renderer->DrawToSurface(s.get(), "A"), 1);
            EXPECT_EQ(renderer->DrawToDC(SurfaceDC(*s).dc, "A"), 1);
        }
        EXPECT_TRUE(glyphs.requests.empty());
        EXPECT_EQ(Memory(*s), before);
    }
}

// One-byte characters advance half a cell and two-byte ones a whole cell;
// the position is the caller's again afterwards.
TEST_F(RendererTest, CharactersOfOneCallAdvanceByTheirWidth) {
    const std::string text = testsupport::Sj("A漢B");
    for (int entry = 0; entry < 3; ++entry) {
        SCOPED_TRACE(entry);
        Use(kPixelFormatGdi);
        glyphs.points = {{0, 0}};
        auto s = Surface(100, 30);
        renderer->SetSize(22, 22);
        renderer->SetMode(0);
        renderer->SetPos(3, 4);
        if (entry == 0) renderer->DrawToLayer(s.get(), text.c_str());
        if (entry == 1) renderer->DrawToSurface(s.get(), text.c_str());
        if (entry == 2) renderer->DrawToDC(SurfaceDC(*s).dc, text.c_str());
        std::vector<int> xs;
        for (int x = 0; x < 100; ++x)
            if (Raw(*s, x, 4) != 0) xs.push_back(x);
        // One lit point per character shows where each one starts. With a cell of 22, "A" at 3
        // advances 11, the kanji at 14 advances 22, and "B" lands on 36.
        EXPECT_EQ(xs, (std::vector<int>{3, 3 + 11, 3 + 33}));
        EXPECT_EQ(renderer->GetX(), 3);
        EXPECT_EQ(renderer->GetY(), 4);
    }
}

// 0x82 opens a two-byte character in Shift-JIS, but the terminator follows it. It must be drawn as
// a single byte, without taking the terminator as its second half.
TEST_F(RendererTest, ALeadByteAtTheEndIsACharacterOfItsOwn) {
    Use(kPixelFormatGdi);
    auto s = Surface(60, 30);
    renderer->SetSize(20, 20);
    renderer->DrawToLayer(s.get(), "A\x82");
    EXPECT_EQ(glyphs.drawn, (std::vector<std::string>{"A", "\x82"}));
}

TEST_F(RendererTest, CellsTooLargeForTheBuffersAreRefusedAndLoggedOnce) {
    Use(kPixelFormat8888);
    glyphs.points = Solid(0, 0, 4, 4);
    auto s = Surface(700, 500);
    struct Case {
        int c;
        int h;
        bool drawn;
    };
    // 156 × 232 is the largest cell accepted, and one more in either direction is refused. A
    // refused size must not even request a font.
    for (auto [c, h, drawn] : {Case{157, 20, false}, {20, 233, false}, {156, 232, true}}) {
        SCOPED_TRACE(std::to_string(c) + "x" + std::to_string(h));
        for (int mode : {2, 3, 4}) {
            glyphs.requests.clear();
            FillRaw(*s, 0);
            renderer->SetSize(c, h);
            renderer->SetMode(mode);
            renderer->SetPos(0, 0);
            renderer->DrawToLayer(s.get(), "A");
            renderer->DrawToSurface(s.get(), "A");
            EXPECT_EQ(!glyphs.requests.empty(), drawn) << mode;
            EXPECT_EQ(Alpha(*s, 0, 0) != 0, drawn) << mode;
        }
    }
    renderer->SetSize(157, 20);
    renderer->SetMode(2);
    renderer->DrawToLayer(s.get(), "A");
    // The message gives the refused cell as width x height.
    EXPECT_NE(g_ErrorLog.GetLastMessage().find("157 x 20"), std::string::npos);
}

TEST_F(RendererTest, AZeroCellWidthComposesNothing) {
    for (int mode : {0, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        Use(kPixelFormat565);
        glyphs.points = Solid(-4, -4, 30, 30);
        // The glyph starts 4 pixels left of and above its origin and is much larger than the cell,
        // so it would show if an area without columns were not treated as empty.
        auto s = Surface(40, 40);
        const auto before = Memory(*s);
        renderer->SetSize(0, 10);
        renderer->SetMode(mode);
        renderer->SetPos(5, 5);
        renderer->DrawToLayer(s.get(), "A");
        // The surface's own compositions; the DC paths copy their rectangles.
        if (mode == 2 || mode == 4) renderer->DrawToSurface(s.get(), "A");
        EXPECT_EQ(Memory(*s), before);
    }
}

TEST_F(RendererTest, WithoutItsWorkImageTheRendererDrawsNothing) {
    UseFormat(kPixelFormat8888);
    // Queued before Init, which then fails twice and uses both failures up, so the 40 × 40 surface
    // created further down succeeds. A renderer of the test's own is used because its Init has to
    // run after this call.
    host::FailNextSurfaceCreations(2, DDERR_OUTOFMEMORY);  // the retry too
    CTextRenderer r;
    r.Init();
    r.SetGlyphSource(&glyphs);
    EXPECT_FALSE(r.IsReady());
    glyphs.points = Solid(0, 0, 8, 8);
    auto s = Surface(40, 40);
    const auto before = Memory(*s);
    for (int mode : {0, 2, 3, 4}) {
        r.SetMode(mode);
        EXPECT_EQ(r.DrawToLayer(s.get(), "A"), 1);
        EXPECT_EQ(r.DrawToSurface(s.get(), "A"), 1);
        EXPECT_EQ(r.DrawToDC(SurfaceDC(*s).dc, "A"), 1);
    }
    EXPECT_EQ(Memory(*s), before);
    EXPECT_TRUE(glyphs.requests.empty());
}

TEST_F(RendererTest, TargetsWithoutPixelsAreLeftAlone) {
    for (PixelFormat f : Formats()) {
        SCOPED_TRACE(FormatName(f));
        Use(f);
        glyphs.points = Solid(0, 0, 8, 8);
        // Create is not called on this surface, so it has no pixels. It must be handled like a
        // null target: the draw returns 1 and leaves no font behind.
        CDirectDrawSurface empty;
        for (int mode : {0, 2, 3, 4}) {
            renderer->SetMode(mode);
            EXPECT_EQ(renderer->DrawToLayer(&empty, "A"), 1);
            EXPECT_EQ(renderer->DrawToSurface(&empty, "A"), 1);
            EXPECT_EQ(renderer->DrawToDC(nullptr, "A"), 1);
            EXPECT_EQ(renderer->DrawToLayer(nullptr, "A"), 1);
        }
        EXPECT_FALSE(renderer->HasFont());
    }
}

TEST_F(RendererTest, AFontThatCannotBeMadeDrawsNothing) {
    Use(kPixelFormatGdi);
    glyphs.points = Solid(0, 0, 8, 8);
    glyphs.failCreate = true;
    auto s = Surface(40, 40);
    const auto before = Memory(*s);
    for (int mode : {0, 2, 3, 4}) {
        renderer->SetMode(mode);
        renderer->DrawToLayer(s.get(), "A");
        renderer->DrawToDC(SurfaceDC(*s).dc, "A");
    }
    EXPECT_TRUE(glyphs.drawn.empty());
    // No font was made, so none may be handed back for deletion; a null handle passed on would be
    // counted here.
    EXPECT_EQ(glyphs.deleted, 0);
    // The edge outline of a DC copies the background back unchanged.
    EXPECT_EQ(Memory(*s), before);
}

}  // namespace
}  // namespace rendertest
