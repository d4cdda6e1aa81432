// The copy, key, alpha and fill blitters against plain per-pixel references
// written from the formulas, in all five layouts and on both paths, with odd
// widths (padded pitches) and clips on every side.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <tuple>

#include "host/system/system.h"
#include "support/draw_fixture.h"

namespace {

using testsupport::AllPixelFormats;
using testsupport::FirstDifference;
using testsupport::FormatName;
using testsupport::MakeSurface;
using testsupport::RawImage;
using testsupport::Snapshot;

// --- References -----------------------------------------------------------

struct Field {
    int shift;
    int bits;
};
// Lists red, green and blue from the highest bits down. Anything other than 555 gets the 565
// split, so callers must pass just those two layouts, as RefAlphaRow and the brightness test do.
std::vector<Field> FieldsOf(PixelFormat f) {
    if (f == kPixelFormat555) return {{10, 5}, {5, 5}, {0, 5}};
    return {{11, 5}, {5, 6}, {0, 5}};
}

// Applies op(d, s, max) to every field of a 16-bit pixel.
uint32_t PerField(PixelFormat f, uint32_t d, uint32_t s, const std::function<int(int, int, int)>& op) {
    // Starting from zero leaves every bit outside the fields clear, so a 555 result has bit 15 off
    // whatever the inputs held there. The mask on op's result wraps an excess value instead of
    // saturating it, so an op that can exceed max has to clamp for itself.
    uint32_t out = 0;
    for (const Field& fl : FieldsOf(f)) {
        const int max = (1 << fl.bits) - 1;
        const int dv = static_cast<int>(d >> fl.shift) & max;
        const int sv = static_cast<int>(s >> fl.shift) & max;
        out |= static_cast<uint32_t>(op(dv, sv, max) & max) << fl.shift;
    }
    return out;
}

// Both products truncate on their own, which is not the same as one division of the sum. With d =
// 1, s = 0, a = 254 the table form gives 0 + (1 - 0) = 1, while (1 × 1) / 255 would give 0. Alpha
// 0 returns d and alpha 255 returns s exactly.
int RefProduct(int x, int y) { return x * y / 255; }
int RefTable(int d, int s, int a) { return RefProduct(s, a) + (d - RefProduct(d, a)); }

// The 16-bit layouts compare the whole value, so 0x83E0 in 555 is no key. 8888 masks off its
// fourth byte first, so 0xFF00FF00 is one.
bool RefIsKey(PixelFormat f, uint32_t v) {
    switch (f) {
        case kPixelFormat555: return v == 0x03E0;
        case kPixelFormat565: return v == 0x07E0;
        case kPixelFormat8888: return (v & 0xFFFFFF) == 0x00FF00;
        default: return v == 0x00FF00;  // bytes 0, 255, 0 read little-endian
    }
}

// The pixels a blit of w × h from (sx, sy) to (dx, dy) touches, row by row:
// calls row(y, x0, x1, sy, sx0) for each row with something drawn.
void ForEachDrawnRow(int dstW, int dstH, int srcW, int srcH, int dx, int dy, int w, int h, int sx, int sy,
                     const std::function<void(int, int, int, int, int)>& row) {
    // The counters are 64-bit because dy + j and dx + i pass the int range in the cases near
    // INT_MAX. A zero or negative w or h just skips the loops, so row is never called.
    for (int64_t j = 0; j < h; ++j) {
        const int64_t Y = dy + j, SY = sy + j;
        if (Y < 0 || Y >= dstH || SY < 0 || SY >= srcH) continue;
        int64_t x0 = -1, x1 = -1;
        for (int64_t i = 0; i < w; ++i) {
            const int64_t X = int64_t{dx} + i, SX = int64_t{sx} + i;
            if (X < 0 || X >= dstW || SX < 0 || SX >= srcW) {
                // Both columns grow with i, so once a run has ended, or either column is past its
                // right edge, nothing further can be drawn. These breaks also keep a width of
                // INT_MAX from being walked to its end: with dx at INT_MIN and sx at 0, the loop
                // stops when SX reaches srcW.
                if (x0 >= 0) break;
                if (X >= dstW || SX >= srcW) break;
                continue;
            }
            // Drawn columns are never negative, so -1 can stand for "no pixel yet". x1 stays one
            // past the last drawn column.
            if (x0 < 0) x0 = X;
            x1 = X + 1;
        }
        // The source column moves by as much as the left edge was cut. With dx = 4 and sx = -3 the
        // first drawn column is 7, and -3 + (7 - 4) = 0 is the source column it reads.
        if (x0 >= 0) row(static_cast<int>(Y), static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(SY),
                         static_cast<int>(sx + (x0 - dx)));
    }
}

// Blends one already clipped row into d in place. Every format has its own rounding, and the byte
// formats other than GDI also depend on mmx, so the expected bytes can differ between the two
// paths for the same input.
void RefAlphaRow(RawImage& d, const RawImage& s, const std::vector<uint8_t>& alpha, int Y, int x0, int x1, int SY,
                 int SX, bool mmx) {
    const int n = x1 - x0;
    const int bpp = d.Bpp();
    // The alpha plane is indexed with the source width as its stride, one byte per pixel with no
    // row padding, unlike the pixel rows, which are reached through At and Get.
    auto a = [&](int i) { return alpha[static_cast<size_t>(SY) * s.width + SX + i]; };
    if (d.format == kPixelFormat555 || d.format == kPixelFormat565) {
        for (int i = 0; i < n; ++i) {
            const int al = a(i);
            if (al == 0) continue;  // untouched, bit 15 of 555 included
            // Raising the weight by one maps alpha 1..255 to 2..256, so 255 yields the source
            // exactly. Alpha 1 over a field of 31 with source 0 gives 31 × 254 / 256 = 30.
            const int wgt = al ? al + 1 : 0;
            d.Set(x0 + i, Y, PerField(d.format, d.Get(x0 + i, Y), s.Get(SX + i, SY),
                                      [&](int dv, int sv, int) { return (dv * (256 - wgt) + sv * wgt) / 256; }));
        }
        return;
    }
    uint8_t* dp = d.At(x0, Y);
    const uint8_t* sp = s.At(SX, SY);
    // From here on the row is plain bytes, so the fourth byte of an 8888 pixel is blended like the
    // colour bytes, and k / bpp finds the pixel whose alpha applies.
    const int bytes = n * bpp;
    for (int k = 0; k < bytes; ++k) {
        const int al = a(k / bpp);
        const int dv = dp[k], sv = sp[k];
        if (d.format == kPixelFormatGdi) {
            // The added 255 makes both ends exact despite the division by 256: alpha 0 gives 255 ×
            // (d + 1) / 256, which truncates to d, and alpha 255 gives s in the same way. Alpha
            // 128 of 255 over 0 is (32640 + 255) / 256 = 128.
            dp[k] = static_cast<uint8_t>(((sv - dv) * al + 255 * dv + 255) / 256);
        } else if (!mmx || k >= bytes - bytes % 8) {
            dp[k] = static_cast<uint8_t>(RefTable(dv, sv, al));
        } else {
            // Groups count from the first drawn byte of the row, not from a memory address, so
            // clipping the left edge changes which pixels share a group. With three bytes per
            // pixel a group can also end inside a pixel.
            const int g = k - k % 8;
            bool all0 = true, all255 = true;
            for (int q = g; q < g + 8; ++q) {
                all0 = all0 && a(q / bpp) == 0;
                all255 = all255 && a(q / bpp) == 255;
            }
            // Only a group of uniform alpha keeps or copies its bytes exactly. In a mixed group
            // even a byte of alpha 0 is scaled: a destination of 200 becomes 200 × 255 / 256 =
            // 199.
            dp[k] = all0 ? dv : all255 ? sv : static_cast<uint8_t>((dv * (255 - al) + sv * al) / 256);
        }
    }
}

// --- Fixtures ---------------------------------------------------------------

// Alpha bytes in runs of 0, 255 and other values, so that whole groups of
// each kind occur.
std::vector<uint8_t> AlphaRuns(int w, int h, uint32_t seed) {
    // The sequence depends on the seed alone, so a failing case repeats exactly. Runs are 1 to 11
    // pixels long and carry on across row ends, since the plane is filled as one flat array.
    std::vector<uint8_t> a(static_cast<size_t>(w) * h);
    uint32_t v = seed * 747796405u + 1;
    size_t i = 0;
    while (i < a.size()) {
        v = v * 1664525u + 1013904223u;
        const int kind = (v >> 28) % 3;
        const size_t run = 1 + ((v >> 16) % 11);
        for (size_t k = 0; k < run && i < a.size(); ++k, ++i) {
            v = v * 1664525u + 1013904223u;
            a[i] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(v >> 24);
        }
    }
    return a;
}

void SetAlpha(CDirectDrawSurface& s, const std::vector<uint8_t>& a) {
    // An ASSERT in a helper returns from the helper only, so after a failure here the calling test
    // goes on with whatever plane the surface has.
    ASSERT_EQ(s.GetAlphaPlane()->SetData(a.data(), a.size()), 0);
}

// Every fourth source pixel becomes the key, and some become near-keys that
// must be copied.
void PlantKeys(CDirectDrawSurface& s, uint32_t seed) {
    const PixelFormat f = s.GetPixelFormat();
    const uint32_t key = f == kPixelFormat555 ? 0x03E0 : f == kPixelFormat565 ? 0x07E0 : 0x00FF00;
    // The key with its spare bits set behaves differently by layout: in 555 bit 15 makes it an
    // ordinary pixel that must be copied, in 8888 the fourth byte is ignored and it is still a
    // key. The remaining layouts have no spare bits and reuse the plain key.
    const uint32_t keyHigh = f == kPixelFormat555 ? 0x83E0 : f == kPixelFormat8888 ? 0xFF00FF00u : key;
    const uint32_t nearKey = f == kPixelFormat555 ? 0x03E1 : f == kPixelFormat565 ? 0x07E1 : 0x01FF00;
    // Runs of one kind, so that whole SIMD blocks of key and of picture occur
    // beside mixed ones.
    uint32_t v = seed;
    int run = 0;
    uint32_t kind = 0;
    for (int y = 0; y < s.GetHeight(); ++y) {
        for (int x = 0; x < s.GetWidth(); ++x) {
            // The test comes before the decrement, so a drawn length r covers r + 1 pixels, 1 to
            // 24 of them. The run is not reset at a row's end and may continue on the next row.
            if (run-- <= 0) {
                v = v * 1664525u + 1013904223u;
                run = static_cast<int>((v >> 8) % 24);
                kind = (v >> 24) % 8;
            }
            // Where the remaining count is a multiple of three, the kind comes from other bits of
            // v instead of the run's own kind, which breaks the runs up. The count stays within 0
            // to 23, so the shift is within 32 bits. Kinds 4 to 7 leave the random picture pixel
            // alone.
            switch (run % 3 == 0 ? (v >> (run % 24)) % 8 : kind) {
                case 0:
                case 1: testsupport::SetRaw(s, x, y, key); break;
                case 2: testsupport::SetRaw(s, x, y, keyHigh); break;
                case 3: testsupport::SetRaw(s, x, y, nearKey); break;
                default: break;
            }
        }
    }
}

// The last eight fields are in the argument order of Blt, with the source surface left out:
// destination corner, size, source corner.
struct BlitCase {
    const char* name;
    int dstW, dstH, srcW, srcH;
    int dx, dy, w, h, sx, sy;
};

// The rows named wholly outside, zero width, negative height, near INT_MAX and INT_MIN draw
// nothing, and Blt must answer 1 for them. The width INT_MAX row does draw, columns 3 to 9,
// provided the right edge is not computed in 32 bits.
const BlitCase kBlitCases[] = {
    {"whole odd width", 13, 7, 13, 7, 0, 0, 13, 7, 0, 0},
    {"one pixel wide", 5, 5, 5, 5, 2, 1, 1, 3, 4, 0},
    {"seven wide leaves a tail", 20, 6, 9, 6, 3, 0, 7, 6, 1, 0},
    {"corner cut at -5,-5", 12, 12, 10, 10, -5, -5, 10, 10, 0, 0},
    {"past right and bottom", 11, 9, 17, 17, 6, 5, 17, 17, 0, 0},
    {"source rect partly left of source", 15, 8, 9, 8, 4, 0, 9, 8, -3, -2},
    {"source rect past source end", 15, 8, 9, 8, 0, 0, 12, 12, 4, 3},
    {"wide blit of 33 pixels", 37, 3, 40, 3, 1, 0, 33, 3, 2, 0},
    {"source wholly outside", 10, 10, 10, 10, 0, 0, 5, 5, 10, 0},
    {"destination wholly outside", 10, 10, 10, 10, 10, 0, 5, 5, 0, 0},
    {"zero width", 10, 10, 10, 10, 0, 0, 0, 5, 0, 0},
    {"negative height", 10, 10, 10, 10, 0, 0, 5, -1, 0, 0},
    {"position near INT_MAX", 10, 10, 10, 10, INT_MAX - 2, 0, 5, 5, 0, 0},
    {"width INT_MAX", 10, 10, 10, 10, 3, 2, INT_MAX, 4, 0, 0},
    {"position INT_MIN", 10, 10, 10, 10, INT_MIN, 0, INT_MAX, 4, 0, 0},
};

// Layout, MMX flag, and whether AVX2 code may run (where the processor has it).
class BlitPaths : public ::testing::TestWithParam<std::tuple<PixelFormat, int, bool>> {
protected:
    void SetUp() override {
        host::SetMmxOverride(Mmx());
        host::SetAvx2Override(std::get<2>(GetParam()) ? -1 : 0);
    }
    // The overrides outlive a test object, so they are put back to -1, the value SetUp also uses
    // to let AVX2 run. Otherwise a forced path would carry over into the tests that follow.
    void TearDown() override {
        host::SetMmxOverride(-1);
        host::SetAvx2Override(-1);
    }
    PixelFormat Format() const { return std::get<0>(GetParam()); }
    int Mmx() const { return std::get<1>(GetParam()); }
};

// The clipped rectangle a case draws, as the per-pixel walk finds it.
RECT DrawnBounds(const BlitCase& c) {
    // The rectangle starts inside out so that the first row found replaces all four edges. If no
    // row is found, left is still INT_MAX and the result becomes all zeros, which is also what the
    // dirty rectangle must read after a blit that drew nothing.
    RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    ForEachDrawnRow(c.dstW, c.dstH, c.srcW, c.srcH, c.dx, c.dy, c.w, c.h, c.sx, c.sy,
                    [&](int y, int x0, int x1, int, int) {
                        r.left = std::min<LONG>(r.left, x0);
                        r.right = std::max<LONG>(r.right, x1);
                        r.top = std::min<LONG>(r.top, y);
                        r.bottom = std::max<LONG>(r.bottom, y + 1);
                    });
    if (r.left == INT_MAX) return RECT{0, 0, 0, 0};
    return r;
}

TEST_P(BlitPaths, BltModesMatchReference) {
    // Mode 0 copies every pixel and mode 2 blends by the source's alpha plane. 1 and 7 both skip
    // key pixels, so an unlisted number like 7 has to act as a keyed copy.
    for (int mode : {0, 1, 2, 7}) {
        for (const BlitCase& c : kBlitCases) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            CDirectDrawSurface dst, src;
            ASSERT_TRUE(MakeSurface(dst, Format(), c.dstW, c.dstH));
            ASSERT_TRUE(MakeSurface(src, Format(), c.srcW, c.srcH));
            testsupport::FillRandom(dst, 1);
            testsupport::FillRandom(src, 2);
            PlantKeys(src, 3);
            const std::vector<uint8_t> alpha = AlphaRuns(c.srcW, c.srcH, 4);
            SetAlpha(src, alpha);

            // The expectation begins as a copy of the destination, so the later comparison also
            // catches writes outside the clipped area.
            RawImage expect = Snapshot(dst);
            const RawImage s = Snapshot(src);
            ForEachDrawnRow(c.dstW, c.dstH, c.srcW, c.srcH, c.dx, c.dy, c.w, c.h, c.sx, c.sy,
                            [&](int y, int x0, int x1, int sy, int sx) {
                                if (mode == 2) {
                                    RefAlphaRow(expect, s, alpha, y, x0, x1, sy, sx, Mmx() != 0);
                                    return;
                                }
                                for (int x = x0; x < x1; ++x) {
                                    const uint32_t v = s.Get(sx + x - x0, sy);
                                    if (mode == 0 || !RefIsKey(Format(), v)) expect.Set(x, y, v);
                                }
                            });
            const RECT drawn = DrawnBounds(c);
            const bool any = drawn.right > drawn.left;
            // The answer and the dirty rectangle depend on the clipped area alone, not on whether
            // pixels changed: an area made up of keys or alpha 0 still counts as drawn. Dirty
            // tracking is not checked for the GDI layout.
            EXPECT_EQ(dst.Blt(c.dx, c.dy, c.w, c.h, &src, c.sx, c.sy, mode), any ? 0 : 1);
            EXPECT_EQ(FirstDifference(Snapshot(dst), expect), "");
            if (Format() != kPixelFormatGdi) {
                RECT dirty;
                dst.GetDirtyRect(&dirty);
                EXPECT_EQ(dirty.left, drawn.left);
                EXPECT_EQ(dirty.top, drawn.top);
                EXPECT_EQ(dirty.right, drawn.right);
                EXPECT_EQ(dirty.bottom, drawn.bottom);
            }
        }
    }
}

