// Cross-fade, mask blend, tints and the screen blend against plain per-pixel
// references written from their formulas, in all five layouts and on both
// paths, with odd widths (padded pitches), clips on every side and the
// guarded inputs (rates out of range, short masks, mismatched images).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "host/system/system.h"
#include "support/blit_reference.h"
#include "support/draw_fixture.h"

namespace {

using testsupport::AsTuple;
using testsupport::BoundsOf;
using testsupport::ComposeFields;
using testsupport::DirtyOf;
using testsupport::DrawnRow;
using testsupport::DrawnRows;
using testsupport::FieldSpec;
using testsupport::FirstDifference;
using testsupport::Is16Bit;
using testsupport::MakeSurface;
using testsupport::RawImage;
using testsupport::RefIsKey;
using testsupport::RefTableMix;
using testsupport::Snapshot;

// Stands for "no rectangle" on both sides of the checks: what CrossFadeBlt returns when it has no
// blended area to report, and what DirtyOf gives for a surface nobody has marked.
constexpr std::tuple<LONG, LONG, LONG, LONG> kNoRect{0, 0, 0, 0};

// Each test runs once for every pair of a layout and an MMX switch (0 or 1). The references take
// the same switch, because the two paths round differently and must not be compared with each
// other's formula.
class BlendPaths : public ::testing::TestWithParam<std::tuple<PixelFormat, int>> {
protected:
    void SetUp() override { host::SetMmxOverride(Mmx()); }
    // The override outlives the test that set it, so -1 is put back here; otherwise the path
    // forced by one parameter would carry over into tests that do not choose one.
    void TearDown() override { host::SetMmxOverride(-1); }
    PixelFormat Format() const { return std::get<0>(GetParam()); }
    int Mmx() const { return std::get<1>(GetParam()); }
    // GDI mode needs its own branch in the tests: its cross-fade has no shortcut for rates 0 and
    // 255, and its mask blend uses a different group size.
    bool Gdi() const { return Format() == kPixelFormatGdi; }
};

// ---- cross-fade -----------------------------------------------------------------

// One drawn row of A × (255 − r) + B × r by the formula of the layout and
// path; MMX groups (4 pixels, or 8 bytes) count from the row's first column.
void RefCrossFadeRow(RawImage& e, const RawImage& a, const RawImage& b, const DrawnRow& row, int rate, bool mmx) {
    // A is read at the destination's own coordinates (x0, y), while B has its own start (sx0, sy);
    // only B can be shifted against the destination.
    const int n = row.x1 - row.x0;
    if (Is16Bit(e.format)) {
        for (int i = 0; i < n; ++i) {
            // Only whole groups of four take the grouped formula. With n = 6, columns 0 to 3 are
            // grouped and 4 and 5 form the tail, which uses the plain formula even on the MMX
            // path.
            const bool grouped = mmx && i < n - n % 4;
            const uint32_t A = a.Get(row.x0 + i, row.y), B = b.Get(row.sx0 + i, row.sy);
            // Both weight pairs add up to 256, so equal fields come out unchanged, but they split
            // it differently. With A = 0, B = 2 and rate 127 a group gives 2 × 127 / 256 = 0,
            // while the tail gives 2 × 128 / 256 = 1.
            e.Set(row.x0 + i, row.y, ComposeFields(e.format, [&](const FieldSpec& f) {
                      return grouped ? (f.Of(A) * (256 - rate) + f.Of(B) * rate) / 256
                                     : (f.Of(A) * (255 - rate) + f.Of(B) * (rate + 1)) / 256;
                  }));
        }
        return;
    }
    // The byte layouts count groups in bytes, not pixels, so a group may end inside a pixel.
    // Thirteen pixels of three bytes make 39 bytes: 32 are grouped, and pixel 10 (bytes 30 to 32)
    // has two bytes in the last group and one in the tail.
    const int bytes = n * e.Bpp();
    uint8_t* d = e.At(row.x0, row.y);
    const uint8_t* pa = a.At(row.x0, row.y);
    const uint8_t* pb = b.At(row.sx0, row.sy);
    for (int k = 0; k < bytes; ++k) {
        // The grouped weights add up to 255 but the division is by 256, so a group darkens
        // slightly: 200 faded with 200 gives 200 × 255 / 256 = 199. The cases for 0 and 255 matter
        // only in GDI mode, since the caller handles those rates itself for the other layouts. At
        // rate 0 the destination byte stays, which is not the same as copying A.
        if (mmx && k < bytes - bytes % 8) {
            // Groups of rate bytes all 0 stay, all 255 copy B.
            d[k] = rate == 0     ? d[k]
                   : rate == 255 ? pb[k]
                                 : static_cast<uint8_t>((pa[k] * (255 - rate) + pb[k] * rate) / 256);
        } else {
            d[k] = static_cast<uint8_t>(RefTableMix(pa[k], pb[k], rate));
        }
    }
}

// The rectangle (dx, dy, w, h) lies in the destination and (sx, sy) is its corner in B. A has a
// size but no offset, because it is always read at the destination position.
struct CrossFadeCase {
    const char* name;
    int dstW, dstH, aW, aH, bW, bH;
    int dx, dy, w, h, sx, sy;
    int rate;
    bool aIsDestination;
};

// The extreme rows check that clipping survives sums beyond int: x 3 plus width INT_MAX does not
// fit, and INT_MIN plus INT_MAX ends at -1, left of the surface, so nothing is drawn. The corner
// at -5,-5 leaves a 5 × 5 area that reads B from 5,5.
const CrossFadeCase kCrossFadeCases[] = {
    {"odd width, middle rate", 13, 5, 13, 5, 13, 5, 0, 0, 13, 5, 0, 0, 77, false},
    {"six columns: a group and a tail", 8, 2, 8, 2, 8, 2, 1, 0, 6, 2, 0, 0, 128, false},
    {"one column", 5, 3, 5, 3, 5, 3, 4, 0, 1, 3, 2, 0, 200, false},
    {"corner at -5,-5", 12, 12, 12, 12, 10, 10, -5, -5, 10, 10, 0, 0, 200, false},
    {"from inside B, rate 1", 15, 6, 15, 6, 20, 9, 2, 1, 11, 4, 5, 3, 1, false},
    {"rate 254 past the right and bottom", 11, 9, 11, 9, 17, 17, 6, 5, 17, 17, 0, 0, 254, false},
    {"source rectangle partly outside B", 15, 8, 15, 8, 9, 8, 0, 0, 12, 12, 4, 3, 90, false},
    {"A smaller than the destination bounds the blend", 17, 7, 9, 4, 17, 7, 0, 0, 17, 7, 0, 0, 140, false},
    {"A is the destination itself", 19, 4, 19, 4, 19, 4, 0, 0, 19, 4, 0, 0, 60, true},
    {"rate 0", 13, 5, 13, 5, 13, 5, 0, 0, 13, 5, 0, 0, 0, false},
    {"rate 255", 13, 5, 13, 5, 13, 5, 1, 1, 11, 3, 2, 0, 255, false},
    {"rate 255 is a copy that A does not bound", 17, 7, 9, 4, 17, 7, 0, 0, 17, 7, 0, 0, 255, false},
    {"rate above 255 counts as 255", 13, 5, 13, 5, 13, 5, 0, 0, 13, 5, 0, 0, 0x1FF, false},
    {"negative rate counts as 0", 13, 5, 13, 5, 13, 5, 0, 0, 13, 5, 0, 0, -9, false},
    {"nothing visible", 10, 10, 10, 10, 10, 10, 10, 0, 5, 5, 0, 0, 90, false},
    {"width INT_MAX", 10, 4, 10, 4, 10, 4, 3, 1, INT_MAX, 2, 0, 0, 33, false},
    {"x INT_MIN", 10, 4, 10, 4, 10, 4, INT_MIN, 0, INT_MAX, 4, 0, 0, 33, false},
};

// Works out three outcomes before the call: a copy, no change, or a blend. The pixels, the
// returned rectangle and the dirty rectangle are checked separately, since the copy is the case
// where the two rectangles differ.
TEST_P(BlendPaths, CrossFadeMatchesReference) {
    for (const CrossFadeCase& c : kCrossFadeCases) {
        SCOPED_TRACE(c.name);
        CDirectDrawSurface dst, aImage, b;
        ASSERT_TRUE(MakeSurface(dst, Format(), c.dstW, c.dstH));
        ASSERT_TRUE(MakeSurface(aImage, Format(), c.aW, c.aH));
        ASSERT_TRUE(MakeSurface(b, Format(), c.bW, c.bH));
        testsupport::FillRandom(dst, 1);
        testsupport::FillRandom(aImage, 2);
        testsupport::FillRandom(b, 3);
        CDirectDrawSurface* a = c.aIsDestination ? &dst : &aImage;

        RawImage expect = Snapshot(dst);
        // Both sources are captured before the blit. When A is the destination itself, the
        // reference must read the pixels as they were and not the blended ones.
        const RawImage sa = Snapshot(*a), sb = Snapshot(b);
        const int rate = std::clamp(c.rate, 0, 255);
        // These defaults are the full expectation for rate 0 outside GDI mode: no pixel changes,
        // nothing is returned and nothing becomes dirty.
        std::tuple<LONG, LONG, LONG, LONG> result = kNoRect, dirty = kNoRect;
        // At full rate B replaces the destination, so A's size does not limit the area: with A at
        // 9 × 4 the whole 17 × 7 is still written. The area becomes dirty, yet the returned
        // rectangle stays empty.
        if (!Gdi() && rate == 255) {
            // A plain copy of B.
            const std::vector<DrawnRow> rows = DrawnRows(c.dstW, c.dstH, c.bW, c.bH, c.dx, c.dy, c.w, c.h, c.sx, c.sy);
            for (const DrawnRow& r : rows)
                for (int x = r.x0; x < r.x1; ++x) expect.Set(x, r.y, sb.Get(r.sx0 + x - r.x0, r.sy));
            dirty = AsTuple(BoundsOf(rows));
        } else if (Gdi() || rate != 0) {
            // A blend needs a pixel of A under every pixel it writes, so the drawable area is the
            // smaller of destination and A in each direction. A 17 × 7 destination with a 9 × 4 A
            // is changed only in its first nine columns and four rows.
            const std::vector<DrawnRow> rows =
                DrawnRows(std::min(c.dstW, a->GetWidth()), std::min(c.dstH, a->GetHeight()), c.bW, c.bH, c.dx, c.dy,
                          c.w, c.h, c.sx, c.sy);
            for (const DrawnRow& r : rows) RefCrossFadeRow(expect, sa, sb, r, rate, Mmx() != 0);
            result = dirty = AsTuple(BoundsOf(rows));
        }
        // The raw rate goes in here while the reference used the clamped one, so 0x1FF and -9 also
        // test the clamping inside the blit.
        EXPECT_EQ(AsTuple(dst.CrossFadeBlt(a, c.dx, c.dy, c.w, c.h, &b, c.sx, c.sy, c.rate)), result);
        EXPECT_EQ(FirstDifference(Snapshot(dst), expect), "");
        EXPECT_EQ(DirtyOf(dst), dirty);
    }
}

// Checks a property that does not depend on the reference formulas. The 16-bit weights 255 − r and
// r + 1 add up to 256, so v × 256 / 256 returns v. Grouped bytes lose a little, as 200 at rate 100
// becomes 199, which is why the MMX runs are skipped.
TEST_P(BlendPaths, CrossFadeOfAPictureWithItselfKeepsItOnThePlainPath) {
    if (Mmx()) GTEST_SKIP() << "the grouped form rounds down by 256";
    // The rates stay strictly between 0 and 255, because outside GDI mode the two ends do not
    // blend at all.
    for (int rate : {1, 100, 254}) {
        SCOPED_TRACE(rate);
        CDirectDrawSurface dst, a;
        ASSERT_TRUE(MakeSurface(dst, Format(), 11, 3));
        ASSERT_TRUE(MakeSurface(a, Format(), 11, 3));
        testsupport::FillRandom(a, 4);
        dst.CrossFadeBlt(&a, 0, 0, 11, 3, &a, 0, 0, rate);
        const RawImage got = Snapshot(dst), want = Snapshot(a);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x) {
                const uint32_t v = want.Get(x, y);
                // 555 pictures have no bit 15.
                EXPECT_EQ(got.Get(x, y), Format() == kPixelFormat555 ? (v & 0x7FFF) : v) << x << "," << y;
            }
    }
}

