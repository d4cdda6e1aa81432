// Line clipping, lightened lines and the scaled additive blit against
// per-pixel references, in all five layouts, with far end points, levels out
// of range, masks of the wrong size and the stepping of the scaled source.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/blit_reference.h"
#include "support/draw_fixture.h"

namespace {

using testsupport::ComposeFields;
using testsupport::FieldSpec;
using testsupport::FirstDifference;
using testsupport::Is16Bit;
using testsupport::MakeSurface;
using testsupport::RawImage;
using testsupport::Snapshot;

// ---- clipping ----------------------------------------------------------------------

TEST(LineClip, ClipLineTable) {
    // Columns: the end points before the call, the expected result, and the points afterwards.
    // Result 0 means both ends were inside, 1 that at least one was moved, -1 that the line
    // misses. In the rows with -1 the points are expected back unchanged.
    struct Row {
        const char* name;
        int x0, y0, x1, y1;
        int result;
        int ex0, ey0, ex1, ey1;  // the points afterwards
    };
    // The rectangle is 0..99 × 0..99.
    const Row rows[] = {
        {"inside", 3, 4, 50, 60, 0, 3, 4, 50, 60},
        {"from the left", -10, 5, 10, 5, 1, 0, 5, 10, 5},
        {"wholly above", -5, -3, 120, -1, -1, -5, -3, 120, -1},
        {"wholly right", 100, 0, 140, 99, -1, 100, 0, 140, 99},
        {"across, both ends moved", -50, 50, 150, 50, 1, 0, 50, 99, 50},
        {"diagonal through a corner region", -20, -10, 40, 20, 1, 0, 0, 40, 20},
        {"left edge misses, top taken", -10, -30, 20, 30, 1, 5, 0, 20, 30},
        {"line past the corner outside", -10, 5, 5, -10, -1, -10, 5, 5, -10},
        {"steep from below", 30, 200, 40, 50, 1, 36, 99, 40, 50},
        {"int32 extremes need wide products", INT_MIN, 0, INT_MAX, 100, 1, 0, 50, 99, 51},
        {"vertical far off", 7, INT_MIN, 7, INT_MAX, 1, 7, 0, 7, 99},
    };
    // Two rows worth tracing. "Steep from below" meets y = 99 at 30 + 1010/150, which truncates to
    // 36. The int32 row ends on y = 51, not 50, because the right end moves back by 49.99…,
    // truncated to 49, from 100.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
        // The rectangle's last two arguments are inclusive, so 99 is still inside. ClipLine works
        // in place, which is why the row is copied into locals first.
        EXPECT_EQ(CDIB::ClipLine(&x0, &y0, &x1, &y1, 0, 0, 99, 99), r.result);
        EXPECT_EQ(std::make_tuple(x0, y0, x1, y1), std::make_tuple(r.ex0, r.ey0, r.ex1, r.ey1));
    }
}

// The first argument is a set of edge bits. As the calls here show, 1 is left, 2 right, 4 top and
// 8 bottom. The edges are tried in turn until the crossing point falls inside the rectangle.
TEST(LineClip, ClipLineToEdgeTakesTheFirstEdgeInRange) {
    int x = 0, y = 0;
    // Left is tried first, and lies in range.
    EXPECT_EQ(CDIB::ClipLineToEdge(1 | 4, -10, -2, 10, 8, &x, &y, 0, 0, 99, 99), 1);
    // The crossing with x = 0 is at y = -2 + 10 * 10 / 20 = 3.
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 3));
    // Left would give y = −20; the top edge is taken instead.
    EXPECT_EQ(CDIB::ClipLineToEdge(1 | 4, -2, -30, 10, 30, &x, &y, 0, 0, 99, 99), 1);
    // The crossing with y = 0 is at x = -2 + 30 * 12 / 60 = 4.
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(4, 0));
    // The intersection truncates toward zero from the moved point.
    EXPECT_EQ(CDIB::ClipLineToEdge(2, 102, 0, 0, -3, &x, &y, 0, -50, 99, 99), 1);
    // The offset is 9 / -102, which truncates to 0; rounding down would give -1.
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(99, 0));
    // The product of both differences passes 2^63 here.
    EXPECT_EQ(CDIB::ClipLineToEdge(1, INT_MIN, INT_MIN, INT_MAX, INT_MAX, &x, &y, 10, 10, 99, 99), 1);
    // The product is (2^31 + 10) * (2^32 - 1), too large for a signed 64-bit integer, yet the
    // quotient must still be exact.
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(10, 10));
    // The bottom edge is met at x = 111, outside.
    EXPECT_EQ(CDIB::ClipLineToEdge(8, 90, 120, 100, 110, &x, &y, 0, 0, 99, 99), -1);
}