// Rows of a full-screen width and more, each alpha from 0 to 255 in ramps,
// long runs of 0 and of 255 that cover whole vector blocks at every
// alignment, short mixed runs and noise, blitted whole, cut at every side and
// from odd source columns.
TEST_P(BlitPaths, AlphaBltOverStructuredRows) {
    // At three bytes per pixel a full row is 2409 bytes, which is 301 groups of eight and a tail
    // of one byte. Eight rows take each of the four alpha patterns twice.
    constexpr int kW = 803, kH = 8;
    std::vector<uint8_t> alpha(static_cast<size_t>(kW) * kH);
    uint32_t v = 99;
    for (int y = 0; y < kH; ++y) {
        int run = 0, kind = 0;
        for (int x = 0; x < kW; ++x) {
            uint8_t& a = alpha[static_cast<size_t>(y) * kW + x];
            // The generator steps once per pixel whatever the pattern, so the noise in one row
            // does not depend on how the other rows use it.
            v = v * 1664525u + 1013904223u;
            if (run-- <= 0) {
                kind = (x / 7 + y) % 3;
                run = 17 + (x * 13 + y * 5) % 40;
            }
            switch (y % 4) {
                case 0: a = static_cast<uint8_t>(x + y); break;
                // The cast wraps modulo 256, and as 3 shares no factor with 256, this falling ramp
                // still passes through every alpha value.
                case 1: a = static_cast<uint8_t>(255 - 3 * x); break;
                case 2: a = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(v >> 24); break;
                default: {
                    // Blocks are 6 pixels wide in row 3 and 10 in row 7. Every fifth block is
                    // noise, and the others alternate between 255 and 0 by the parity of their
                    // number.
                    const int group = x / (y + 3);
                    a = group % 5 == 0 ? static_cast<uint8_t>(v >> 24) : group % 2 ? 255 : 0;
                    break;
                }
            }
        }
    }
    struct Area {
        const char* name;
        int dx, dy, w, h, sx, sy;
    } areas[] = {
        {"whole", 0, 0, kW, kH, 0, 0},
        {"cut at the top left", -21, -3, kW, kH, 0, 0},
        {"past the right and the bottom", 400, 5, kW, kH, 0, 0},
        {"odd source column, odd width", 3, 1, 777, 6, 5, 2},
    };
    for (const Area& c : areas) {
        SCOPED_TRACE(c.name);
        CDirectDrawSurface dst, src;
        // The destination is 8 columns wider and one row taller than the source, so even the whole
        // blit leaves a border that must stay as it was. Each area overlaps both surfaces, hence
        // the fixed answer 0 below.
        ASSERT_TRUE(MakeSurface(dst, Format(), kW + 8, kH + 1));
        ASSERT_TRUE(MakeSurface(src, Format(), kW, kH));
        testsupport::FillRandom(dst, 21);
        testsupport::FillRandom(src, 22);
        SetAlpha(src, alpha);
        RawImage expect = Snapshot(dst);
        const RawImage s = Snapshot(src);
        ForEachDrawnRow(kW + 8, kH + 1, kW, kH, c.dx, c.dy, c.w, c.h, c.sx, c.sy,
                        [&](int y, int x0, int x1, int sy, int sx) {
                            RefAlphaRow(expect, s, alpha, y, x0, x1, sy, sx, Mmx() != 0);
                        });
        EXPECT_EQ(dst.Blt(c.dx, c.dy, c.w, c.h, &src, c.sx, c.sy, 2), 0);
        EXPECT_EQ(FirstDifference(Snapshot(dst), expect), "");
    }
}

