// Pixel formats, clipping, blend tables, surfaces and their registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/direct_draw_surface.h"
#include "support/bmp_writer.h"
#include "support/draw_fixture.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace {

using testsupport::AllPixelFormats;
using testsupport::FormatName;
using testsupport::MakeSurface;

TEST(PixelFormats, DecodedFromTheDescriptor) {
    // One descriptor, as its bit depth and three colour masks, and the format code it must decode
    // to. 0 means that no supported layout matches.
    struct Row {
        DWORD bits, r, g, b;
        PixelFormat expect;
    };
    const Row rows[] = {
        {32, 0xFF0000, 0xFF00, 0xFF, 8888}, {24, 0xFF0000, 0xFF00, 0xFF, 888},  {16, 0xF800, 0x7E0, 0x1F, 565},
        {16, 0x7C00, 0x3E0, 0x1F, 555},     {16, 0x7C00, 0x3E0, 0x1E, 0},       {16, 0xFF0000, 0xFF00, 0xFF, 0},
        {8, 0, 0, 0, 0},                    {32, 0xFF, 0xFF00, 0xFF0000, 0},    {24, 0xF800, 0x7E0, 0x1F, 0},
        {32, 0xF800, 0x7E0, 0x1F, 0},
    };
    CDirectDrawManager manager;
    ASSERT_EQ(manager.Init(nullptr, 0, 0), 0);
    for (const Row& r : rows) {
        DDPIXELFORMAT pf{};
        pf.dwRGBBitCount = r.bits;
        pf.dwRBitMask = r.r;
        pf.dwGBitMask = r.g;
        pf.dwBBitMask = r.b;
        // Depth and masks must agree together. 8888 and 888 share their masks and differ in depth
        // alone, while a blue mask of 0x1E instead of 0x1F, or red and blue swapped, already gives
        // 0.
        EXPECT_EQ(manager.DecodePixelFormat(pf), r.expect) << r.bits << " " << std::hex << r.r;
    }
    // The command line's GDI mode answers 0 for any descriptor.
    CDirectDrawManager gdi;
    // Init returns 1 when it enters GDI mode and 0 when DirectDraw is in use. The descriptor below
    // is a valid 32-bit layout, so the 0 it decodes to comes from the mode.
    EXPECT_EQ(gdi.Init(nullptr, 0, 1), 1);
    DDPIXELFORMAT pf = host::DescribeLayout(host::PixelLayout::Bgrx32);
    EXPECT_EQ(gdi.DecodePixelFormat(pf), 0);
    EXPECT_EQ(gdi.DecideDisplayFormat(), 0);
}

TEST(PixelFormats, DisplayIs8888UnlessASettingAsks) {
    CDirectDrawManager manager;
    ASSERT_EQ(manager.Init(nullptr, 0, 0), 0);
    ::unsetenv("TORVELUN_PIXEL_FORMAT");
    EXPECT_EQ(manager.DecideDisplayFormat(), 8888);
    // The setting is read again on each call, so one manager can be asked for the four layouts in
    // turn.
    for (const char* code : {"555", "565", "888", "8888"}) {
        ::setenv("TORVELUN_PIXEL_FORMAT", code, 1);
        EXPECT_EQ(manager.DecideDisplayFormat(), std::atoi(code));
    }
    ::setenv("TORVELUN_PIXEL_FORMAT", "1234", 1);
    // A code that names no layout falls back to 8888 and is not passed on.
    EXPECT_EQ(manager.DecideDisplayFormat(), 8888);
    ::unsetenv("TORVELUN_PIXEL_FORMAT");
    // The environment variable is gone by now, so this answer comes from the override alone. The
    // override outlives the manager and has to be put back to 0 for later tests.
    host::SetDisplayLayoutOverride(565);
    EXPECT_EQ(manager.DecideDisplayFormat(), 565);
    host::SetDisplayLayoutOverride(0);
}

