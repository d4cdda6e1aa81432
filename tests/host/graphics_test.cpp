// Device contexts: the conversion rules between layouts, clipping on both
// sides, the stretch rule and GetPixel; and the off-screen surfaces.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "host/display/ddraw.h"
#include "host/graphics/gdi.h"

namespace {

using host::PixelLayout;

// A DC over a vector the test owns, with a padded pitch.
struct Image {
    // Members initialise in declaration order, so pitch must come before bytes and bytes before
    // dc, which takes bytes.data(). A Bgr24 image 5 wide gets a pitch of 5 × 3 + 3 = 18. The 0xA5
    // fill marks bytes that nothing has written yet, padding included.
    Image(PixelLayout layout, int w, int h, int padding = 3)
        : pitch(w * host::BytesPerPixel(layout) + padding), bytes(static_cast<size_t>(pitch) * h, 0xA5),
          dc(host::CreateMemoryDC(bytes.data(), w, h, pitch, layout)) {}
    // The body runs before the vector is destroyed, so the DC never outlives the pixels under it.
    ~Image() { host::DeleteDC(dc); }
    int pitch;
    std::vector<uint8_t> bytes;
    HDC dc;
};

// Writes straight through the DC's layout and pixel address, so test pictures don't depend on the
// blits they check.
void Put(Image& img, int x, int y, host::Rgb8 c) { host::WritePixel(img.dc->Layout(), img.dc->PixelAt(x, y), c); }

TEST(Conversion, FieldsExpandByShiftAndTruncateOnWrite) {
    struct Row {
        PixelLayout layout;
        std::vector<uint8_t> raw;
        host::Rgb8 read;
    };
    // Raw bytes are little-endian: {0xE0, 0x07} is 0x07E0, green 63, which reads as 63 << 2 =
    // 0xFC. High bits are not repeated into the low ones, so white in Rgb565 reads as F8, FC, F8
    // and not as FF. The fourth byte of Bgrx32, 9 here, has no effect on the colour.
    const Row rows[] = {
        {PixelLayout::Rgb565, {0xE0, 0x07}, {0, 0xFC, 0}},
        {PixelLayout::Rgb565, {0xFF, 0xFF}, {0xF8, 0xFC, 0xF8}},
        {PixelLayout::Rgb555, {0xE0, 0x03}, {0, 0xF8, 0}},
        {PixelLayout::Rgb555, {0xFF, 0xFF}, {0xF8, 0xF8, 0xF8}},
        {PixelLayout::Bgr24, {1, 2, 3}, {3, 2, 1}},
        {PixelLayout::Bgrx32, {1, 2, 3, 9}, {3, 2, 1}},
    };
    for (const Row& r : rows) {
        const host::Rgb8 c = host::ReadPixel(r.layout, r.raw.data());
        EXPECT_EQ(std::make_tuple(c.r, c.g, c.b), std::make_tuple(r.read.r, r.read.g, r.read.b));
    }
    // Starting from all ones shows that a write replaces the whole pixel and doesn't merely set
    // bits. In Rgb555 green 0xFF becomes 31 << 5 = 0x03E0, and blue 0x07 becomes 7 >> 3 = 0.
    uint8_t p[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    host::WritePixel(PixelLayout::Rgb555, p, {0x00, 0xFF, 0x07});
    EXPECT_EQ(p[0] | p[1] << 8, 0x03E0);  // bit 15 cleared, low bits dropped
    host::WritePixel(PixelLayout::Rgb565, p, {0x00, 0xFF, 0x00});
    EXPECT_EQ(p[0] | p[1] << 8, 0x07E0);
    // The unused fourth byte must be written as 0, whatever it held before.
    host::WritePixel(PixelLayout::Bgrx32, p, {0x10, 0x20, 0x30});
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0}));
}

TEST(Conversion, BitBltBetweenEveryPairOfLayouts) {
    const PixelLayout layouts[] = {PixelLayout::Bgr24, PixelLayout::Bgrx32, PixelLayout::Rgb565, PixelLayout::Rgb555};
    for (PixelLayout from : layouts) {
        for (PixelLayout to : layouts) {
            Image src(from, 5, 2), dst(to, 5, 2);
            for (int i = 0; i < 10; ++i) {
                // Gives each of the ten pixels its own colour, within a byte throughout: the last,
                // i = 9, is (225, 75, 63). A pixel copied from the wrong place therefore shows.
                Put(src, i % 5, i / 5, {static_cast<uint8_t>(i * 25), static_cast<uint8_t>(255 - i * 20),
                                        static_cast<uint8_t>(i * 7)});
            }
            ASSERT_EQ(host::BitBlt(dst.dc, 0, 0, 5, 2, src.dc, 0, 0, SRCCOPY), TRUE);
            for (int i = 0; i < 10; ++i) {
                // The expected bytes start from the colour as the source layout kept it, not from
                // the one passed to Put, since a 16-bit source has already dropped low bits.
                // Converting that colour once with WritePixel must give exactly what the blit
                // wrote.
                const host::Rgb8 s = host::ReadPixel(from, src.dc->PixelAt(i % 5, i / 5));
                uint8_t once[4] = {};
                host::WritePixel(to, once, s);
                ASSERT_EQ(std::memcmp(dst.dc->PixelAt(i % 5, i / 5), once, host::BytesPerPixel(to)), 0)
                    << static_cast<int>(from) << "->" << static_cast<int>(to) << " pixel " << i;
            }
            // The row padding is not written.
            EXPECT_EQ(dst.bytes[static_cast<size_t>(dst.pitch) - 1], 0xA5);
        }
    }
}