TEST_P(BlitPaths, BltWithinOneSurfaceMovesRowsIntact) {
    CDirectDrawSurface s;
    ASSERT_TRUE(MakeSurface(s, Format(), 9, 9));
    testsupport::FillRandom(s, 5);
    RawImage expect = Snapshot(s);
    // The expectation has to read from an untouched copy. Row 6 takes its pixels from row 3, which
    // the first pass of the loop has already overwritten in expect.
    const RawImage before = expect;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) expect.Set(x + 2, y + 3, before.Get(x, y));
    EXPECT_EQ(s.Blt(2, 3, 7, 6, &s, 0, 0, 0), 0);
    EXPECT_EQ(FirstDifference(Snapshot(s), expect), "");
}

struct FillCase {
    const char* name;
    int x, y, w, h;
    // 0 means something was filled and 2 that nothing was left after clipping. In the GDI layout
    // the test expects 0 for every row of the table.
    int result;  // of a surface in a DirectDraw format
};
const FillCase kFillCases[] = {
    {"inside", 2, 1, 5, 3, 0},
    {"corner -10,-10 20x20", -10, -10, 20, 20, 0},
    {"whole and more", -1, -1, 100, 100, 0},
    {"width INT_MAX at x 10 fills the last column", 10, 0, INT_MAX, 2, 0},
    {"width INT_MAX at x 3", 3, 0, INT_MAX, 2, 0},
    {"x INT_MIN", INT_MIN, 0, INT_MAX, 5, 2},
    {"right of the surface", 11, 0, 5, 5, 2},
    {"zero height", 0, 0, 5, 0, 2},
};