TEST(Clipping, OneRectangle) {
    // The first line is the input: a rectangle w x h at x, y inside a box bw x bh. The second is
    // the expected answer: visible or not, the clipped position, the columns and rows cut from the
    // left and top, and the clipped size.
    struct Row {
        int x, y, bw, bh, w, h;
        int visible, cx, cy, cutL, cutT, cw, ch;
    };
    // The rows with INT_MAX check that edges are not added up in plain int. At x = 10 the right
    // edge would overflow, yet 800 - 10 = 790 columns are visible. At x = -(INT_MAX - 5) the edge
    // lands on 5, so 5 columns remain after INT_MAX - 5 are cut.
    const Row rows[] = {
        {2, 3, 10, 10, 4, 4, 1, 2, 3, 0, 0, 4, 4},
        {-5, -5, 10, 10, 10, 10, 1, 0, 0, 5, 5, 5, 5},
        {8, 9, 10, 10, 5, 5, 1, 8, 9, 0, 0, 2, 1},
        {10, 0, 10, 10, 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {-1, 0, 10, 10, 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 10, 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 10, 10, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {10, 0, 800, 600, INT_MAX, 1, 1, 10, 0, 0, 0, 790, 1},
        {INT_MIN, 0, 800, 600, INT_MAX, 1, 0, 0, 0, 0, 0, 0, 0},
        {-INT_MAX, 0, 800, 600, INT_MAX, 1, 0, 0, 0, 0, 0, 0, 0},
        {-100, INT_MAX, 800, 600, 200, INT_MAX, 0, 0, 0, 0, 0, 0, 0},
        {-(INT_MAX - 5), 0, 800, 600, INT_MAX, 1, 1, 0, 0, INT_MAX - 5, 0, 5, 1},
    };
    for (const Row& r : rows) {
        // The outputs start at -7, so a field that ClipRect does not write cannot pass for a
        // result.
        ClipRecord c{r.x, r.y, r.bw, r.bh, r.w, r.h, -7, -7, -7, -7, -7, -7};
        EXPECT_EQ(CDIB::ClipRect(c), r.visible) << r.x << "," << r.y;
        // The clipped size is checked for hidden rectangles too, where it must be set to 0. The
        // position and the cuts have a meaning only when something is visible.
        EXPECT_EQ(c.clipW, r.cw);
        EXPECT_EQ(c.clipH, r.ch);
        if (r.visible) {
            EXPECT_EQ(std::make_tuple(c.clipX, c.clipY, c.cutLeft, c.cutTop), std::make_tuple(r.cx, r.cy, r.cutL, r.cutT));
        }
    }
}

TEST(Clipping, TwoImageBlit) {
    // The inputs are the target position and size, the target image size, the source position and
    // the source image size. The outputs are the visibility, the clipped target and source
    // positions and the shared size.
    struct Row {
        const char* name;
        int dx, dy, w, h, dstW, dstH, sx, sy, srcW, srcH;
        int visible, cdx, cdy, csx, csy, cw, ch;
    };
    // A cut on either side moves both positions. In "both cut", source column -1 removes one
    // column, leaving target -1 and width 7. The target then removes another, leaving source 1 and
    // width 6, and the target width of 5 trims the rest.
    const Row rows[] = {
        {"inside", 3, 4, 5, 2, 20, 20, 1, 1, 10, 10, 1, 3, 4, 1, 1, 5, 2},
        {"destination at -5,-5", -5, -5, 10, 10, 20, 20, 0, 0, 10, 10, 1, 0, 0, 5, 5, 5, 5},
        {"source rect left of source", 4, 0, 8, 8, 20, 20, -3, 0, 10, 10, 1, 7, 0, 0, 0, 5, 8},
        {"both cut", -2, 0, 8, 3, 5, 20, -1, 0, 10, 10, 1, 0, 0, 1, 0, 5, 3},
        {"source wholly outside", 0, 0, 5, 5, 20, 20, 10, 0, 10, 10, 0, 0, 0, 0, 0, 0, 0},
        {"width 0", 0, 0, 0, 5, 20, 20, 0, 0, 10, 10, 0, 0, 0, 0, 0, 0, 0},
        {"position INT_MAX", INT_MAX, 0, 5, 5, 20, 20, 0, 0, 10, 10, 0, 0, 0, 0, 0, 0, 0},
        {"source INT_MIN", 0, 0, INT_MAX, 5, 20, 20, INT_MIN, 0, 10, 10, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        BltRect b = BltRect::ForBlt(r.dx, r.dy, r.w, r.h, r.dstW, r.dstH, r.sx, r.sy, r.srcW, r.srcH);
        // The outputs get a marker value, so the comparison below can show whether a hidden blit
        // wrote to them.
        b.clipDx = b.clipDy = b.clipSx = b.clipSy = b.clipWidth = b.clipHeight = -9;
        const BltRect before = b;
        ASSERT_EQ(CDIB::ClipBlt(b), r.visible);
        if (!r.visible) {
            // Unlike ClipRect, which zeroes the clipped size, ClipBlt leaves the whole record
            // untouched when nothing is visible. Callers have to go by the return value.
            EXPECT_EQ(std::memcmp(&b, &before, sizeof(b)), 0);
            continue;
        }
        EXPECT_EQ(std::make_tuple(b.clipDx, b.clipDy, b.clipSx, b.clipSy, b.clipWidth, b.clipHeight),
                  std::make_tuple(r.cdx, r.cdy, r.csx, r.csy, r.cw, r.ch));
    }
}

// The tables are constant data; every entry is the one the rule gives:
// Complement[v][a] = floor(v · (255 − a) / 255), raised by 1 where the pair
// would fall one short of v.
TEST(BlendTables, ProductAndComplementOverEveryEntry) {
    for (int a = 0; a < 256; ++a) {
        for (int v = 0; v < 256; ++v) {
            ASSERT_EQ(BlendTables::Product[a][v], a * v / 255) << a << "," << v;
            // The two parts add up to v exactly, so blending a colour over itself at any alpha
            // gives that colour back.
            ASSERT_EQ(BlendTables::Product[v][a] + BlendTables::Complement[v][a], v) << v << "," << a;
            const int c = v * (255 - a) / 255;
            // For v = 100 and a = 128 the product is 50 and the floor of the complement 49. Their
            // sum is 99, one short, so the entry is raised to 50.
            ASSERT_EQ(BlendTables::Complement[v][a], v * a / 255 + c == v - 1 ? c + 1 : c) << v << "," << a;
        }
        // At the ends of the alpha range the complement keeps the full value at 0 and drops it at
        // 255.
        EXPECT_EQ(BlendTables::Complement[a][0], a);
        EXPECT_EQ(BlendTables::Complement[a][255], 0);
    }
    EXPECT_EQ(BlendTables::Product[128][128], 64);
}

TEST(ColorKeys, OnlyPureGreenIsTransparent) {
    EXPECT_TRUE(ColorKey::Is555(0x03E0));
    // The comparison takes in all 16 bits, so the bit that 555 leaves unused makes this value
    // differ from the key.
    EXPECT_FALSE(ColorKey::Is555(0x83E0));
    EXPECT_TRUE(ColorKey::Is565(0x07E0));
    EXPECT_FALSE(ColorKey::Is565(0x07E1));
    // In 8888 the top byte is ignored: green with 0xFF above it is still the key, while a blue of
    // 1 is not.
    EXPECT_TRUE(ColorKey::Is8888(0xFF00FF00u));
    EXPECT_FALSE(ColorKey::Is8888(0x0000FF01u));
    const uint8_t green[3] = {0, 255, 0}, nearly[3] = {0, 254, 0};
    EXPECT_TRUE(ColorKey::Is24(green));
    EXPECT_FALSE(ColorKey::Is24(nearly));
}

// Every test here works on the one manager that GetDirectDrawManager returns. Its format and
// surface list persist from test to test, so SetUp chooses the format again and TearDown empties
// the list and cancels any failures still pending.
class Surfaces : public ::testing::Test {
protected:
    void SetUp() override {
        GetDirectDrawManager()->Init(nullptr, 0, 0);
        GetDirectDrawManager()->DecideDisplayFormat();
    }
    void TearDown() override {
        host::FailNextSurfaceCreations(0, DD_OK);
        GetDirectDrawManager()->ClearSurfaceList();
    }
    static bool Listed(CDirectDrawSurface* s) {
        const auto& list = GetDirectDrawManager()->GetSurfaceList();
        // Exactly one entry counts as listed, so a surface registered twice fails the check as
        // well.
        return std::count(list.begin(), list.end(), s) == 1;
    }
};

TEST_F(Surfaces, CreateDescribesAndRegisters) {
    for (PixelFormat f : AllPixelFormats()) {
        SCOPED_TRACE(FormatName(f));
        // Create takes its layout from the manager, so the format has to be set before it is
        // called.
        GetDirectDrawManager()->SetPixelFormat(f);
        CDirectDrawSurface s;
        ASSERT_EQ(s.Create(7, 5, DDSCAPS_SYSTEMMEMORY), 0);
        EXPECT_TRUE(Listed(&s));
        EXPECT_EQ(s.GetPixelFormat(), f);
        EXPECT_EQ(s.GetWidth(), 7);
        EXPECT_EQ(s.GetHeight(), 5);
        // Seven pixels give 14 bytes in a 16-bit layout and a pitch of 16, 21 bytes and 24 in 888,
        // and 28 bytes in 8888, which needs no padding.
        EXPECT_EQ(s.GetPitch(), (7 * BytesPerPixel(f) + 3) & ~3);
        EXPECT_EQ(s.GetCaps(), DDSCAPS_SYSTEMMEMORY);
        EXPECT_EQ(s.GetAlphaPlane()->GetWidth(), 7);
        if (f != kPixelFormatGdi) {
            // The layer holds two rows more than the surface shows.
            DDSURFACEDESC d{};
            s.GetDirectDrawSurface()->GetSurfaceDesc(&d);
            EXPECT_EQ(d.dwHeight, 7u);
            EXPECT_EQ(s.GetSurfaceDesc().ddpfPixelFormat.dwRGBBitCount, 8u * BytesPerPixel(f));
            // A second Create is refused and leaves the size alone, so a surface has to be freed
            // before it can take another one.
            EXPECT_EQ(s.Create(3, 3, DDSCAPS_SYSTEMMEMORY), 1);
            EXPECT_EQ(s.GetWidth(), 7);
        }
        uint8_t* bits = s.Lock();
        ASSERT_NE(bits, nullptr);
        // The count is 5 visible rows plus 2 spare ones, and all of them must start at zero.
        for (int i = 0; i < s.GetPitch() * 7; ++i) ASSERT_EQ(bits[i], 0);
        // Free takes the surface off the list and drops its memory and size, but the object stays
        // usable and can be created again at another size.
        s.Free();
        EXPECT_FALSE(Listed(&s));
        EXPECT_EQ(s.Lock(), nullptr);
        EXPECT_EQ(s.GetWidth(), 0);
        ASSERT_EQ(s.Create(3, 2, DDSCAPS_SYSTEMMEMORY), 0);
        EXPECT_EQ(s.GetWidth(), 3);
    }
    GetDirectDrawManager()->SetPixelFormat(8888);
    CDirectDrawSurface big;
    ASSERT_EQ(big.Create(800, 600, DDSCAPS_SYSTEMMEMORY), 0);
    EXPECT_EQ(big.GetHeight(), 600);
}

TEST_F(Surfaces, MemoryStaysAtOneAddressUntilReleased) {
    CDirectDrawSurface s;
    ASSERT_TRUE(MakeSurface(s, kPixelFormat565, 10, 10));
    uint8_t* first = s.Lock();
    s.Unlock();
    // Drawing between the two locks must not move the memory, since callers may compare or keep
    // the pointer while the surface exists.
    s.FillRect(0, 0, 10, 10, 255, 0, 0);
    EXPECT_EQ(s.Lock(), first);
    s.ReleaseSurface();
    EXPECT_EQ(s.Lock(), nullptr);
    EXPECT_EQ(s.GetWidth(), 0);
    EXPECT_EQ(s.GetPitch(), 0);
    // With no pixels left the fill reports 3, a different code from the 2 that a rectangle outside
    // the surface gets.
    EXPECT_EQ(s.FillRect(0, 0, 10, 10, 1, 2, 3), 3);
}

TEST_F(Surfaces, BadSizesAndFailedCreationRegisterNothing) {
    GetDirectDrawManager()->SetPixelFormat(8888);
    // A zero, negative or too large side gives 1, and nothing may be left on the list after the
    // refusal.
    for (auto [w, h] : {std::pair{0, 4}, {4, -2}, {16385, 4}, {4, INT_MAX}}) {
        CDirectDrawSurface s;
        EXPECT_EQ(s.Create(w, h, DDSCAPS_SYSTEMMEMORY), 1);
        EXPECT_FALSE(Listed(&s));
    }
    // The size check must hold in GDI mode as well.
    GetDirectDrawManager()->SetPixelFormat(0);
    CDirectDrawSurface gdi;
    EXPECT_EQ(gdi.Create(0, 4, DDSCAPS_SYSTEMMEMORY), 1);
    EXPECT_FALSE(Listed(&gdi));

    // One failure is met by the retry in system memory; two end the creation.
    GetDirectDrawManager()->SetPixelFormat(565);
    host::FailNextSurfaceCreations(1, DDERR_OUTOFVIDEOMEMORY);
    CDirectDrawSurface retried;
    // Video memory was asked for, but the capabilities must name the memory the surface really
    // got, which after the retry is system memory.
    EXPECT_EQ(retried.CreateWith(GetDirectDrawManager()->GetDirectDraw(), 4, 4, DDSCAPS_VIDEOMEMORY, 565), 0);
    EXPECT_EQ(retried.GetCaps(), DDSCAPS_SYSTEMMEMORY);
    host::FailNextSurfaceCreations(2, DDERR_OUTOFMEMORY);
    CDirectDrawSurface failed;
    EXPECT_EQ(failed.CreateWith(GetDirectDrawManager()->GetDirectDraw(), 4, 4, DDSCAPS_SYSTEMMEMORY, 565),
              DDERR_OUTOFMEMORY);
    // The two failures set before were used up by CreateWith, so they have to be set again.
    // CreateWith hands back the DirectDraw error itself, while Create turns it into 1.
    host::FailNextSurfaceCreations(2, DDERR_OUTOFMEMORY);
    EXPECT_EQ(failed.Create(4, 4, DDSCAPS_SYSTEMMEMORY), 1);
    EXPECT_FALSE(Listed(&failed));
    EXPECT_EQ(failed.Lock(), nullptr);
}

TEST_F(Surfaces, DirtyRectangleGrowsOutward) {
    CDirectDrawSurface s;
    EXPECT_FALSE(s.IsDirty());
    // The arguments are edges, left, top, right and bottom, not a position and a size.
    s.AddDirtyRect(10, 10, 20, 20);
    s.AddDirtyRect(0, 15, 5, 30);
    RECT r;
    s.GetDirtyRect(&r);
    // The result is the smallest rectangle around both: the left edge and the bottom come from the
    // second, the top and the right from the first. It also covers area that neither of them
    // touched.
    EXPECT_EQ(std::make_tuple(r.left, r.top, r.right, r.bottom), std::make_tuple(0, 10, 20, 30));
    s.ClearDirtyRect();
    EXPECT_FALSE(s.IsDirty());
    // After clearing, the next rectangle must stand alone. If the old edges were still kept, the
    // result would again start at column 0.
    s.AddDirtyRect(3, 4, 5, 6);
    s.GetDirtyRect(&r);
    EXPECT_EQ(std::make_tuple(r.left, r.top, r.right, r.bottom), std::make_tuple(3, 4, 5, 6));
}

TEST_F(Surfaces, PaintMarksOnlyTheBackBuffer) {
    CDirectDrawSurface picture, back;
    ASSERT_TRUE(MakeSurface(picture, kPixelFormat8888, 8, 6));
    ASSERT_TRUE(MakeSurface(back, kPixelFormat8888, 8, 6));
    back.SetBackBuffer(1);
    // Both surfaces answer the message with 0, so the dirty rectangle is the only sign of a
    // difference between them.
    EXPECT_EQ(picture.WndProc(nullptr, WM_PAINT, 0, 0), 0);
    EXPECT_FALSE(picture.IsDirty());
    EXPECT_EQ(back.WndProc(nullptr, WM_PAINT, 0, 0), 0);
    RECT r;
    back.GetDirtyRect(&r);
    // A paint message marks the whole 8 x 6 surface, as no smaller area is passed with it.
    EXPECT_EQ(std::make_tuple(r.left, r.top, r.right, r.bottom), std::make_tuple(0, 0, 8, 6));
}

TEST_F(Surfaces, GdiModeAnswersForItsDib) {
    CDirectDrawSurface s;
    // Format 0 needs no DirectDraw object, so null is accepted here. Video memory is asked for,
    // but a DIB lives in system memory and the capabilities say so.
    ASSERT_EQ(s.CreateWith(nullptr, 4, 3, DDSCAPS_VIDEOMEMORY, 0), 0);
    EXPECT_EQ(s.GetCaps(), DDSCAPS_SYSTEMMEMORY);
    EXPECT_EQ(s.GetFileName(), "none");
    // There is no DirectDraw surface to lock in this mode, so Lock hands out the bits of the DIB
    // the class inherits.
    EXPECT_EQ(s.Lock(), s.GetBits());
    HDC dc = nullptr;
    EXPECT_EQ(s.GetDC(&dc), 0);
    // The GetDC of the surface class hides the one in CDIB, so the base version has to be named in
    // full.
    EXPECT_EQ(dc, s.CDIB::GetDC());
    EXPECT_EQ(s.ReleaseDC(dc), 0);
}

TEST_F(Surfaces, NoPixelsGiveNoDeviceContext) {
    for (PixelFormat f : AllPixelFormats()) {
        CDirectDrawSurface s;
        s.SetPixelFormat(f);
        // The handle starts as a value other than null, so finding null afterwards proves that
        // GetDC wrote it on failure.
        HDC dc = reinterpret_cast<HDC>(1);
        EXPECT_EQ(s.GetDC(&dc), 1) << FormatName(f);
        EXPECT_EQ(dc, nullptr);
        // Every layer operation on a null handle does nothing.
        EXPECT_EQ(host::GetPixel(dc, 0, 0), CLR_INVALID);
        EXPECT_EQ(host::BitBlt(dc, 0, 0, 1, 1, dc, 0, 0, SRCCOPY), FALSE);
    }
}

TEST_F(Surfaces, RestoreIsQuietUntilASurfaceIsLost) {
    CDirectDrawSurface s, none;
    ASSERT_TRUE(MakeSurface(s, kPixelFormat8888, 4, 4));
    EXPECT_EQ(s.Restore(), DD_OK);
    // A surface that was never created answers 1, which is not a DirectDraw code.
    EXPECT_EQ(none.Restore(), 1);
    // Recording starts after the two quiet calls, so the count at the end belongs to the simulated
    // states alone.
    testsupport::BoxesAndLogs recorded;
    s.GetDirectDrawSurface()->SimulateLost(DDERR_WRONGMODE);
    EXPECT_EQ(s.Restore(), DDERR_WRONGMODE);
    s.GetDirectDrawSurface()->SimulateLost(DDERR_SURFACELOST);
    EXPECT_EQ(s.Restore(), DDERR_SURFACELOST);
    s.GetDirectDrawSurface()->SimulateLost(DD_OK);
    EXPECT_EQ(s.Restore(), DD_OK);
    // Two of the three calls fail but leave one line: DDERR_WRONGMODE is logged, while
    // DDERR_SURFACELOST goes back to the caller without a log entry.
    ASSERT_EQ(recorded.logs.size(), 1u);
    EXPECT_NE(recorded.logs[0].find("Restore DDERR_WRONGMODE"), std::string::npos);
}

TEST_F(Surfaces, AttachedFrameKeepsItsAddressAndHasNoPlane) {
    LPDIRECTDRAWSURFACE frame = host::CreateFrameSurface(6, 4, host::PixelLayout::Bgrx32);
    ASSERT_NE(frame, nullptr);
    {
        // The inner block destroys both surfaces before the frame is released, so neither can
        // outlive the memory that movie uses.
        CDirectDrawSurface movie;
        ASSERT_EQ(movie.Attach(frame), 0);
        // Attach takes over an existing frame and leaves it off the list, unlike Create.
        EXPECT_FALSE(Listed(&movie));
        EXPECT_EQ(movie.GetHeight(), 4);
        EXPECT_EQ(movie.GetPixelFormat(), 8888);
        uint8_t* bits = movie.Lock();
        DDSURFACEDESC d{};
        frame->Lock(nullptr, &d, 0, nullptr);
        // Locking through the wrapper and locking the frame directly must give the same address,
        // so nothing is copied in between.
        EXPECT_EQ(bits, d.lpSurface);
        // The frame has 6 pixels of 4 bytes in each of 4 rows, 96 bytes without padding.
        std::memset(bits, 0x77, 6 * 4 * 4);

        CDirectDrawSurface back;
        ASSERT_TRUE(MakeSurface(back, kPixelFormat8888, 6, 4));
        const testsupport::RawImage before = testsupport::Snapshot(back);
        // An attached frame has no alpha plane, so the alpha blit has nothing to work with. It
        // must answer 0 and leave the target as it was.
        EXPECT_EQ(back.InnerAlphaBlt(0, 0, 6, 4, &movie, 0, 0), 0);
        EXPECT_EQ(testsupport::FirstDifference(testsupport::Snapshot(back), before), "");
        EXPECT_EQ(back.Blt(0, 0, 6, 4, &movie, 0, 0, 0), 0);
        // The plain blit needs no plane and copies all four bytes of a pixel, the unused top one
        // included.
        EXPECT_EQ(testsupport::GetRaw(back, 5, 3), 0x77777777u);
    }
    frame->Release();
}

TEST_F(Surfaces, RegistrationListsASurfaceOnce) {
    CDirectDrawSurface a, b;
    CDirectDrawManager* m = GetDirectDrawManager();
    m->RegisterSurface(&a);
    m->RegisterSurface(&b);
    m->RegisterSurface(&a);
    // The list keeps the order of first registration, and adding a again neither repeats nor moves
    // it. Only addresses are stored, so surfaces without pixels will do here.
    EXPECT_EQ(m->GetSurfaceList(), (std::vector<CDirectDrawSurface*>{&a, &b}));
    m->UnregisterSurface(&a);
    EXPECT_EQ(m->GetSurfaceList(), (std::vector<CDirectDrawSurface*>{&b}));
}

class SurfaceLoads : public Surfaces {
protected:
    void SetUp() override {
        // The base class prepares the manager first. TearDown goes in the reverse order and resets
        // the folder before the surface list is emptied.
        Surfaces::SetUp();
        CDIB::SetStartupFolder(m_dir.string());
    }
    void TearDown() override {
        CDIB::SetStartupFolder("");
        Surfaces::TearDown();
    }
    void Write(const char* name, const std::vector<uint8_t>& data) {
        std::ofstream(m_dir / name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                           static_cast<std::streamsize>(data.size()));
    }
    testsupport::TempDir m_temp;
    // This member takes its value from m_temp and has to be declared after it.
    const std::filesystem::path m_dir = m_temp.Path();
};

// A picture taken over from a surface just loaded is what loading its file
// gives: every byte of the memory, the alpha plane, the name, the
// registration; GDI mode and a blank surface give nothing to take.
TEST_F(SurfaceLoads, ACopyOfALoadedPictureIsWhatLoadingItGives) {
    Write("alpha.bmp", testsupport::WriteBmp24(testsupport::MakeTestPicture(7, 3, 5, true)));
    Write("plain.bmp", testsupport::WriteBmp24(testsupport::MakeTestPicture(6, 4, 9, false)));
    for (PixelFormat f : AllPixelFormats()) {
        GetDirectDrawManager()->SetPixelFormat(f);
        for (const char* name : {"alpha.bmp", "plain.bmp"}) {
            SCOPED_TRACE(std::string(FormatName(f)) + " " + name);
            CDirectDrawSurface loaded, copy;
            ASSERT_EQ(loaded.Load(name, nullptr), 0);
            // In GDI mode the file loads, but the copy is refused and must not appear on the list.
            // The remaining checks need a copy, so the loop moves on.
            if (f == kPixelFormatGdi) {
                EXPECT_EQ(copy.LoadCopyOf(loaded), 1);
                EXPECT_FALSE(Listed(&copy));
                continue;
            }
            ASSERT_EQ(copy.LoadCopyOf(loaded), 0);
            EXPECT_TRUE(Listed(&copy));
            EXPECT_EQ(copy.GetFileName(), name);
            EXPECT_EQ(copy.HasAlpha(), loaded.HasAlpha());
            // Taking over a picture does not count as drawing, so the copy starts with no dirty
            // area.
            EXPECT_FALSE(copy.IsDirty());
            const testsupport::RawImage a = testsupport::Snapshot(loaded), b = testsupport::Snapshot(copy);
            EXPECT_EQ(b.width, a.width);
            EXPECT_EQ(b.height, a.height);
            EXPECT_EQ(b.pitch, a.pitch);
            EXPECT_EQ(b.bytes, a.bytes);
            // Plane rows have no padding, so width times height covers the visible part. The spare
            // rows below it are not compared.
            const size_t plane = static_cast<size_t>(a.width) * a.height;
            // The plane has a buffer even for plain.bmp, which carries no alpha.
            ASSERT_NE(copy.GetAlphaPlane()->GetBuffer(), nullptr);
            EXPECT_TRUE(std::equal(loaded.GetAlphaPlane()->GetBuffer(), loaded.GetAlphaPlane()->GetBuffer() + plane,
                                   copy.GetAlphaPlane()->GetBuffer()));
            // The copy now holds a picture of its own, so a second takeover is refused.
            EXPECT_EQ(copy.LoadCopyOf(loaded), 1);
            // A blank surface has pixels but was not loaded from a file. It is refused as a
            // source, and the target stays off the list.
            CDirectDrawSurface blank, nothing;
            ASSERT_EQ(blank.Create(4, 4, DDSCAPS_SYSTEMMEMORY), 0);
            EXPECT_EQ(nothing.LoadCopyOf(blank), 1);
            EXPECT_FALSE(Listed(&nothing));
        }
    }
}

TEST_F(SurfaceLoads, PicturesConvertByTheLayerRules) {
    testsupport::BmpPicture p = testsupport::MakeTestPicture(5, 3, 8, true);
    // Pure green must stay the key in every layout.
    p.Pixel(1, 1)[0] = 0;
    p.Pixel(1, 1)[1] = 255;
    p.Pixel(1, 1)[2] = 0;
    Write("chr.bmp", testsupport::WriteBmp24(p));
    // Twenty bytes cannot hold the 54 bytes of headers, so this file exists but is refused with 3,
    // while a missing one gives 1.
    Write("bad.bmp", std::vector<uint8_t>(20, 0));
    for (PixelFormat f : AllPixelFormats()) {
        SCOPED_TRACE(FormatName(f));
        GetDirectDrawManager()->SetPixelFormat(f);
        CDirectDrawSurface s;
        EXPECT_EQ(s.Load("missing.bmp", nullptr), 1);
        EXPECT_EQ(s.Load("bad.bmp", nullptr), 3);
        // Neither failure may register the surface or block it: the same object has to load the
        // good file next.
        EXPECT_FALSE(Listed(&s));
        ASSERT_EQ(s.Load("chr.bmp", nullptr), 0);
        EXPECT_TRUE(Listed(&s));
        EXPECT_EQ(s.GetFileName(), "chr.bmp");
        EXPECT_EQ(s.HasAlpha(), 1);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const uint8_t* px = p.Pixel(x, y);
                const uint32_t b = px[0], g = px[1], r = px[2];
                // This packing serves 8888, 888 and GDI mode. The 16-bit layouts drop the low
                // bits: a green of 255 becomes 31 << 5 = 0x3E0 in 555 and 63 << 5 = 0x7E0 in 565.
                uint32_t expect = r << 16 | g << 8 | b;
                if (f == 555) expect = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
                if (f == 565) expect = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
                ASSERT_EQ(testsupport::GetRaw(s, x, y), expect) << x << "," << y;
                // The alpha values keep their full 8 bits whatever the colour layout is.
                ASSERT_EQ(s.GetAlphaPlane()->GetRow(y)[x], p.alpha[y * 5 + x]);
            }
        }
        const uint32_t key = testsupport::GetRaw(s, 1, 1);
        // If the conversion rounded or scaled green to another value, the pixel would no longer
        // match the key and would be drawn.
        EXPECT_EQ(key, f == 555 ? 0x03E0u : f == 565 ? 0x07E0u : 0x00FF00u);
        if (f != kPixelFormatGdi) {
            EXPECT_EQ(s.Load("chr.bmp", nullptr), 1);
        }
        s.Free();
        EXPECT_FALSE(Listed(&s));
        // After Free the same object must be able to load again.
        ASSERT_EQ(s.Load("chr.bmp", nullptr), 0);
    }
}

}  // namespace

