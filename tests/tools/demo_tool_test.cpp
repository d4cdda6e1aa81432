// The demo builder on small demo folders of the tests' own: the bytes of the
// files it writes and the errors it reports.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/system/files.h"
#include "platform/draw/dib.h"
#include "support/cp932.h"
#include "support/recorders.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Sj;

// Reports an unreadable file as a failure but still returns, so the caller gets whatever was read,
// perhaps nothing. Tests that go on to index the bytes therefore check the size first.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(host::ReadWholeHostFile(path, bytes)) << path;
    return bytes;
}

// Neither reader checks bounds: at + 1 here and at + 3 below must lie inside f.
uint32_t Le16(const std::vector<uint8_t>& f, size_t at) { return f[at] | f[at + 1] << 8; }
// The top byte is cast before its shift because a byte of 0x80 or more, promoted to int, would be
// shifted into the sign bit. The bytes 36 00 00 00 read as 54.
uint32_t Le32(const std::vector<uint8_t>& f, size_t at) {
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}

// Files of a demo folder; what a test leaves out gets a minimal valid stand-in,
// and a file given as kMissing is not written.
using DemoFiles = std::map<std::string, std::string>;
// The leading control byte keeps the marker from being taken for the text of a real demo file.
const std::string kMissing = "\x01missing";

// Gives each test its own temporary folder and runs the real tool on it as a command. The tests
// then read the files it staged or the error text it returned.
class DemoTool : public ::testing::Test, public testsupport::BoxesAndLogs {
protected:
    // Writes the demo folder and stages it into a new folder, returned in stage.
    testsupport::ToolRun Stage(DemoFiles files, std::string* stage = nullptr) {
        // Counting up first makes a test's first folders demo1 and stage1. Each further call gets
        // a fresh pair, so several runs can share one test without meeting each other's files.
        const std::string demo = dir.File("demo" + std::to_string(++runs));
        // emplace leaves an existing key alone, so a file the test gave, kMissing included, wins
        // over these defaults.
        files.emplace("script/main.txt", "#\n");
        files.emplace("pictures.txt", "p.bmp 1 1 24 | fill #000000\n");
        files.emplace("sounds.txt", "se s.wav 8000 1 | silence 10\n");
        for (const auto& [name, text] : files) {
            // The skip comes before the folder is created. Leaving out script/main.txt with no
            // other script given therefore leaves no script folder at all, which the
            // missing-folder case relies on.
            if (text == kMissing) continue;
            // The names may hold a subfolder, as script/main.txt does. For a plain name the parent
            // is the demo folder itself, and creating it again is no error.
            fs::create_directories(fs::path(demo + "/" + name).parent_path());
            EXPECT_TRUE(host::WriteWholeHostFile(demo + "/" + name, text.data(), text.size()));
        }
        // The folder is named here but not created; making it is left to the tool.
        const std::string out = dir.File("stage" + std::to_string(runs));
        // Set before the tool runs, so the caller has the path even when the run fails.
        if (stage) *stage = out;
        return testsupport::RunTool(TOV_DEMO_TOOL, {"stage", demo, out}, dir.Path());
    }

    testsupport::TempDir dir;
    int runs = 0;
};

// Checks whole files, byte for byte, so a stray byte order mark, a doubled carriage return or a
// line end added at the end of the file would all show.
TEST_F(DemoTool, TextsBecomeCp932WithCrLf) {
    const std::string kana = "「灯台」ー{星}";  // "ー" ends in the byte of "["
    const struct {
        const char* file;
        // Both are raw bytes: source is the UTF-8 text put in the demo folder, staged the CP932
        // text expected back. LF and CR LF alike become one CR LF, and a last line without an end,
        // as in mixed.txt, stays without one.
        std::string source, staged;
    } cases[] = {
        {"lf.txt", "a\n" + kana + "\n", "a\r\n" + Sj(kana) + "\r\n"},
        {"crlf.txt", "a\r\n" + kana + "\r\n", "a\r\n" + Sj(kana) + "\r\n"},
        {"mixed.txt", "a\r\nb\nc", "a\r\nb\r\nc"},
        {"bom.txt",
         "\xEF\xBB\xBF"
         "x\n",
         "x\r\n"},
        {"blank.txt", "\n\n", "\r\n\r\n"},
        {"empty.csv", "", ""},
    };
    DemoFiles files;
    for (const auto& c : cases) files["script/" + std::string(c.file)] = c.source;
    std::string stage;
    const auto run = Stage(files, &stage);
    ASSERT_TRUE(run.ok) << run.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> b = ReadBytes(stage + "/script/" + c.file);
        EXPECT_EQ(std::string(b.begin(), b.end()), c.staged);
    }
}

