/*
 * Checks that fonts asked for by their CP932 face names resolve to installed Japanese faces and
 * draw whole, clipped and repeatable text. A typical test builds a LOGFONTA, makes a font from it,
 * draws into a canvas whose memory reaches past the DC on all sides, and then scans that memory
 * for pixels that differ from the fill. The font file filter is shared by the whole process: a
 * test that sets it does so before making fonts, and the fixture clears it afterwards. The menu
 * text painter is shared in the same way and is put back by the test that installs it.
 */
#include "host/graphics/font.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/graphics/menu_text.h"
#include "host/text/encoding.h"
#include "host/text/sj_literal.h"
#include "host/window/menu_bar.h"
#include "support/recorders.h"

namespace {

// The face is raw CP932 bytes, cut to LF_FACESIZE - 1 = 31 of them; the zeroed structure supplies
// the terminator. A positive height asks for the cell height, which is why the tests expect an
// extent as tall as the number given here.
LOGFONTA MakeFont(std::string_view face, int height, int weight = FW_NORMAL) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfClipPrecision = 0x90;
    std::memcpy(lf.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
    return lf;
}

// A DC over the middle of a larger 24-bit buffer: whatever is written outside
// the DC's bounds shows in the margin.
struct GuardedCanvas {
    // Eight spare pixels on each side. A write that strays further sideways lands in a
    // neighbouring row, and one that strays further up or down leaves the buffer.
    static constexpr int kMargin = 8;
    // A pixel counts as drawn when one of its bytes differs from this, so a test colour must not
    // encode to 0x5A in all its bytes.
    static constexpr uint8_t kFill = 0x5A;
    int width;
    int height;
    host::PixelLayout layout;
    int bpp;
    int pitch;
    std::vector<uint8_t> bytes;
    HDC dc = nullptr;

    GuardedCanvas(int w, int h, host::PixelLayout l = host::PixelLayout::Bgr24)
        : width(w), height(h), layout(l), bpp(host::BytesPerPixel(l)) {
        // Rows are packed without padding: 80 pixels of Bgr24 give (80 + 16) * 3 = 288 bytes.
        pitch = (w + 2 * kMargin) * bpp;
        bytes.assign(static_cast<size_t>(pitch) * (h + 2 * kMargin), kFill);
        // The DC's pixel (0,0) lies kMargin rows and kMargin pixels into the buffer; with a pitch
        // of 288 and 3 bytes a pixel that is 8 * 288 + 24 = 2328. The DC draws straight into this
        // memory, so bytes must not be resized while the DC exists.
        dc = host::CreateMemoryDC(bytes.data() + kMargin * pitch + kMargin * bpp, w, h, pitch, l);
    }
    // Runs before the members are destroyed, so the DC goes while its pixels still exist.
    ~GuardedCanvas() { host::DeleteDC(dc); }

