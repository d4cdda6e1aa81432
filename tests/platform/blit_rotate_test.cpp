// The rotating and zooming blits against per-pixel references of the
// inverse mapping (three points in double, 16.16 steps) and of the bilinear
// zoom's formulas, in all five layouts, with the guarded inputs: unreduced
// angles, zooms at or below 0, far mappings, rectangles reaching past the
// source, masks of the wrong size and scales that overflow.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "host/system/system.h"
#include "platform/draw/lookup_tables.h"
#include "support/blit_reference.h"
#include "support/draw_fixture.h"

namespace {

using testsupport::DirtyOf;
using testsupport::FirstDifference;
using testsupport::MakeSurface;
using testsupport::RawImage;
using testsupport::RefIsKey;
using testsupport::RefProduct;
using testsupport::Snapshot;

// The dirty rectangle expected from a surface that nothing has marked.
constexpr std::tuple<LONG, LONG, LONG, LONG> kNoRect{0, 0, 0, 0};

// ---- the inverse mapping, pixel by pixel ----------------------------------------

// Source positions in 16.16 of every destination pixel of a walk that starts
// at (x0, y0): the source point (cx, cy) lands on (px, py).
struct RefMapping {
    // Stays false when the mapping cannot be used; callers then expect no pixel to change.
    bool valid = false;
    int64_t x0 = 0, y0 = 0;
    // Source positions of three destination pixels: the start, its right neighbour and the one
    // below. The second index is 0 for x and 1 for y.
    int64_t p[3][2] = {};