// Checks each picture twice: first its bytes against the BMP layout worked out by hand, then
// through CDIB, so that a writer and reader sharing the same mistake would not pass unseen.
TEST_F(DemoTool, PicturesHaveTheLayoutTheReaderTakes) {
    // In the order the bytes lie in the file, the reverse of a recipe's colour: #102030 is stored
    // as 0x30, 0x20, 0x10. The alpha is compared just where the picture has one; for plain 24 bits
    // the 0 is a filler.
    struct Colour {
        uint8_t b, g, r, a;
    };
    const struct {
        const char* recipe;
        int width, height, bits;
        // Whether a plane of alpha follows the pixel rows, one byte a pixel and without padding. A
        // 32-bit picture has none, as its alpha is the fourth byte of each pixel.
        bool alphaBlock;
        Colour top, bottom;  // rows 0 and height − 1 as drawn
    } cases[] = {
        // 3 pixels make 9 bytes a row, padded to 12.
        {"w3.bmp 3 2 24 | rect 0 0 3 1 #102030 | rect 0 1 3 1 #405060",
         3,
         2,
         24,
         false,
         {0x30, 0x20, 0x10, 0},
         {0x60, 0x50, 0x40, 0}},
        {"a8.bmp 8 2 24+alpha | rect 0 0 8 1 #ffffff10 | rect 0 1 8 1 #01020320",
         8,
         2,
         24,
         true,
         {0xff, 0xff, 0xff, 0x10},
         {0x03, 0x02, 0x01, 0x20}},
        {"p32.bmp 2 3 32 | fill #55667788 | rect 0 0 2 1 #11223344",
         2,
         3,
         32,
         false,
         {0x33, 0x22, 0x11, 0x44},
         {0x77, 0x66, 0x55, 0x88}},
    };
    std::string recipes;
    for (const auto& c : cases) recipes += std::string(c.recipe) + "\n";
    std::string stage;
    const auto run = Stage({{"pictures.txt", recipes}}, &stage);
    ASSERT_TRUE(run.ok) << run.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipe);
        // The recipe's first word is the name of the file it makes.
        const std::string name = std::string(c.recipe).substr(0, std::string(c.recipe).find(' '));
        const std::vector<uint8_t> f = ReadBytes(stage + "/pict/" + name);
        const size_t w = c.width, h = c.height;
        // Rows are padded to a multiple of 4 bytes. A width of 3 gives (9 + 3) & ~3 = 12, a width
        // of 8 gives (24 + 3) & ~3 = 24, and 32-bit rows need no padding.
        const size_t row = c.bits == 32 ? 4 * w : (3 * w + 3) & ~size_t{3};
        // The 54 bytes are the file header's 14 and the info header's 40. The three files come to
        // 54 + 24 = 78, 54 + 48 + 16 = 118 and 54 + 24 = 78 bytes. The test stops here on a
        // mismatch, since everything below indexes by these sizes.
        ASSERT_EQ(f.size(), 54 + row * h + (c.alphaBlock ? w * h : 0));
        EXPECT_EQ(f[0], 'B');
        EXPECT_EQ(f[1], 'M');
        EXPECT_EQ(Le32(f, 2), f.size());
        // The first reserved field of the file header is what marks a picture with an alpha plane,
        // so it must be zero in the others.
        EXPECT_EQ(Le16(f, 6) != 0, c.alphaBlock);
        EXPECT_EQ(Le32(f, 10), 54u);
        EXPECT_EQ(Le32(f, 14), 40u);
        EXPECT_EQ(Le32(f, 18), w);
        EXPECT_EQ(Le32(f, 22), h);  // positive: bottom-up
        EXPECT_EQ(Le16(f, 28), static_cast<uint32_t>(c.bits));
        // The first stored row is the picture's bottom row, the last its top.
        for (size_t y = 0; y < h; ++y) {
            // Here y counts stored rows, from the bottom up. Rows between the two ends have the
            // bottom's colour, because the 3-row picture is filled with it and then painted over
            // in its top row alone.
            const Colour& k = y == 0 ? c.bottom : y == h - 1 ? c.top : c.bottom;
            const uint8_t* p = f.data() + 54 + y * row;
            for (size_t x = 0; x < w; ++x) {
                const uint8_t* px = p + x * (c.bits / 8);
                EXPECT_EQ(px[0], k.b);
                EXPECT_EQ(px[1], k.g);
                EXPECT_EQ(px[2], k.r);
                if (c.bits == 32) {
                    EXPECT_EQ(px[3], k.a);
                }
            }
            // Runs for the 3-pixel picture, over bytes 9 to 11 of each row. In the other two the
            // pixels fill the row exactly.
            for (size_t pad = w * (c.bits / 8); pad < row; ++pad) EXPECT_EQ(p[pad], 0) << "padding";
            if (c.alphaBlock) {
                // The plane starts right after the last pixel row and is stored bottom row first
                // too, so the same y and k serve for it.
                const uint8_t* a = f.data() + 54 + row * h + y * w;
                for (size_t x = 0; x < w; ++x) EXPECT_EQ(a[x], k.a);
            }
        }

        CDIB dib;
        // A return of 0 means the picture was loaded.
        ASSERT_EQ(dib.LoadFromMemory(f.data(), f.size()), 0);
        EXPECT_EQ(dib.GetWidth(), c.width);
        EXPECT_EQ(dib.GetHeight(), c.height);
        EXPECT_EQ(dib.HasAlpha() != 0, c.alphaBlock || c.bits == 32);
        // CDIB counts rows from the top as drawn, so row 0 here is the last row stored in the
        // file.
        const uint8_t* top = dib.GetRow(0);
        const uint8_t* bottom = dib.GetRow(c.height - 1);
        EXPECT_EQ(std::vector<uint8_t>(top, top + 3), (std::vector<uint8_t>{c.top.b, c.top.g, c.top.r}));
        EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 3), (std::vector<uint8_t>{c.bottom.b, c.bottom.g, c.bottom.r}));
        if (dib.HasAlpha()) {
            // Looks at the last pixel of the top row and the first of the bottom row, so a plane
            // shifted or read at the wrong width is likely to show.
            EXPECT_EQ(dib.GetAlphaPlane()->GetRow(0)[w - 1], c.top.a);
            EXPECT_EQ(dib.GetAlphaPlane()->GetRow(c.height - 1)[0], c.bottom.a);
        }
    }
}