// ---- lightened lines ------------------------------------------------------------------

uint32_t RefLighten(PixelFormat f, uint32_t v, int level) {
    // This layout moves each field toward 31 by level/256. Black at 128 becomes 3968 / 256 = 15,
    // and even at 255 black reaches only 30.
    if (f == kPixelFormat555) {
        return ComposeFields(f, [&](const FieldSpec& s) { return (s.Of(v) * (256 - level) + 31 * level) / 256; });
    }
    // This layout adds a constant instead, scaled to the field's width: level 64 adds 8 to a 5-bit
    // field and 16 to the 6-bit one, stopping at the field's maximum.
    if (f == kPixelFormat565) {
        return ComposeFields(
            f, [&](const FieldSpec& s) { return std::min(s.Of(v) + (s.max == 63 ? level >> 2 : level >> 3), s.max); });
    }
    // The byte layouts treat each byte of the pixel alike, as many as BytesPerPixel gives, not
    // only three colours. A black byte at level 64 becomes 64.
    uint32_t out = 0;
    for (int k = 0; k < BytesPerPixel(f); ++k)
        out |= static_cast<uint32_t>(level + testsupport::RefComplement(static_cast<int>(v >> (8 * k)) & 0xFF, level))
               << (8 * k);
    return out;
}

// The Bresenham pixels from (x0, y0) to (x1, y1), end points included.
std::vector<std::pair<int, int>> RefBresenham(int x0, int y0, int x1, int y1) {
    // Expects end points that are already clipped: the differences are plain int and would
    // overflow for INT_MIN to INT_MAX.
    std::vector<std::pair<int, int>> pts;
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    int x = x0, y = y0;
    // Equal differences count as shallow; the error then reaches zero or more at each step, so
    // both coordinates advance together.
    const bool steep = dx < dy;
    // The error starts at minus the longer side and gains twice the shorter side per step;
    // reaching 0 moves the minor coordinate. For sides 9 and 4 it runs -9, -1, 7, so the first
    // step keeps the row or column and the second changes it.
    int err = steep ? -dy : -dx;
    // One pixel per step along the longer side, plus the first. A single point has both sides 0
    // and yields exactly one pixel.
    for (int n = 0; n <= (steep ? dy : dx); ++n) {
        pts.emplace_back(x, y);
        if (steep) {
            y += sy;
            err += 2 * dx;
            if (err >= 0) {
                x += sx;
                err -= 2 * dy;
            }
        } else {
            x += sx;
            err += 2 * dy;
            if (err >= 0) {
                y += sy;
                err -= 2 * dx;
            }
        }
    }
    return pts;
}

// Runs each line and stretch test once per pixel layout.
class LightPaths : public ::testing::TestWithParam<PixelFormat> {
protected:
    PixelFormat Format() const { return GetParam(); }
    // The GDI layout needs its own question because its line drawing reads the mask by a different
    // rule from the other layouts.
    bool Gdi() const { return Format() == kPixelFormatGdi; }
};

struct LineCase {
    const char* name;
    int x0, y0, x1, y1, level;
    int mask;  // 0 own plane (LightenLine), 1 fitting plane, 2 another size, 3 empty plane, 4 none
};