    RefMapping(int angle, float zoom, double cx, double cy, double px, double py, int64_t startX, int64_t startY)
        : x0(startX), y0(startY) {
        // Written as a negated comparison so that NaN is refused together with 0 and negative
        // zooms; infinity needs the separate check.
        if (!(zoom > 0) || !std::isfinite(zoom)) return;
        // A turn has 1024 steps, and the mask reduces any angle: -1 becomes 1023 and 1024 * 5000 +
        // 300 becomes 300. The tables must have been built before this runs.
        const double s = g_LookupTables.m_pSinTable[angle & 1023];
        const double c = g_LookupTables.m_pCosTable[angle & 1023];
        // Source pixels per destination pixel: zoom 1024 gives 1, zoom 2048 gives 0.5.
        const double k = 1024.0 / zoom;
        const int64_t at[3][2] = {{startX, startY}, {startX + 1, startY}, {startX, startY + 1}};
        for (int i = 0; i < 3; ++i) {
            const double dx = at[i][0] - px, dy = at[i][1] - py;
            // Turns the distance from (px, py) back into the source and adds the centre. The
            // division by 1024 takes out the scale of the table entries.
            const double v[2] = {cx + k * (dx * c + dy * s) / 1024.0, cy + k * (dy * c - dx * s) / 1024.0};
            for (int a = 0; a < 2; ++a) {
                // Points this far draw nothing (the source is then below a pixel).
                if (!std::isfinite(v[a]) || std::fabs(v[a]) >= 1073741824.0) return;
                // Truncates toward zero, so a position a tiny fraction below 0 becomes 0 and
                // counts as inside. The limit above keeps the product below 2^46, well within
                // int64.
                p[i][a] = static_cast<int64_t>(v[a] * 65536.0);
            }
        }
        valid = true;
    }
    // The position of destination pixel (X, Y), stepping from the first.
    std::pair<int64_t, int64_t> At(int64_t X, int64_t Y) const {
        // Steps linearly by the differences of the truncated points instead of mapping each pixel
        // afresh. The rounding of a step is therefore multiplied by the distance, and the blit has
        // to show the same drift.
        const int64_t i = X - x0, j = Y - y0;
        return {p[0][0] + i * (p[1][0] - p[0][0]) + j * (p[2][0] - p[0][0]),
                p[0][1] + i * (p[1][1] - p[0][1]) + j * (p[2][1] - p[0][1])};
    }
};

// Shared by the rotating blits and, through ZoomPaths, by the zoom.
class RotatePaths : public ::testing::TestWithParam<PixelFormat> {
protected:
    // The mapping reads the sine and cosine tables, so they are built once before the first test
    // of the suite.
    static void SetUpTestSuite() {
        ASSERT_EQ(g_LookupTables.Build(8, 8), 0);
    }
    PixelFormat Format() const { return GetParam(); }
};

// The source point (cx, cy) lands on destination (offX + cx, offY + cy), so an offset of 0 turns
// the picture about its own point in place.
struct WholeCase {
    const char* name;
    int dstW, dstH, srcW, srcH;
    int offX, offY, cx, cy;
    int angle;
    float zoom;
};

// The last two rows differ in kind. The far offset maps beyond the limit and is refused. In the
// cancelling case the positions stay near 1000000000, under the limit, so the walk takes place but
// finds no source pixel.
const WholeCase kWholeCases[] = {
    {"natural size about the centre", 13, 9, 13, 9, 0, 0, 6, 4, 0, 1024.0f},
    {"double size", 14, 10, 14, 10, 0, 0, 7, 5, 0, 2048.0f},
    {"half a turn", 13, 9, 13, 9, 0, 0, 6, 4, 512, 1024.0f},
    {"a slant, shrunk", 17, 11, 9, 7, 0, 0, 4, 3, 100, 700.0f},
    {"a slant, enlarged, smaller destination", 7, 5, 15, 13, 2, -1, 7, 6, 900, 3000.0f},
    {"about the far corner, as the scene scales", 16, 12, 9, 7, 3, 2, 9, 7, 0, 1500.0f},
    {"angle 1024 is angle 0", 13, 9, 13, 9, 0, 0, 6, 4, 1024, 1024.0f},
    {"angle -1 is 1023", 13, 9, 13, 9, 0, 0, 6, 4, -1, 1300.0f},
    {"an angle far past a turn", 13, 9, 13, 9, 0, 0, 6, 4, 1024 * 5000 + 300, 1100.0f},
    {"tiny zoom", 13, 9, 13, 9, 0, 0, 6, 4, 77, 1.0f},
    {"zoom 0 draws nothing", 13, 9, 13, 9, 0, 0, 6, 4, 0, 0.0f},
    {"negative zoom draws nothing", 13, 9, 13, 9, 0, 0, 6, 4, 0, -1024.0f},
    {"NaN zoom draws nothing", 13, 9, 13, 9, 0, 0, 6, 4, 0, std::numeric_limits<float>::quiet_NaN()},
    {"offset far off", 13, 9, 13, 9, INT_MAX, INT_MIN, 6, 4, 300, 1024.0f},
    {"centre far off, offset cancelling it", 13, 9, 13, 9, -1000000000, 0, 1000000000, 4, 0, 1024.0f},
};

void RefRotateWhole(RawImage& e, const RawImage& s, const WholeCase& c) {
    // The landing point is summed in double because offX + cx would overflow int for INT_MAX.
    const RefMapping m(c.angle, c.zoom, c.cx, c.cy, static_cast<double>(c.offX) + c.cx,
                       static_cast<double>(c.offY) + c.cy, 0, 0);
    if (!m.valid) return;
    for (int Y = 0; Y < e.height; ++Y)
        for (int X = 0; X < e.width; ++X) {
            const auto [x, y] = m.At(X, Y);
            // Compared in 16.16 before shifting, so the whole part is used only once it is known
            // to lie in the source. Pixels that map outside keep their value.
            if (x < 0 || y < 0 || x >= (int64_t{s.width} << 16) || y >= (int64_t{s.height} << 16)) continue;
            e.Set(X, Y, s.Get(static_cast<int>(x >> 16), static_cast<int>(y >> 16)));
        }
}

TEST_P(RotatePaths, RotateZoomBltMatchesReference) {
    for (const WholeCase& c : kWholeCases) {
        SCOPED_TRACE(c.name);
        CDirectDrawSurface dst, src;
        ASSERT_TRUE(MakeSurface(dst, Format(), c.dstW, c.dstH));
        ASSERT_TRUE(MakeSurface(src, Format(), c.srcW, c.srcH));
        testsupport::FillRandom(dst, 1);
        testsupport::FillRandom(src, 2);
        RawImage expect = Snapshot(dst);
        RefRotateWhole(expect, Snapshot(src), c);
        // Asks the mapping alone whether a walk takes place, which is what decides the dirty
        // rectangle.
        const bool walked = RefMapping(c.angle, c.zoom, c.cx, c.cy, static_cast<double>(c.offX) + c.cx,
                                       static_cast<double>(c.offY) + c.cy, 0, 0)
                                .valid;
        dst.RotateZoomBlt(c.offX, c.offY, c.cx, c.cy, &src, c.angle, c.zoom);
        EXPECT_EQ(FirstDifference(Snapshot(dst), expect), "");
        // A walk marks the whole destination even when no source pixel was hit; a refused mapping
        // marks nothing.
        EXPECT_EQ(DirtyOf(dst), walked ? std::make_tuple(0, 0, c.dstW, c.dstH) : kNoRect);
    }
}

// Pictures that can be worked out without RefMapping, so an error shared by the blit and the
// reference would still show.
TEST_P(RotatePaths, RotateZoomBltKnownPictures) {
    CDirectDrawSurface src;
    ASSERT_TRUE(MakeSurface(src, Format(), 12, 8));
    testsupport::FillRandom(src, 3);
    const RawImage s = Snapshot(src);
    const auto value = [&](const RawImage& img, int x, int y) {
        const uint32_t v = img.Get(x, y);
        return Format() == kPixelFormat555 ? v & 0xFFFF : v;
    };
    {
        SCOPED_TRACE("natural size copies");
        CDirectDrawSurface dst;
        ASSERT_TRUE(MakeSurface(dst, Format(), 12, 8));
        dst.RotateZoomBlt(0, 0, 6, 4, &src, 0, 1024.0f);
        const RawImage d = Snapshot(dst);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) ASSERT_EQ(value(d, x, y), value(s, x, y)) << x << "," << y;
    }
    {
        SCOPED_TRACE("double size shows the central half, each pixel twice");
        CDirectDrawSurface dst;
        ASSERT_TRUE(MakeSurface(dst, Format(), 12, 8));
        // Column X maps to 6 + (X - 6) / 2 = 3 + X / 2, so columns 0 and 1 both read source column
        // 3; rows go the same way from row 2.
        dst.RotateZoomBlt(0, 0, 6, 4, &src, 0, 2048.0f);
        const RawImage d = Snapshot(dst);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) ASSERT_EQ(value(d, x, y), value(s, 3 + x / 2, 2 + y / 2)) << x << "," << y;
    }
    {
        SCOPED_TRACE("half a turn is upside down and mirrored");
        CDirectDrawSurface dst;
        ASSERT_TRUE(MakeSurface(dst, Format(), 12, 8));
        dst.RotateZoomBlt(0, 0, 6, 4, &src, 512, 1024.0f);
        const RawImage d = Snapshot(dst);
        // About the centre (6, 4): column X takes 12 − X; column and row 0
        // would read past the source and keep their value.
        for (int y = 1; y < 8; ++y)
            for (int x = 1; x < 12; ++x) ASSERT_EQ(value(d, x, y), value(s, 12 - x, 8 - y)) << x << "," << y;
    }
}

// ---- the keyed sprite form ------------------------------------------------------------