    // Takes DC coordinates, which may run from -kMargin up to the size plus kMargin - 1. The
    // margin is added before the cast, so a negative coordinate does not turn into a huge offset.
    const uint8_t* At(int x, int y) const {
        return bytes.data() + static_cast<size_t>(y + kMargin) * pitch + static_cast<size_t>(x + kMargin) * bpp;
    }
    // True when the pixel is not the fill any more.
    bool Changed(int x, int y) const {
        const uint8_t* p = At(x, y);
        for (int k = 0; k < bpp; ++k)
            if (p[k] != kFill) return true;
        return false;
    }
    bool MarginUntouched() const {
        for (int y = -kMargin; y < height + kMargin; ++y)
            for (int x = -kMargin; x < width + kMargin; ++x) {
                // The loops cover the whole buffer, so the DC's own area has to be passed over:
                // drawing there is allowed.
                const bool inside = x >= 0 && x < width && y >= 0 && y < height;
                if (!inside && Changed(x, y)) return false;
            }
        return true;
    }
    struct Box {
        int count = 0;
        // Starting values that the first changed pixel replaces on all four sides. With count 0
        // they stay as they are and describe no box, so count has to be looked at first. Right and
        // bottom are the last changed column and row, not one past them.
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    };
    Box ChangedBox() const {
        Box b;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (Changed(x, y)) {
                    ++b.count;
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }
};

class FontTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, which leaves the test body early, so a filter never reaches
    // the next test, nor do references to locals that it captured.
    void TearDown() override {
        host::SetFontFileFilter({});
    }
};

struct AliasCase {
    const char* label;
    std::string face;
    // More than one entry allows for machines that lack the first choice.
    std::vector<std::string> families;  // any of these is right
};

TEST_F(FontTest, FaceNamesResolveToInstalledJapaneseFaces) {
    const std::vector<AliasCase> cases = {
        {"fixed-pitch gothic", u8"ＭＳ ゴシック"_sj, {"IPAGothic"}},
        {"proportional gothic", u8"ＭＳ Ｐゴシック"_sj, {"IPAPGothic"}},
        {"mincho, gothic where none is installed", u8"ＭＳ 明朝"_sj, {"IPAMincho", "IPAGothic"}},
        {"empty name", "", {"IPAGothic"}},
        {"a Latin face without kana", "DejaVu Sans", {"IPAGothic"}},
        {"bytes that are no CP932", "\x85\x40\x85", {"IPAGothic"}},
    };
    for (const AliasCase& c : cases) {
        SCOPED_TRACE(c.label);
        HFONT font = host::CreateFontIndirect(MakeFont(c.face, 20));
        ASSERT_NE(font, nullptr);
        const std::string family = host::FontFamily(font);
        EXPECT_NE(std::find(c.families.begin(), c.families.end(), family), c.families.end()) << family;
        EXPECT_TRUE(host::DeleteFont(font));
    }
    // An unknown name still gets a face that has Japanese glyphs.
    HFONT font = host::CreateFontIndirect(MakeFont("No Such Face 1234", 20));
    ASSERT_NE(font, nullptr);
    GuardedCanvas canvas(40, 40);
    // The length is in bytes, not characters: one kana is two bytes in CP932.
    host::TextOut(canvas.dc, font, 0, 0, u8"あ"_sj, 2, RGB(255, 255, 255));
    EXPECT_GT(canvas.ChangedBox().count, 0);
    host::DeleteFont(font);
}

// One double-byte and one single-byte character: pixels are set, in exactly
// the colour, inside the cell, and nowhere outside the DC.
TEST_F(FontTest, DrawsCharactersInsideTheCellInTheColour) {
    struct Case {
        const char* label;
        std::string text;
        int cellWidth;  // the advance the game gives the character
    };
    const std::vector<Case> cases = {{"double-byte", u8"漢"_sj, 24}, {"single-byte", "A", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HFONT font = host::CreateFontIndirect(MakeFont(u8"ＭＳ ゴシック"_sj, 24));
        ASSERT_NE(font, nullptr);
        GuardedCanvas canvas(80, 60);
        ASSERT_TRUE(host::TextOut(canvas.dc, font, 10, 20, c.text.data(), static_cast<int>(c.text.size()),
                                  RGB(1, 2, 3)));
        const auto box = canvas.ChangedBox();
        // Asks for more than a few stray dots, so that a real glyph has to be there.
        EXPECT_GT(box.count, 10);
        EXPECT_GE(box.left, 10);
        // The box's right edge is inclusive: for the double-byte case the last column allowed is
        // 10 + 24 - 1 = 33.
        EXPECT_LT(box.right, 10 + c.cellWidth);
        EXPECT_GE(box.top, 20);
        EXPECT_LT(box.bottom, 20 + 24);
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x)
                if (canvas.Changed(x, y)) {
                    const uint8_t* p = canvas.At(x, y);
                    // Bgr24 stores blue first, so RGB(1, 2, 3) reads back as 3, 2, 1. Exact
                    // equality also rules out smoothed edges, which would mix the colour with the
                    // fill.
                    ASSERT_EQ(p[0], 3);
                    ASSERT_EQ(p[1], 2);
                    ASSERT_EQ(p[2], 1);
                }
        EXPECT_TRUE(canvas.MarginUntouched());
        const host::TextExtent e = host::GetTextExtent(font, c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(e.cy, 24);
        EXPECT_GT(e.cx, 0);
        EXPECT_LE(e.cx, c.cellWidth);
        host::DeleteFont(font);
    }
}

TEST_F(FontTest, SameRasterInEveryLayoutAndOnEveryDraw) {
    const std::string text = u8"あ"_sj;
    std::vector<bool> first;
    const host::PixelLayout layouts[] = {host::PixelLayout::Bgr24, host::PixelLayout::Bgrx32,
                                         host::PixelLayout::Rgb565, host::PixelLayout::Rgb555};
    for (int round = 0; round < 2; ++round)
        for (host::PixelLayout layout : layouts) {
            SCOPED_TRACE(static_cast<int>(layout));
            // A new font for each draw, so the raster must not depend on what an earlier font or
            // layout left behind.
            HFONT font = host::CreateFontIndirect(MakeFont(u8"ＭＳ ゴシック"_sj, 20));
            ASSERT_NE(font, nullptr);
            GuardedCanvas canvas(30, 30, layout);
            host::TextOut(canvas.dc, font, 2, 3, text.data(), 2, RGB(200, 100, 50));
            host::DeleteFont(font);
            std::vector<bool> set;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 30; ++x) {
                    set.push_back(canvas.Changed(x, y));
                    if (!canvas.Changed(x, y)) continue;
                    const host::Rgb8 c = host::ReadPixel(layout, canvas.At(x, y));
                    uint8_t expect[4]{};
                    // The expected colour takes the same way through the layout as the drawn one.
                    // A five-bit channel has only 32 levels and cannot hold all values from 0 to
                    // 255, so comparing with 200, 100, 50 directly would fail in the 16-bit
                    // layouts.
                    host::WritePixel(layout, expect, host::Rgb8{200, 100, 50});
                    const host::Rgb8 e = host::ReadPixel(layout, expect);
                    ASSERT_EQ(c.r, e.r);
                    ASSERT_EQ(c.g, e.g);
                    ASSERT_EQ(c.b, e.b);
                }
            // Only the first pass fills this, as a mask holds 30 * 30 = 900 entries; later passes
            // are compared with it.
            if (first.empty()) first = set;
            EXPECT_EQ(set, first);
        }
}

TEST_F(FontTest, ClipsAtEveryEdgeOfTheDC) {
    HFONT font = host::CreateFontIndirect(MakeFont(u8"ＭＳ ゴシック"_sj, 20));
    ASSERT_NE(font, nullptr);
    const std::string text = u8"■"_sj;  // fills its cell, so every edge is crossed
    // With a 20-pixel cell on a 16-pixel canvas, the first four origins each cross two edges: from
    // (6, -8) the cell runs past the right and the top. The last two lie wholly outside.
    const POINT origins[] = {{-8, -8}, {6, -8}, {-8, 6}, {6, 6}, {-100, 0}, {100, 100}};
    for (const POINT& o : origins) {
        SCOPED_TRACE(std::to_string(o.x) + "," + std::to_string(o.y));
        GuardedCanvas canvas(16, 16);
        host::TextOut(canvas.dc, font, o.x, o.y, text.data(), 2, RGB(255, 255, 255));
        EXPECT_TRUE(canvas.MarginUntouched());
    }
    host::DeleteFont(font);
}

// A size the script can ask for but no screen shows: drawn at the largest
// size the layer renders, clipped, the same on every draw.
TEST_F(FontTest, HugeHeightsDrawClippedAndAlike) {
    HFONT font = host::CreateFontIndirect(MakeFont(u8"ＭＳ ゴシック"_sj, 5000));
    ASSERT_NE(font, nullptr);
    // Only the drawing is capped; the extent still reports the height that was asked for.
    EXPECT_EQ(host::GetTextExtent(font, u8"■"_sj, 2).cy, 5000);
    std::vector<uint8_t> first;
    for (int round = 0; round < 2; ++round) {
        GuardedCanvas canvas(64, 64);
        // The origin far up and left puts the canvas over the inside of the glyph. At this size
        // the blank border of the cell may be wider than 64 pixels, and drawing from (0, 0) might
        // show nothing.
        host::TextOut(canvas.dc, font, -300, -300, u8"■"_sj, 2, RGB(255, 255, 255));
        EXPECT_TRUE(canvas.MarginUntouched());
        EXPECT_GT(canvas.ChangedBox().count, 0);
        if (round == 0) first = canvas.bytes;
        else EXPECT_EQ(canvas.bytes, first);
    }
    host::DeleteFont(font);
}

TEST_F(FontTest, BytesThatDoNotDecodeDrawNothing) {
    HFONT font = host::CreateFontIndirect(MakeFont(u8"ＭＳ ゴシック"_sj, 20));
    ASSERT_NE(font, nullptr);
    std::string ignored;
    // Confirms the premise first: the decoder really refuses this pair.
    ASSERT_FALSE(host::Cp932ToUtf8("\x85\x40", ignored));
    // A lead byte without its trail byte, a pair that does not decode, and a space, which decodes
    // but has no ink.
    const std::vector<std::string> texts = {"\x82", "\x85\x40", " "};
    for (const std::string& t : texts) {
        GuardedCanvas canvas(30, 30);
        // Having nothing to show still counts as success; false is for a missing font or DC, as
        // checked below.
        EXPECT_TRUE(host::TextOut(canvas.dc, font, 0, 0, t.data(), static_cast<int>(t.size()), RGB(9, 9, 9)));
        EXPECT_EQ(canvas.ChangedBox().count, 0);
    }
    host::DeleteFont(font);
    GuardedCanvas canvas(30, 30);
    EXPECT_FALSE(host::TextOut(canvas.dc, nullptr, 0, 0, "A", 1, RGB(9, 9, 9)));
    EXPECT_FALSE(host::TextOut(nullptr, font, 0, 0, "A", 1, RGB(9, 9, 9)));
    EXPECT_EQ(canvas.ChangedBox().count, 0);
}

TEST_F(FontTest, HeavyWeightsEmboldenAFaceWithoutBold) {
    const std::string text = u8"漢"_sj;
    int counts[2]{};
    const LONG weights[] = {FW_NORMAL, 1000};
    for (int i = 0; i < 2; ++i) {
        HFONT font = host::CreateFontIndirect(MakeFont(u8"ＭＳ ゴシック"_sj, 24, weights[i]));
        ASSERT_NE(font, nullptr);
        // Only the second weight, 1000, has to be thickened artificially.
        EXPECT_EQ(host::FontIsSyntheticBold(font), i == 1);
        GuardedCanvas canvas(40, 40);
        host::TextOut(canvas.dc, font, 0, 0, text.data(), 2, RGB(255, 255, 255));
        counts[i] = canvas.ChangedBox().count;
        host::DeleteFont(font);
    }
    EXPECT_GT(counts[1], counts[0]);
}

TEST_F(FontTest, TheBaselineFollowsTheCellHeight) {
    // Doubling the cell doubles the glyph's box, within rounding.
    int heights[2]{};
    for (int i = 0; i < 2; ++i) {
        const int cell = 20 * (i + 1);
        HFONT font = host::CreateFontIndirect(MakeFont(u8"ＭＳ ゴシック"_sj, cell));
        ASSERT_NE(font, nullptr);
        GuardedCanvas canvas(2 * cell, 2 * cell);
        host::TextOut(canvas.dc, font, 0, 0, u8"■"_sj, 2, RGB(255, 255, 255));
        const auto box = canvas.ChangedBox();
        // The lowest row drawn stays inside the cell, so the baseline leaves the glyph room at the
        // bottom.
        EXPECT_LT(box.bottom, cell);
        // Both ends are inclusive, hence the one added.
        heights[i] = box.bottom - box.top + 1;
        host::DeleteFont(font);
    }
    // If the square is 17 rows high in the 20-pixel cell, 32 to 36 rows pass in the 40-pixel one.
    EXPECT_NEAR(heights[1], 2 * heights[0], 2);
}

TEST_F(FontTest, AMissingFileFallsBackToAnotherJapaneseFace) {
    // Returns true for a path that may be used. The proportional face's ipagp.ttf does not contain
    // "ipag.ttf", so it stays available as a fallback.
    auto notIpaGothic = [](const std::string& path) {
        return path.find("ipag.ttf") == std::string::npos && path.find("japanese-gothic") == std::string::npos;
    };
    host::SetFontFileFilter(notIpaGothic);
    HFONT font = host::CreateFontIndirect(MakeFont(u8"ＭＳ ゴシック"_sj, 20));
    if (!font) GTEST_SKIP() << "no second Japanese face installed";
    EXPECT_TRUE(notIpaGothic(host::FontFile(font)));
    EXPECT_NE(host::FontFamily(font), "IPAGothic");
    GuardedCanvas canvas(30, 30);
    host::TextOut(canvas.dc, font, 0, 0, u8"あ"_sj, 2, RGB(255, 255, 255));
    EXPECT_GT(canvas.ChangedBox().count, 0);
    host::DeleteFont(font);
}

// The faces named ahead are found and opened on the loader's thread, under
// the file filter set before: the fonts made of them later look at no file
// on this thread, and get the face a direct look would give, regular.
TEST_F(FontTest, FacesPreparedInTheBackgroundAreTheOnesLaterFontsGet) {
    const std::thread::id self = std::this_thread::get_id();
    // Atomic because the filter runs on the loader's thread as well as on this one.
    std::atomic<int> here{0}, elsewhere{0};
    host::SetFontFileFilter([&](const std::string&) {
        (std::this_thread::get_id() == self ? here : elsewhere)++;
        return true;
    });
    // Nothing here waits for the loader. Making a font of a named face has to take the loader's
    // result, even if it is not ready yet, instead of looking at files on this thread.
    host::PrepareFontsInBackground({u8"ＭＳ Ｐゴシック"_sj, u8"ＭＳ ゴシック"_sj});
    const struct {
        std::string face;
        const char* family;
    } faces[] = {{u8"ＭＳ Ｐゴシック"_sj, "IPAPGothic"}, {u8"ＭＳ ゴシック"_sj, "IPAGothic"}};
    for (const auto& f : faces) {
        SCOPED_TRACE(f.family);
        HFONT font = host::CreateFontIndirect(MakeFont(f.face, 14));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(host::FontFamily(font), f.family);
        EXPECT_FALSE(host::FontIsSyntheticBold(font));
        host::DeleteFont(font);
    }
    // At least one file looked at for each of the two faces.
    EXPECT_GE(elsewhere.load(), 2);
    // Has to come before the bold font below, whose lookup runs on this thread and would raise the
    // count.
    EXPECT_EQ(here.load(), 0) << "looked for again on this thread";
    // A bold one was not named: it is looked for here, as ever.
    HFONT bold = host::CreateFontIndirect(MakeFont(u8"ＭＳ ゴシック"_sj, 14, FW_BOLD));
    ASSERT_NE(bold, nullptr);
    EXPECT_TRUE(host::FontIsSyntheticBold(bold));
    host::DeleteFont(bold);
}

// The menu bar measures its titles in the face it names for the start to
// prepare: the proportional gothic, 14 pixels, regular.
TEST_F(FontTest, TheMenuBarMeasuresInTheProportionalGothicItNames) {
    EXPECT_EQ(std::string(host::MenuBarFace()), std::string(u8"ＭＳ Ｐゴシック"_sj));
    host::InstallMenuFontPainter();
    host::MenuTextPainter& painter = host::GetMenuTextPainter();
    HFONT font = host::CreateFontIndirect(MakeFont(host::MenuBarFace(), 14));
    ASSERT_NE(font, nullptr);
    const std::string texts[] = {"i", "W", u8"ファイル"_sj};
    for (const std::string& text : texts)
        EXPECT_EQ(painter.TextWidth(text), host::GetTextExtent(font, text.data(), static_cast<int>(text.size())).cx)
            << text;
    // In a fixed-pitch face both letters would have the same advance, so this tells the two
    // gothics apart.
    EXPECT_LT(painter.TextWidth("i"), painter.TextWidth("W")) << "a fixed-pitch face";
    host::DeleteFont(font);
    // Takes the painter out again, so that later tests do not measure with it.
    host::SetMenuTextPainter(nullptr);
}

TEST_F(FontTest, WithoutAnyFaceNothingIsDrawnAndOneLineIsLogged) {
    testsupport::BoxesAndLogs recorded;
    host::SetFontFileFilter([](const std::string&) { return false; });
    // Two requests that differ in face and weight both fail, yet together they may log only one
    // line.
    EXPECT_EQ(host::CreateFontIndirect(MakeFont(u8"ＭＳ ゴシック"_sj, 20)), nullptr);
    EXPECT_EQ(host::CreateFontIndirect(MakeFont(u8"ＭＳ Ｐゴシック"_sj, 20, FW_BOLD)), nullptr);
    EXPECT_EQ(recorded.logs.size(), 1u);
    // Measuring with a null font gives zero width.
    EXPECT_EQ(host::GetTextExtent(nullptr, "A", 1).cx, 0);
    // Once files are back, fonts are made again.
    host::SetFontFileFilter({});
    // The earlier failure must not be remembered once the filter has changed: the same request now
    // succeeds.
    HFONT font = host::CreateFontIndirect(MakeFont(u8"ＭＳ ゴシック"_sj, 20));
    EXPECT_NE(font, nullptr);
    host::DeleteFont(font);
}

}  // namespace