// Shapes reaching past every edge are cut at the picture: nothing is written
// outside it and what lies inside is painted.
TEST_F(DemoTool, StepsAreCutAtThePicturesEdges) {
    // The first rect covers rows -20 to -17 and so lies wholly above the picture, while the other
    // shapes cross its edges. The picture has an alpha plane, so both the colours and the alpha
    // are written under the same cuts.
    const std::string recipe =
        "edge.bmp 16 12 24+alpha | rect -20 -20 100 4 #ff0000 | frame -5 -5 30 30 3 #00ff00 "
        "| vgradient -8 6 40 20 #000000 #ffffff | hgradient 10 -30 50 60 #0000ff #ff00ff "
        "| checker -7 -7 40 40 5 #111111 #eeeeee | circle 15 11 9 #123456 | ellipse -3 -3 8 30 #654321 "
        "| triangle -50 40 60 -10 8 100 #abcdef | silhouette 8 30 40 #fedcba\n";
    std::string stage;
    const auto run = Stage({{"pictures.txt", recipe}}, &stage);
    ASSERT_TRUE(run.ok) << run.err;
    const std::vector<uint8_t> f = ReadBytes(stage + "/pict/edge.bmp");
    CDIB dib;
    ASSERT_EQ(dib.LoadFromMemory(f.data(), f.size()), 0);
    EXPECT_EQ(dib.GetWidth(), 16);
    EXPECT_EQ(dib.GetHeight(), 12);
    // The silhouette, drawn last, covers the middle of the bottom row.
    const uint8_t* bottom = dib.GetRow(11) + 8 * 3;
    EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 3), (std::vector<uint8_t>{0xba, 0xdc, 0xfe}));
    // The colour was given without alpha digits, which paints it opaque.
    EXPECT_EQ(dib.GetAlphaPlane()->GetRow(11)[8], 255);
}