struct SpriteCase {
    // The rectangle (sx, sy, w, h) of the source is turned about its middle, which keeps the place
    // it would have if the rectangle were copied to (dx, dy).
    const char* name;
    int dstW, dstH, srcW, srcH;
    int dx, dy, sx, sy, w, h;
    int angle;
    float zoom;
    int maskKind;  // 0 none, 1 fitting, 2 another size, 3 an empty plane
};

// The rectangle may reach outside the source: the part beyond it is skipped pixel by pixel, and a
// rectangle wholly beyond still gives result 0.
const SpriteCase kSpriteCases[] = {
    {"natural size", 20, 16, 12, 10, 4, 3, 1, 2, 9, 7, 0, 1024.0f, 0},
    {"turned and enlarged", 24, 20, 12, 10, 6, 5, 0, 0, 12, 10, 150, 1800.0f, 0},
    {"turned and shrunk, odd sizes", 21, 17, 15, 11, 2, 1, 2, 1, 11, 9, 700, 600.0f, 0},
    {"an eighth of a turn reaches the square's edge", 30, 30, 16, 16, 7, 7, 0, 0, 16, 16, 128, 1100.0f, 0},
    {"zoom exactly 4 draws", 9, 9, 12, 10, 3, 3, 0, 0, 12, 10, 0, 4.0f, 0},
    {"square cut by every edge", 10, 8, 16, 16, -4, -5, 0, 0, 16, 16, 90, 1500.0f, 0},
    {"rectangle reaching left of and past the source", 20, 16, 10, 8, 3, 3, -3, -2, 14, 13, 40, 1024.0f, 0},
    {"rectangle wholly past the source", 20, 16, 10, 8, 3, 3, 12, 0, 5, 5, 0, 1024.0f, 0},
    {"angle 1024 + 150", 24, 20, 12, 10, 6, 5, 0, 0, 12, 10, 1024 + 150, 1800.0f, 0},
    {"behind a mask", 24, 20, 12, 10, 6, 5, 0, 0, 12, 10, 150, 1800.0f, 1},
    {"a mask of another size is no mask", 24, 20, 12, 10, 6, 5, 0, 0, 12, 10, 150, 1800.0f, 2},
    {"an empty mask plane is no mask", 24, 20, 12, 10, 6, 5, 0, 0, 12, 10, 150, 1800.0f, 3},
    {"far position", 20, 16, 12, 10, INT_MAX - 5, INT_MIN + 2, 0, 0, 12, 10, 10, 2000.0f, 0},
};

struct SpriteExpect {
    int result;
};

// Draws the expected sprite into e and returns the expected code: 1 for a zoom below 4, 2 for an
// area off the surface, otherwise 0. A null mask means that each pixel is open.
SpriteExpect RefSprite(RawImage& e, const RawImage& s, const SpriteCase& c, const std::vector<uint8_t>* mask) {
    // The lowest accepted zoom is 4 itself; the negated form also refuses NaN.
    if (!(c.zoom >= 4.0f)) return {1};
    // Half the scaled width and height: dividing by 2048 combines the zoom unit of 1024 with the
    // halving.
    const double hw = std::trunc(double{c.zoom} * c.w / 2048.0), hh = std::trunc(double{c.zoom} * c.h / 2048.0);
    // Half the diagonal of a square over the longer side. For 16 x 16 at zoom 1100 the half side
    // is 8.59, cut to 8, and the radius 11.3, cut to 11. The blit has to cut the same way, as
    // pixels outside this square are not drawn.
    const int64_t r = static_cast<int64_t>(std::trunc(std::sqrt(2.0 * std::max(hw, hh) * std::max(hw, hh))));
    // 64-bit, because the position may lie a few pixels from INT_MAX or INT_MIN. Odd sizes halve
    // downward.
    const int64_t cx = int64_t{c.dx} + c.w / 2, cy = int64_t{c.dy} + c.h / 2;
    // Both ends are inclusive, so the right end is held at width - 1, not at the width.
    const int64_t x0 = std::max<int64_t>(cx - r, 0), x1 = std::min<int64_t>(cx + r, e.width - 1);
    const int64_t y0 = std::max<int64_t>(cy - r, 0), y1 = std::min<int64_t>(cy + r, e.height - 1);
    if (x0 > x1 || y0 > y1) return {2};
    // The walk starts at the clipped corner. Starting at the unclipped one would accumulate the
    // truncated steps over a different distance and could move samples by a pixel.
    const RefMapping m(c.angle, c.zoom, c.w / 2, c.h / 2, static_cast<double>(cx), static_cast<double>(cy), x0, y0);
    if (!m.valid) return {0};
    for (int64_t Y = y0; Y <= y1; ++Y)
        for (int64_t X = x0; X <= x1; ++X) {
            if (mask && (*mask)[Y * e.width + X] == 255) continue;
            const auto [x, y] = m.At(X, Y);
            // The position is still relative to the rectangle here, so this keeps the sampling
            // within w x h even where the source goes on beyond it.
            if (x < 0 || y < 0 || x >= (int64_t{c.w} << 16) || y >= (int64_t{c.h} << 16)) continue;
            const int64_t sx = c.sx + (x >> 16), sy = c.sy + (y >> 16);
            // A second test is needed because the rectangle itself may stick out of the source.
            if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height) continue;
            const uint32_t v = s.Get(static_cast<int>(sx), static_cast<int>(sy));
            // Key-coloured pixels are transparent. Both surfaces have the same layout, so the
            // destination's format serves for the comparison.
            if (!RefIsKey(e.format, v)) e.Set(static_cast<int>(X), static_cast<int>(Y), v);
        }
    return {0};
}