// Each row aims at one branch: the error test at -1, clipping, levels outside 0..255, or one of
// the ways a mask can be present or unusable.
const LineCase kLines[] = {
    {"shallow", 1, 2, 17, 9, 100, 0},
    {"diagonal upward and left", 15, 12, 3, 0, 64, 0},
    {"steep, an error of -1 keeps the column", 2, 1, 6, 10, 64, 4},
    {"shallow, an error of -1 keeps the row", 1, 3, 10, 7, 64, 4},
    {"clipped on both ends", -10, 5, 40, 9, 200, 0},
    {"single point", 4, 4, 4, 4, 90, 0},
    {"wholly above", -5, -3, 30, -1, 100, 0},
    {"far end points", INT_MIN, 3, INT_MAX, 11, 150, 0},
    {"level above 255 counts as 255", 0, 0, 18, 12, 0x1FF, 0},
    {"negative level counts as 0", 0, 0, 18, 12, -40, 0},
    {"given mask", 0, 12, 18, 0, 120, 1},
    {"a mask of another size is no mask", 0, 12, 18, 0, 120, 2},
    {"an empty mask plane is no mask", 0, 12, 18, 0, 120, 3},
    {"no mask plane at all", 0, 12, 18, 0, 120, 4},
};

TEST_P(LightPaths, LightenLineMatchesReference) {
    constexpr int kW = 19, kH = 13;
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.name);
        CDirectDrawSurface dst;
        ASSERT_TRUE(MakeSurface(dst, Format(), kW, kH));
        testsupport::FillRandom(dst, 1);
        // Pixels, own plane and given mask use different seeds, so reading the wrong plane shows
        // up as a pixel difference. The own plane is filled even when a mask is passed, to prove
        // that it is then ignored.
        const std::vector<uint8_t> own = testsupport::ByteRuns(kW * kH, 2);
        ASSERT_EQ(dst.GetAlphaPlane()->SetData(own.data(), own.size()), 0);
        const std::vector<uint8_t> given = testsupport::ByteRuns(kW * kH, 3);
        CAlphaPlane mask;
        if (c.mask == 1) {
            ASSERT_EQ(mask.Create(kW, kH), 0);
            mask.SetData(given.data(), given.size());
        }
        // One row too many makes the mask unusable. It is filled with 255, which blocks drawing
        // under both mask rules, so honouring it by mistake would leave the line undrawn.
        if (c.mask == 2) {
            ASSERT_EQ(mask.Create(kW, kH + 1), 0);
            mask.Fill(255);
        }
        // Null stands for "no mask applies" and covers the wrong size, the plane that was never
        // created and the null pointer.
        const std::vector<uint8_t>* bytes = c.mask == 0 ? &own : c.mask == 1 ? &given : nullptr;

        // Must be taken before the blit, since the reference is drawn over the same starting
        // pixels.
        RawImage expect = Snapshot(dst);
        int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        // Both 0 and 1 leave something to draw; -1 leaves the expected picture as it was. Clipping
        // comes first so that the Bresenham reference sees only small coordinates.
        if (CDIB::ClipLine(&x0, &y0, &x1, &y1, 0, 0, kW - 1, kH - 1) >= 0) {
            for (const auto& [x, y] : RefBresenham(x0, y0, x1, y1)) {
                if (bytes) {
                    // Surfaces draw only over 0; the DIB twins everywhere but 255.
                    const uint8_t m = (*bytes)[static_cast<size_t>(y) * kW + x];
                    if (Gdi() ? m == 255 : m != 0) continue;
                }
                expect.Set(x, y, RefLighten(Format(), expect.Get(x, y), std::clamp(c.level, 0, 255)));
            }
        }
        const int result = c.mask == 0   ? dst.LightenLine(c.x0, c.y0, c.x1, c.y1, c.level)
                           : c.mask == 4 ? dst.LightenLineMasked(c.x0, c.y0, c.x1, c.y1, c.level, nullptr)
                                         : dst.LightenLineMasked(c.x0, c.y0, c.x1, c.y1, c.level, &mask);
        // A line that misses the surface is no error either: the result is 0 for each row here.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(FirstDifference(Snapshot(dst), expect), "");
        // Drawing a line leaves the dirty state alone, so a caller that relies on it has to mark
        // the area itself.
        EXPECT_FALSE(dst.IsDirty());
    }
}