TEST_P(BlitPaths, FillRectPacksTheColourAndClips) {
    const int red = 0x1C5, green = 0x2A7, blue = 0x39;  // only the low bytes count
    for (const FillCase& c : kFillCases) {
        SCOPED_TRACE(c.name);
        CDirectDrawSurface dst;
        ASSERT_TRUE(MakeSurface(dst, Format(), 11, 7));
        testsupport::FillRandom(dst, 9);
        RawImage expect = Snapshot(dst);
        const uint32_t r = red & 0xFF, g = green & 0xFF, b = blue & 0xFF;
        uint32_t packed = r << 16 | g << 8 | b;
        // Each channel drops its low bits. 0xC5, 0xA7, 0x39 become 24, 20, 7 in 555, packed as
        // 0x6287, and 24, 41, 7 in 565, packed as 0xC527. In 8888 the fourth byte is written as 0.
        if (Format() == kPixelFormat555) packed = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        if (Format() == kPixelFormat565) packed = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
        RECT drawn{0, 0, 0, 0};
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 11; ++x) {
                // The right and bottom edges are summed in 64 bits, since x 10 plus a width of
                // INT_MAX does not fit an int.
                if (int64_t{x} < c.x || int64_t{x} >= int64_t{c.x} + c.w || y < c.y || int64_t{y} >= int64_t{c.y} + c.h)
                    continue;
                expect.Set(x, y, packed);
                // A filled pixel always makes right at least 1, so 0 means none has been seen. The
                // scan goes row by row from the left, so the first pixel fixes left and top, and
                // only right and bottom can still grow.
                if (drawn.right == 0) drawn = RECT{x, y, x + 1, y + 1};
                drawn.right = std::max<LONG>(drawn.right, x + 1);
                drawn.bottom = y + 1;
            }
        }
        const int result = dst.FillRect(c.x, c.y, c.w, c.h, red, green, blue);
        EXPECT_EQ(result, Format() == kPixelFormatGdi ? 0 : c.result);
        EXPECT_EQ(FirstDifference(Snapshot(dst), expect), "");
        RECT dirty;
        dst.GetDirtyRect(&dirty);
        if (Format() != kPixelFormatGdi) {
            EXPECT_EQ(std::make_tuple(dirty.left, dirty.top, dirty.right, dirty.bottom),
                      std::make_tuple(drawn.left, drawn.top, drawn.right, drawn.bottom));
        }
    }
}

