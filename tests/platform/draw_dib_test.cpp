// The BMP reader, DIB images and alpha planes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/graphics/gdi.h"
#include "platform/draw/dib.h"
#include "platform/draw/direct_draw_surface.h"
#include "platform/files/archive.h"
#include "support/archive_writer.h"
#include "support/bmp_writer.h"
#include "support/draw_fixture.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace {

using testsupport::BmpPicture;
using testsupport::MakeTestPicture;
using testsupport::PutLe16;
using testsupport::PutLe32;
using testsupport::WriteBmp24;
using testsupport::WriteBmp32;

// Expects the image to hold the picture, its alpha plane included.
void ExpectPicture(CDIB& dib, const BmpPicture& p, bool withAlpha) {
    // A failed ASSERT leaves this helper but not the test that called it. The size checks come
    // first because the loops below index both images by p.width and p.height.
    ASSERT_EQ(dib.IsCreated(), 1);
    ASSERT_EQ(dib.GetWidth(), p.width);
    ASSERT_EQ(dib.GetHeight(), p.height);
    // Rows are rounded up to a multiple of 4 bytes: width 3 needs 9 and takes 12, width 5 needs 15
    // and takes 16.
    EXPECT_EQ(dib.GetPitch(), (3 * p.width + 3) & ~3);
    EXPECT_EQ(dib.HasAlpha(), withAlpha ? 1 : 0);
    for (int y = 0; y < p.height; ++y) {
        // Row y starts y pitches into the bits, so the image lies in memory with its top row
        // first.
        ASSERT_EQ(dib.GetRow(y), dib.GetBits() + static_cast<size_t>(y) * dib.GetPitch());
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* got = dib.GetRow(y) + 3 * x;
            const uint8_t* want = p.Pixel(x, y);
            ASSERT_EQ(std::vector<uint8_t>(got, got + 3), std::vector<uint8_t>(want, want + 3)) << x << "," << y;
            // The plane is read even for a picture without alpha: it must then still exist at the
            // picture's size and hold zeros.
            const uint8_t a = dib.GetAlphaPlane()->GetRow(y)[x];
            ASSERT_EQ(a, withAlpha ? p.alpha[static_cast<size_t>(y) * p.width + x] : 0) << x << "," << y;
        }
    }
    // The two spare rows below the picture stay zero.
    const uint8_t* spare = dib.GetBits() + static_cast<size_t>(p.height) * dib.GetPitch();
    for (int i = 0; i < 2 * dib.GetPitch(); ++i) ASSERT_EQ(spare[i], 0);
}

// The result is the code LoadFromMemory must return, 0 for a loaded picture and 3 for a refused
// file. The picture and alpha members are compared only when it is 0.
struct BmpCase {
    const char* name;
    std::vector<uint8_t> file;
    int result;
    BmpPicture picture;
    bool alpha;
};