TEST_P(LightPaths, LightenLineKnownPixels) {
    CDirectDrawSurface dst;
    ASSERT_TRUE(MakeSurface(dst, Format(), 100, 100));
    const RawImage before = Snapshot(dst);  // black, plane all zero
    ASSERT_EQ(dst.LightenLine(0, 0, 3, 1, 64), 0);
    ASSERT_EQ(dst.LightenLine(-10, 5, 10, 5, 64), 0);
    const RawImage after = Snapshot(dst);
    std::set<std::pair<int, int>> changed;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (after.Get(x, y) != before.Get(x, y)) changed.emplace(x, y);
    // From (0, 0) to (3, 1) the error runs -3, -1, 1, so the row changes between columns 1 and 2.
    std::set<std::pair<int, int>> want{{0, 0}, {1, 0}, {2, 1}, {3, 1}};
    // The second line enters at x = 0 after clipping and includes its end at x = 10.
    for (int x = 0; x <= 10; ++x) want.emplace(x, 5);
    EXPECT_EQ(changed, want);
    if (Format() == kPixelFormat888 || Gdi()) {
        EXPECT_EQ(after.Get(0, 0), 0x404040u);
    }
    EXPECT_EQ(dst.LightenLine(0, -1, 99, -1, 64), 0);
    EXPECT_EQ(FirstDifference(Snapshot(dst), after), "");
}

TEST(LightValues, LightenKnownValues) {
    // Worked by hand, independently of RefLighten. In the 565 row red is 30 + 8 = 38, held at 31,
    // while the empty green and blue fields receive 16 and 8.
    const struct {
        const char* name;
        PixelFormat format;
        uint32_t before, after;
        int level;
    } rows[] = {
        {"888 white stays white", 888, 0xFFFFFF, 0xFFFFFF, 64},
        {"565 red 30 by 64 is clamped at 31", 565, 30u << 11, 31u << 11 | 16u << 5 | 8u, 64},
        {"555 black by 128 is half", 555, 0, 15u << 10 | 15u << 5 | 15u, 128},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CDirectDrawSurface dst;
        ASSERT_TRUE(MakeSurface(dst, r.format, 4, 4));
        testsupport::SetRaw(dst, 1, 1, r.before);
        // Equal end points confine the change to the one pixel set above.
        dst.LightenLine(1, 1, 1, 1, r.level);
        EXPECT_EQ(testsupport::GetRaw(dst, 1, 1), r.after);
    }
}

TEST(LightValues, DibLightenPixelReturnsTheAddress) {
    CDIB dib;
    ASSERT_EQ(dib.Create(5, 4, 1, 24), 0);
    // Blocks pixel (3, 2) in the picture's own plane; (1, 2) stays open.
    dib.GetAlphaPlane()->GetRow(2)[3] = 255;
    // The address is counted in bytes, three per pixel here: x = 1 lies at offset 3 and x = 3 at
    // offset 9.
    EXPECT_EQ(dib.LightenPixel(1, 2, 64), dib.GetRow(2) + 3);
    EXPECT_EQ(dib.GetRow(2)[3], 64);
    // A 255 in the plane keeps the pixel; the address still comes back.
    EXPECT_EQ(dib.LightenPixel(3, 2, 64), dib.GetRow(2) + 9);
    EXPECT_EQ(dib.GetRow(2)[9], 0);
    CAlphaPlane other;
    ASSERT_EQ(other.Create(5, 4), 0);
    // A given plane replaces the picture's own, so the same pixel is now lightened despite the 255
    // there.
    EXPECT_EQ(dib.LightenPixelMasked(3, 2, 64, &other), dib.GetRow(2) + 9);
    EXPECT_EQ(dib.GetRow(2)[9], 64);
    // With a width of 5, x = 5 is the first column outside. Null is returned only for positions
    // off the picture, not for masked ones.
    EXPECT_EQ(dib.LightenPixel(5, 0, 64), nullptr);
    EXPECT_EQ(dib.LightenPixel(0, -1, 64), nullptr);
}

// ---- the scaled additive blit ------------------------------------------------------------

struct StretchCase {
    const char* name;
    int dstW, dstH, srcW, srcH;
    int dx, dy, w, h;
    int mask;  // 0 none, 1 fitting, 2 another size
    int result;
};