// A blend that finds nothing visible leaves a dirty rectangle as it was, in
// the DIB of GDI mode too, which reports the rectangle it changed.
TEST_P(BlendPaths, ACrossFadeOfNothingKeepsTheDirtyRectangle) {
    CDirectDrawSurface dst, a, b;
    for (CDirectDrawSurface* s : {&dst, &a, &b}) ASSERT_TRUE(MakeSurface(*s, Format(), 10, 10));
    // A rectangle is marked beforehand because a fresh surface could not show the difference
    // between leaving the dirty area alone and clearing it. The fade then starts at column 10 of a
    // surface ten wide.
    dst.AddDirtyRect(5, 6, 8, 9);
    EXPECT_EQ(AsTuple(dst.CrossFadeBlt(&a, 10, 0, 5, 5, &b, 0, 0, 90)), kNoRect);
    EXPECT_EQ(DirtyOf(dst), std::make_tuple(5, 6, 8, 9));
}

// ---- mask blend -------------------------------------------------------------------

void RefMaskBlend(RawImage& e, const RawImage& a, const RawImage& b, const std::vector<uint8_t>& mask, bool mmx) {
    const int w = e.width, bpp = e.Bpp(), bytes = w * bpp;
    for (int y = 0; y < e.height; ++y) {
        // The mask holds one byte per pixel with rows packed at the image width, so it has no
        // padding even where the surface rows do.
        const uint8_t* m = mask.data() + static_cast<size_t>(y) * w;
        if (Is16Bit(e.format)) {
            for (int x = 0; x < w; ++x) {
                // Raising nonzero mask bytes by one makes both ends exact: 0 keeps weight 0 and
                // gives A, 255 becomes 256 and gives B. In between, 127 weighs 128, and fields 0
                // and 31 mix to 31 × 128 / 256 = 15. Both paths share this formula in the 16-bit
                // layouts.
                const int wgt = m[x] ? m[x] + 1 : 0;
                const uint32_t A = a.Get(x, y), B = b.Get(x, y);
                e.Set(x, y, ComposeFields(e.format, [&](const FieldSpec& f) {
                          return (f.Of(A) * (256 - wgt) + f.Of(B) * wgt) / 256;
                      }));
            }
            continue;
        }
        // Surfaces group 8 bytes, the DIB of GDI mode 8 pixels.
        const int grouped = !mmx ? 0 : e.format == kPixelFormatGdi ? (w / 8) * 24 : bytes - bytes % 8;
        for (int k = 0; k < bytes; ++k) {
            // Dividing by the pixel size gives all bytes of one pixel the same mask byte,
            // including the fourth byte of 8888.
            const int mk = m[k / bpp], av = a.At(0, y)[k], bv = b.At(0, y)[k];
            // Grouped weights add up to 255 over a divisor of 256, so neither end is exact for
            // bright bytes: 200 under mask 255 becomes 200 × 255 / 256 = 199.
            e.At(0, y)[k] =
                static_cast<uint8_t>(k < grouped ? (av * (255 - mk) + bv * mk) / 256 : RefTableMix(av, bv, mk));
        }
    }
}