namespace {

// A fill with black after any drawing leaves every pixel zero, and on a fresh
// surface it grows the dirty rectangle by the clipped area as a real fill.
TEST_F(Surfaces, AFillWithBlackClearsWhateverWasDrawnOnTheSurface) {
    struct Way {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers. Each one gets
        // both surfaces, though only the blit uses the second.
        void (*draw)(CDirectDrawSurface& s, CDirectDrawSurface& other);
    };
    const Way ways[] = {
        {"fill", [](CDirectDrawSurface& s, CDirectDrawSurface&) { s.FillRect(1, 1, 3, 3, 10, 200, 30); }},
        {"blit", [](CDirectDrawSurface& s, CDirectDrawSurface& o) { s.Blt(0, 0, 6, 4, &o, 0, 0, 0); }},
        {"lock", [](CDirectDrawSurface& s, CDirectDrawSurface&) {
             // This writes the second byte of row 1 through the locked pointer, past all drawing
             // methods. A surface that skipped the black fill because it took itself to be still
             // blank would keep the 0x5A.
             s.Lock()[s.GetPitch() + 1] = 0x5A;
             s.Unlock();
         }},
        {"raw surface", [](CDirectDrawSurface& s, CDirectDrawSurface&) {
             DDSURFACEDESC d{};
             d.dwSize = sizeof d;
             // This write goes to the DirectDraw surface directly, so the wrapper's own Lock is
             // not called at all. A failed ASSERT here leaves just the lambda.
             ASSERT_EQ(s.GetDirectDrawSurface()->Lock(nullptr, &d, 0, nullptr), DD_OK);
             static_cast<uint8_t*>(d.lpSurface)[0] = 0x33;
             s.GetDirectDrawSurface()->Unlock(nullptr);
         }},
    };
    for (PixelFormat f : {kPixelFormat555, kPixelFormat565, kPixelFormat888, kPixelFormat8888}) {
        GetDirectDrawManager()->SetPixelFormat(f);
        CDirectDrawSurface other;
        ASSERT_EQ(other.Create(6, 4, DDSCAPS_SYSTEMMEMORY), 0);
        // The source is white, so the blit puts non-zero bytes into each pixel it reaches.
        other.FillRect(0, 0, 6, 4, 255, 255, 255);
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(FormatName(f)) + " " + way.name);
            CDirectDrawSurface s;
            ASSERT_EQ(s.Create(6, 4, DDSCAPS_SYSTEMMEMORY), 0);
            // The surface is already black, yet the fill must still mark its area. From -2 with
            // size 4 x 5, columns 0 and 1 and rows 0 to 2 remain, which gives the edges 0, 0, 2
            // and 3.
            EXPECT_EQ(s.FillRect(-2, -2, 4, 5, 0, 0, 0), 0);
            RECT r{};
            s.GetDirtyRect(&r);
            EXPECT_EQ(r.left, 0);
            EXPECT_EQ(r.top, 0);
            EXPECT_EQ(r.right, 2);
            EXPECT_EQ(r.bottom, 3);
            // A rectangle wholly outside is reported with 2.
            EXPECT_EQ(s.FillRect(10, 10, 2, 2, 0, 0, 0), 2);
            way.draw(s, other);
            ASSERT_EQ(s.FillRect(0, 0, 6, 4, 0, 0, 0), 0);
            const uint8_t* bits = s.Lock();
            // The loop runs over the full pitch, so padding is checked too: in 888 a row has 18
            // bytes of pixels and 2 of padding.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < s.GetPitch(); ++x) ASSERT_EQ(bits[y * s.GetPitch() + x], 0) << x << "," << y;
        }
    }
}