// The steps that draw from pictures made before: paste lays one over by its
// alpha, shape paints its outline, thumb scales it (a pixel the mean of what
// it covers), and blur softens a box without reading beyond it.
TEST_F(DemoTool, StepsDrawFromEarlierPictures) {
    // In src.bmp the pixel at 3, 0 and the right half of the lower row are never painted and stay
    // transparent, and the lower left half has alpha 0x80. The order of the lines matters: a step
    // can draw just from pictures made further up.
    const std::string recipe =
        "src.bmp 4 2 24+alpha | rect 0 0 1 1 #102030 | rect 1 0 1 1 #405060 | rect 2 0 1 1 #708090 "
        "| rect 0 1 2 1 #a0b0c080\n"
        "cols.bmp 2 2 24 | rect 0 0 1 2 #ff0000 | rect 1 0 1 2 #0000ff\n"
        "pasted.bmp 6 3 24+alpha | fill #20406080 | paste src.bmp 1 1\n"
        "shaped.bmp 6 2 24 | fill #000000 | shape src.bmp 2 0 #ffffff\n"
        "small.bmp 1 2 24 | fill #000000 | thumb cols.bmp 0 1 1 1\n"
        "large.bmp 4 2 24 | fill #000000 | thumb cols.bmp 0 0 4 2\n"
        "shrunk.bmp 3 2 24+alpha | fill #00000080 | thumb src.bmp 1 1 2 1\n"
        "soft.bmp 9 1 24 | fill #000000 | rect 0 0 1 1 #ffffff | rect 4 0 1 1 #ffffff | blur 1 0 8 1 1\n"
        "softv.bmp 2 9 24 | fill #000000 | rect 0 0 2 1 #ffffff | rect 0 4 2 1 #ffffff | blur 0 1 2 8 1\n"
        "softa.bmp 9 1 24+alpha | rect 4 0 1 1 #ffffffff | blur 1 0 8 1 1\n";
    std::string stage;
    const auto run = Stage({{"pictures.txt", recipe}}, &stage);
    ASSERT_TRUE(run.ok) << run.err;
    // A failed ASSERT leaves the lambda, not the test, so the checks after a failed load still
    // run.
    auto load = [&](const char* name, CDIB& dib) {
        const std::vector<uint8_t> f = ReadBytes(stage + "/pict/" + name);
        ASSERT_EQ(dib.LoadFromMemory(f.data(), f.size()), 0) << name;
    };
    // Blue, green, red of a pixel.
    auto at = [](const CDIB& dib, int x, int y) {
        // Steps 3 bytes a pixel, so it fits 24-bit pictures, which all those loaded here are;
        // their alpha is in a plane of its own.
        const uint8_t* p = dib.GetRow(y) + 3 * x;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    auto alpha = [](CDIB& dib, int x, int y) { return static_cast<int>(dib.GetAlphaPlane()->GetRow(y)[x]); };
    using V = std::vector<int>;
    CDIB pasted, shaped, small, large, shrunk, soft, softv, softa;
    // Over #204060 at alpha 128.
    load("pasted.bmp", pasted);
    // With src.bmp laid at 1, 1, its pixel x, y lands at x + 1, y + 1. This one is opaque and
    // replaces what was there.
    EXPECT_EQ(at(pasted, 1, 1), (V{0x30, 0x20, 0x10}));
    EXPECT_EQ(at(pasted, 3, 1), (V{0x90, 0x80, 0x70}));
    EXPECT_EQ(alpha(pasted, 3, 1), 255);
    EXPECT_EQ(at(pasted, 4, 1), (V{0x60, 0x40, 0x20})) << "a transparent pixel leaves what is under it";
    EXPECT_EQ(alpha(pasted, 4, 1), 128);
    EXPECT_EQ(at(pasted, 0, 1), (V{0x60, 0x40, 0x20})) << "nothing left of where it goes";
    // #a0b0c0 at alpha 128: (c × 128 + under × 127 + 127) / 255; the alpha
    // 128 + (128 × 127 + 127) / 255.
    EXPECT_EQ(at(pasted, 2, 2), (V{144, 120, 96}));
    EXPECT_EQ(alpha(pasted, 2, 2), 192);

    load("shaped.bmp", shaped);
    for (int x = 0; x < 6; ++x) {
        const bool inside = x >= 2 && x <= 4;
        const V white{255, 255, 255}, black{0, 0, 0};
        EXPECT_EQ(at(shaped, x, 0), inside ? white : black) << x;
        // These two pixels have alpha 0x80 in src.bmp, yet come out in full white: shape takes a
        // half-transparent pixel as inside the outline and does not blend it.
        EXPECT_EQ(at(shaped, x, 1), x == 2 || x == 3 ? white : black) << x;
    }

    load("small.bmp", small);
    // Two red and two blue pixels fall into this one, so each of the two channels is 510 / 4, cut
    // to 127.
    EXPECT_EQ(at(small, 0, 1), (V{127, 0, 127})) << "half red, half blue";
    EXPECT_EQ(at(small, 0, 0), (V{0, 0, 0}));
    load("large.bmp", large);
    // Enlarged, each source column covers two columns with its colour unmixed. The values are blue
    // first, so this is the red left column and the next the blue right one.
    EXPECT_EQ(at(large, 1, 1), (V{0, 0, 255}));
    EXPECT_EQ(at(large, 2, 0), (V{255, 0, 0}));
    // src.bmp's left half into one pixel: alphas 255, 255, 128, 128 give the
    // alpha 766 / 4 = 191 and colours weighted by them (red: (0x10 × 255 +
    // 0x40 × 255 + 0xa0 × 256) / 766 = 80, then (80 × 191 + 127) / 255); its right
    // half holds one opaque pixel of four: alpha 63, the pixel's colour. Both
    // are laid over black at alpha 128: 191 + (128 × 64 + 127) / 255 = 223,
    // 63 + (128 × 192 + 127) / 255 = 159.
    load("shrunk.bmp", shrunk);
    EXPECT_EQ(at(shrunk, 1, 1), (V{84, 72, 60}));
    EXPECT_EQ(alpha(shrunk, 1, 1), 223);
    EXPECT_EQ(at(shrunk, 2, 1), (V{36, 32, 28}));
    EXPECT_EQ(alpha(shrunk, 2, 1), 159);
    // The pixels outside the thumb's box keep the alpha of the fill.
    EXPECT_EQ(alpha(shrunk, 0, 1), 128);
    EXPECT_EQ(alpha(shrunk, 1, 0), 128);

    // Three box blurs of radius 1 over x 1 to 8 (means rounded, fewer pixels
    // at the box's edges); the white pixel at x 0 stays out of it. The same
    // down a column, and on the alpha of a picture that has one.
    load("soft.bmp", soft);
    load("softv.bmp", softv);
    load("softa.bmp", softa);
    // From 255 at x 4, the first pass gives 85 at x 3 to 5, the second 28, 57, 85, 57, 28 at x 2
    // to 6. In the third, x 1 has just two pixels to average, (0 + 28) / 2 = 14, while x 7 has
    // three, 28 / 3 = 9, which is why the two sides differ.
    const int want[9] = {255, 14, 28, 57, 66, 57, 28, 9, 0};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(at(soft, i, 0), (V{want[i], want[i], want[i]})) << i;
        EXPECT_EQ(at(softv, 0, i), (V{want[i], want[i], want[i]})) << i;
        EXPECT_EQ(at(softv, 1, i), (V{want[i], want[i], want[i]})) << i;
        // This recipe paints no pixel at x 0, so the alpha there is 0 where the other two pictures
        // have white.
        EXPECT_EQ(alpha(softa, i, 0), i == 0 ? 0 : want[i]) << i;
    }
}