TEST_P(BlendPaths, MaskBlendMatchesReference) {
    // Every width modulo 4: the 32-bit grouped path takes four pixels, then a
    // pair, then a last odd one.
    const std::pair<int, int> sizes[] = {{13, 5}, {37, 3}, {1, 4}, {8, 2}, {16, 2}, {2, 3},
                                         {3, 3},  {14, 2}, {15, 2}, {6, 3}, {7, 3}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        CDirectDrawSurface dst, a, b;
        ASSERT_TRUE(MakeSurface(dst, Format(), w, h));
        ASSERT_TRUE(MakeSurface(a, Format(), w, h));
        ASSERT_TRUE(MakeSurface(b, Format(), w, h));
        testsupport::FillRandom(dst, 5);
        testsupport::FillRandom(a, 6);
        testsupport::FillRandom(b, 7);
        const std::vector<uint8_t> mask = testsupport::ByteRuns(static_cast<size_t>(w) * h, w);
        RawImage expect = Snapshot(dst);
        RefMaskBlend(expect, Snapshot(a), Snapshot(b), mask, Mmx() != 0);
        // MaskBlend takes no rectangle. It returns 0 on success and marks the whole surface dirty.
        EXPECT_EQ(dst.MaskBlend(&a, &b, mask), 0);
        EXPECT_EQ(FirstDifference(Snapshot(dst), expect), "");
        EXPECT_EQ(DirtyOf(dst), std::make_tuple(0, 0, w, h));
    }
}