TEST(Clipping, BitBltClipsBothImagesAndKeepsTheRest) {
    struct Row {
        const char* name;
        int x, y, w, h, sx, sy;
        int drawn;  // pixels written
    };
    // With x = -2 and w = 4 the columns are -2 to 1, so two are visible. From source (2, 2) only 2
    // × 2 pixels exist, so four are drawn. The extreme rows would overflow an int if edges were
    // added carelessly; INT_MIN + INT_MAX is -1, so that source span ends before column 0.
    const Row rows[] = {
        {"inside", 1, 1, 2, 2, 0, 0, 4},     {"left of destination", -2, 0, 4, 1, 0, 0, 2},
        {"past source", 0, 0, 4, 4, 2, 2, 4}, {"negative source", 0, 0, 3, 1, -1, 0, 2},
        {"far outside", INT_MAX, 0, 4, 4, 0, 0, 0}, {"huge width", 0, 0, INT_MAX, 1, INT_MIN, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Image src(PixelLayout::Bgrx32, 4, 4), dst(PixelLayout::Bgrx32, 4, 4);
        // The source padding is filled as well, so a copy that ran past a row's end would raise
        // the count below.
        std::memset(src.bytes.data(), 0x11, src.bytes.size());
        host::BitBlt(dst.dc, r.x, r.y, r.w, r.h, src.dc, r.sx, r.sy, SRCCOPY);
        int written = 0;
        for (uint8_t b : dst.bytes) written += b == 0x11;
        // Four bytes count for each pixel, so a blit between two Bgrx32 images must carry the
        // unused byte over too, where WritePixel would store 0.
        EXPECT_EQ(written, 4 * r.drawn);
    }
}

TEST(Stretch, EnlargesByRepeatingAndShrinksByAnd) {
    Image src(PixelLayout::Bgr24, 3, 1);
    Put(src, 0, 0, {0xF0, 0x0F, 0xFF});
    Put(src, 1, 0, {0x3C, 0xFF, 0x81});
    Put(src, 2, 0, {0x01, 0x02, 0x04});
    // 3 → 7: destination i takes source floor(i × 3 / 7).
    Image wide(PixelLayout::Bgr24, 7, 2);
    EXPECT_EQ(host::StretchBlt(wide.dc, 0, 0, 7, 2, src.dc, 0, 0, 3, 1, SRCCOPY), TRUE);
    // For example, 2 × 3 / 7 gives 0, 3 × 3 / 7 gives 1 and 5 × 3 / 7 gives 2. The check reads row
    // 1, which also proves that the single source row is repeated downwards.
    const int expectCol[7] = {0, 0, 0, 1, 1, 2, 2};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(host::GetPixel(wide.dc, i, 1), host::GetPixel(src.dc, expectCol[i], 0)) << i;
    }
    // 3 → 1 combines all three by AND.
    Image one(PixelLayout::Bgr24, 1, 1);
    host::StretchBlt(one.dc, 0, 0, 1, 1, src.dc, 0, 0, 3, 1, SRCCOPY);
    // This comes to (0, 2, 0). Picking the last pixel alone would give (1, 2, 4), so the result
    // tells combining from choosing.
    EXPECT_EQ(host::GetPixel(one.dc, 0, 0), RGB(0xF0 & 0x3C & 0x01, 0x0F & 0xFF & 0x02, 0xFF & 0x81 & 0x04));
    // 3 → 2: columns {0} and {1, 2}.
    Image two(PixelLayout::Bgr24, 2, 1);
    host::StretchBlt(two.dc, 0, 0, 2, 1, src.dc, 0, 0, 3, 1, SRCCOPY);
    EXPECT_EQ(host::GetPixel(two.dc, 0, 0), RGB(0xF0, 0x0F, 0xFF));
    // Destination column 1 covers source columns from floor(1 × 3 / 2) = 1 up to, but not
    // including, floor(2 × 3 / 2) = 3.
    EXPECT_EQ(host::GetPixel(two.dc, 1, 0), RGB(0x3C & 0x01, 0xFF & 0x02, 0x81 & 0x04));
}