TEST_P(RotatePaths, RotateZoomKeyBltMatchesReference) {
    for (const SpriteCase& c : kSpriteCases) {
        SCOPED_TRACE(c.name);
        CDirectDrawSurface dst, src;
        ASSERT_TRUE(MakeSurface(dst, Format(), c.dstW, c.dstH));
        ASSERT_TRUE(MakeSurface(src, Format(), c.srcW, c.srcH));
        testsupport::FillRandom(dst, 4);
        testsupport::FillRandom(src, 5);
        // Random pixels would seldom match the key, so some are planted to exercise the
        // transparent path.
        testsupport::PlantKeys(src, 6);
        CAlphaPlane mask;
        std::vector<uint8_t> bytes = testsupport::ByteRuns(static_cast<size_t>(c.dstW) * c.dstH, 7);
        if (c.maskKind == 1) {
            ASSERT_EQ(mask.Create(c.dstW, c.dstH), 0);
            ASSERT_EQ(mask.SetData(bytes.data(), bytes.size()), 0);
        }
        // Filled with 255, so a blit that wrongly honoured it would draw nothing and fail the
        // comparison.
        if (c.maskKind == 2) {
            ASSERT_EQ(mask.Create(c.dstW + 1, c.dstH), 0);
            mask.Fill(255);
        }
        RawImage expect = Snapshot(dst);
        // Only the fitting mask goes to the reference; the wrong size and the plane never created
        // must act as if there were none.
        const SpriteExpect want = RefSprite(expect, Snapshot(src), c, c.maskKind == 1 ? &bytes : nullptr);
        const int got = c.maskKind == 0 ? dst.RotateZoomKeyBlt(c.dx, c.dy, &src, c.sx, c.sy, c.w, c.h, c.angle, c.zoom)
                                        : dst.RotateZoomKeyBltMasked(c.dx, c.dy, &src, c.sx, c.sy, c.w, c.h, c.angle,
                                                                     c.zoom, &mask);
        EXPECT_EQ(got, want.result);
        EXPECT_EQ(FirstDifference(Snapshot(dst), expect), "");
        // Unlike RotateZoomBlt, the sprite form never marks the surface in these cases.
        EXPECT_FALSE(dst.IsDirty());
    }
}

TEST_P(RotatePaths, RotateZoomKeyBltRefusals) {
    CDirectDrawSurface dst, src, foreign;
    ASSERT_TRUE(MakeSurface(dst, Format(), 20, 16));
    ASSERT_TRUE(MakeSurface(src, Format(), 12, 10));
    // Chosen to differ from the tested layout in each run.
    ASSERT_TRUE(MakeSurface(foreign, Format() == kPixelFormat565 ? kPixelFormat8888 : kPixelFormat565, 12, 10));
    testsupport::FillRandom(dst, 8);
    testsupport::FillRandom(src, 9);
    const RawImage before = Snapshot(dst);
    // Zooms below 4 give 1. The calls after these use natural size, so their results come from the
    // position, the rectangle or the source.
    EXPECT_EQ(dst.RotateZoomKeyBlt(4, 3, &src, 0, 0, 12, 10, 0, 3.9f), 1);
    EXPECT_EQ(dst.RotateZoomKeyBlt(4, 3, &src, 0, 0, 12, 10, 0, -2000.0f), 1);
    // The square of a sprite wholly left of the surface.
    EXPECT_EQ(dst.RotateZoomKeyBlt(-40, 3, &src, 0, 0, 12, 10, 0, 1024.0f), 2);
    // An empty rectangle shares result 2 with a square that lies off the surface.
    EXPECT_EQ(dst.RotateZoomKeyBlt(4, 3, &src, 0, 0, 0, 10, 0, 1024.0f), 2);
    // Result 3 stands for an unusable source, here one of another layout and a null one.
    EXPECT_EQ(dst.RotateZoomKeyBlt(4, 3, &foreign, 0, 0, 12, 10, 0, 1024.0f), 3);
    EXPECT_EQ(dst.RotateZoomKeyBlt(4, 3, nullptr, 0, 0, 12, 10, 0, 1024.0f), 3);
    // This form's result is not looked at; the unchanged pixels and the clean dirty state below
    // show the refusal.
    dst.RotateZoomBlt(0, 0, 6, 5, &foreign, 0, 1024.0f);
    EXPECT_EQ(FirstDifference(Snapshot(dst), before), "");
    EXPECT_FALSE(dst.IsDirty());
}

TEST_P(RotatePaths, RotateZoomKeyBltMaskedKeepsMaskedPixels) {
    CDirectDrawSurface dst, src;
    ASSERT_TRUE(MakeSurface(dst, Format(), 16, 16));
    ASSERT_TRUE(MakeSurface(src, Format(), 16, 16));
    testsupport::FillRandom(dst, 10);
    testsupport::FillRandom(src, 11);
    CAlphaPlane mask;
    ASSERT_EQ(mask.Create(16, 16), 0);
    // A chessboard of 255 with other values between. (x * 17) % 255 never gives 255, since x = 15
    // wraps to 0, so the mask must block at 255 only and not at other non-zero bytes.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) mask.GetRow(y)[x] = static_cast<uint8_t>((x + y) % 2 ? 255 : (x * 17) % 255);
    const RawImage before = Snapshot(dst), s = Snapshot(src);
    // At natural size and angle 0 each pixel maps to itself. The radius is 11 about (8, 8), so the
    // walked square covers the whole surface.
    ASSERT_EQ(dst.RotateZoomKeyBltMasked(0, 0, &src, 0, 0, 16, 16, 0, 1024.0f, &mask), 0);
    const RawImage after = Snapshot(dst);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t v = s.Get(x, y);
            // The old pixel stays for either reason, a masked position or a key-coloured source
            // pixel.
            const uint32_t want = mask.GetRow(y)[x] == 255 || RefIsKey(Format(), v) ? before.Get(x, y) : v;
            EXPECT_EQ(after.Get(x, y), want) << x << "," << y;
        }
}