std::vector<BmpCase> BmpCases() {
    std::vector<BmpCase> cases;
    auto add24 = [&](const char* name, int w, int h, bool alpha) {
        BmpPicture p = MakeTestPicture(w, h, static_cast<uint32_t>(w * 31 + h), alpha);
        cases.push_back({name, WriteBmp24(p), 0, p, alpha});
    };
    auto add32 = [&](const char* name, int w, int h) {
        BmpPicture p = MakeTestPicture(w, h, static_cast<uint32_t>(w * 17 + h), true);
        cases.push_back({name, WriteBmp32(p), 0, p, true});
    };
    add24("24 bits, width 3 (pitch 12)", 3, 2, false);
    add24("24 bits, width 1", 1, 4, false);
    add24("24 bits, width 4 without padding", 4, 3, false);
    add24("24 bits, width 7 with alpha block", 7, 5, true);
    add24("24 bits, 8 x 2 alpha block", 8, 2, true);
    {
        // The BMP file header takes 14 bytes, so a 124-byte info header ends at byte 138 where a
        // 40-byte one ends at 54. A reader that assumed pixels at 54 would fail here.
        BmpPicture p = MakeTestPicture(6, 3, 77, false);
        cases.push_back({"24 bits with a 124-byte info header", WriteBmp24(p, 124), 0, p, false});
    }
    add32("32 bits, width 5", 5, 3);
    add32("32 bits, width 1", 1, 1);

    auto refuse = [&](const char* name, std::vector<uint8_t> file) {
        cases.push_back({name, std::move(file), 3, {}, false});
    };
    const BmpPicture small = MakeTestPicture(5, 3, 9, true);
    for (uint16_t bits : {1, 4, 8, 16, 0, 48}) {
        // The depth field alone changes and the rest still describes a 24-bit file, so it is the
        // depth that gets the file refused.
        std::vector<uint8_t> f = WriteBmp24(small);
        PutLe16(f, testsupport::kBmpBitCount, bits);
        refuse(bits == 8 ? "8 bits" : "other depth", f);
    }
    std::vector<uint8_t> f = WriteBmp24(small);
    // The two headers take 14 + 40 = 54 bytes, so 53 is the longest file that cannot hold them.
    f.resize(53);
    refuse("shorter than a header", f);
    refuse("empty", {});
    // Without an alpha block the pixel rows end the file, so dropping the last byte cuts into the
    // pixels. With the block, as in small, the same cut falls into the alpha rows.
    BmpPicture noAlpha = small;
    noAlpha.alpha.clear();
    f = WriteBmp24(noAlpha);
    f.pop_back();
    refuse("24 bits one byte short", f);
    f = WriteBmp24(small);
    f.pop_back();
    refuse("alpha block one byte short", f);
    f = WriteBmp32(small);
    f.pop_back();
    refuse("32 bits one byte short", f);
    struct Patch {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    // Each patch overwrites one 32-bit field of a valid 5 x 3 file of 54 + 3 * 16 = 102 bytes.
    // 0xFFFFFFFB is -5 when read as signed. 16384 x 3 would need 147456 bytes of pixels. The
    // offset 0xFFFFFFF0 plus 48 wraps to 0x20 in 32-bit arithmetic and would then seem to fit,
    // while offset 55 needs 103 bytes.
    const Patch patches[] = {
        {"width 0", testsupport::kBmpWidth, 0},
        {"negative width", testsupport::kBmpWidth, 0xFFFFFFFB},
        {"top-down (negative height)", testsupport::kBmpHeight, 0xFFFFFFFD},
        {"height 0", testsupport::kBmpHeight, 0},
        {"width 16385", testsupport::kBmpWidth, 16385},
        {"height 16385", testsupport::kBmpHeight, 16385},
        {"16384 x 3 with a small file", testsupport::kBmpWidth, 16384},
        {"pixel offset past the end", testsupport::kBmpPixelOffset, 0xFFFFFFF0},
        {"pixel offset one too far", testsupport::kBmpPixelOffset, 55},
    };
    for (const Patch& p : patches) {
        // The file is written afresh for each patch, so that no case inherits the damage of the
        // one before.
        f = WriteBmp24(noAlpha);
        PutLe32(f, p.offset, p.value);
        refuse(p.name, f);
    }
    f = WriteBmp24(noAlpha);
    PutLe16(f, testsupport::kBmpReserved1, 1);
    refuse("alpha flag without the block", f);
    return cases;
}

TEST(BmpReader, LoadsOrRefusesEachFile) {
    for (const BmpCase& c : BmpCases()) {
        SCOPED_TRACE(c.name);
        CDIB dib;
        // The reader only reads its buffer: hand it a read-only copy.
        const std::vector<uint8_t> file = c.file;
        // For the empty file, data() may be null and the size is 0, which must also be answered
        // with 3.
        ASSERT_EQ(dib.LoadFromMemory(file.data(), file.size()), c.result);
        EXPECT_EQ(file, c.file);
        if (c.result == 0) {
            ExpectPicture(dib, c.picture, c.alpha);
        } else {
            // A refusal leaves nothing half built: neither the image nor its alpha plane exists
            // afterwards.
            EXPECT_EQ(dib.IsCreated(), 0);
            EXPECT_EQ(dib.GetBits(), nullptr);
            EXPECT_FALSE(dib.GetAlphaPlane()->IsCreated());
        }
    }
}

TEST(BmpReader, AlphaBlockRowsAreStoredBottomUp) {
    BmpPicture p = MakeTestPicture(8, 2, 1, true);
    std::vector<uint8_t> f = WriteBmp24(p);
    CDIB dib;
    ASSERT_EQ(dib.LoadFromMemory(f.data(), f.size()), 0);
    // The block's last stored row is the picture's first.
    const uint8_t* block = f.data() + 54 + 24 * 2;
    // Width 8 gives pixel rows of 24 bytes without padding, so the block starts at 54 + 48 = 102.
    // Its second row, bytes 110 to 117, must come out as row 0 of the plane.
    EXPECT_EQ(std::vector<uint8_t>(dib.GetAlphaPlane()->GetRow(0), dib.GetAlphaPlane()->GetRow(0) + 8),
              std::vector<uint8_t>(block + 8, block + 16));
}

TEST(BmpReader, LoadingIntoAnExistingImageKeepsIt) {
    const BmpPicture first = MakeTestPicture(4, 4, 1, false);
    const BmpPicture second = MakeTestPicture(6, 2, 2, false);
    const std::vector<uint8_t> f1 = WriteBmp24(first), f2 = WriteBmp24(second);
    CDIB dib;
    ASSERT_EQ(dib.LoadFromMemory(f1.data(), f1.size()), 0);
    EXPECT_EQ(dib.LoadFromMemory(f2.data(), f2.size()), 1);
    ExpectPicture(dib, first, false);
    // Create answers 0 on an existing image but neither resizes nor clears it, so 0 alone does not
    // prove that the image has the size asked for. LoadFromMemory answers 1 in the same state, and
    // Release has to come before another load.
    EXPECT_EQ(dib.Create(10, 10, 1, 24), 0);
    ExpectPicture(dib, first, false);
    dib.Release();
    EXPECT_EQ(dib.IsCreated(), 0);
    EXPECT_STREQ(dib.GetName(), "");
    ASSERT_EQ(dib.LoadFromMemory(f2.data(), f2.size()), 0);
    ExpectPicture(dib, second, false);
}

// The startup folder is static state of CDIB shared by all tests in the process, so it is set
// before each test and replaced after it.
class DiskPictures : public ::testing::Test, public testsupport::BoxesAndLogs {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_dir / "cg");
        CDIB::SetStartupFolder(m_dir.string());
    }
    void TearDown() override {
        CDIB::SetStartupFolder("");
    }
    void Write(const std::string& relative, const std::vector<uint8_t>& data) {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when Write returns. Binary mode keeps the bytes as they are.
        std::ofstream(m_dir / relative, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                                 static_cast<std::streamsize>(data.size()));
    }
    testsupport::TempDir m_temp;
    // Members are initialised in the order of declaration, so m_temp has to stand before m_dir,
    // which takes its path.
    const std::filesystem::path m_dir = m_temp.Path();
};