TEST_P(BlendPaths, MaskBlendAtTheEndsOfTheMask) {
    struct Row {
        const char* name;
        uint8_t m;
        bool gives;  // true: B, false: A
        bool exact;  // whether this path is exact at that end
    };
    // Grouped bytes in the 24-bit and 32-bit layouts fall short of B at mask 255, so the B end is
    // checked only where the mix reaches it: on the plain path and in the 16-bit layouts.
    const bool tablePath = !Mmx() || Is16Bit(Format());
    const Row rows[] = {{"all 0 gives A", 0, false, !Mmx()}, {"all 255 gives B", 255, true, tablePath}};
    for (const Row& r : rows) {
        if (!r.exact) continue;
        SCOPED_TRACE(r.name);
        CDirectDrawSurface dst, a, b;
        for (CDirectDrawSurface* s : {&dst, &a, &b}) ASSERT_TRUE(MakeSurface(*s, Format(), 21, 2));
        testsupport::FillRandom(a, 8);
        testsupport::FillRandom(b, 9);
        ASSERT_EQ(dst.MaskBlend(&a, &b, std::vector<uint8_t>(42, r.m)), 0);
        const RawImage got = Snapshot(dst), want = Snapshot(r.gives ? b : a);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 21; ++x) {
                const uint32_t v = want.Get(x, y);
                EXPECT_EQ(got.Get(x, y), Format() == kPixelFormat555 ? (v & 0x7FFF) : v) << x << "," << y;
            }
    }
}