// ---- alpha planes ------------------------------------------------------------------------

TEST(RotatePlanes, RotateZoomBltOnPlaneBytes) {
    // This test lies outside the fixture, so it has to build the tables itself.
    ASSERT_EQ(g_LookupTables.Build(8, 8), 0);
    struct Row {
        const char* name;
        int dstW, dstH, srcW, srcH, offX, offY, cx, cy, angle;
        float zoom;
    };
    const Row rows[] = {
        {"natural size", 9, 7, 9, 7, 0, 0, 4, 3, 0, 1024.0f},
        {"turned and enlarged", 11, 9, 7, 5, 1, 2, 3, 2, 333, 2500.0f},
        {"unreduced angle", 11, 9, 7, 5, 1, 2, 3, 2, 1024 + 333, 2500.0f},
        {"zoom 0", 9, 7, 9, 7, 0, 0, 4, 3, 0, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CAlphaPlane dst, src;
        ASSERT_EQ(dst.Create(r.dstW, r.dstH), 0);
        ASSERT_EQ(src.Create(r.srcW, r.srcH), 0);
        const std::vector<uint8_t> d0 = testsupport::ByteRuns(static_cast<size_t>(r.dstW) * r.dstH, 1);
        const std::vector<uint8_t> s0 = testsupport::ByteRuns(static_cast<size_t>(r.srcW) * r.srcH, 2);
        dst.SetData(d0.data(), d0.size());
        src.SetData(s0.data(), s0.size());
        // Starts from the destination's bytes, since positions that miss the source keep them.
        std::vector<uint8_t> expect = d0;
        const RefMapping m(r.angle, r.zoom, r.cx, r.cy, static_cast<double>(r.offX) + r.cx,
                           static_cast<double>(r.offY) + r.cy, 0, 0);
        // The validity sits in the loop condition, so zoom 0 leaves the expected bytes untouched.
        for (int Y = 0; m.valid && Y < r.dstH; ++Y)
            for (int X = 0; X < r.dstW; ++X) {
                const auto [x, y] = m.At(X, Y);
                if (x < 0 || y < 0 || x >= (int64_t{r.srcW} << 16) || y >= (int64_t{r.srcH} << 16)) continue;
                expect[Y * r.dstW + X] = s0[(y >> 16) * r.srcW + (x >> 16)];
            }
        // The result is 0 even when the zoom allows no drawing, so it does not tell whether
        // anything changed.
        EXPECT_EQ(dst.RotateZoomBlt(r.offX, r.offY, r.cx, r.cy, &src, r.angle, r.zoom), 0);
        EXPECT_EQ(std::vector<uint8_t>(dst.GetBuffer(), dst.GetBuffer() + expect.size()), expect);
    }
    // A plane that was never created, as source or as destination, is accepted quietly with result
    // 0.
    CAlphaPlane empty, one;
    ASSERT_EQ(one.Create(3, 3), 0);
    EXPECT_EQ(one.RotateZoomBlt(0, 0, 1, 1, &empty, 0, 1024.0f), 0);
    EXPECT_EQ(empty.RotateZoomBlt(0, 0, 1, 1, &one, 0, 1024.0f), 0);
}

// ---- the bilinear zoom ---------------------------------------------------------------------

int LerpT(int p, int q, int f) { return RefProduct(p, 255 - f) + RefProduct(q, f); }
// The added 255 makes both ends exact for bytes: at f = 0 the value is 255 * (p + 1) / 256, which
// truncates to p, and at f = 255 it gives q in the same way.
int LerpR(int p, int q, int f) { return (f * (q - p) + 255 * p + 255) / 256; }
// Blends the upper pair a, b and the lower pair c, d across by fx, then the two results down by
// fy.
int Bilinear(int a, int b, int c, int d, int fx, int fy) { return LerpT(LerpT(a, b, fx), LerpT(c, d, fx), fy); }

// The pixel as the zoom blends it. Samples right of and below are read from
// the raw memory, as they lie (the next pixel of the row, or a spare row).
void RefZoomPixel(RawImage& e, int X, int Y, const RawImage& s, const std::vector<uint8_t>& plane, int64_t col,
                  int64_t row, int fx, int fy, std::vector<uint8_t>& dstPlane) {
    // Plane rows follow each other without padding. At the last column, col + 1 is therefore the
    // first byte of the next row, and at the last row, row + 1 needs the spare row.
    const size_t pw = static_cast<size_t>(s.width);
    const int a00 = plane[row * pw + col], a10 = plane[row * pw + col + 1];
    const int a01 = plane[(row + 1) * pw + col], a11 = plane[(row + 1) * pw + col + 1];
    const uint8_t* p[4] = {s.At(static_cast<int>(col), static_cast<int>(row)),
                           s.At(static_cast<int>(col + 1), static_cast<int>(row)),
                           s.At(static_cast<int>(col), static_cast<int>(row + 1)),
                           s.At(static_cast<int>(col + 1), static_cast<int>(row + 1))};
    const auto raw16 = [](const uint8_t* q) { return q[0] | (q[1] << 8); };
    int alpha;
    if (e.format == kPixelFormat565) {
        // This layout skips a pixel only when all four alphas are 0. The others look at the upper
        // left one alone, so with 0 there and 255 beside it this layout can still draw where they
        // do not.
        if (a00 == 0 && a10 == 0 && a01 == 0 && a11 == 0) return;
        alpha = LerpR(LerpR(a00, a10, fx), LerpR(a01, a11, fx), fy);
        const int d = static_cast<int>(e.Get(X, Y));
        int out = 0;
        // Fields are blended in place without shifting down. The bits below a field carry the
        // fraction from one step to the next and are cut off only at the end.
        for (int mask : {0xF800, 0x07E0, 0x001F}) {
            const int v = LerpR(LerpR(raw16(p[0]) & mask, raw16(p[1]) & mask, fx),
                                LerpR(raw16(p[2]) & mask, raw16(p[3]) & mask, fx), fy);
            out |= LerpR(d & mask, v, alpha) & mask;
        }
        e.Set(X, Y, static_cast<uint32_t>(out));
    } else {
        // The upper left alpha alone decides here, before any blending and before the destination
        // plane is touched.
        if (a00 == 0) return;
        alpha = Bilinear(a00, a10, a01, a11, fx, fy);
        if (e.format == kPixelFormat555) {
            const int d = static_cast<int>(e.Get(X, Y));
            int out = 0;
            // The weights add up to 255 but are divided by 256, so each step darkens slightly: a
            // blue of 31 at fractions 0 and alpha 255 goes 30, 29, 28. The blit must reproduce
            // these losses.
            for (int mask : {0x7C00, 0x03E0, 0x001F}) {
                const int top = ((raw16(p[0]) & mask) * (255 - fx) + (raw16(p[1]) & mask) * fx) / 256;
                const int bottom = ((raw16(p[2]) & mask) * (255 - fx) + (raw16(p[3]) & mask) * fx) / 256;
                const int v = (top * (255 - fy) + bottom * fy) / 256;
                out |= ((v * alpha + (d & mask) * (255 - alpha)) / 256) & mask;
            }
            e.Set(X, Y, static_cast<uint32_t>(out));
        } else {
            uint8_t* d = e.At(X, Y);
            // Only three bytes are blended; a fourth byte in the pixel keeps its value.
            for (int k = 0; k < 3; ++k) {
                const int c = Bilinear(p[0][k], p[1][k], p[2][k], p[3][k], fx, fy);
                d[k] = static_cast<uint8_t>(testsupport::RefTableMix(d[k], c, alpha));
            }
        }
    }
    // The blended alpha is added to the destination's own and held at 255, so 200 and 100 give
    // 255. Pixels skipped above leave the plane unchanged.
    uint8_t& da = dstPlane[static_cast<size_t>(Y) * e.width + X];
    da = static_cast<uint8_t>(std::min(da + alpha, 255));
}

// A scale of 1024 is natural size. Result 1 is a scaled width of 0 or less, 2 the same for the
// height, 3 a picture outside the destination.
struct ZoomCase {
    const char* name;
    int dstW, dstH, srcW, srcH;
    int dx, dy, scale;
    int result;
};

// At scale 70 the width is 13 * 70 / 1024 = 0. At 20, a 100 x 50 picture becomes 1 x 0, hence 2.
// Near INT_MAX the 13 columns become 27262975, the step is 0 and each pixel samples the first.
// With 1100 columns the scaled width passes int32, and 3 is expected.
const ZoomCase kZoomCases[] = {
    {"natural size", 16, 12, 13, 9, 1, 2, 1024, 0},
    {"half size", 16, 12, 20, 10, 0, 0, 512, 0},
    {"enlarged 1.5", 24, 20, 13, 9, 2, 1, 1536, 0},
    {"enlarged 3, odd size", 31, 25, 7, 5, 0, 0, 3072, 0},
    {"runs of eight and a tail, cut at both sides", 61, 9, 50, 8, -3, 1, 1300, 0},
    {"cut at the top left", 16, 12, 13, 9, -4, -3, 1300, 0},
    {"cut at the bottom right", 16, 12, 13, 9, 9, 8, 1300, 0},
    {"clipped away", 16, 12, 13, 9, 16, 0, 1024, 3},
    {"scaled width 0", 16, 12, 13, 9, 0, 0, 70, 1},
    {"scaled height 0 (100 x 50 at 20)", 16, 12, 100, 50, 0, 0, 20, 2},
    {"scale 0", 16, 12, 13, 9, 0, 0, 0, 1},
    {"negative scale", 16, 12, 13, 9, 0, 0, -2048, 1},
    {"scale near INT_MAX samples the first pixel", 16, 12, 13, 9, 0, 0, INT_MAX, 0},
    {"scaled width past int32", 16, 12, 1100, 2, 0, 0, INT_MAX, 3},
};

// Inherits the layouts and the table building; a class of its own lets the zoom tests run as a
// separate suite.
class ZoomPaths : public RotatePaths {};

// Pictures wide enough for the vector paths, zoomed in and out at random
// rates (runs of eight columns that lie within eight pixels and runs that do
// not), at odd sizes and cut at every side.
std::vector<ZoomCase> RandomZoomCases() {
    std::vector<ZoomCase> cases;
    // The fixed seed repeats the same cases on each run, so a failure can be reproduced.
    std::mt19937 rng(21);
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 40; ++i) {
        // A quarter of the cases lie near natural size, a quarter enlarge and half shrink.
        const int scale = i % 4 == 0 ? pick(980, 1070) : i % 4 == 1 ? pick(1071, 6000) : pick(400, 979);
        // The 0 at the end is provisional: random placements may miss the destination, so the test
        // works out the real result.
        cases.push_back({"random", pick(20, 150), pick(4, 40), pick(16, 130), pick(2, 30), pick(-40, 40), pick(-8, 8),
                         scale, 0});
    }
    return cases;
}