TEST_F(DiskPictures, ReadsFromTheStartupFolderWithGameSeparators) {
    const BmpPicture p = MakeTestPicture(5, 4, 3, true);
    Write("cg/bg01.bmp", WriteBmp32(p));
    const std::string cwd = std::filesystem::current_path();
    CDIB dib;
    // The file was written with a forward slash and is asked for with a backslash. The separator
    // is converted for the lookup, while GetName keeps the spelling of the caller.
    ASSERT_EQ(dib.Read("cg\\bg01.bmp", nullptr), 0);
    ExpectPicture(dib, p, true);
    EXPECT_STREQ(dib.GetName(), "cg\\bg01.bmp");
    // Finding the startup folder must not leave the process in another working directory.
    EXPECT_EQ(std::filesystem::current_path().string(), cwd);
}

TEST_F(DiskPictures, RefusedReadsKeepNameAndPicture) {
    const BmpPicture p = MakeTestPicture(3, 3, 4, false);
    std::vector<uint8_t> eight = WriteBmp24(p);
    PutLe16(eight, testsupport::kBmpBitCount, 8);
    Write("good.bmp", WriteBmp24(p));
    Write("eight.bmp", eight);

    CDIB fresh;
    EXPECT_EQ(fresh.Read("eight.bmp", nullptr), 3);
    EXPECT_STREQ(fresh.GetName(), "none");
    ASSERT_FALSE(logs.empty());
    EXPECT_NE(logs.back().find("eight.bmp"), std::string::npos);
    EXPECT_EQ(fresh.Read("missing.bmp", nullptr), 1);
    // A name of 256 characters gets the same code as a missing file.
    EXPECT_EQ(fresh.Read(std::string(256, 'a'), nullptr), 1);
    EXPECT_EQ(fresh.IsCreated(), 0);

    CDIB loaded;
    ASSERT_EQ(loaded.Read("good.bmp", nullptr), 0);
    EXPECT_EQ(loaded.Read("good.bmp", nullptr), 1);
    // The check for an existing picture comes before the file is judged: eight.bmp gives 3 on a
    // fresh image but 1 here.
    EXPECT_EQ(loaded.Read("eight.bmp", nullptr), 1);
    EXPECT_STREQ(loaded.GetName(), "good.bmp");
    ExpectPicture(loaded, p, false);
}