// A caption is the Japanese face's glyphs, anti-aliased, laid over the
// picture: inside its box only, centred or at the box's left edge, its edges
// mixing the text's colour into what was under it, and over a transparent
// picture its alpha following the coverage.
TEST_F(DemoTool, CaptionsAreTheFacesGlyphsInTheirBox) {
    // The first two lines set the same words at the same size in boxes of the same size, once
    // centred and once at the left, so their ink can be compared. The words are the rest of the
    // line, spaces included.
    const std::string recipe =
        "c.bmp 200 40 24 | fill #000080 | text 20 5 160 30 20 #ffffff はじめから\n"
        "l.bmp 400 40 24 | fill #000080 | ltext 220 5 160 30 20 #ffffff はじめから\n"
        "a.bmp 120 40 24+alpha | text 0 0 120 40 24 #ffe9a0c0 設定\n"
        "two.bmp 200 40 24 | fill #000000 | text 0 0 200 40 16 #ffffff 効果音 BGM\n"
        "cut.bmp 60 40 24 | fill #000080 | ltext -50 5 100 30 20 #ffffff はじ\n";
    std::string stage;
    const auto run = Stage({{"pictures.txt", recipe}}, &stage);
    ASSERT_TRUE(run.ok) << run.err;
    // The starting values stand for no ink at all: the first inked pixel replaces all four bounds,
    // and without one x1 stays -1.
    struct Ink {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, partial = 0, full = 0;
    };
    // The box of the pixels that differ from the fill, and how many are the
    // text's colour in part (edges) and whole.
    const auto ink = [&](const std::string& name, CDIB& dib) {
        const std::vector<uint8_t> f = ReadBytes(stage + "/pict/" + name);
        EXPECT_EQ(dib.LoadFromMemory(f.data(), f.size()), 0);
        Ink k;
        for (int y = 0; y < dib.GetHeight(); ++y) {
            for (int x = 0; x < dib.GetWidth(); ++x) {
                const uint8_t* p = dib.GetRow(y) + 3 * x;
                const uint8_t a = dib.HasAlpha() ? dib.GetAlphaPlane()->GetRow(y)[x] : 255;
                // With an alpha plane a pixel is untouched while its alpha is 0. Without one it is
                // untouched while it has either of the fills used here, #000080 or black.
                const bool plain = dib.HasAlpha() ? a == 0 : (p[0] == 0x80 && p[1] == 0 && p[2] == 0) ||
                                                                 (p[0] == 0 && p[1] == 0 && p[2] == 0);
                if (plain) continue;
                k.x0 = std::min(k.x0, x), k.y0 = std::min(k.y0, y), k.x1 = std::max(k.x1, x), k.y1 = std::max(k.y1, y);
                // Both fills have no green, so green 0xff means white text covering the pixel
                // whole. In a.bmp whole cover shows as alpha 0xc0, the alpha of its text colour.
                // For pictures without alpha a is 255 and never matches.
                if (p[1] == 0xff || a == 0xc0) ++k.full; else ++k.partial;
            }
        }
        return k;
    };
    CDIB c, l, a, two;
    const Ink ci = ink("c.bmp", c), li = ink("l.bmp", l), ai = ink("a.bmp", a), ti = ink("two.bmp", two);
    // Five full-width kana of 20 pixels make a line of about 100.
    EXPECT_GE(ci.x1 - ci.x0, 85);
    EXPECT_LE(ci.x1 - ci.x0, 100);
    EXPECT_GE(ci.x0, 20);
    EXPECT_LT(ci.x1, 180);
    EXPECT_GE(ci.y0, 5);
    EXPECT_LT(ci.y1, 35);
    // The box runs from 20 to 180 across and from 5 to 35 down, so its middle is at 100, 20. The
    // margin of 4 allows for the blank space within the glyphs.
    EXPECT_NEAR((ci.x0 + ci.x1) / 2.0, 100, 4);
    EXPECT_NEAR((ci.y0 + ci.y1) / 2.0, 20, 4);
    EXPECT_GT(ci.full, 50);
    EXPECT_GT(ci.partial, 50);  // anti-aliased edges
    // The same line at the left edge, far enough right that the pen's
    // position shows in whole pixels.
    EXPECT_NEAR(li.x0, 221, 2);
    // The same width and top as the centred line: the two steps differ in where the line starts
    // across the box, not in how it is drawn.
    EXPECT_EQ(li.x1 - li.x0, ci.x1 - ci.x0);
    EXPECT_EQ(li.y0, ci.y0);
    // Over a transparent picture the colour stays the text's and the alpha
    // carries the coverage, up to the colour's own alpha.
    ASSERT_TRUE(a.HasAlpha());
    int edge = 0;
    for (int y = 0; y < a.GetHeight(); ++y) {
        for (int x = 0; x < a.GetWidth(); ++x) {
            const uint8_t al = a.GetAlphaPlane()->GetRow(y)[x];
            EXPECT_LE(al, 0xc0);
            if (al == 0) continue;
            const uint8_t* p = a.GetRow(y) + 3 * x;
            // Blue first, #ffe9a0. Even the thinnest edge pixel must have the colour in full, not
            // one darkened by the empty pixel under it.
            EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{0xa0, 0xe9, 0xff})) << x << "," << y;
            if (al < 0xc0) ++edge;
        }
    }
    EXPECT_GT(edge, 20);
    EXPECT_GT(ai.full, 20);
    // The rest of the words, space and all, make one line.
    EXPECT_GT(ti.x1 - ti.x0, 70);
    // A line beyond the picture's left edge is cut there: nothing of it
    // reaches the row above.
    CDIB cut;
    // Two kana of 20 pixels starting at -50 end near -10, short of column 0, so no pixel may be
    // inked and x1 keeps its starting value.
    EXPECT_EQ(ink("cut.bmp", cut).x1, -1);

    // Each recipe is wrong in one way. The first needs about 5 × 16 = 80 pixels in a box of 60;
    // the last ends after two bytes of a three-byte UTF-8 character.
    const struct {
        const char* recipe;
        const char* message;
    } refused[] = {
        {"q.bmp 60 20 24 | text 0 0 60 20 16 #ffffff はじめから", "more than its box's 60"},
        {"q.bmp 60 20 24 | text 0 0 60 20 2 #ffffff a", "a size outside 4 to 200"},
        {"q.bmp 60 20 24 | text 0 0 60 20 16 #ffffff", "too few arguments"},
        {"q.bmp 60 20 24 | ltext 0 0 -1 20 16 #ffffff a", "a width or height below 0"},
        {"q.bmp 60 20 24 | text 0 0 60 20 16 #ffffff a\xe3\x81", "the caption is not UTF-8"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.recipe);
        const auto bad = Stage({{"pictures.txt", std::string(r.recipe) + "\n"}});
        EXPECT_FALSE(bad.ok);
        EXPECT_NE(bad.err.find(r.message), std::string::npos) << bad.err;
    }
}