TEST_P(BlitPaths, InvertAndAddBrightnessMatchReference) {
    for (int w : {1, 6, 7}) {
        for (int level : {0, 8, 100, 255, 0x1FF}) {
            SCOPED_TRACE("width " + std::to_string(w) + ", level " + std::to_string(level));
            CDirectDrawSurface dst, src;
            ASSERT_TRUE(MakeSurface(dst, Format(), w, 3));
            ASSERT_TRUE(MakeSurface(src, Format(), w, 3));
            testsupport::FillRandom(dst, 11);
            testsupport::FillRandom(src, 12);
            const RawImage s = Snapshot(src);
            RawImage expect = Snapshot(dst);
            // Only the low byte of the level counts, so 0x1FF has to act like 255.
            const int l = level & 0xFF;
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < w; ++x) {
                    const uint32_t v = s.Get(x, y);
                    uint32_t out;
                    if (Format() == kPixelFormat555 || Format() == kPixelFormat565) {
                        out = PerField(Format(), 0, v, [&](int, int sv, int max) {
                            // A maximum of 63 identifies the 6-bit green of 565, which gets a
                            // quarter of the level where 5-bit fields get an eighth: level 100
                            // adds 25 to green and 12 to red and blue. The sum is clamped, because
                            // PerField would wrap it.
                            return std::min(sv + (max == 63 ? l >> 2 : l >> 3), max);
                        });
                    } else {
                        out = 0;
                        // The loop covers all bytes of the pixel, so in 8888 the fourth byte is
                        // brightened and clamped as well.
                        for (int k = 0; k < BytesPerPixel(Format()); ++k)
                            out |= static_cast<uint32_t>(std::min<int>(((v >> (8 * k)) & 0xFF) + l, 255)) << (8 * k);
                    }
                    expect.Set(x, y, out);
                }
            }
            EXPECT_EQ(dst.AddBrightness(&src, level), 0);
            EXPECT_EQ(FirstDifference(Snapshot(dst), expect), "");

            // Invert works on what AddBrightness left behind, so its expectation is built from the
            // previous one. The masks show that bit 15 of 555 and the fourth byte of 8888 come out
            // as 0 rather than inverted.
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < w; ++x) {
                    const uint32_t v = expect.Get(x, y);
                    switch (Format()) {
                        case kPixelFormat555: expect.Set(x, y, ~v & 0x7FFF); break;
                        case kPixelFormat565: expect.Set(x, y, ~v & 0xFFFF); break;
                        case kPixelFormat8888: expect.Set(x, y, ~v & 0xFFFFFF); break;
                        default: expect.Set(x, y, ~v & 0xFFFFFF); break;
                    }
                }
            }
            EXPECT_EQ(dst.Invert(), 0);
            EXPECT_EQ(FirstDifference(Snapshot(dst), expect), "");
        }
    }
}