// For width INT_MAX the step 11 * 65536 / INT_MAX is 0, so each drawn column samples source column
// 0. For 8 into 2 the step is 4.0 and columns 0 and 4 are taken.
const StretchCase kStretches[] = {
    {"an 8 x 8 flake into 2 x 2", 9, 7, 8, 8, 3, 2, 2, 2, 0, 0},
    {"enlarged 3 into 9", 13, 5, 3, 2, 1, 1, 9, 3, 0, 0},
    {"natural size, odd width", 15, 9, 11, 7, 2, 1, 11, 7, 0, 0},
    {"cut at the top left", 15, 9, 11, 7, -5, -3, 14, 9, 0, 0},
    {"cut at the bottom right", 15, 9, 11, 7, 9, 5, 14, 9, 0, 0},
    {"behind a mask", 15, 9, 11, 7, 0, 0, 15, 9, 1, 0},
    {"a mask of another size is no mask", 15, 9, 11, 7, 0, 0, 15, 9, 2, 0},
    {"zero width", 15, 9, 11, 7, 0, 0, 0, 9, 0, 3},
    {"negative height", 15, 9, 11, 7, 0, 0, 4, -2, 0, 3},
    {"wholly outside", 15, 9, 11, 7, 15, 0, 4, 4, 0, 3},
    {"width INT_MAX", 15, 9, 11, 7, 3, 0, INT_MAX, 4, 0, 0},
};

uint32_t RefAdd(PixelFormat f, uint32_t d, uint32_t s) {
    // Fields are added separately and held at their maximum, so a sum such as 20 + 15 gives 31 and
    // does not carry into the next field.
    if (Is16Bit(f)) return ComposeFields(f, [&](const FieldSpec& fl) { return std::min(fl.Of(d) + fl.Of(s), fl.max); });
    uint32_t out = 0;
    for (int k = 0; k < BytesPerPixel(f); ++k)
        out |= static_cast<uint32_t>(std::min<int>(((d >> (8 * k)) & 0xFF) + ((s >> (8 * k)) & 0xFF), 255)) << (8 * k);
    return out;
}

TEST_P(LightPaths, StretchAddBltMatchesReference) {
    for (const StretchCase& c : kStretches) {
        SCOPED_TRACE(c.name);
        CDirectDrawSurface dst, src;
        ASSERT_TRUE(MakeSurface(dst, Format(), c.dstW, c.dstH));
        ASSERT_TRUE(MakeSurface(src, Format(), c.srcW, c.srcH));
        testsupport::FillRandom(dst, 4);
        testsupport::FillRandom(src, 5);
        const std::vector<uint8_t> bytes = testsupport::ByteRuns(static_cast<size_t>(c.dstW) * c.dstH, 6);
        CAlphaPlane mask;
        if (c.mask == 1) {
            ASSERT_EQ(mask.Create(c.dstW, c.dstH), 0);
            mask.SetData(bytes.data(), bytes.size());
        }
        if (c.mask == 2) {
            ASSERT_EQ(mask.Create(c.dstW + 2, c.dstH), 0);
            mask.Fill(255);
        }
        RawImage expect = Snapshot(dst);
        const RawImage s = Snapshot(src);
        // Rows with another result expect an untouched picture. The test also keeps the zero width
        // away from the divisions below.
        if (c.result == 0) {
            // Steps of trunc(source size × 65536 / size), one per pixel from
            // the left and top edges of the request.
            const int64_t stepX = int64_t{c.srcW} * 65536 / c.w, stepY = int64_t{c.srcH} * 65536 / c.h;
            // Bounds are 64-bit because dx + w can pass int32, as it does for width INT_MAX.
            for (int64_t Y = std::max(c.dy, 0); Y < std::min<int64_t>(int64_t{c.dy} + c.h, c.dstH); ++Y)
                for (int64_t X = std::max(c.dx, 0); X < std::min<int64_t>(int64_t{c.dx} + c.w, c.dstW); ++X) {
                    // Here only 255 blocks, in each layout, unlike the lines, where the surfaces
                    // draw only over 0.
                    if (c.mask == 1 && bytes[Y * c.dstW + X] == 255) continue;
                    // Counted from the requested edge, not the first visible pixel, so clipping
                    // does not shift the picture. With dx = -5 and 11 columns into 14 the step is
                    // 51492, and X = 0 samples 257460 >> 16 = 3.
                    const int sx = static_cast<int>(((X - c.dx) * stepX) >> 16);
                    const int sy = static_cast<int>(((Y - c.dy) * stepY) >> 16);
                    expect.Set(static_cast<int>(X), static_cast<int>(Y),
                               RefAdd(Format(), expect.Get(static_cast<int>(X), static_cast<int>(Y)), s.Get(sx, sy)));
                }
        }
        const int result = c.mask == 0 ? dst.StretchAddBlt(c.dx, c.dy, c.w, c.h, &src)
                                       : dst.StretchAddBltMasked(c.dx, c.dy, c.w, c.h, &src, &mask);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(FirstDifference(Snapshot(dst), expect), "");
        EXPECT_FALSE(dst.IsDirty());
    }
}