TEST(AlphaPlanes, AFillWithZeroClearsWhateverWasWrittenIntoThePlane) {
    struct Way {
        const char* name;
        // As with the surfaces, each way writes into the plane by another route, including raw
        // pointers that the plane cannot watch.
        void (*write)(CAlphaPlane& p, CAlphaPlane& other);
    };
    const Way ways[] = {
        {"row", [](CAlphaPlane& p, CAlphaPlane&) { p.GetRow(2)[3] = 9; }},
        {"buffer", [](CAlphaPlane& p, CAlphaPlane&) { p.GetBuffer()[0] = 9; }},
        {"rectangle", [](CAlphaPlane& p, CAlphaPlane&) { p.FillRect(1, 1, 2, 2, 7); }},
        {"blit", [](CAlphaPlane& p, CAlphaPlane& o) { p.Blt(0, 0, 8, 4, &o, 0, 0, 1); }},
        {"data", [](CAlphaPlane& p, CAlphaPlane&) {
             // SetData needs a value for each of the 8 * 4 = 32 visible bytes.
             const std::vector<uint8_t> bytes(32, 4);
             p.SetData(bytes.data(), bytes.size());
         }},
        {"fill", [](CAlphaPlane& p, CAlphaPlane&) { p.Fill(128); }},
        {"rotate", [](CAlphaPlane& p, CAlphaPlane& o) { p.RotateZoomBlt(0, 0, 4, 2, &o, 0, 1024.0f); }},
    };
    CAlphaPlane other;
    ASSERT_EQ(other.Create(8, 4), 0);
    // The source holds 200, so the blit that adds to an empty plane leaves non-zero values behind.
    other.Fill(200);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        CAlphaPlane p;
        ASSERT_EQ(p.Create(8, 4), 0);
        // The plane is filled with zero before the write as well. The second fill with the same
        // value must still clear the bytes and not be skipped as a repeat.
        p.Fill(0);
        way.write(p, other);
        p.Fill(0);
        const uint8_t* bytes = p.GetBuffer();
        // The 32 bytes are the visible rows of 8 x 4. The spare rows are not part of this check.
        for (int i = 0; i < 32; ++i) ASSERT_EQ(bytes[i], 0) << i;
    }
}

}  // namespace