TEST_F(DiskPictures, AlphaPlaneLoadsTheBlueChannel) {
    BmpPicture p = MakeTestPicture(7, 3, 5, false);
    Write("mask.bmp", WriteBmp24(p));
    CAlphaPlane plane;
    ASSERT_EQ(plane.Load("mask.bmp", nullptr), 0);
    // Byte 0 of a pixel is its blue value, and that byte becomes the alpha of the same column and
    // row.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(plane.GetRow(y)[x], p.Pixel(x, y)[0]);
    CAlphaPlane missing;
    EXPECT_EQ(missing.Load("nothing.bmp", nullptr), 1);
}

TEST(ArchivePictures, ReadFromACompressedArchive) {
    const BmpPicture p = MakeTestPicture(9, 4, 21, true);
    std::vector<uint8_t> eight = WriteBmp24(p);
    PutLe16(eight, testsupport::kBmpBitCount, 8);
    testsupport::TempDir dir;
    testsupport::ArchiveWriter w;
    w.SetKey("KEY");
    w.SetCompressed(true);
    w.Add("chr01.bmp", WriteBmp24(p));
    w.Add("eight.bmp", eight);
    ASSERT_TRUE(w.WriteTo(dir.File("pict.arc")));
    CArchive arc;
    arc.SetKey("KEY");
    // Open reports success with 1, whereas the DIB calls report it with 0.
    ASSERT_EQ(arc.Open(dir.File("pict.arc")), 1);

    // Recording starts once the archive is open, so the count below covers just the three reads.
    // The missing picture logs nothing and the refused one logs a single line.
    testsupport::BoxesAndLogs recorded;
    CDIB dib;
    EXPECT_EQ(dib.Read("missing.bmp", &arc), 1);
    EXPECT_EQ(dib.Read("eight.bmp", &arc), 3);
    // The entry was added in lower case, so the lookup ignores case. The two failed reads before
    // it must leave the image free to load.
    ASSERT_EQ(dib.Read("CHR01.BMP", &arc), 0);
    ExpectPicture(dib, p, true);
    EXPECT_STREQ(dib.GetName(), "CHR01.BMP");
    ASSERT_EQ(recorded.logs.size(), 1u);
    EXPECT_NE(recorded.logs[0].find("eight.bmp"), std::string::npos);
}

TEST(DibImage, CreateRefusesBadSizesAndZeroesTheSection) {
    // The third number is the code Create must return: 1 for a size that is zero, negative or
    // 16385, and 0 otherwise.
    const int sizes[][3] = {{0, 5, 1}, {5, 0, 1}, {-3, 5, 1}, {16385, 1, 1}, {1, 16385, 1}, {3, 2, 0}, {1, 1, 0}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + " x " + std::to_string(s[1]));
        CDIB dib;
        EXPECT_EQ(dib.Create(s[0], s[1], 1, 24), s[2]);
        EXPECT_EQ(dib.IsCreated(), s[2] == 0 ? 1 : 0);
        if (s[2] == 0) {
            EXPECT_EQ(dib.GetPitch(), (3 * s[0] + 3) & ~3);
            // Two spare rows lie below the visible ones. A 3 x 2 image has a pitch of 12 and 4
            // rows, so 48 bytes are checked for zero.
            EXPECT_EQ(dib.GetBitmap()->Rows(), s[1] + 2);
            const uint8_t* b = dib.GetBits();
            for (int i = 0; i < dib.GetPitch() * (s[1] + 2); ++i) ASSERT_EQ(b[i], 0);
            EXPECT_EQ(dib.GetAlphaPlane()->GetWidth(), s[0]);
        }
    }
}