// Checks the WAV files field by field against their expected headers, and the Ogg file by decoding
// it, since its compressed bytes cannot be worked out by hand.
TEST_F(DemoTool, SoundsAreWaveAndVorbis) {
    const std::string recipes =
        "se beep.wav 8000 1 | tone 100 0.5 440 | silence 50\n"
        "bgm chord.ogg 22050 2 | tone 250 0.3 261.63 329.63 392 | noise 100 0.2\n"
        "voice line.wav 11025 2 | glide 200 0.4 200 400 | bell 100 0.5 880\n";
    std::string stage;
    const auto run = Stage({{"sounds.txt", recipes}}, &stage);
    ASSERT_TRUE(run.ok) << run.err;

    const struct {
        const char* path;
        // The steps play one after another, so their milliseconds add up: 150 at 8000 Hz make 1200
        // frames, and 300 at 11025 Hz make 3307.5, cut to 3307. A frame holds one sample for each
        // channel.
        uint32_t rate, channels, frames;
    } waves[] = {{"se/beep.wav", 8000, 1, 1200}, {"voice/line.wav", 11025, 2, 3307}};
    for (const auto& c : waves) {
        SCOPED_TRACE(c.path);
        const std::vector<uint8_t> f = ReadBytes(stage + "/" + c.path);
        // The header is 44 bytes, and the fixed offsets below need all of them.
        ASSERT_GE(f.size(), 44u);
        EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
        // The RIFF size leaves out its own field and the tag before it, 8 bytes together.
        EXPECT_EQ(Le32(f, 4), f.size() - 8);
        EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(Le32(f, 16), 16u);
        EXPECT_EQ(Le16(f, 20), 1u);  // PCM
        EXPECT_EQ(Le16(f, 22), c.channels);
        EXPECT_EQ(Le32(f, 24), c.rate);
        // Samples are 16 bits, so a frame is 2 bytes a channel: 8000 × 1 × 2 = 16000 bytes a
        // second for the first file, 11025 × 2 × 2 = 44100 for the second.
        EXPECT_EQ(Le32(f, 28), c.rate * c.channels * 2);
        EXPECT_EQ(Le16(f, 32), c.channels * 2);
        EXPECT_EQ(Le16(f, 34), 16u);
        EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data");
        EXPECT_EQ(Le32(f, 40), c.frames * c.channels * 2);
        // Nothing may follow the samples: the first file is 44 + 2400 = 2444 bytes long.
        EXPECT_EQ(f.size(), 44 + c.frames * c.channels * 2);
    }

    // The Ogg stream decodes to the length asked for, to the sample.
    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen((stage + "/bgm/chord.ogg").c_str(), &vf), 0);
    const vorbis_info* vi = ov_info(&vf, -1);
    EXPECT_EQ(vi->rate, 22050);
    EXPECT_EQ(vi->channels, 2);
    // The steps last 250 + 100 milliseconds, and 22050 × 350 / 1000 is cut to 7717 samples a
    // channel.
    EXPECT_EQ(ov_pcm_total(&vf, -1), 22050 * 350 / 1000);
    float** pcm = nullptr;
    int section = 0;
    double peak = 0;
    // Each call may give fewer samples than the 4096 asked for, so the loop goes on until 0, the
    // end, or a negative error code. The peak is taken from the first channel alone.
    for (long n; (n = ov_read_float(&vf, &pcm, 4096, &section)) > 0;)
        for (long i = 0; i < n; ++i) peak = std::max(peak, static_cast<double>(std::abs(pcm[0][i])));
    EXPECT_GT(peak, 0.1);  // not silence
    // Closes the file as well. The samples pcm points at belong to vf and are gone after this.
    ov_clear(&vf);
}