TEST_P(BlendPaths, MaskBlendRefusesMismatchedImagesAndShortMasks) {
    struct Row {
        const char* name;
        int aW, aH, bW, bH;
        // Added to the 27 bytes that a 9 × 3 image needs, so -27 makes the mask empty and 5 makes
        // it longer than required.
        int maskDelta;
        int result;
    };
    const Row rows[] = {
        {"A narrower", 8, 3, 9, 3, 0, 1},           {"B shorter", 9, 3, 9, 2, 0, 1},
        {"mask one byte short", 9, 3, 9, 3, -1, 1}, {"empty mask", 9, 3, 9, 3, -27, 1},
        {"longer mask is fine", 9, 3, 9, 3, 5, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CDirectDrawSurface dst, a, b;
        ASSERT_TRUE(MakeSurface(dst, Format(), 9, 3));
        ASSERT_TRUE(MakeSurface(a, Format(), r.aW, r.aH));
        ASSERT_TRUE(MakeSurface(b, Format(), r.bW, r.bH));
        testsupport::FillRandom(dst, 1);
        testsupport::FillRandom(a, 2);
        testsupport::FillRandom(b, 3);
        const RawImage before = Snapshot(dst);
        const std::vector<uint8_t> mask(static_cast<size_t>(27 + r.maskDelta), 100);
        EXPECT_EQ(dst.MaskBlend(&a, &b, mask), r.result);
        // One comparison covers both outcomes: a refused call must leave every pixel alone, and an
        // accepted one must change something. The second half guards against a blend that returns
        // 0 without drawing.
        EXPECT_EQ(FirstDifference(Snapshot(dst), before).empty(), r.result != 0);
        EXPECT_EQ(dst.IsDirty() != 0, r.result == 0);
    }
}

// ---- tints --------------------------------------------------------------------------

// Moves raw pixel p toward the colour. The keyed copy widens its 16-bit
// weight (r + 1); the in-place tints use r. The fourth byte of 8888 is no
// colour: the copy takes the source's, the in-place tints keep theirs.
uint32_t RefTint(PixelFormat f, uint32_t p, int red, int green, int blue, int rate, bool widen) {
    if (Is16Bit(f)) {
        // The extra one lets rate 255 reach the colour exactly, with weight 256 of 256. Without
        // it, black tinted towards a field of 31 stops at 31 × 255 / 256 = 30. Rate 0 is left out
        // of the widening so that it keeps the pixel.
        const int w = widen && rate ? rate + 1 : rate;
        return ComposeFields(f, [&](const FieldSpec& s) {
            // The field is recognised by its position: shift 0 is blue, shift 5 is green, anything
            // else is red. Green keeps six bits in 565 and five in 555, so a green of 200 becomes
            // 50 or 25.
            const int c = s.shift == 0 ? blue >> 3 : s.shift == 5 ? green >> (s.max == 63 ? 2 : 3) : red >> 3;
            return (c * w + s.Of(p) * (256 - w)) / 256;
        });
    }
    // The lowest byte of a raw pixel is blue, so the colour is listed in reverse to let index k
    // match a shift of 8 × k.
    const int colour[3] = {blue, green, red};
    uint32_t out = p & 0xFF000000u;
    for (int k = 0; k < 3; ++k)
        out |= static_cast<uint32_t>(RefTableMix(static_cast<int>(p >> (8 * k)) & 0xFF, colour[k], rate)) << (8 * k);
    return out;
}

// The shared clipping cases for the two keyed blits: a destination rectangle and the corner in the
// source from which it is read.
struct GeometryCase {
    const char* name;
    int dstW, dstH, srcW, srcH;
    int dx, dy, w, h, sx, sy;
};

// The row of 45 starting at column 2 is cut to 43 columns, which makes two blocks of 16 and a tail
// of 11, with source and destination starting at different columns.
const GeometryCase kGeometry[] = {
    {"whole odd width", 13, 7, 13, 7, 0, 0, 13, 7, 0, 0},
    {"rows of whole 16-pixel blocks and a tail, shifted", 45, 5, 45, 5, 2, 0, 45, 5, 1, 0},
    {"corner at -5,-5", 12, 12, 10, 10, -5, -5, 10, 10, 0, 0},
    {"dx -3 reads from column 3", 12, 4, 12, 4, -3, 0, 12, 4, 0, 0},
    {"past right and bottom", 11, 9, 17, 17, 6, 5, 17, 17, 0, 0},
    {"source rectangle partly left of the source", 15, 8, 9, 8, 4, 0, 9, 8, -3, -2},
    {"destination wholly outside", 10, 10, 10, 10, 10, 0, 5, 5, 0, 0},
    {"zero width", 10, 10, 10, 10, 0, 0, 0, 5, 0, 0},
    {"width INT_MAX", 10, 4, 10, 4, 3, 1, INT_MAX, 2, 0, 0},
};

struct TintColour {
    int red, green, blue, rate;
};
// Components past a byte count by their low byte; rates are clamped.
const TintColour kTints[] = {{0, 0, 0, 128},      {255, 255, 255, 255}, {0x1C5, 0x2A7, 0x39, 200}, {40, 200, 90, 0},
                             {10, 20, 30, 0x300}, {10, 20, 30, -4},     {250, 3, 128, 1}};

struct TintRectCase {
    const char* name;
    int x, y, w, h;
};
// All of these are applied to an 11 × 7 surface. The INT_MIN row ends at column -1 and must change
// nothing, while the INT_MAX row covers everything from column 3 on.
const TintRectCase kTintRects[] = {
    {"inside", 2, 1, 5, 3},
    {"corner -10,-10 20x20", -10, -10, 20, 20},
    {"whole and more", -1, -1, 100, 100},
    {"width INT_MAX", 3, 0, INT_MAX, 2},
    {"x INT_MIN", INT_MIN, 0, INT_MAX, 5},
    {"right of the surface", 11, 0, 5, 5},
    {"zero height", 0, 0, 5, 0},
};

TEST_P(BlendPaths, TintAndTintRectMatchReference) {
    for (const TintColour& t : kTints) {
        // Tint is TintRect over the whole surface.
        for (size_t i = 0; i <= std::size(kTintRects); ++i) {
            const bool whole = i == std::size(kTintRects);
            const TintRectCase c = whole ? TintRectCase{"Tint", 0, 0, 11, 7} : kTintRects[i];
            SCOPED_TRACE(std::string(c.name) + ", rate " + std::to_string(t.rate));
            CDirectDrawSurface dst;
            ASSERT_TRUE(MakeSurface(dst, Format(), 11, 7));
            testsupport::FillRandom(dst, 9);
            RawImage expect = Snapshot(dst);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 11; ++x) {
                    // The right and bottom edges are added in 64 bits, because 3 + INT_MAX would
                    // overflow an int and spoil the reference itself.
                    if (x < c.x || int64_t{x} >= int64_t{c.x} + c.w || y < c.y || int64_t{y} >= int64_t{c.y} + c.h)
                        continue;
                    expect.Set(x, y,
                               RefTint(Format(), expect.Get(x, y), t.red & 0xFF, t.green & 0xFF, t.blue & 0xFF,
                                       std::clamp(t.rate, 0, 255), false));
                }
            // Tint and TintRect take the rate before the colour, whereas TintBlt takes it last.
            // All are plain ints, so a swapped order would still compile.
            const int result = whole ? dst.Tint(t.rate, t.red, t.green, t.blue)
                                     : dst.TintRect(c.x, c.y, c.w, c.h, t.rate, t.red, t.green, t.blue);
            // The result is 0 even for rectangles that touch no pixel; only a surface without
            // pixels is reported as 1.
            EXPECT_EQ(result, 0);
            EXPECT_EQ(FirstDifference(Snapshot(dst), expect), "");
            // The in-place tints change pixels without marking them dirty, unlike TintBlt.
            EXPECT_FALSE(dst.IsDirty());
        }
    }
}