TEST(DibImage, DeviceContextWorksOnTheImageRows) {
    CDIB dib;
    ASSERT_EQ(dib.Create(5, 3, 1, 24), 0);
    // This is the last visible pixel, stored as blue, green, red, so the three bytes read back as
    // RGB(0x10, 0x20, 0x30).
    dib.GetRow(2)[3 * 4 + 0] = 0x30;
    dib.GetRow(2)[3 * 4 + 1] = 0x20;
    dib.GetRow(2)[3 * 4 + 2] = 0x10;
    EXPECT_EQ(host::GetPixel(dib.GetDC(), 4, 2), RGB(0x10, 0x20, 0x30));
    // Column 5 falls on the padding byte and row 3 on a spare row. Both have memory, but the
    // device context ends at the visible size.
    EXPECT_EQ(host::GetPixel(dib.GetDC(), 5, 2), CLR_INVALID);
    EXPECT_EQ(host::GetPixel(dib.GetDC(), 0, 3), CLR_INVALID);
    CDIB other;
    ASSERT_EQ(other.Create(2, 2, 1, 24), 0);
    other.FillRect(0, 0, 2, 2, 0xAA, 0xBB, 0xCC);
    host::BitBlt(dib.GetDC(), 1, 0, 2, 2, other.GetDC(), 0, 0, SRCCOPY);
    // The copy covers columns 1 and 2 of rows 0 and 1, so this pixel is its far corner.
    EXPECT_EQ(dib.GetRow(1)[3 * 2 + 2], 0xAA);
    EXPECT_EQ(dib.GetRow(1)[3 * 2 + 0], 0xCC);
    // The DIB's fill stores blue, green, red as 888 does.
    EXPECT_EQ(host::GetPixel(dib.GetDC(), 1, 0), RGB(0xAA, 0xBB, 0xCC));
}

TEST(DibImage, StretchBltDoublesExactly) {
    CDIB src, dst;
    ASSERT_EQ(src.Create(3, 2, 1, 24), 0);
    ASSERT_EQ(dst.Create(6, 4, 1, 24), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) src.FillRect(x, y, 1, 1, 10 * x + y, 0, 0);
    EXPECT_EQ(dst.StretchBlt(0, 0, 6, 4, &src, 0, 0, 3, 2), 1);
    // Each source pixel has its own red value, 10 * x + y, and fills a 2 x 2 block: target pixel
    // (5,3) takes source (2,1), which is 21.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.GetRow(y)[3 * x + 2], 10 * (x / 2) + y / 2) << x << "," << y;
    // An empty target gives 0. StretchBlt answers 1 on success, the reverse of most calls in these
    // tests.
    EXPECT_EQ(dst.StretchBlt(0, 0, 0, 4, &src, 0, 0, 3, 2), 0);
}

TEST(DibImage, CopyFromSurfaceExpandsTheLayout) {
    CDirectDrawSurface s;
    ASSERT_TRUE(testsupport::MakeSurface(s, kPixelFormat565, 4, 2));
    testsupport::SetRaw(s, 3, 1, 0xF81F);  // red 31, green 0, blue 31
    CDIB dib, small;
    ASSERT_EQ(dib.Create(4, 2, 1, 24), 0);
    ASSERT_EQ(small.Create(3, 2, 1, 24), 0);
    // The sizes must match: a DIB 3 wide refuses a surface 4 wide.
    EXPECT_EQ(small.CopyFromSurface(&s), 1);
    EXPECT_EQ(dib.CopyFromSurface(&s), 0);
    // Five bits are shifted up and the low bits stay zero, so 31 becomes 0xF8 and not 0xFF.
    EXPECT_EQ(host::GetPixel(dib.GetDC(), 3, 1), RGB(0xF8, 0, 0xF8));
}