TEST_P(BlitPaths, TwoImageBlitsRefuseASourceOfAnotherLayoutOrSize) {
    const PixelFormat other = Format() == kPixelFormat8888 ? kPixelFormat565 : kPixelFormat8888;
    CDirectDrawSurface dst, src;
    ASSERT_TRUE(MakeSurface(dst, Format(), 8, 4));
    ASSERT_TRUE(MakeSurface(src, other, 2, 2));
    testsupport::FillRandom(dst, 1);
    testsupport::FillRandom(src, 2);
    const RawImage before = Snapshot(dst);
    // The rectangle overlaps the 2 × 2 source, so the answer 1 comes from the differing layout and
    // not from clipping everything away.
    EXPECT_EQ(dst.Blt(0, 0, 8, 4, &src, 0, 0, 0), 1);
    EXPECT_EQ(dst.Blt(0, 0, 8, 4, &src, 0, 0, 2), 1);
    EXPECT_EQ(dst.InnerAlphaBlt(0, 0, 8, 4, &src, 0, 0), 1);
    EXPECT_EQ(dst.AddBrightness(&src, 10), 1);
    CDirectDrawSurface smaller;
    // Same layout but one row short: AddBrightness takes no rectangle, so the sizes have to match
    // exactly.
    ASSERT_TRUE(MakeSurface(smaller, Format(), 8, 3));
    EXPECT_EQ(dst.AddBrightness(&smaller, 10), 1);
    EXPECT_EQ(FirstDifference(Snapshot(dst), before), "");
    EXPECT_FALSE(dst.IsDirty());
}