// ---- screen blend ----------------------------------------------------------------------

uint32_t RefScreen(PixelFormat f, uint32_t d, uint32_t s) {
    if (Is16Bit(f)) {
        return ComposeFields(f, [&](const FieldSpec& fl) {
            const int dv = fl.Of(d);
            // The product comes before the division; dividing first would truncate nearly
            // everything to 0. The added part is always smaller than max − dv or zero, so the
            // field cannot overflow. Even white does not reach the maximum from 100: 100 + 255 ×
            // 155 / 256 = 254.
            return dv + fl.Of(s) * (fl.max - dv) / (fl.max + 1);
        });
    }
    uint32_t out = 0;
    // Runs over every byte of the pixel, so in 8888 the fourth byte is screened like a colour,
    // whereas the tints carry it through.
    for (int k = 0; k < BytesPerPixel(f); ++k) {
        const int dv = static_cast<int>(d >> (8 * k)) & 0xFF, sv = static_cast<int>(s >> (8 * k)) & 0xFF;
        out |= static_cast<uint32_t>(dv + sv * (255 - dv) / 256) << (8 * k);
    }
    return out;
}

// The two keyed blits: TintBlt (with each colour and rate) and ScreenBlt.
struct KeyedOp {
    std::string name;
    // Gives the new destination pixel from the old one (d) and the source (s). TintBlt ignores d,
    // since it writes the tinted source over it.
    std::function<uint32_t(PixelFormat, uint32_t d, uint32_t s)> ref;
    // Runs the blit; ScreenBlt's result, or 0 for TintBlt.
    std::function<int(CDirectDrawSurface&, CDirectDrawSurface&, const GeometryCase&)> run;
    bool growsDirty;
};