TEST(AlphaPlane, CreationRulesAndLayout) {
    CAlphaPlane p;
    EXPECT_EQ(p.GetRow(0), nullptr);
    EXPECT_EQ(p.Create(0, 4), 2);
    EXPECT_EQ(p.Create(4, -1), 2);
    ASSERT_EQ(p.Create(5, 3), 0);
    EXPECT_EQ(p.Create(5, 3), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.GetBuffer()) % 8, 0u);
    // Plane rows are packed without padding, so row 2 of a plane 5 wide starts at byte 10.
    EXPECT_EQ(p.GetRow(2), p.GetBuffer() + 10);
    for (int i = 0; i < 5 * 5; ++i) EXPECT_EQ(p.GetBuffer()[i], 0);  // spare rows too
    const uint8_t bytes[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(p.SetData(bytes, 14), 2);
    EXPECT_EQ(p.SetData(bytes, 15), 0);
    EXPECT_EQ(p.GetRow(1)[0], 6);
    // The rectangle is clipped to columns 0 and 1 of rows 1 and 2, so the 8 in column 2 and the 1
    // in row 0 survive. One wholly outside gives 1.
    EXPECT_EQ(p.FillRect(-2, 1, 4, 9, 0xEE), 0);
    EXPECT_EQ(p.GetRow(1)[1], 0xEE);
    EXPECT_EQ(p.GetRow(1)[2], 8);
    EXPECT_EQ(p.GetRow(0)[0], 1);
    EXPECT_EQ(p.FillRect(5, 0, 4, 4, 1), 1);
    p.Free();
    EXPECT_EQ(p.FillIfCreated(3), 1);
    EXPECT_EQ(p.SetData(bytes, 15), 1);
    const uint8_t bottomUp[6] = {1, 2, 3, 4, 5, 6};
    // The last stored row, 4 5 6, becomes row 0 of the plane, and 1 2 3 becomes row 1.
    ASSERT_EQ(p.CreateFromBottomUp(3, 2, bottomUp), 0);
    EXPECT_EQ(p.GetRow(0)[0], 4);
    EXPECT_EQ(p.GetRow(1)[2], 3);
}

TEST(AlphaPlane, BltCopiesAndAddsWithSaturationInEveryColumn) {
    // Widths 1 to 9 put the right edge at each position within a group of 8 bytes and one past it.
    for (int w = 1; w <= 9; ++w) {
        SCOPED_TRACE("width " + std::to_string(w));
        CAlphaPlane d, s;
        // The target is two columns wider than the source, so a column on each side shows any
        // write beyond the rectangle.
        ASSERT_EQ(d.Create(w + 2, 2), 0);
        ASSERT_EQ(s.Create(w, 2), 0);
        d.Fill(200);
        s.Fill(56);
        s.GetRow(1)[0] = 55;
        d.GetRow(1)[1] = 1;
        // The last argument 1 adds and 0 copies. 200 + 56 = 256 stops at 255 instead of wrapping
        // to 0, and in row 1 the sum 1 + 55 gives 56.
        EXPECT_EQ(d.Blt(1, 0, w, 2, &s, 0, 0, 1), 0);
        for (int x = 1; x <= w; ++x) EXPECT_EQ(d.GetRow(0)[x], 255) << x;
        EXPECT_EQ(d.GetRow(0)[0], 200);
        EXPECT_EQ(d.GetRow(1)[1], 56);
        EXPECT_EQ(d.GetRow(0)[w + 1], 200);
        EXPECT_EQ(d.Blt(0, 0, w, 2, &s, 0, 0, 0), 0);
        EXPECT_EQ(d.GetRow(1)[0], 55);
    }
    CAlphaPlane d, s, none;
    ASSERT_EQ(d.Create(4, 4), 0);
    ASSERT_EQ(s.Create(4, 4), 0);
    // Each failure has its own code: 2 for a target without memory, 3 for such a source, 4 for no
    // overlap and 1 for an unknown mode.
    EXPECT_EQ(none.Blt(0, 0, 4, 4, &s, 0, 0, 0), 2);
    EXPECT_EQ(d.Blt(0, 0, 4, 4, &none, 0, 0, 0), 3);
    EXPECT_EQ(d.Blt(4, 0, 4, 4, &s, 0, 0, 0), 4);
    EXPECT_EQ(d.Blt(0, 0, 4, 4, &s, 0, 0, 2), 1);
}

}  // namespace