// Ramps instead of noise: colour bytes and alphas that step along the row
// and the column, so each alpha from 0 to 255 is read with its neighbours.
void FillRamps(CDirectDrawSurface& s, std::vector<uint8_t>& alpha) {
    uint8_t* bits = s.Lock();
    const int bpp = BytesPerPixel(s.GetPixelFormat());
    // Goes two rows past the height and across the full pitch, because the zoom reads samples to
    // the right and below as they lie in memory.
    for (int y = 0; y < s.GetHeight() + 2; ++y)
        for (int x = 0; x < s.GetPitch(); ++x)
            bits[static_cast<size_t>(y) * s.GetPitch() + x] =
                static_cast<uint8_t>(3 * (x / bpp) + 7 * y + 80 * (x % bpp));
    s.Unlock();
    // Two rows of three rise and the third falls, so neighbours above and below differ in both
    // directions. Values wrap at 256.
    alpha.resize(static_cast<size_t>(s.GetWidth()) * s.GetHeight());
    for (int y = 0; y < s.GetHeight(); ++y)
        for (int x = 0; x < s.GetWidth(); ++x)
            alpha[static_cast<size_t>(y) * s.GetWidth() + x] = static_cast<uint8_t>(y % 3 == 2 ? 255 - x : x + 5 * y);
}