std::vector<KeyedOp> KeyedOps() {
    std::vector<KeyedOp> ops;
    for (const TintColour& t : kTints) {
        // The tint is captured by value, so each operation keeps its own colour and rate after the
        // loop has moved on. The reference gets masked and clamped values, the blit the raw ones.
        ops.push_back({"TintBlt rate " + std::to_string(t.rate),
                       [t](PixelFormat f, uint32_t, uint32_t v) {
                           return RefTint(f, v, t.red & 0xFF, t.green & 0xFF, t.blue & 0xFF,
                                          std::clamp(t.rate, 0, 255), true);
                       },
                       [t](CDirectDrawSurface& d, CDirectDrawSurface& s, const GeometryCase& g) {
                           d.TintBlt(g.dx, g.dy, g.w, g.h, &s, g.sx, g.sy, t.red, t.green, t.blue, t.rate);
                           return 0;
                       },
                       true});
    }
    ops.push_back({"ScreenBlt", RefScreen,
                   [](CDirectDrawSurface& d, CDirectDrawSurface& s, const GeometryCase& g) {
                       return d.ScreenBlt(g.dx, g.dy, g.w, g.h, &s, g.sx, g.sy);
                   },
                   false});
    return ops;
}

TEST_P(BlendPaths, KeyedBlitsMatchReference) {
    for (const KeyedOp& op : KeyedOps()) {
        for (const GeometryCase& g : kGeometry) {
            SCOPED_TRACE(op.name + ", " + g.name);
            CDirectDrawSurface dst, src;
            ASSERT_TRUE(MakeSurface(dst, Format(), g.dstW, g.dstH));
            ASSERT_TRUE(MakeSurface(src, Format(), g.srcW, g.srcH));
            testsupport::FillRandom(dst, 1);
            testsupport::FillRandom(src, 2);
            testsupport::PlantKeys(src, 3);
            RawImage expect = Snapshot(dst);
            const RawImage s = Snapshot(src);
            const std::vector<DrawnRow> rows =
                DrawnRows(g.dstW, g.dstH, g.srcW, g.srcH, g.dx, g.dy, g.w, g.h, g.sx, g.sy);
            for (const DrawnRow& r : rows)
                for (int x = r.x0; x < r.x1; ++x) {
                    const uint32_t v = s.Get(r.sx0 + x - r.x0, r.sy);
                    // Source pixels that match the key leave the destination as it was; the
                    // operation's formula applies only to the others.
                    if (!RefIsKey(Format(), v)) expect.Set(x, r.y, op.ref(Format(), expect.Get(x, r.y), v));
                }
            const int result = op.run(dst, src, g);
            // TintBlt has no result of its own and its wrapper returns a fixed 0, so only
            // ScreenBlt is checked here: 3 when clipping leaves no row, 0 when it drew.
            if (!op.growsDirty) {
                EXPECT_EQ(result, rows.empty() ? 3 : 0);
            }
            EXPECT_EQ(FirstDifference(Snapshot(dst), expect), "");
            // TintBlt must mark exactly the drawn area, while ScreenBlt leaves the dirty rectangle
            // empty even after changing pixels.
            EXPECT_EQ(DirtyOf(dst), op.growsDirty ? AsTuple(BoundsOf(rows)) : kNoRect);
        }
    }
}

// ---- refusals ------------------------------------------------------------------------------

TEST_P(BlendPaths, SourcesOfAnotherLayoutOrWithoutPixelsDrawNothing) {
    const PixelFormat other = Format() == kPixelFormat8888 ? kPixelFormat565 : kPixelFormat8888;
    CDirectDrawSurface dst, same, foreign, empty;
    ASSERT_TRUE(MakeSurface(dst, Format(), 8, 4));
    ASSERT_TRUE(MakeSurface(same, Format(), 8, 4));
    ASSERT_TRUE(MakeSurface(foreign, other, 8, 4));
    ASSERT_TRUE(MakeSurface(empty, Format(), 8, 4));
    empty.Free();
    // The layout is set again after Free, so this surface matches the destination in format and
    // can only be refused for its missing pixels.
    empty.SetPixelFormat(Format());
    testsupport::FillRandom(dst, 1);
    testsupport::FillRandom(same, 2);
    testsupport::FillRandom(foreign, 3);
    const RawImage before = Snapshot(dst);
    const std::vector<uint8_t> mask(32, 77);
    // Each unusable surface is tried as A and as B where a blend takes two sources, since each has
    // to be checked on its own.
    for (CDirectDrawSurface* bad : {&foreign, &empty}) {
        SCOPED_TRACE(bad == &foreign ? "another layout" : "no pixels");
        EXPECT_EQ(AsTuple(dst.CrossFadeBlt(bad, 0, 0, 8, 4, &same, 0, 0, 100)), kNoRect);
        EXPECT_EQ(AsTuple(dst.CrossFadeBlt(&same, 0, 0, 8, 4, bad, 0, 0, 100)), kNoRect);
        EXPECT_EQ(dst.MaskBlend(bad, &same, mask), 1);
        EXPECT_EQ(dst.MaskBlend(&same, bad, mask), 1);
        dst.TintBlt(0, 0, 8, 4, bad, 0, 0, 1, 2, 3, 100);
        EXPECT_EQ(dst.ScreenBlt(0, 0, 8, 4, bad, 0, 0), 2);
        EXPECT_EQ(FirstDifference(Snapshot(dst), before), "");
        EXPECT_FALSE(dst.IsDirty());
    }
    // A destination without pixels.
    EXPECT_EQ(empty.Tint(100, 1, 2, 3), 1);
    EXPECT_EQ(empty.TintRect(0, 0, 4, 4, 100, 1, 2, 3), 1);
    // ScreenBlt tells the refusals apart: 1 for a destination without pixels, 2 for an unusable
    // source, 3 for nothing visible.
    EXPECT_EQ(empty.ScreenBlt(0, 0, 4, 4, &same, 0, 0), 1);
    EXPECT_EQ(empty.MaskBlend(&same, &same, mask), 1);
    EXPECT_EQ(AsTuple(empty.CrossFadeBlt(&same, 0, 0, 8, 4, &same, 0, 0, 100)), kNoRect);
}