TEST_P(BlitPaths, ACopyOntoItselfMovesLikeMemmoveAndMarksTheAreaDrawn) {
    struct Case {
        const char* name;
        int dx, dy, w, h, sx, sy;
        // The area that must be marked, and also the area whose pixels are predicted. A copy to
        // the same place is marked too, although no pixel changes.
        RECT dirty;
    } cases[] = {
        {"same place", 0, 0, 9, 5, 0, 0, {0, 0, 9, 5}},
        {"same place, clipped", -2, -1, 20, 20, -2, -1, {0, 0, 9, 5}},
        {"one right", 1, 0, 8, 5, 0, 0, {1, 0, 9, 5}},
        {"one down", 0, 1, 9, 4, 0, 0, {0, 1, 9, 5}},
        {"one up and left", 0, 0, 8, 4, 1, 1, {0, 0, 8, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDirectDrawSurface s;
        ASSERT_TRUE(MakeSurface(s, Format(), 9, 5));
        testsupport::FillRandom(s, 3);
        // Cleared first so that the rectangle read later comes from the Blt alone.
        s.ClearDirtyRect();
        const RawImage before = Snapshot(s);
        RawImage expect = before;
        for (int y = c.dirty.top; y < c.dirty.bottom; ++y)
            for (int x = c.dirty.left; x < c.dirty.right; ++x) expect.Set(x, y, before.Get(x - c.dx + c.sx, y - c.dy + c.sy));
        EXPECT_EQ(s.Blt(c.dx, c.dy, c.w, c.h, &s, c.sx, c.sy, 0), 0);
        EXPECT_EQ(FirstDifference(Snapshot(s), expect), "");
        if (Format() != kPixelFormatGdi) {
            RECT dirty;
            s.GetDirtyRect(&dirty);
            EXPECT_EQ(std::make_tuple(dirty.left, dirty.top, dirty.right, dirty.bottom),
                      std::make_tuple(c.dirty.left, c.dirty.top, c.dirty.right, c.dirty.bottom));
        }
    }
}

TEST_P(BlitPaths, InnerAlphaBltOfItselfOrWithoutPlaneChangesNothing) {
    CDirectDrawSurface dst, src;
    ASSERT_TRUE(MakeSurface(dst, Format(), 9, 5));
    ASSERT_TRUE(MakeSurface(src, Format(), 9, 5));
    testsupport::FillRandom(dst, 1);
    testsupport::FillRandom(src, 2);
    // The surface gets a real plane of 9 × 5 = 45 bytes, so the answer 4 is due to the source
    // being the destination itself, not to a lack of alpha.
    SetAlpha(dst, std::vector<uint8_t>(45, 200));
    const RawImage before = Snapshot(dst);
    EXPECT_EQ(dst.InnerAlphaBlt(0, 0, 9, 5, &dst, 0, 0), 4);
    // An all-zero plane, then no plane at all.
    EXPECT_EQ(dst.Blt(0, 0, 9, 5, &src, 0, 0, 2), 0);
    if (Format() != kPixelFormatGdi) {
        EXPECT_TRUE(dst.IsDirty());
    }
    src.GetAlphaPlane()->Free();
    EXPECT_EQ(dst.InnerAlphaBlt(0, 0, 9, 5, &src, 0, 0), 0);
    EXPECT_EQ(FirstDifference(Snapshot(dst), before), "");
}

TEST_P(BlitPaths, SurfaceWithoutPixelsDrawsNothing) {
    CDirectDrawSurface dst, src;
    ASSERT_TRUE(MakeSurface(dst, Format(), 6, 4));
    ASSERT_TRUE(MakeSurface(src, Format(), 6, 4));
    src.Free();
    // The format is set again after Free, so that the refusals below cannot be put down to
    // differing layouts.
    src.SetPixelFormat(Format());
    EXPECT_NE(dst.Blt(0, 0, 6, 4, &src, 0, 0, 0), 0);
    EXPECT_NE(src.Blt(0, 0, 6, 4, &dst, 0, 0, 0), 0);
    // The DIB's fill answers 0 whatever it did.
    EXPECT_EQ(src.FillRect(0, 0, 6, 4, 1, 2, 3) != 0, Format() != kPixelFormatGdi);
    EXPECT_NE(src.Invert(), 0);
    EXPECT_NE(src.AddBrightness(&dst, 3), 0);
    EXPECT_EQ(src.Lock(), nullptr);
    EXPECT_FALSE(src.IsDirty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, BlitPaths,
                         ::testing::Combine(::testing::ValuesIn(AllPixelFormats()), ::testing::Values(0, 1),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             // The suffixes keep the four path combinations of a layout apart, as
                             // GoogleTest needs a unique name for each instance.
                             return FormatName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_Mmx" : "_Plain") +
                                    (std::get<2>(info.param) ? "" : "_NoAvx2");
                         });

// The examples the blitters are known by, as literal values.
TEST(BlitValues, KnownPixels) {
    struct Row {
        const char* name;
        PixelFormat format;
        int mmx;
        uint32_t d, s;
        uint8_t alpha;
        int mode;
        uint32_t expect;
    };
    // Eight 3-byte pixels fill exactly three groups of eight, so the all-255 row has no tail and
    // is copied whole. The near-key row has alpha 0 and is still copied, which shows that mode 1
    // ignores the plane.
    const Row rows[] = {
        {"565 key keeps the destination", 565, 0, 0x1234, 0x07E0, 0, 1, 0x1234},
        {"565 near key is copied", 565, 0, 0x1234, 0x07E1, 0, 1, 0x07E1},
        {"555 key with bit 15 is copied", 555, 0, 0x1234, 0x83E0, 0, 1, 0x83E0},
        {"8888 key ignores the fourth byte", 8888, 0, 0x11223344, 0xFF00FF00, 0, 1, 0x11223344},
        {"565 alpha 255 gives the source", 565, 0, 0xFFFF, 0x1234, 255, 2, 0x1234},
        {"565 alpha 1 takes 2/256 of 31 toward 0", 565, 1, 0x001F, 0x0000, 1, 2, 0x001E},
        {"888 all-255 group copies exactly", 888, 1, 0x000000, 0xFEFDFC, 255, 2, 0xFEFDFC},
        {"GDI alpha 128 of 255 over 0", 0, 1, 0x000000, 0xFFFFFF, 128, 2, 0x808080},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host::SetMmxOverride(r.mmx);
        CDirectDrawSurface dst, src;
        ASSERT_TRUE(MakeSurface(dst, r.format, 8, 1));
        ASSERT_TRUE(MakeSurface(src, r.format, 8, 1));
        for (int x = 0; x < 8; ++x) {
            testsupport::SetRaw(dst, x, 0, r.d);
            testsupport::SetRaw(src, x, 0, r.s);
        }
        src.GetAlphaPlane()->Fill(r.alpha);
        dst.Blt(0, 0, 8, 1, &src, 0, 0, r.mode);
        for (int x = 0; x < 8; ++x) EXPECT_EQ(testsupport::GetRaw(dst, x, 0), r.expect) << "x " << x;
    }
    host::SetMmxOverride(-1);
}

// The groups of eight bytes ignore pixel borders. The first holds pixels 0 and 1 and two bytes of
// pixel 2, so it mixes alpha 255 with 128, and pixel 0 is blended by the dividing formula instead
// of being copied.
TEST(BlitValues, MixedMmxGroupRoundsFullAlphaBytesDown) {
    host::SetMmxOverride(1);
    CDirectDrawSurface dst, src;
    ASSERT_TRUE(MakeSurface(dst, kPixelFormat888, 8, 1));
    ASSERT_TRUE(MakeSurface(src, kPixelFormat888, 8, 1));
    for (int x = 0; x < 8; ++x) {
        testsupport::SetRaw(dst, x, 0, 0);
        testsupport::SetRaw(src, x, 0, 0xC8C8C8);
    }
    // Pixel 1 shares its group with the half-transparent pixel 2.
    const uint8_t alpha[8] = {255, 255, 128, 255, 255, 255, 255, 255};
    src.GetAlphaPlane()->SetData(alpha, 8);
    dst.Blt(0, 0, 8, 1, &src, 0, 0, 2);
    EXPECT_EQ(testsupport::GetRaw(dst, 0, 0), 0xC7C7C7u);  // floor(255 × 200 / 256) = 199
    EXPECT_EQ(testsupport::GetRaw(dst, 7, 0), 0xC8C8C8u);  // the tail of the row uses the tables
    host::SetMmxOverride(-1);
}

// The only test of this program that draws noise, so both generators start
// from their first state; run again in the same program, it goes on from
// where its last run left them, as they do.
TEST(BlitValues, NoiseFollowsTheGeneratorFromItsFirstState) {
    // The GDI layout has a generator of its own and the other layouts share one. The state carries
    // over from surface to surface, so the order of formats and widths is part of the expectation.
    static uint32_t surfaceState = 1, dibState = 1;
    for (PixelFormat f : AllPixelFormats()) {
        SCOPED_TRACE(FormatName(f));
        for (int w : {1, 5}) {
            CDirectDrawSurface s;
            ASSERT_TRUE(MakeSurface(s, f, w, 2));
            testsupport::FillRandom(s, 3);
            RawImage expect = Snapshot(s);
            uint32_t& state = f == kPixelFormatGdi ? dibState : surfaceState;
            for (int y = 0; y < 2; ++y) {
                // One value serves two neighbouring pixels, and an odd last column is left alone.
                // Width 1 therefore draws nothing and does not advance the generator, while width
                // 5 uses two values per row.
                for (int x = 0; x + 1 < w; x += 2) {
                    state = state * 1103515245u + 12345u;
                    const uint32_t v = (state >> 16) & 0xFF;
                    uint32_t grey = v * 0x010101u;
                    // 0x0421 has a 1 at the bottom of each 5-bit field, so the product repeats the
                    // grey in all three: 200 gives 25 × 0x0421 = 0x6739.
                    if (f == kPixelFormat555) grey = (v >> 3) * 0x0421;
                    if (f == kPixelFormat565) grey = (v >> 3) << 11 | (v >> 2) << 5 | (v >> 3);
                    expect.Set(x, y, grey);
                    expect.Set(x + 1, y, grey);
                }
            }
            EXPECT_EQ(s.Noise(0, 0, 0, 0), 0);
            EXPECT_EQ(FirstDifference(Snapshot(s), expect), "");
        }
    }
}

TEST(BlitValues, CopyFromDibNeedsTheSameSize) {
    CDIB dib;
    ASSERT_EQ(dib.Create(6, 3, 1, 24), 0);
    dib.FillRect(0, 0, 6, 3, 0x10, 0x80, 0xF0);
    for (PixelFormat f : AllPixelFormats()) {
        SCOPED_TRACE(FormatName(f));
        CDirectDrawSurface s;
        // One column wider than the DIB, which is enough for a refusal with 1 and no pixel
        // changed.
        ASSERT_TRUE(MakeSurface(s, f, 7, 3));
        const RawImage before = Snapshot(s);
        EXPECT_EQ(s.CopyFromDib(&dib), 1);
        EXPECT_EQ(FirstDifference(Snapshot(s), before), "");
        CDirectDrawSurface t;
        ASSERT_TRUE(MakeSurface(t, f, 6, 3));
        EXPECT_EQ(t.CopyFromDib(&dib), 0);
        // The colour packs to 0x0A1E in 555 and 0x141E in 565. The DIB is a single colour, so
        // checking the bottom right pixel also shows that the copy reached the last row and
        // column.
        const uint32_t expect = f == 555   ? (0x10 >> 3) << 10 | (0x80 >> 3) << 5 | 0xF0 >> 3
                                : f == 565 ? (0x10 >> 3) << 11 | (0x80 >> 2) << 5 | 0xF0 >> 3
                                           : 0x1080F0;
        EXPECT_EQ(testsupport::GetRaw(t, 5, 2), expect);
        if (f != kPixelFormatGdi) {
            RECT dirty;
            t.GetDirtyRect(&dirty);
            EXPECT_EQ(std::make_tuple(dirty.left, dirty.top, dirty.right, dirty.bottom), std::make_tuple(0, 0, 6, 3));
        }
    }
}

}  // namespace