// The game's rates 101, 150, 199 and 250 % over a picture wider than every
// alpha's ramp, placed inside, cut at the top left and reaching past the
// bottom right; and a zoom whose rows take every vertical fraction.
std::vector<ZoomCase> RampZoomCases() {
    // The last case turns 256 rows into 256 * 1028 / 1024 = 257 with a step of 65280, so the
    // fraction drops by one per row: 0, 255, 254 and so on.
    std::vector<ZoomCase> cases;
    for (int rate : {101, 150, 199, 250}) {
        // The conversion truncates: 101 gives 1034, 150 gives 1536, 199 gives 2037 and 250 gives
        // 2560.
        const int scale = static_cast<int>(rate * 10.24);
        cases.push_back({"ramps inside", 700, 60, 263, 21, 1, 2, scale, 0});
        cases.push_back({"ramps cut at the top left", 300, 40, 263, 21, -37, -9, scale, 0});
        cases.push_back({"ramps past the bottom right", 300, 40, 263, 21, 141, 23, scale, 0});
    }
    // 257 rows from 256: each row's fraction from 0 to 255 once.
    cases.push_back({"every row fraction", 41, 257, 40, 256, 0, 0, 1028, 0});
    return cases;
}

TEST_P(ZoomPaths, ZoomAlphaBltMatchesReference) {
    std::vector<ZoomCase> cases(std::begin(kZoomCases), std::end(kZoomCases));
    for (const ZoomCase& c : RandomZoomCases()) {
        // The scaled size is formed in 64 bits, as the product of size and scale can pass int32.
        const int64_t W = int64_t{c.srcW} * c.scale / 1024, H = int64_t{c.srcH} * c.scale / 1024;
        ZoomCase d = c;
        // The order of the tests matters: when several apply, width comes before height and height
        // before clipping.
        d.result = W <= 0 ? 1 : H <= 0 ? 2 : (c.dx >= c.dstW || c.dy >= c.dstH || c.dx + W <= 0 || c.dy + H <= 0) ? 3 : 0;
        cases.push_back(d);
    }
    // Cases from this index on get ramps, the ones before it random bytes.
    const size_t ramps = cases.size();
    for (const ZoomCase& c : RampZoomCases()) cases.push_back(c);
    // With the AVX2 rows where the processor has them, and without.
    for (const bool avx2 : {true, false}) {
        // -1 leaves the choice to the processor, 0 turns the AVX2 rows off. Both passes compare
        // with the same reference, so the two code paths have to agree to the bit.
        host::SetAvx2Override(avx2 ? -1 : 0);
        for (size_t k = 0; k < cases.size(); ++k) {
            const ZoomCase& c = cases[k];
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.srcW) + "x" + std::to_string(c.srcH) + " at " +
                         std::to_string(c.dx) + "," + std::to_string(c.dy) + " scale " + std::to_string(c.scale) +
                         (avx2 ? "" : ", no AVX2"));
            CDirectDrawSurface dst, src;
            ASSERT_TRUE(MakeSurface(dst, Format(), c.dstW, c.dstH));
            ASSERT_TRUE(MakeSurface(src, Format(), c.srcW, c.srcH));
            testsupport::FillRandom(dst, 12);
            std::vector<uint8_t> alpha;
            if (k >= ramps) {
                FillRamps(src, alpha);
            } else {
                testsupport::FillRandom(src, 13);
                alpha = testsupport::ByteRuns(static_cast<size_t>(c.srcW) * c.srcH, 14);
            }
            ASSERT_EQ(src.GetAlphaPlane()->SetData(alpha.data(), alpha.size()), 0);
            // The destination plane is filled as well, because the zoom adds to it and the result
            // is compared byte by byte.
            const std::vector<uint8_t> dstAlpha = testsupport::ByteRuns(static_cast<size_t>(c.dstW) * c.dstH, 15);
            ASSERT_EQ(dst.GetAlphaPlane()->SetData(dstAlpha.data(), dstAlpha.size()), 0);

            RawImage expect = Snapshot(dst);
            std::vector<uint8_t> expectAlpha = dstAlpha;
            const RawImage s = Snapshot(src);
            // The source plane with its two spare rows.
            const uint8_t* pb = src.GetAlphaPlane()->GetBuffer();
            // Copies the spare rows along with the plane, since the reference reads row + 1 for
            // the last row too.
            const std::vector<uint8_t> plane(pb, pb + static_cast<size_t>(c.srcW) * (c.srcH + 2));
            if (c.result == 0) {
                const int64_t W = int64_t{c.srcW} * c.scale / 1024, H = int64_t{c.srcH} * c.scale / 1024;
                // The step is taken from the truncated scaled size, not from the scale. For 13
                // columns at 1536 the width is 19 and the step 44840.
                const int64_t stepX = int64_t{c.srcW} * 65536 / W, stepY = int64_t{c.srcH} * 65536 / H;
                for (int64_t Y = std::max(c.dy, 0); Y < std::min<int64_t>(c.dy + H, c.dstH); ++Y)
                    for (int64_t X = std::max(c.dx, 0); X < std::min<int64_t>(c.dx + W, c.dstW); ++X) {
                        const int64_t x = (X - c.dx) * stepX, y = (Y - c.dy) * stepY;
                        // The whole part picks the sample and the top eight bits of the fraction
                        // are the weight. One column along at step 44840 gives column 0 and weight
                        // 175.
                        RefZoomPixel(expect, static_cast<int>(X), static_cast<int>(Y), s, plane, x >> 16, y >> 16,
                                     static_cast<int>((x >> 8) & 0xFF), static_cast<int>((y >> 8) & 0xFF),
                                     expectAlpha);
                    }
            }
            EXPECT_EQ(dst.ZoomAlphaBlt(c.dx, c.dy, &src, c.scale), c.result);
            EXPECT_EQ(FirstDifference(Snapshot(dst), expect), "");
            const uint8_t* da = dst.GetAlphaPlane()->GetBuffer();
            EXPECT_EQ(std::vector<uint8_t>(da, da + expectAlpha.size()), expectAlpha);
            EXPECT_FALSE(dst.IsDirty());
        }
    }
    // The override outlasts this test, so the processor's own choice is restored for the tests
    // that follow.
    host::SetAvx2Override(-1);
}