// The two runs read and write differently numbered folders, so output that took in a path would
// differ. So would an Ogg stream given a random serial number.
TEST_F(DemoTool, SameSourcesGiveTheSameBytes) {
    const DemoFiles files = {
        {"pictures.txt", "c.bmp 40 30 24+alpha | circle 20 15 12 #336699\n"},
        {"sounds.txt", "bgm m.ogg 22050 1 | tone 300 0.3 440\n"},
    };
    std::string a, b;
    ASSERT_TRUE(Stage(files, &a).ok);
    ASSERT_TRUE(Stage(files, &b).ok);
    // A file missing from both stages would compare equal as two empty vectors, but ReadBytes
    // reports each failed read itself.
    for (const char* f : {"/pict/c.bmp", "/bgm/m.ogg"}) EXPECT_EQ(ReadBytes(a + f), ReadBytes(b + f)) << f;
}

// Errors count lines as they stand in the source: comments and blank lines are counted, and a
// recipe continued with a backslash is named by the line it starts on.
TEST_F(DemoTool, ErrorsNameTheFileAndLine) {
    const struct {
        const char* what;
        // Each case gives just the files it needs to go wrong; Stage fills in valid ones for the
        // rest, so the error expected is the only one planted.
        DemoFiles files;
        // The part of the error that must appear, which leaves out the changing folder path. The
        // long picture name has 22 characters yet is refused for passing 31, so the limit is not a
        // count of characters. The pitch case sits at exactly 8000 / 2 = 4000 Hz, showing that the
        // limit itself is refused.
        std::string message;  // part of the error
    } cases[] = {
        {"no Shift-JIS form",
         {{"script/main.txt", "よし\n<KW>\n海🌊\n#\n"}},
         "main.txt:3: the character \"🌊\" (U+1F30A)"},
        {"a wave dash turning into a full-width tilde",
         {{"script/main.txt", "a〜b\n"}},
         "main.txt:1: the character \"〜\" (U+301C) would come back"},
        {"yen turning into a backslash", {{"script/num.csv", "x\n\n¥\n"}}, "num.csv:3: the character \"¥\""},
        {"not UTF-8", {{"script/main.txt", "a\nb\xff\n"}}, "main.txt:2: the byte 0xFF at column 2 is not UTF-8"},
        {"a cut UTF-8 sequence", {{"script/main.txt", "\xe7\x81"}}, "main.txt:1: the byte 0xE7"},
        {"a lone CR", {{"script/main.txt", "a\rb\n"}}, "main.txt:1: a carriage return without a line feed"},
        {"a script name too long for the index", {{"script/" + std::string(32, 'n') + ".txt", "#\n"}}, "at most 31"},
        {"two scripts whose names differ in case only",
         {{"script/a.txt", "#\n"}, {"script/A.TXT", "#\n"}},
         "letter case aside"},
        {"an unknown picture step",
         {{"pictures.txt", "# note\n\nq.bmp 2 2 24 | fill #000000 | sparkle 3\n"}},
         "pictures.txt:3: unknown step \"sparkle\""},
        {"a picture drawn from before it is made",
         {{"pictures.txt", "a.bmp 2 2 24 | paste b.bmp 0 0\nb.bmp 1 1 24 | fill #000000\n"}},
         "pictures.txt:1: paste: no picture of that name was made before this one"},
        {"a bad colour",
         {{"pictures.txt", "q.bmp 2 2 24 | fill #12345\n"}},
         "pictures.txt:1: fill: \"#12345\" is not a colour"},
        {"too few arguments",
         {{"pictures.txt", "q.bmp 2 2 24 \\\n | rect 0 0 2 #ffffff\n"}},
         "pictures.txt:1: rect: too few arguments (it takes: rect X Y W H COLOUR)"},
        {"too many arguments",
         {{"pictures.txt", "q.bmp 2 2 24 | circle 1 1 1 1 #ffffff\n"}},
         "circle: too many arguments"},
        {"a negative size",
         {{"pictures.txt", "q.bmp 2 2 24 | rect 0 0 -1 2 #ffffff\n"}},
         "rect: a width or height below 0"},
        {"a depth the reader refuses", {{"pictures.txt", "q.bmp 2 2 16 | fill #000000\n"}}, "the depth \"16\""},
        {"a picture too large", {{"pictures.txt", "q.bmp 5000 2 24\n"}}, "width and height"},
        {"a picture not named .bmp", {{"pictures.txt", "q.png 2 2 24\n"}}, "does not end in .bmp"},
        {"an empty step", {{"pictures.txt", "q.bmp 2 2 24 | | fill #000000\n"}}, "pictures.txt:1: an empty step"},
        {"a continuation past the end", {{"pictures.txt", "q.bmp 2 2 24 \\"}}, "goes on past the end"},
        {"two pictures whose names differ in case only",
         {{"pictures.txt", "q.bmp 1 1 24\nQ.BMP 1 1 24\n"}},
         "pictures.txt:2: a picture named \"Q.BMP\""},
        {"a picture name too long",
         {{"pictures.txt", "背景の名前がとても長いので入らない絵.bmp 1 1 24\n"}},
         "at most 31"},
        {"an unknown sound folder",
         {{"sounds.txt", "music m.ogg 22050 1 | silence 10\n"}},
         "sounds.txt:1: the folder \"music\""},
        {"a pitch at half the rate",
         {{"sounds.txt", "\nse t.wav 8000 1 | tone 10 0.5 4000\n"}},
         "sounds.txt:2: tone: a pitch above 0"},
        {"a loudness above 1", {{"sounds.txt", "se t.wav 8000 1 | noise 10 1.5\n"}}, "noise: a loudness from 0 to 1"},
        {"a sound without steps", {{"sounds.txt", "se t.wav 8000 1\n"}}, "the sound has no steps"},
        {"a sound of another kind",
         {{"sounds.txt", "se t.flac 8000 1 | silence 1\n"}},
         "ends in none of .wav, .ogg and .mp3"},
        {"an MP3 at a rate it cannot have", {{"sounds.txt", "se t.mp3 8000 1 | silence 1\n"}}, "32000, 44100 or 48000 Hz"},
        {"IMA ADPCM for an Ogg sound", {{"sounds.txt", "se t.ogg 8000 1 ima | silence 1\n"}}, "only a .wav sound"},
        {"three channels", {{"sounds.txt", "se t.wav 8000 3 | silence 1\n"}}, "1 or 2 channels"},
        {"no picture recipes", {{"pictures.txt", kMissing}}, "pictures.txt: cannot read the file"},
        {"no script folder", {{"script/main.txt", kMissing}}, "script: cannot list the folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = Stage(c.files);
        EXPECT_FALSE(run.ok);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // With a start of 0, rfind can match at the very beginning alone, so this asks whether the
        // error starts with the tool's name.
        EXPECT_EQ(run.err.rfind("torvelun-demo: ", 0), 0u) << run.err;
    }
}

TEST_F(DemoTool, RefusesAStageFolderInUse) {
    std::string stage;
    // An empty set of files makes a demo folder from the defaults alone, which must build without
    // an error.
    ASSERT_TRUE(Stage({}, &stage).ok);
    // The same folder again: it holds the first build's files.
    const std::string demo = dir.File("demo1");
    // Runs the tool directly, because another call of Stage would count up and use a new, empty
    // folder.
    const auto again = testsupport::RunTool(TOV_DEMO_TOOL, {"stage", demo, stage}, dir.Path());
    EXPECT_FALSE(again.ok);
    EXPECT_NE(again.err.find("must be new or empty"), std::string::npos) << again.err;
    // A command line the tool does not take must fail too, and the error must show how it is used.
    const auto usage = testsupport::RunTool(TOV_DEMO_TOOL, {"pack", demo}, dir.Path());
    EXPECT_FALSE(usage.ok);
    EXPECT_NE(usage.err.find("usage:"), std::string::npos);
}

}  // namespace