TEST(Stretch, ClipsAndRefusesEmptySizes) {
    Image src(PixelLayout::Bgr24, 2, 2), dst(PixelLayout::Bgr24, 4, 4);
    std::memset(src.bytes.data(), 0x22, src.bytes.size());
    const std::vector<uint8_t> before = dst.bytes;
    // A zero size and a negative one both return FALSE; a negative width doesn't mean mirroring
    // here. The whole buffer, padding included, must stay as it was.
    EXPECT_EQ(host::StretchBlt(dst.dc, 0, 0, 0, 4, src.dc, 0, 0, 2, 2, SRCCOPY), FALSE);
    EXPECT_EQ(host::StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, -2, 2, SRCCOPY), FALSE);
    EXPECT_EQ(dst.bytes, before);
    // Source 2 × 2 from (1, 1): only its top-left pixel exists, so only the
    // destination's top-left 2 × 2 pixels are written.
    EXPECT_EQ(host::StretchBlt(dst.dc, -1, 0, 5, 4, src.dc, 1, 1, 2, 2, SRCCOPY), TRUE);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool written = dst.dc->PixelAt(x, y)[0] == 0x22;
            const int i = x + 1;  // destination column within the stretch
            // The stretch starts at x = -1, so visible column 0 is its column 1. Columns 1 and 2
            // give 2 / 5 and 4 / 5, both source column 0; column 3 gives 6 / 5 = 1, which lies
            // outside the source. Rows 0 and 1 likewise map to source row 0.
            EXPECT_EQ(written, i * 2 / 5 == 0 && y * 2 / 4 == 0) << x << "," << y;
        }
    }
}

TEST(DibSections, SizeRulesAndZeroedMemory) {
    EXPECT_EQ(host::CreateDibSection(0, 4), nullptr);
    EXPECT_EQ(host::CreateDibSection(16385, 4), nullptr);
    EXPECT_EQ(host::CreateDibSection(4, 16387), nullptr);
    HBITMAP b = host::CreateDibSection(5, 9);
    ASSERT_NE(b, nullptr);
    // Five three-byte pixels take 15 bytes, and rounding up to a multiple of four gives 16.
    EXPECT_EQ(b->Pitch(), 16);
    for (int i = 0; i < 16 * 9; ++i) ASSERT_EQ(b->Bits()[i], 0);
    // The second argument limits the rows the DC shows: row 7 is outside it although the bitmap
    // has nine. Asking for more rows than the bitmap has, 10 here, gives null.
    HDC dc = host::CreateDibDC(b, 7);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(host::GetPixel(dc, 0, 7), CLR_INVALID);
    EXPECT_EQ(host::CreateDibDC(b, 10), nullptr);
    host::DeleteDC(dc);
    EXPECT_TRUE(host::DeleteObject(b));
}

TEST(OffscreenSurfaces, LayoutPitchAndDescription) {
    LPDIRECTDRAW dd = nullptr;
    ASSERT_EQ(host::DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    struct Row {
        PixelLayout layout;
        int width;
        LONG pitch;
        DWORD bits;
    };
    // Rows are padded to a multiple of four bytes: 3 × 2 = 6 becomes 8 and 5 × 3 = 15 becomes 16,
    // while 8 and 12 stay as they are.
    const Row rows[] = {{PixelLayout::Rgb565, 3, 8, 16},
                        {PixelLayout::Rgb555, 4, 8, 16},
                        {PixelLayout::Bgr24, 5, 16, 24},
                        {PixelLayout::Bgrx32, 3, 12, 32}};
    for (const Row& r : rows) {
        DDSURFACEDESC d{};
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = r.width;
        d.dwHeight = 6;
        d.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN;
        d.ddpfPixelFormat = host::DescribeLayout(r.layout);
        LPDIRECTDRAWSURFACE s = nullptr;
        ASSERT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        DDSURFACEDESC got{};
        ASSERT_EQ(s->Lock(nullptr, &got, DDLOCK_WAIT, nullptr), DD_OK);
        EXPECT_EQ(got.lPitch, r.pitch);
        EXPECT_EQ(got.dwHeight, 6u);
        EXPECT_EQ(got.ddpfPixelFormat.dwRGBBitCount, r.bits);
        EXPECT_EQ(got.ddsCaps.dwCaps, d.ddsCaps.dwCaps);
        const uint8_t* bits = static_cast<const uint8_t*>(got.lpSurface);
        for (int i = 0; i < r.pitch * 6; ++i) ASSERT_EQ(bits[i], 0);
        HDC dc = nullptr;
        ASSERT_EQ(s->GetDC(&dc), DD_OK);
        // The DC must draw on the very memory that Lock returned, not on a copy.
        EXPECT_EQ(dc->Bits(), bits);
        s->ReleaseDC(dc);
        s->Release();
    }
    DDSURFACEDESC bad{};
    bad.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
    bad.dwWidth = 0;
    bad.dwHeight = 4;
    // A non-null start value proves that the failing call itself sets the pointer to null.
    LPDIRECTDRAWSURFACE s = reinterpret_cast<LPDIRECTDRAWSURFACE>(1);
    EXPECT_NE(dd->CreateSurface(&bad, &s, nullptr), DD_OK);
    EXPECT_EQ(s, nullptr);
    bad.dwWidth = 16385;
    EXPECT_NE(dd->CreateSurface(&bad, &s, nullptr), DD_OK);
    dd->Release();
}

}  // namespace