TEST_P(ZoomPaths, ZoomAlphaBltPlanes) {
    CDirectDrawSurface dst, src, foreign;
    ASSERT_TRUE(MakeSurface(dst, Format(), 12, 10));
    ASSERT_TRUE(MakeSurface(src, Format(), 8, 6));
    ASSERT_TRUE(MakeSurface(foreign, Format() == kPixelFormat8888 ? kPixelFormat888 : kPixelFormat8888, 8, 6));
    testsupport::FillRandom(dst, 16);
    testsupport::FillRandom(src, 17);
    {
        SCOPED_TRACE("a picture without alpha draws nothing");
        const RawImage before = Snapshot(dst);
        // Drawing nothing still counts as success: the fresh source plane holds only zeros, so
        // each pixel is skipped.
        EXPECT_EQ(dst.ZoomAlphaBlt(1, 1, &src, 1024), 0);
        EXPECT_EQ(FirstDifference(Snapshot(dst), before), "");
    }
    {
        SCOPED_TRACE("an opaque picture twice leaves the destination alpha at 255");
        src.GetAlphaPlane()->Fill(255);
        dst.GetAlphaPlane()->Fill(0);
        EXPECT_EQ(dst.ZoomAlphaBlt(2, 2, &src, 1024), 0);
        // The second pass adds to the alpha left by the first and must stop at 255 instead of
        // wrapping.
        EXPECT_EQ(dst.ZoomAlphaBlt(2, 2, &src, 1024), 0);
        for (int y = 2; y < 8; ++y)
            for (int x = 2; x < 10; ++x) ASSERT_EQ(dst.GetAlphaPlane()->GetRow(y)[x], 255) << x << "," << y;
        // Lies just outside the 8 x 6 picture placed at (2, 2), so its alpha has to stay as
        // filled.
        EXPECT_EQ(dst.GetAlphaPlane()->GetRow(1)[1], 0);
    }
    // Taken anew, since the opaque picture has changed the surface.
    const RawImage before = Snapshot(dst);
    EXPECT_EQ(dst.ZoomAlphaBlt(0, 0, &foreign, 1024), 2);
    EXPECT_EQ(dst.ZoomAlphaBlt(0, 0, nullptr, 1024), 2);
    // A source without an alpha plane is refused with 2, like a null one or one of another layout.
    src.GetAlphaPlane()->Free();
    EXPECT_EQ(dst.ZoomAlphaBlt(0, 0, &src, 1024), 2);
    // The source gets its plane back so that only the destination lacks one in the next call.
    src.GetAlphaPlane()->Create(8, 6);
    src.GetAlphaPlane()->Fill(255);
    dst.GetAlphaPlane()->Free();
    // The codes overlap: 1 is also the result for a scaled width of 0, and 2 the one for a scaled
    // height of 0.
    EXPECT_EQ(dst.ZoomAlphaBlt(0, 0, &src, 1024), 1);
    EXPECT_EQ(FirstDifference(Snapshot(dst), before), "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, RotatePaths, ::testing::ValuesIn(testsupport::AllPixelFormats()),
                         [](const auto& info) { return testsupport::FormatName(info.param); });
// The derived fixture is a suite of its own, so the instantiation for RotatePaths does not reach
// its tests.
INSTANTIATE_TEST_SUITE_P(Layouts, ZoomPaths, ::testing::ValuesIn(testsupport::AllPixelFormats()),
                         [](const auto& info) { return testsupport::FormatName(info.param); });

TEST(ZoomValues, BilinearTakesEachInnerTermFromTheTable) {
    struct Row {
        int fx, fy, a, b, c, d;
    };
    // The last row goes outside 0..255 on purpose: 300 must act as 44 and -1 as 255.
    const Row rows[] = {{0, 0, 200, 10, 20, 30},
                        {255, 0, 200, 10, 20, 30},
                        {128, 128, 255, 255, 255, 255},
                        {17, 250, 0, 255, 255, 0},
                        {300, -1, 1, 2, 3, 4}};
    for (const Row& r : rows) {
        uint8_t out = 0;
        CDIB::Bilinear(&out, r.fx, r.fy, r.a, r.b, r.c, r.d, BlendTables::Product);
        // The reference takes fractions from 0 to 255 only, so the low byte is cut out here just
        // as the call is expected to do.
        const int fx = r.fx & 0xFF, fy = r.fy & 0xFF;
        EXPECT_EQ(out, Bilinear(r.a, r.b, r.c, r.d, fx, fy)) << r.fx << "," << r.fy;
    }
}

}  // namespace