// Each layout is combined with both paths, so a layout added to AllPixelFormats is tested on both
// without further changes here.
INSTANTIATE_TEST_SUITE_P(Layouts, BlendPaths,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllPixelFormats()),
                                            ::testing::Values(0, 1)),
                         [](const auto& info) {
                             return testsupport::FormatName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_Mmx" : "_Plain");
                         });

// The examples the blends are known by, as literal values.
TEST(BlendValues, KnownPixels) {
    enum Op { kTintBlt, kScreen, kCrossFade, kMask };
    struct Row {
        const char* name;
        PixelFormat format;
        int mmx;
        Op op;
        // Raw pixels in the row's own layout. For the cross-fade and the mask blend d also serves
        // as A and s is B; rate doubles as the mask byte, and the screen blend ignores it.
        uint32_t d, s;
        int rate;
        uint32_t expect;
    };
    // Traces of some rows: the tint weighs 129, so red becomes 31 × 127 / 256 = 15, or 0x7800. The
    // grouped fade gives 200 × 254 / 256 = 198, or 0xC6. The plain 565 fade gives 31 × 255 / 256 =
    // 30, or 0x1E, where 255 is rate + 1.
    const Row rows[] = {
        {"565 red 31 tinted to black by 128 gives 15", 565, 0, kTintBlt, 0, 0xF800, 128, 0x7800},
        {"white screened over 888 100 gives 254", 888, 0, kScreen, 0x646464, 0xFFFFFF, 0, 0xFEFEFE},
        {"black screened changes nothing", 565, 0, kScreen, 0x1234, 0x0000, 0, 0x1234},
        {"888 grouped cross-fade rounds down", 888, 1, kCrossFade, 0x000000, 0xC8C8C8, 254, 0xC6C6C6},
        {"565 grouped cross-fade of 31 to 0 at rate 1", 565, 1, kCrossFade, 0x001F, 0x0000, 1, 0x001E},
        {"565 plain cross-fade weighs B by rate + 1", 565, 0, kCrossFade, 0x0000, 0x001F, 254, 0x001E},
        {"888 grouped mask byte 255 gives 255 × B / 256", 888, 1, kMask, 0x000000, 0xC8C8C8, 255, 0xC7C7C7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // There is no fixture here, so each row picks its path itself, and the override goes back
        // to -1 after the loop.
        host::SetMmxOverride(r.mmx);
        CDirectDrawSurface dst, src;
        ASSERT_TRUE(MakeSurface(dst, r.format, 8, 1));
        ASSERT_TRUE(MakeSurface(src, r.format, 8, 1));
        // Eight equal pixels fill whole groups in both group sizes, so on the MMX rows pixel 0
        // goes through the grouped formula and not the tail. Reading that one pixel is then
        // enough.
        for (int x = 0; x < 8; ++x) {
            testsupport::SetRaw(dst, x, 0, r.d);
            testsupport::SetRaw(src, x, 0, r.s);
        }
        switch (r.op) {
            case kTintBlt: dst.TintBlt(0, 0, 8, 1, &src, 0, 0, 0, 0, 0, r.rate); break;
            case kScreen: dst.ScreenBlt(0, 0, 8, 1, &src, 0, 0); break;
            case kCrossFade: dst.CrossFadeBlt(&dst, 0, 0, 8, 1, &src, 0, 0, r.rate); break;
            case kMask: dst.MaskBlend(&dst, &src, std::vector<uint8_t>(8, static_cast<uint8_t>(r.rate))); break;
        }
        EXPECT_EQ(testsupport::GetRaw(dst, 0, 0), r.expect);
    }
    host::SetMmxOverride(-1);
}

}  // namespace