TEST_P(LightPaths, StretchAddBltSamplesByAccumulatedSteps) {
    // Source columns 0, 1, 2 hold 1, 2, 3 in every field; into 9 columns the
    // steps of 21845 put column 3 on 65535, still source column 0.
    CDirectDrawSurface dst, src;
    ASSERT_TRUE(MakeSurface(dst, Format(), 9, 1));
    ASSERT_TRUE(MakeSurface(src, Format(), 3, 1));
    for (int x = 0; x < 3; ++x)
        testsupport::SetRaw(
            src, x, 0,
            Is16Bit(Format()) ? ComposeFields(Format(), [&](const FieldSpec&) { return x + 1; }) : 0x010101u * (x + 1));
    ASSERT_EQ(dst.StretchAddBlt(0, 0, 9, 1, &src), 0);
    const RawImage d = Snapshot(dst);
    // Column 6 stands at 131070, just short of 2 * 65536, so the third source column starts only
    // at column 7.
    const int want[9] = {1, 1, 1, 1, 2, 2, 2, 3, 3};
    for (int x = 0; x < 9; ++x) {
        // The values 1 to 3 fit in the low five bits in each layout, and the destination starts
        // black, so the sum is the source value itself.
        const uint32_t v = d.Get(x, 0);
        EXPECT_EQ(static_cast<int>(v & 0x1F), want[x]) << "column " << x;
    }
}

TEST_P(LightPaths, RefusalsDrawNothing) {
    const PixelFormat other = Format() == kPixelFormat8888 ? kPixelFormat555 : kPixelFormat8888;
    CDirectDrawSurface dst, foreign, empty;
    ASSERT_TRUE(MakeSurface(dst, Format(), 8, 6));
    ASSERT_TRUE(MakeSurface(foreign, other, 4, 4));
    ASSERT_TRUE(MakeSurface(empty, Format(), 4, 4));
    // Frees the pixels and then sets the layout again, so that missing pixels, not a differing
    // layout, are what the calls below run into.
    empty.Free();
    empty.SetPixelFormat(Format());
    testsupport::FillRandom(dst, 7);
    const RawImage before = Snapshot(dst);
    // Result 2 stands for an unusable source, whether of another layout, without pixels or null;
    // result 1 below stands for a destination without pixels.
    EXPECT_EQ(dst.StretchAddBlt(0, 0, 8, 6, &foreign), 2);
    EXPECT_EQ(dst.StretchAddBlt(0, 0, 8, 6, &empty), 2);
    EXPECT_EQ(dst.StretchAddBlt(0, 0, 8, 6, nullptr), 2);
    EXPECT_EQ(empty.StretchAddBlt(0, 0, 8, 6, &dst), 1);
    EXPECT_EQ(empty.LightenLine(0, 0, 3, 3, 100), 1);
    EXPECT_EQ(empty.LightenLineMasked(0, 0, 3, 3, 100, nullptr), 1);
    EXPECT_EQ(FirstDifference(Snapshot(dst), before), "");
}

// The generator names each run after its layout, so a failure tells which one broke.
INSTANTIATE_TEST_SUITE_P(Layouts, LightPaths, ::testing::ValuesIn(testsupport::AllPixelFormats()),
                         [](const auto& info) { return testsupport::FormatName(info.param); });

}  // namespace
