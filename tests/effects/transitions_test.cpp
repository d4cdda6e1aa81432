// The named transitions of the scene's "UpDate" on screen-sized solid
// pictures and a fake clock: the first, a middle and the last frame at a few
// pixels, the skip, the waiter, and the starts that have nothing to run.
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "effect_fixture.h"
#include "ripple_reference.h"
#include "effects/blind_circle_effects.h"
#include "effects/distortion_effects.h"
#include "effects/mask_effects.h"
#include "effects/noise_pattern_effects.h"
#include "effects/scroll_effects.h"
#include "effects/zoom_effects.h"
#include "game/scene/game_main.h"
#include "platform/draw/lookup_tables.h"

namespace {

using effecttest::Blend;
using effecttest::EffectFixture;
using effecttest::Rgb;
using testsupport::Listed;
using testsupport::SolidPicture;

constexpr Rgb kOld{200, 100, 0};
constexpr Rgb kNew{0, 50, 250};
constexpr Rgb kBack{10, 20, 30};

bool Near(Rgb a, Rgb b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
Rgb Mix(Rgb a, Rgb b, int rate) { return {Blend(a.r, b.r, rate), Blend(a.g, b.g, rate), Blend(a.b, b.b, rate)}; }

class Transitions : public ::testing::TestWithParam<PixelFormat>, public effecttest::EffectFixture {
public:
    void SetUp() override {
        SetUpEffects(GetParam());
        back = Solid(W, H, kBack);
        oldPic = Solid(W, H, kOld);
        newPic = Solid(W, H, kNew);
    }
    void TearDown() override { TearDownEffects(); }

    // Runs frames ms apart until the effect leaves the list; the frames it took.
    int RunOut(CEffectBase* e, uint32_t ms, int limit = 100000) {
        int n = 0;
        while (Listed(e) && n < limit) {
            FrameAfter(ms);
            ++n;
        }
        return n;
    }
    // The effect ended in a frame after Start returned, woke its waiter and
    // cleared the running flag.
    void ExpectEndsNextFrame(CEffectBase* e) {
        EXPECT_TRUE(Listed(e));
        EXPECT_EQ(waiter.IsSignaled(), 0) << "woken before the caller could link";
        EXPECT_EQ(app->IsEffectRunning(), 1);
        Frame();
        EXPECT_FALSE(Listed(e));
        EXPECT_EQ(waiter.IsSignaled(), 1);
        EXPECT_EQ(app->IsEffectRunning(), 0);
    }

    CDirectDrawSurface* back = nullptr;
    CDirectDrawSurface* oldPic = nullptr;
    CDirectDrawSurface* newPic = nullptr;
};

// ---- "Cross2" and the scrolls -------------------------------------------------

TEST_P(Transitions, Cross2BrightensOneLevelAMillisecondAndEndsWhite) {
    CCross2Effect e;
    e.Start(256, back, oldPic, 1, nullptr);
    Wait(&e);
    Frame();
    EXPECT_TRUE(Near(At(back, 5, 5), kOld)) << At(back, 5, 5);
    FrameAfter(100);
    EXPECT_EQ(At(back, 5, 5), (Rgb{255, 200, 100}));
    FrameAfter(154);
    EXPECT_TRUE(Listed(&e));
    FrameAfter(1);
    EXPECT_EQ(At(back, 799, 599), (Rgb{255, 255, 255}));
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(waiter.IsSignaled(), 1);

    e.Start(256, back, oldPic, 1, nullptr);
    FrameAfter(10);
    EXPECT_EQ(Send(WM_LBUTTONUP), 0) << "the message goes on to the other targets";
    EXPECT_EQ(At(back, 5, 5), (Rgb{255, 255, 255})) << "the skip draws the white end at once";
    FrameAfter(1);
    EXPECT_FALSE(Listed(&e));

    // A duration of 0 is 1 ms: the whole 256 levels in the first step.
    e.Start(0, back, oldPic, 1, nullptr);
    EXPECT_EQ(app->IsEffectRunning(), 1);
    Frame();
    EXPECT_EQ(At(back, 5, 5), kOld);
    FrameAfter(1);
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(At(back, 5, 5), (Rgb{255, 255, 255}));
}

// A source whose row y has the colour (y mod 256, y / 256, column / 4).
CDirectDrawSurface* RowCoded(effecttest::EffectFixture& f, int w, int h) {
    CDirectDrawSurface* s = f.Solid(w, h, {0, 0, 0});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 4) s->FillRect(x, y, 4, 1, y & 0xFF, y >> 8, (x / 4) & 0xFF);
    return s;
}

TEST_P(Transitions, ScrollMovesTheWindowAlongThePathAndEndsInTheSceneFrameToo) {
    CDirectDrawSurface* source = RowCoded(*this, W, 1200);
    CDirectDrawSurface* frame = app->GetGameMain()->GetFrameSurface();
    ASSERT_TRUE(testsupport::MakeSurface(*frame, GetParam(), W, H));
    CScrollEffect e;
    e.Start(3000, 0, 0, 0, 600, back, source, 1);  // distance 600: interval 5, step 1
    Wait(&e);
    EXPECT_EQ(e.m_dwInterval, 5u);
    Frame();
    EXPECT_EQ(At(back, 0, 0), (Rgb{0, 0, 0}));
    FrameAfter(500);
    EXPECT_EQ(At(back, 0, 0), (Rgb{100, 0, 0})) << "the window stands 100 rows down";
    EXPECT_EQ(At(back, 40, 599), (Rgb{699 & 0xFF, 2, 10}));
    FrameAfter(2499);
    EXPECT_TRUE(Listed(&e));
    FrameAfter(1);
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(At(back, 0, 0), (Rgb{600 & 0xFF, 2, 0}));
    EXPECT_EQ(At(frame, 0, 0), (Rgb{600 & 0xFF, 2, 0}));
    EXPECT_EQ(waiter.IsSignaled(), 1);
    EXPECT_EQ(e.IsClicked(), 0);

    // A diagonal path truncates each coordinate toward the start.
    CDirectDrawSurface* wide = RowCoded(*this, 2000, 1200);
    e.Start(1000, 0, 0, 300, 400, back, wide, 1);  // distance 500: interval 2, step 1
    FrameAfter(500);  // p = 250: (150, 200), or a pixel short
    const Rgb at = At(back, 0, 0);
    EXPECT_TRUE(at.r == 200 || at.r == 199) << at;
    EXPECT_EQ(at.b, 37) << at;  // column 149 or 150, both in the 4-pixel column 37
    Send(WM_KEYUP, VK_RETURN);
    FrameAfter(1);
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(At(back, 0, 0), (Rgb{400 & 0xFF, 1, 75})) << "a skip shows the end window";
    EXPECT_EQ(e.IsClicked(), 1);
}

// The window moves from the start point toward the end point whichever way
// the path runs, each coordinate truncated toward the start, and a scroll of
// 0 ms goes the whole way in its first step.
TEST_P(Transitions, ScrollFollowsItsPathEitherWay) {
    CDirectDrawSurface* source = RowCoded(*this, 2000, 1200);
    struct Case {
        uint32_t duration;
        int x0, y0, x1, y1;
        uint32_t ms;
        int x, y;  // where the window stands then, or a pixel nearer the start
    };
    const Case cases[] = {
        {600, 0, 600, 0, 0, 300, 0, 300},       // up, one pixel a millisecond
        {1000, 300, 400, 0, 0, 500, 150, 200},  // back along the diagonal of 500
        {1000, 0, 400, 300, 0, 500, 150, 200},  // right and up
        {0, 0, 0, 0, 600, 1, 0, 600},           // 0 ms: 600 pixels in the first step
    };
    CScrollEffect e;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << ")");
        e.Start(c.duration, c.x0, c.y0, c.x1, c.y1, back, source, 1);
        Wait(&e);
        FrameAfter(c.ms);
        const Rgb at = At(back, 0, 0);
        const int y = at.g * 256 + at.r, column = at.b;
        EXPECT_TRUE(y == c.y || y == c.y + (c.y1 < c.y0 ? 1 : -1) * (c.y != c.y1)) << at;
        EXPECT_TRUE(column == c.x / 4 || column == (c.x + (c.x1 < c.x0 ? 1 : -1)) / 4) << at;
        RunOut(&e, 100);
        EXPECT_EQ(At(back, 0, 0), (Rgb{c.y1 & 0xFF, c.y1 >> 8, c.x1 / 4})) << "the end window";
        EXPECT_EQ(waiter.IsSignaled(), 1);
    }
}

TEST_P(Transitions, ScrollWithNoPathOrAHugeOneStillEnds) {
    CDirectDrawSurface* source = RowCoded(*this, W, 1200);
    CScrollEffect e;
    e.Start(1000, 0, 300, 0, 300, back, source, 1);
    Wait(&e);
    ExpectEndsNextFrame(&e);
    EXPECT_EQ(At(back, 0, 0), (Rgb{300 & 0xFF, 1, 0}));

    e.Start(1, INT_MIN, INT_MIN, INT_MAX, INT_MAX, back, source, 0);
    EXPECT_EQ(e.m_nDistance, INT_MAX);
    EXPECT_LE(RunOut(&e, 1000), 3);

    CScroll2Effect e2;
    e2.Start(1000, 0, 300, 0, 300, back, source, 1, 0, 0, nullptr);
    Wait(&e2);
    ExpectEndsNextFrame(&e2);
    EXPECT_EQ(At(back, 0, 0), (Rgb{300 & 0xFF, 1, 0}));
}

TEST_P(Transitions, Scroll2BlendsItsOverlayEveryFrameAndRunsBareWithoutOne) {
    CDirectDrawSurface* source = RowCoded(*this, W, 1200);
    CDirectDrawSurface* overlay = Solid(40, 30, {255, 255, 255});
    overlay->GetAlphaPlane()->Create(40, 30);
    overlay->GetAlphaPlane()->Fill(255);
    CScroll2Effect e;
    e.Start(600, 0, 0, 0, 600, back, source, 1, 100, 50, overlay);
    Wait(&e);
    EXPECT_EQ(app->IsEffectRunning(), 1);
    Frame();
    EXPECT_EQ(At(back, 110, 60), (Rgb{255, 255, 255}));
    EXPECT_EQ(At(back, 0, 0), (Rgb{0, 0, 0}));
    FrameAfter(300);
    EXPECT_EQ(At(back, 0, 0), (Rgb{44, 1, 0}));  // row 300
    EXPECT_EQ(At(back, 110, 60), (Rgb{255, 255, 255}));
    FrameAfter(300);
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(At(back, 0, 0), (Rgb{600 & 0xFF, 2, 0}));
    EXPECT_EQ(At(back, 110, 60), (Rgb{255, 255, 255}));

    // An overlay of its own colours and a half alpha is blended by it over
    // each window, the end one also in the scene's frame.
    CDirectDrawSurface* frame = app->GetGameMain()->GetFrameSurface();
    ASSERT_TRUE(testsupport::MakeSurface(*frame, GetParam(), W, H));
    CDirectDrawSurface* soft = Gradient(40, 30);
    soft->GetAlphaPlane()->Create(40, 30);
    soft->GetAlphaPlane()->Fill(128);
    e.Start(600, 0, 0, 0, 600, back, source, 1, 100, 50, soft);
    CDirectDrawSurface* expected = Solid(W, H, {0, 0, 0});
    for (uint32_t ms : {300u, 300u}) {
        FrameAfter(ms);
        expected->Blt(0, 0, W, H, source, 0, Listed(&e) ? 300 : 600, 0);
        expected->Blt(100, 50, 40, 30, soft, 0, 0, 2);
        EXPECT_EQ(testsupport::FirstDifference(testsupport::Snapshot(*expected), testsupport::Snapshot(*back)), "");
    }
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(testsupport::FirstDifference(testsupport::Snapshot(*expected), testsupport::Snapshot(*frame)), "");
    EXPECT_NE(At(back, 110, 60), At(source, 110, 660)) << "the overlay shows";

    e.Start(600, 0, 0, 0, 600, back, source, 1, 100, 50, nullptr);
    FrameAfter(300);
    EXPECT_EQ(At(back, 110, 60), (Rgb{(300 + 60) & 0xFF, 1, 27}));
    RunOut(&e, 100);
    EXPECT_EQ(At(back, 110, 60), (Rgb{(600 + 60) & 0xFF, 2, 27}));
}

// ---- mask pictures -----------------------------------------------------------

TEST_P(Transitions, AlphaCGrowsTheMaskShapeAndEndsOnTheNewPicture) {
    UsePictures({{"shape.bmp", SolidPicture(100, 100, {0, 0, 255})}});
    CAlphaCEffect e;
    e.Start(1000, "shape.bmp", 0, 2048, back, oldPic, newPic, 0, 1);  // interval 1, step 2
    Wait(&e);
    Frame();
    EXPECT_TRUE(Near(At(back, 400, 300), kOld)) << At(back, 400, 300);
    FrameAfter(256);  // scale 512: a 50 × 50 square about the centre
    EXPECT_TRUE(Near(At(back, 400, 300), kNew)) << At(back, 400, 300);
    EXPECT_TRUE(Near(At(back, 420, 320), kNew));
    EXPECT_TRUE(Near(At(back, 440, 300), kOld)) << At(back, 440, 300);
    EXPECT_TRUE(Near(At(back, 0, 0), kOld)) << At(back, 0, 0);
    // The square's edges lie 25 pixels about the centre each way.
    for (const auto& [x, y, inside] : {std::tuple{377, 300, true}, {422, 300, true}, {400, 277, true}, {400, 322, true},
                                       {372, 300, false}, {428, 300, false}, {400, 272, false}, {400, 328, false}})
        EXPECT_TRUE(Near(At(back, x, y), inside ? kNew : kOld)) << x << ", " << y << ": " << At(back, x, y);
    FrameAfter(767);
    EXPECT_TRUE(Listed(&e));
    FrameAfter(1);
    EXPECT_FALSE(Listed(&e));
    EXPECT_TRUE(Near(At(back, 0, 0), kNew)) << At(back, 0, 0);
    EXPECT_EQ(waiter.IsSignaled(), 1);
    EXPECT_FALSE(e.m_Work.IsCreated() || e.m_Mask.IsCreated()) << "the planes are given back";

    // Shrinking shows the new picture outside the shape.
    e.Start(1000, "shape.bmp", 2048, 0, back, oldPic, newPic, 0, 1);
    Frame();
    EXPECT_TRUE(Near(At(back, 0, 0), kNew)) << At(back, 0, 0);
    FrameAfter(768);  // scale 512
    EXPECT_TRUE(Near(At(back, 400, 300), kOld));
    EXPECT_TRUE(Near(At(back, 440, 300), kNew)) << At(back, 440, 300);
    RunOut(&e, 100);
    EXPECT_TRUE(Near(At(back, 400, 300), kNew)) << At(back, 400, 300);
}

TEST_P(Transitions, AlphaCWithEqualScalesEndsAndFreesItsMaskForTheNextOne) {
    UsePictures({{"shape.bmp", SolidPicture(100, 100, {0, 0, 255})}, {"none.bmp", SolidPicture(100, 100, {0, 0, 0})}});
    CAlphaCEffect e;
    e.Start(1000, "none.bmp", 1024, 1024, back, oldPic, newPic, 0, 1);
    Wait(&e);
    ExpectEndsNextFrame(&e);
    EXPECT_TRUE(Near(At(back, 0, 0), kNew)) << At(back, 0, 0);
    e.Start(1000, "shape.bmp", 0, 2048, back, oldPic, newPic, 0, 1);
    FrameAfter(256);
    EXPECT_TRUE(Near(At(back, 400, 300), kNew)) << "the new mask was loaded, not the stale one";

    logs.clear();
    e.Start(1000, "missing.bmp", 0, 2048, back, oldPic, newPic, 1, 1);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("missing.bmp"), std::string::npos);
    FrameAfter(500);
    EXPECT_TRUE(Near(At(back, 400, 300), kOld)) << At(back, 400, 300) << "no mask: the outside picture until the end";
    RunOut(&e, 100);
    EXPECT_TRUE(Near(At(back, 400, 300), kNew)) << At(back, 400, 300);
}

TEST_P(Transitions, ImageCrossShowsTheNewPictureByTheMaskThenEverywhereOnBothPaths) {
    // A mask narrower than the screen: white on its 300 columns, 0 beyond.
    UsePictures({{"m.bmp", SolidPicture(300, 600, {0, 0, 255})}});
    CImageCrossEffect e;
    for (int mmx : {0, 1}) {
        SCOPED_TRACE(mmx);
        host::SetMmxOverride(mmx);
        e.Start(1024, "m.bmp", back, oldPic, newPic, 1);  // interval 2, step 1
        Wait(&e);
        Frame();
        EXPECT_TRUE(Near(At(back, 10, 10), kOld)) << At(back, 10, 10);
        FrameAfter(256);  // p = 128
        const int w = mmx ? (255 * 128) >> 8 : 128;
        EXPECT_TRUE(Near(At(back, 10, 10), Mix(kOld, kNew, w))) << At(back, 10, 10);
        EXPECT_TRUE(Near(At(back, 500, 10), kOld)) << At(back, 500, 10);
        FrameAfter(256);  // p = 256, q = 0: white shows the new picture, black the old
        EXPECT_TRUE(Near(At(back, 10, 10), kNew));
        EXPECT_TRUE(Near(At(back, 500, 10), kOld)) << At(back, 500, 10);
        FrameAfter(256);  // q = 128
        const int v = mmx ? (128 * 255) >> 8 : 128;
        EXPECT_TRUE(Near(At(back, 500, 10), Mix(kOld, kNew, v))) << At(back, 500, 10);
        FrameAfter(253);
        EXPECT_TRUE(Listed(&e));
        FrameAfter(1);
        EXPECT_FALSE(Listed(&e));
        EXPECT_TRUE(Near(At(back, 500, 10), kNew)) << At(back, 500, 10);
        EXPECT_EQ(waiter.IsSignaled(), 1);
    }
}

// Every byte of the blend's plane by the mask's own byte on both paths: a
// mask that rises along x gives every byte its turn. The frame is the
// surfaces' own mask blend by the plane the formulas give.
TEST_P(Transitions, ImageCrossBlendsEveryPixelByItsMaskByte) {
    testsupport::BmpPicture rising = SolidPicture(W, H, {0, 0, 0});
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) rising.Pixel(x, y)[0] = static_cast<uint8_t>((x + y) & 0xFF);
    UsePictures({{"rising.bmp", rising}});
    CDirectDrawSurface* from = Gradient(W, H);
    CDirectDrawSurface* to = Coded(W, H);
    CImageCrossEffect e;
    for (int mmx : {0, 1}) {
        SCOPED_TRACE(mmx);
        host::SetMmxOverride(mmx);
        e.Start(1024, "rising.bmp", back, from, to, 1);  // interval 2, step 1
        uint32_t now = 0;
        for (int p : {128, 256, 320, 448}) {
            SCOPED_TRACE(p);
            FrameAfter(2 * p - now);
            now = 2 * p;
            const int q = p - 256;
            std::vector<uint8_t> plane(static_cast<size_t>(W) * H);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const int m = (x + y) & 0xFF;
                    int w;
                    if (p <= 255)
                        w = mmx ? (m * p) >> 8 : m * p / 255;
                    else
                        w = mmx ? (m * (256 - q) + 255 * q) >> 8 : m - m * q / 255 + q;
                    plane[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(w);
                }
            CDirectDrawSurface* expected = Solid(W, H, kBack);
            expected->MaskBlend(from, to, plane);
            EXPECT_EQ(testsupport::FirstDifference(testsupport::Snapshot(*expected), testsupport::Snapshot(*back)), "");
        }
        e.Finish();
    }
}

// Started again before it ended, "ImageCross" takes the new mask alone: a
// narrower one leaves nothing of the wider one beside it.
TEST_P(Transitions, ImageCrossStartedAgainTakesOnlyTheNewMask) {
    UsePictures({{"wide.bmp", SolidPicture(W, H, {0, 0, 255})}, {"m.bmp", SolidPicture(300, 600, {0, 0, 255})}});
    CImageCrossEffect e;
    e.Start(1024, "wide.bmp", back, oldPic, newPic, 1);
    FrameAfter(100);
    e.Start(1024, "m.bmp", back, oldPic, newPic, 1);
    FrameAfter(512);  // p = 256: the mask itself
    EXPECT_TRUE(Near(At(back, 10, 10), kNew)) << At(back, 10, 10);
    EXPECT_TRUE(Near(At(back, 500, 10), kOld)) << At(back, 500, 10);
    RunOut(&e, 100);
}

TEST_P(Transitions, ImageCross2SweepsItsBandFromEachSide) {
    // No band picture: a hard-edged wipe, and one log line naming it.
    struct Case {
        int side;
        int x, y;          // a pixel the band has swept at 1500 ms
        int aheadX, aheadY;  // one it has not reached, 20 pixels before its edge
    };
    // At 1500 ms the edge stands 8 pixels a step from where it entered: 1200
    // across (400 on the screen), 920 down (320).
    const Case cases[] = {{0, 100, 10, 420, 10}, {2, 700, 10, 380, 10}, {1, 10, 100, 10, 340}, {3, 10, 500, 10, 260}};
    UsePictures({});
    CImageCross2Effect e;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        logs.clear();
        e.Start(3000, "band.bmp", back, oldPic, newPic, c.side, 1);
        EXPECT_EQ(logs.size(), 1u);
        EXPECT_EQ(app->IsEffectRunning(), 1);
        Wait(&e);
        Frame();
        EXPECT_TRUE(Near(At(back, c.x, c.y), kOld)) << At(back, c.x, c.y);
        FrameAfter(1500);  // half-way across
        EXPECT_TRUE(Near(At(back, c.x, c.y), kNew)) << At(back, c.x, c.y);
        EXPECT_TRUE(Near(At(back, c.aheadX, c.aheadY), kOld)) << At(back, c.aheadX, c.aheadY);
        RunOut(&e, 500);
        EXPECT_TRUE(Near(At(back, c.aheadX, c.aheadY), kNew)) << At(back, c.aheadX, c.aheadY);
        EXPECT_EQ(waiter.IsSignaled(), 1);
    }
    for (int side : {-1, 4, INT_MAX}) {
        e.Start(3000, "band.bmp", back, oldPic, newPic, side, 1);
        Wait(&e);
        ExpectEndsNextFrame(&e);
        EXPECT_TRUE(Near(At(back, 0, 0), kNew)) << At(back, 0, 0);
        back->FillRect(0, 0, W, H, kBack.r, kBack.g, kBack.b);
    }
}

TEST_P(Transitions, ImageCross2BandPictureGradesTheEdge) {
    // A band whose byte rises along x: the edge takes the band's own values.
    testsupport::BmpPicture band = SolidPicture(W, H, {0, 0, 0});
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) band.Pixel(x, y)[0] = static_cast<uint8_t>(x < 400 ? 255 - x * 255 / 400 : 0);
    UsePictures({{"band.bmp", band}});
    CImageCross2Effect e;
    e.Start(3000, "band.bmp", back, oldPic, newPic, 0, 1);
    FrameAfter(1000);  // p = 100: b = 0, the band covers the screen
    EXPECT_TRUE(Near(At(back, 0, 0), kNew));
    EXPECT_TRUE(Near(At(back, 200, 0), Mix(kOld, kNew, 255 - 200 * 255 / 400), 3));
    EXPECT_TRUE(Near(At(back, 500, 0), kOld)) << At(back, 500, 0);
}

// ---- blinds, wipes, circles ---------------------------------------------------

TEST_P(Transitions, BlindStripsPassEveryLevelEvenWhenFramesAreSlow) {
    CBlindEffect e;
    e.Start(660, 0, 0, back, oldPic, newPic, 1);  // n = 66, interval 10, step 1
    Wait(&e);
    EXPECT_EQ(e.m_nSteps, 66);
    Frame();
    EXPECT_TRUE(Near(At(back, 0, 0), kOld)) << At(back, 0, 0);
    FrameAfter(100);  // step 10: strip 0 at level 15 + 16 × 10
    EXPECT_TRUE(Near(At(back, 5, 300), Mix(kOld, kNew, 175))) << At(back, 5, 300);
    EXPECT_TRUE(Near(At(back, 16 * 11, 300), kOld)) << At(back, 16 * 11, 300);
    FrameAfter(100);  // one slow frame to step 20: strips 0..5 complete
    EXPECT_TRUE(Near(At(back, 16 * 5 + 3, 300), kNew)) << At(back, 16 * 5 + 3, 300);
    EXPECT_TRUE(Near(At(back, 16 * 4 + 8, 300), kNew)) << "a strip 16 behind is left complete";
    EXPECT_TRUE(Near(At(back, 16 * 10, 300), Mix(kOld, kNew, 175)));
    FrameAfter(439);
    EXPECT_TRUE(Listed(&e));
    FrameAfter(1);  // 640 ms: the last strip on the screen completes
    EXPECT_TRUE(Near(At(back, 790, 0), kNew)) << At(back, 790, 0);
    EXPECT_TRUE(Listed(&e));
    FrameAfter(20);
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(waiter.IsSignaled(), 1);

    e.Start(530, 1, 0, back, oldPic, newPic, 1);
    EXPECT_EQ(e.m_nSteps, 53) << "rows along y";
    FrameAfter(150);
    EXPECT_TRUE(Near(At(back, 400, 5), kNew)) << At(back, 400, 5);
    EXPECT_TRUE(Near(At(back, 400, 16 * 16), kOld)) << At(back, 400, 16 * 16);
    RunOut(&e, 50);
    EXPECT_TRUE(Near(At(back, 400, 599), kNew)) << At(back, 400, 599);
}

// Each strip of a "Blind" frame is the surfaces' own cross-fade at its level:
// 15 for the newest, 16 more for each strip behind it, 255 when complete.
TEST_P(Transitions, BlindStripsStandAtTheirOwnLevels) {
    CDirectDrawSurface* from = Gradient(W, H);
    CDirectDrawSurface* to = Coded(W, H);
    struct Case {
        int axis;
        uint32_t duration, ms;  // 10 ms a step
        int step;
    };
    for (const Case& c : {Case{0, 660, 100, 10}, {0, 660, 370, 37}, {1, 530, 150, 15}, {1, 530, 420, 42}}) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << " step " << c.step);
        CBlindEffect e;
        e.Start(c.duration, c.axis, 0, back, from, to, 1);
        for (uint32_t t = 0; t < c.ms; t += 30) FrameAfter(std::min<uint32_t>(30, c.ms - t));
        CDirectDrawSurface* expected = Solid(W, H, kBack);
        expected->Blt(0, 0, W, H, from, 0, 0, 0);
        for (int i = 0; i * 16 < (c.axis ? H : W); ++i) {
            const int behind = c.step - i;
            if (behind < 0) continue;
            const int level = std::min(15 + 16 * behind, 255);
            if (c.axis)
                expected->CrossFadeBlt(from, 0, 16 * i, W, 16, to, 0, 16 * i, level);
            else
                expected->CrossFadeBlt(from, 16 * i, 0, 16, H, to, 16 * i, 0, level);
        }
        EXPECT_EQ(testsupport::FirstDifference(testsupport::Snapshot(*expected), testsupport::Snapshot(*back)), "");
        e.Finish();
    }
}

TEST_P(Transitions, WaipAlongYFillsEachRowStripFromItsTopEdge) {
    CBlindEffect e;
    e.Start(530, 1, 1, back, oldPic, newPic, 1);  // n = 53, interval 10, step 1
    FrameAfter(30);  // step 3
    for (const auto& [y, shown] : {std::pair{3, true}, {4, false}, {18, true}, {19, false}, {48, true}, {49, false}})
        EXPECT_TRUE(Near(At(back, 400, y), shown ? kNew : kOld)) << "row " << y << ": " << At(back, 400, y);
    FrameAfter(120);  // step 15: strip 0 whole
    EXPECT_TRUE(Near(At(back, 400, 15), kNew)) << At(back, 400, 15);
    EXPECT_TRUE(Near(At(back, 400, 16 + 14), kNew)) << At(back, 400, 30);
    EXPECT_TRUE(Near(At(back, 400, 16 + 15), kOld)) << "strip 1 shows 15 rows: " << At(back, 400, 31);
    RunOut(&e, 10);
    EXPECT_TRUE(Near(At(back, 799, 599), kNew)) << At(back, 799, 599);
}

TEST_P(Transitions, WaipFillsEachStripFromItsLeadingEdge) {
    CBlindEffect e;
    e.Start(660, 0, 1, back, oldPic, newPic, 1);
    FrameAfter(30);  // step 3: strip 0 shows 4 pixels
    EXPECT_TRUE(Near(At(back, 3, 100), kNew)) << At(back, 3, 100);
    EXPECT_TRUE(Near(At(back, 4, 100), kOld)) << At(back, 4, 100);
    EXPECT_TRUE(Near(At(back, 18, 100), kNew)) << "strip 1, drawn since step 1, shows 3";
    EXPECT_TRUE(Near(At(back, 19, 100), kOld)) << At(back, 19, 100);
    EXPECT_TRUE(Near(At(back, 48, 100), kNew)) << "strip 3 has its first pixel";
    EXPECT_TRUE(Near(At(back, 49, 100), kOld)) << At(back, 49, 100);
    FrameAfter(120);  // step 15: strip 0 whole
    EXPECT_TRUE(Near(At(back, 15, 100), kNew)) << At(back, 15, 100);
    Send(WM_RBUTTONUP);
    Frame();
    EXPECT_FALSE(Listed(&e));
    EXPECT_TRUE(Near(At(back, 799, 599), kNew)) << At(back, 799, 599) << "a skip shows the whole new picture";
}

TEST_P(Transitions, CircleOpensFromTheCentreAndEndsOnTheNewPicture) {
    CCircleEffect e;
    for (int variant : {0, 1, 7}) {
        SCOPED_TRACE(variant);
        back->FillRect(0, 0, W, H, kBack.r, kBack.g, kBack.b);
        e.Start(1000, variant, back, oldPic, newPic, 1);
        Wait(&e);
        EXPECT_EQ(e.m_nVariant, variant == 1 ? 1 : 0);
        Frame();
        // Mask byte 0 (255 at the end): the blend's floor may lose one.
        EXPECT_TRUE(Near(At(back, 0, 0), kOld, 1)) << At(back, 0, 0) << "level 0 opens nothing";
        // The sweep starts half a duration below level 0 and so takes 1.5 d.
        FrameAfter(variant == 1 ? 1499 : 999);
        EXPECT_TRUE(Listed(&e));
        FrameAfter(1);
        EXPECT_FALSE(Listed(&e));
        EXPECT_TRUE(Near(At(back, 0, 0), kNew, 1)) << At(back, 0, 0);
        EXPECT_TRUE(Near(At(back, 400, 300), kNew, 1)) << At(back, 400, 300);
        EXPECT_EQ(waiter.IsSignaled(), 1);
    }
    e.Start(1000, 0, back, oldPic, newPic, 1);
    FrameAfter(500);
    EXPECT_NE(At(back, 400, 300), At(back, 0, 0)) << "the centre opens before the corner";
    Send(WM_LBUTTONUP);
    const Rgb corner = At(back, 0, 0);
    Frame();
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(At(back, 0, 0), corner) << "a skip leaves the partly opened frame";
}

// The circle's two maps by their own formulas about the centre (400, 300).
double Wrap1024(double v) { return v < 0 ? v + 1024 : std::fmod(v, 1024); }
int RadialWave(int x, int y) {
    const double dx = x - 400, dy = y - 300;
    return static_cast<int>(std::trunc(Wrap1024(std::sin(2 * M_PI / std::max(std::sqrt(dx * dx + dy * dy) * 2 / M_PI, 2 * M_PI)) * 1024)));
}
int PolarAngle(int x, int y) {
    return static_cast<int>(std::trunc(Wrap1024(std::sin(std::atan2(double(y - 300), double(x - 400)) / M_PI) * 1024)));
}
// The mask byte of the block holding (x, y) at level L.
int CircleMask(int table, int level) {
    const int v = std::clamp(table + level, 0, 1023);
    return v < 512 ? 0 : (v - 512) >> 1;
}
Rgb MaskMix(Rgb a, Rgb b, int m) {
    return {(a.r * (255 - m) + b.r * m) / 255, (a.g * (255 - m) + b.g * m) / 255, (a.b * (255 - m) + b.b * m) / 255};
}

// "Inside" opens by the distance from the centre, the plain circle by the
// direction: every 4 × 4 block takes the mask byte of its own map.
TEST_P(Transitions, CircleMasksEachBlockByItsMapAndTheLevel) {
    struct Case {
        int variant;
        uint32_t ms;  // of 1000
        int level;
        int (*map)(int, int);
    };
    for (const Case& c : {Case{0, 250, 256, RadialWave}, {0, 500, 512, RadialWave}, {1, 750, 256, PolarAngle},
                          {1, 1250, 768, PolarAngle}}) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " at " << c.ms);
        CCircleEffect e;
        e.Start(1000, c.variant, back, oldPic, newPic, 0);
        FrameAfter(c.ms);
        int opened = 0, partly = 0;
        std::vector<std::pair<int, int>> points;
        for (int y = 1; y < H; y += 17)
            for (int x = 2; x < W; x += 13) points.emplace_back(x, y);
        // Both edges of the screen, every row of their blocks.
        for (int y = 0; y < H; ++y)
            for (int x : {0, 3, 796, 799}) points.emplace_back(x, y);
        for (const auto& [x, y] : points) {
                const int m = CircleMask(c.map(x & ~3, y & ~3), c.level);
                opened += m == 255;
                partly += m > 0 && m < 255;
                EXPECT_TRUE(Near(At(back, x, y), MaskMix(kOld, kNew, m), 1)) << x << ", " << y << ": " << At(back, x, y) << " mask " << m;
            }
        EXPECT_GT(partly, 10) << "the level leaves blocks part way";
        EXPECT_GT(opened, 0);
        // The whole frame, each block by the byte its own map gives at the
        // level: rows of 800 pixels are whole groups for the grouped blend,
        // floor((old x (255 - m) + new x m) / 256); without it the tables give
        // Product[new][m] + Complement[old][m].
        const bool grouped = CDIB::IsMmxAvailable() != 0;
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int m = CircleMask(c.map(x & ~3, y & ~3), c.level);
                const auto mix = [m, grouped](int a, int b) {
                    return grouped ? (a * (255 - m) + b * m) / 256 : b * m / 255 + a - a * m / 255;
                };
                const Rgb want{mix(kOld.r, kNew.r), mix(kOld.g, kNew.g), mix(kOld.b, kNew.b)};
                if (At(back, x, y) != want && wrong++ < 3)
                    ADD_FAILURE() << x << ", " << y << ": " << At(back, x, y) << " want " << want << " mask " << m;
            }
        EXPECT_EQ(wrong, 0);
        RunOut(&e, 100);
        ASSERT_FALSE(Listed(&e));
    }
    EXPECT_EQ(RadialWave(400, 300), 861);
    EXPECT_EQ(RadialWave(0, 0), 20);
    EXPECT_EQ(PolarAngle(401, 300), 0);
    EXPECT_EQ(PolarAngle(400, 301), 490);
}

// Without maps of the screen's size only the end is known: the old picture
// until the last frame, which shows the new one.
TEST_P(Transitions, CircleWithoutItsMapsStillEndsOnTheNewPicture) {
    for (const auto& [w, h] : {std::pair{8, 8}, {8, H}, {W, 8}}) {
        SCOPED_TRACE(testing::Message() << "maps of " << w << " x " << h);
        ASSERT_EQ(g_LookupTables.Build(w, h), 0);
        back->FillRect(0, 0, W, H, kBack.r, kBack.g, kBack.b);
        CCircleEffect e;
        e.Start(1000, 0, back, oldPic, newPic, 1);
        Wait(&e);
        EXPECT_EQ(app->IsEffectRunning(), 1);
        FrameAfter(500);
        for (const auto& [x, y] : {std::pair{400, 300}, {0, 0}, {799, 599}})
            EXPECT_TRUE(Near(At(back, x, y), kOld, 1)) << x << ", " << y << ": " << At(back, x, y);
        FrameAfter(500);
        EXPECT_FALSE(Listed(&e));
        EXPECT_TRUE(Near(At(back, 400, 300), kNew, 1)) << At(back, 400, 300);
        EXPECT_EQ(waiter.IsSignaled(), 1);
        EXPECT_EQ(app->IsEffectRunning(), 0);
    }
}

// The application leaves the circle's maps for its first run: that run draws
// the frames that the tables built at once give.
TEST_P(Transitions, CircleBuildsDeferredMapsIntoTheSameFrames) {
    std::vector<Rgb> frames[2];
    for (int deferred = 0; deferred < 2; ++deferred) {
        if (deferred) {
            ASSERT_EQ(g_LookupTables.BuildDeferred(W, H), 0);
            ASSERT_EQ(g_LookupTables.m_pPolarAngle, nullptr);
        }
        for (int variant : {0, 1}) {
            CCircleEffect e;
            back->FillRect(0, 0, W, H, kBack.r, kBack.g, kBack.b);
            e.Start(1000, variant, back, oldPic, newPic, 0);
            FrameAfter(variant == 0 ? 400 : 1000);
            EXPECT_NE(At(back, 400, 300), At(back, 0, 0)) << "deferred " << deferred << " variant " << variant;
            for (int y = 0; y < H; y += 6)
                for (int x = 0; x < W; x += 5) frames[deferred].push_back(At(back, x, y));
        }
    }
    EXPECT_TRUE(frames[0] == frames[1]);
}

// ---- zooms --------------------------------------------------------------------

TEST_P(Transitions, ZoomGrowsTheNewPageOverTheOldScreenAndEndsAtTheEndScale) {
    CZoomEffect e;
    e.Start(1000, 512, 1024, back, newPic, 1);  // interval 1, step 1
    Wait(&e);
    Frame();
    EXPECT_EQ(At(back, 400, 300), kBack) << "no step yet: nothing drawn";
    FrameAfter(1);  // scale 513: about half size about the centre
    EXPECT_TRUE(Near(At(back, 400, 300), kNew)) << At(back, 400, 300);
    EXPECT_TRUE(Near(At(back, 250, 200), kNew)) << At(back, 250, 200);
    EXPECT_EQ(At(back, 150, 150), kBack);
    EXPECT_EQ(At(back, 10, 10), kBack) << "outside keeps the screen as it was";
    FrameAfter(510);
    EXPECT_TRUE(Listed(&e));
    FrameAfter(1);
    EXPECT_FALSE(Listed(&e));
    EXPECT_TRUE(Near(At(back, 0, 0), kNew)) << At(back, 0, 0);

    back->FillRect(0, 0, W, H, kBack.r, kBack.g, kBack.b);
    e.Start(1000, 512, 1024, back, newPic, 1);
    FrameAfter(1);
    Send(WM_LBUTTONUP);
    EXPECT_TRUE(Near(At(back, 0, 0), kNew)) << At(back, 0, 0) << "the skip draws the end frame at once";
    Frame();
    EXPECT_FALSE(Listed(&e));

    back->FillRect(0, 0, W, H, kBack.r, kBack.g, kBack.b);
    e.Start(1000, 512, 512, back, newPic, 1);
    Wait(&e);
    ExpectEndsNextFrame(&e);
    EXPECT_TRUE(Near(At(back, 400, 300), kNew)) << At(back, 400, 300);
    EXPECT_EQ(At(back, 10, 10), kBack) << "drawn at that scale";
}

TEST_P(Transitions, ZoomRTurnsWithTheScaleAndEndsUnrotated) {
    // Left half old colour, right half new colour: a half turn swaps them.
    CDirectDrawSurface* halves = Solid(W, H, kOld);
    halves->FillRect(400, 0, 400, H, kNew.r, kNew.g, kNew.b);
    CZoomREffect e;
    e.Start(1000, 512, 1024, back, halves, 1);  // angle = scale & 1023
    Wait(&e);
    Frame();
    EXPECT_TRUE(Near(At(back, 100, 300), kOld)) << At(back, 100, 300) << "the first frame is the source";
    FrameAfter(511);  // scale 1023: angle 1023, almost unturned
    EXPECT_TRUE(Near(At(back, 200, 300), kOld)) << At(back, 200, 300);
    FrameAfter(1);
    EXPECT_FALSE(Listed(&e));
    EXPECT_TRUE(Near(At(back, 100, 300), kOld)) << At(back, 100, 300);
    EXPECT_TRUE(Near(At(back, 700, 300), kNew)) << At(back, 700, 300);

    e.Start(1000, 1024 + 512, 1024, back, halves, 1);  // scale 1536 is a half turn
    FrameAfter(1);
    EXPECT_TRUE(Near(At(back, 350, 300), kNew)) << At(back, 350, 300) << "turned by half a turn";
    Send(WM_KEYUP, VK_RETURN);
    Frame();
    EXPECT_FALSE(Listed(&e));
    EXPECT_TRUE(Near(At(back, 350, 300), kOld)) << At(back, 350, 300);
}

// ---- distortions ----------------------------------------------------------------

// The raster's shift of a line: amplitude × the sine of the wave position,
// 256 positions a turn, the step taken in single precision.
int RasterShift(int amplitude, int j) {
    const float step = static_cast<float>(2 * M_PI / 256);
    return static_cast<int>(std::trunc(amplitude * std::sin(j * step)));
}

TEST_P(Transitions, RasterSwaysTheOldLinesCrossesAndSettlesOnTheNew) {
    // One-pixel marker columns at x = 0 show each line's shift: white in the
    // old picture, black in the new.
    CDirectDrawSurface* marked = Solid(W, H, kOld);
    marked->FillRect(0, 0, 1, H, 255, 255, 255);
    CDirectDrawSurface* markedNew = Solid(W, H, kNew);
    markedNew->FillRect(0, 0, 1, H, 0, 0, 0);
    CRasterEffect e;
    e.Start(3000, back, marked, markedNew, 2, 1);  // phases of 1000 ms: interval 3, step 1
    Wait(&e);
    Frame();
    EXPECT_EQ(At(back, 0, 0), (Rgb{255, 255, 255}));
    // The marker of line y stands where the line's shift took it, with the
    // wave moved on by k lines.
    const auto expectMarker = [&](const char* phase, int amplitude, int k, Rgb marker) {
        for (int y : {0, 28, 100, 200, 333, 599}) {
            const int s = RasterShift(amplitude, (k + y) & 0xFF);
            const int x = ((s % W) + W) % W;
            EXPECT_TRUE(Near(At(back, x, y), marker)) << phase << ": line " << y << " shift " << s << " " << At(back, x, y);
        }
    };
    FrameAfter(300);  // rising: k = 100, amplitude 100
    expectMarker("rising", 100, 100, {255, 255, 255});
    EXPECT_EQ(RasterShift(100, 64), 100);
    FrameAfter(465);  // k = 255: full sway; the crossing starts on its own clock
    EXPECT_TRUE(Listed(&e));
    FrameAfter(300);  // crossing: k = 100, level 100, amplitude 255
    expectMarker("crossing", 255, 100, Mix({255, 255, 255}, {0, 0, 0}, 100));
    FrameAfter(465);  // the falling phase starts
    FrameAfter(300);  // falling: k = 100, amplitude 155
    expectMarker("falling", 155, 100, {0, 0, 0});
    EXPECT_TRUE(Listed(&e));
    RunOut(&e, 100);
    EXPECT_EQ(At(back, 0, 10), (Rgb{0, 0, 0})) << "the new picture unshifted";
    EXPECT_EQ(At(back, 799, 599), kNew);
    EXPECT_EQ(waiter.IsSignaled(), 1);
    // The table's amplitude 0 leaves every line in place.
    for (int j = 0; j < 256; ++j) EXPECT_EQ(e.Shift(0, j), 0);
}

// The raster's and the water's tables hold every entry their formulas give:
// the raster's is made on its first use, the water's is constant data.
TEST(DistortionTables, RasterShiftAndWaterAmpOverEveryEntry) {
    CWaterEffect water;
    for (int a = 0; a < 256; ++a)
        for (int j = 0; j < 256; ++j) {
            ASSERT_EQ(CRasterEffect::Shift(a, j), RasterShift(a, j)) << a << ", " << j;
            ASSERT_EQ(CRasterEffect::Shift(a, j + 256 * (a % 3)), RasterShift(a, j)) << "wraps: " << a << ", " << j;
            ASSERT_EQ(water.m_pAmp[a * 256 + j], j * (a - 128) / 255) << a << ", " << j;
        }
}

// The whirl's and the water's displacements by their own formulas; sin and
// cos in 1024 steps a turn, scaled by 1024 and truncated.
int Sin1024(int i) { return static_cast<int>(std::trunc(std::sin(i * 2 * M_PI / 1024) * 1024)); }
int Cos1024(int i) { return static_cast<int>(std::trunc(std::cos(i * 2 * M_PI / 1024) * 1024)); }
int Distance(int x, int y) { return static_cast<int>(std::trunc(std::sqrt(double((400 - x) * (400 - x) + (y - 300) * (y - 300))))); }

// The old picture's pixel that the whirl with t shows at (x, y): the 2 × 2
// block at (sx, sy) lands on the block at (x, y).
std::pair<int, int> WhirledFrom(int t, int x, int y) {
    const int bx = x & ~1, by = y & ~1;
    const int l = bx - 400, g = by - 300;
    const int m = ((t * Distance(bx, by)) / 256) & 0x3FF;
    const int sn = Sin1024(m), cs = Cos1024(m);
    int sx = 400 + (g * sn) / 1024 + (l * cs) / 1024;
    if (sx <= 0) sx += 798;
    if (sx >= 798) sx -= 798;
    int sy = (g * cs) / 1024 + 300 - (l * sn) / 1024;
    if (sy <= 0) sy += 598;
    if (sy >= 598) sy -= 598;
    return {sx + (x - bx), sy + (y - by)};
}

// The grid points where the displaced value differs plainly from the one in
// place, so that a picture that does not move fails there.
template <class Expected, class InPlace>
std::vector<std::pair<int, int>> Telling(Expected expected, InPlace inPlace) {
    std::vector<std::pair<int, int>> out;
    for (int y = 1; y < 600; y += 23)
        for (int x = 0; x < 800; x += 19) {
            const Rgb a = expected(x, y), b = inPlace(x, y);
            if (!Near(a, b, 8)) out.emplace_back(x, y);
        }
    return out;
}

TEST_P(Transitions, WhirlTurnsTheOldPictureByTheDistanceAndBlendsItIntoTheNew) {
    CDirectDrawSurface* gradient = Gradient(W, H);
    CWhirlEffect e;
    e.Start(1000, back, gradient, newPic, 1);
    Wait(&e);
    EXPECT_EQ(app->IsEffectRunning(), 1) << "the weather draws over it without repainting";
    FrameAfter(500);  // t = 512, level 128
    const auto whirled = [](int x, int y) {
        const auto [sx, sy] = WhirledFrom(512, x, y);
        return Mix(GradientAt(W, H, sx, sy), kNew, 128);
    };
    // 128 pixels right of the centre: a quarter turn, from 128 above it.
    EXPECT_EQ(WhirledFrom(512, 528, 300), (std::pair{400, 172}));
    EXPECT_TRUE(Near(At(back, 528, 300), whirled(528, 300))) << At(back, 528, 300);
    const auto points = Telling(whirled, [](int x, int y) { return Mix(GradientAt(W, H, x, y), kNew, 128); });
    ASSERT_GT(points.size(), 100u);
    for (const auto& [x, y] : points) EXPECT_TRUE(Near(At(back, x, y), whirled(x, y))) << x << ", " << y << ": " << At(back, x, y);
    FrameAfter(495);  // t = 1018, level 254
    EXPECT_TRUE(Listed(&e));
    FrameAfter(5);
    EXPECT_FALSE(Listed(&e));
    EXPECT_TRUE(Near(At(back, 17, 33), kNew)) << At(back, 17, 33);
    EXPECT_EQ(waiter.IsSignaled(), 1);
    EXPECT_EQ(app->IsEffectRunning(), 0);
}

// Every pixel of a whirled frame, a picture that tells where each pixel came
// from: a block taken one pixel off, or wrapped at an edge a step early,
// shows. The blend with the new picture is the surfaces' own.
TEST_P(Transitions, WhirlTakesEveryBlockFromWhereItsTurnLeadsAndWrapsAtTheEdges) {
    CDirectDrawSurface* coded = Coded(W, H);
    CWhirlEffect e;
    e.Start(1000, back, coded, newPic, 0);
    FrameAfter(250);  // t = 256, level 64
    CDirectDrawSurface* whirled = Coded(W, H, [](int x, int y) {
        const auto [sx, sy] = WhirledFrom(256, x, y);
        return CodedAt(sx, sy);
    });
    CDirectDrawSurface* expected = Solid(W, H, kBack);
    expected->CrossFadeBlt(whirled, 0, 0, W, H, newPic, 0, 0, 64);
    EXPECT_EQ(testsupport::FirstDifference(testsupport::Snapshot(*expected), testsupport::Snapshot(*back)), "");
    e.Finish();
}

TEST_P(Transitions, WaterRipplesTheBlendSidewaysInRingsAndEndsOnTheUndisplacedNewPicture) {
    CDirectDrawSurface* gradient = Gradient(W, H);
    CWaterEffect e;
    e.Start(1024, back, gradient, newPic, 3, 1);  // interval 4, step 1
    Wait(&e);
    Frame();
    EXPECT_EQ(At(back, 0, 0), kBack) << "the first frame draws nothing";
    // The strength rises to 254 half-way and falls back as the level goes on.
    struct Case {
        uint32_t ms;  // since the start
        int level, strength, offset;
    };
    uint32_t now = 0;
    for (const Case& c : {Case{508, 127, 254, -50}, {764, 191, 128, -76}}) {
        SCOPED_TRACE(c.ms);
        FrameAfter(c.ms - now);  // the wave offset is trunc(-0.1 × ms)
        now = c.ms;
        EXPECT_EQ(e.m_nStrength, c.strength);
        const auto rippled = [&c](int x, int y) {
            return Mix(GradientAt(W, H, effecttest::RippledFrom(c.strength, c.offset, x, y), y), kNew, c.level);
        };
        const auto points = Telling(rippled, [&c](int x, int y) { return Mix(GradientAt(W, H, x, y), kNew, c.level); });
        ASSERT_GT(points.size(), 50u);
        for (const auto& [x, y] : points) EXPECT_TRUE(Near(At(back, x, y), rippled(x, y))) << x << ", " << y << ": " << At(back, x, y);
    }
    RunOut(&e, 100);
    EXPECT_TRUE(Near(At(back, 3, 3), kNew)) << At(back, 3, 3);
    EXPECT_EQ(waiter.IsSignaled(), 1);
    EXPECT_FALSE(e.m_Work.HasPixels()) << "the work picture is given back";
}

// A skip ends each distortion in the next frame and wakes its waiter: the
// whirl and both waters leave their last frame, the raster the new picture.
TEST_P(Transitions, SkippedDistortionsLeaveTheirLastFrameOrTheNewPicture) {
    CDirectDrawSurface* gradient = Gradient(W, H);
    CRasterEffect raster;
    CWhirlEffect whirl;
    CWaterEffect water, ripple;
    struct Case {
        const char* name;
        CEffectBase* effect;
        std::function<void()> start;
        bool showsNew;
    };
    const Case cases[] = {
        {"Raster", &raster, [&] { raster.Start(3000, back, gradient, newPic, 2, 1); }, true},
        {"Whirl", &whirl, [&] { whirl.Start(1000, back, gradient, newPic, 1); }, false},
        {"Water", &water, [&] { water.Start(1024, back, gradient, newPic, 3, 1); }, false},
        {"Water ripple", &ripple, [&] { ripple.StartEffect(1000, 255, back, gradient, 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        back->FillRect(0, 0, W, H, kBack.r, kBack.g, kBack.b);
        c.start();
        Wait(c.effect);
        FrameAfter(300);
        const testsupport::RawImage last = testsupport::Snapshot(*back);
        Send(WM_LBUTTONUP);
        FrameAfter(300);
        EXPECT_FALSE(Listed(c.effect));
        EXPECT_EQ(waiter.IsSignaled(), 1);
        EXPECT_EQ(app->IsEffectRunning(), 0);
        EXPECT_EQ(testsupport::FirstDifference(testsupport::Snapshot(c.showsNew ? *newPic : *back), c.showsNew ? testsupport::Snapshot(*back) : last), "");
    }
}

// ---- noise and pattern ----------------------------------------------------------

TEST_P(Transitions, NoiseCFadesIntoNoiseAndOutOfIt) {
    CNoiseCEffect e;
    e.Start(1000, back, oldPic, newPic, 1, nullptr);  // half 500: interval 1, step 1
    Wait(&e);
    Frame();
    EXPECT_TRUE(Near(At(back, 0, 0), kOld)) << At(back, 0, 0);
    FrameAfter(255);
    EXPECT_EQ(e.m_nHalf, 1);
    EXPECT_EQ(At(back, 10, 10), At(&e.m_Noise, 10, 10)) << "pure noise at level 255";
    const Rgb n = At(&e.m_Noise, 10, 10);
    EXPECT_TRUE(n.r == n.g && n.g == n.b) << "grey";
    FrameAfter(254);
    EXPECT_TRUE(Listed(&e));
    FrameAfter(1);
    EXPECT_FALSE(Listed(&e));
    EXPECT_TRUE(Near(At(back, 10, 10), kNew)) << At(back, 10, 10);
    EXPECT_EQ(waiter.IsSignaled(), 1);
}

TEST_P(Transitions, PatternRunsItsFramesOverTheBase) {
    // Ten opaque frames of 96 × 96, frame i coloured (20 i, 0, 0).
    testsupport::BmpPicture strip = SolidPicture(960, 96, {0, 0, 0}, 255);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 960; ++x) strip.Pixel(x, y)[2] = static_cast<uint8_t>(20 * (x / 96));
    UsePictures({{"pat.bmp", strip}});
    CPatternEffect e;
    e.Start(1000, "pat.bmp", 10, 96, 96, back, newPic, 1);  // interval 100, 8 columns, 6 rows
    Wait(&e);
    EXPECT_EQ(e.m_nColumns, 8);
    EXPECT_EQ(e.m_nRows, 6);
    Frame();
    EXPECT_TRUE(Near(At(back, 10, 10), kNew)) << At(back, 10, 10);
    FrameAfter(450);
    EXPECT_EQ(At(back, 10, 10), (Rgb{80, 0, 0}));
    EXPECT_EQ(At(back, 700, 500), (Rgb{80, 0, 0}));
    EXPECT_TRUE(Near(At(back, 790, 10), kNew)) << At(back, 790, 10) << "the strip right of the last column is not drawn";
    EXPECT_TRUE(Near(At(back, 10, 590), kNew)) << At(back, 10, 590);
    FrameAfter(449);
    EXPECT_TRUE(Listed(&e));
    FrameAfter(1);
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(At(back, 10, 10), (Rgb{180, 0, 0}));
    EXPECT_EQ(waiter.IsSignaled(), 1);
}

TEST_P(Transitions, PatternWithoutFramesOrTilesEndsOnTheBase) {
    UsePictures({});
    struct Case {
        uint32_t frames;
        int tw, th;
    };
    CPatternEffect e;
    for (const Case c : {Case{0, 96, 96}, Case{0xFFFFFFFFu, 96, 96}, Case{10, 0, 96}, Case{10, 96, -5}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " " << c.tw << " " << c.th);
        back->FillRect(0, 0, W, H, kBack.r, kBack.g, kBack.b);
        logs.clear();
        e.Start(1000, "pat.bmp", c.frames, c.tw, c.th, back, newPic, 1);
        EXPECT_TRUE(logs.empty()) << "no pattern is loaded";
        Wait(&e);
        ExpectEndsNextFrame(&e);
        EXPECT_TRUE(Near(At(back, 10, 10), kNew)) << At(back, 10, 10);
    }
    logs.clear();
    e.Start(100, "pat.bmp", 5, 96, 96, back, oldPic, 1);
    EXPECT_EQ(logs.size(), 1u) << "a missing pattern is named once";
    EXPECT_LE(RunOut(&e, 50), 3);
    EXPECT_TRUE(Near(At(back, 10, 10), kOld)) << At(back, 10, 10) << "every tile shows only the base";
}

INSTANTIATE_TEST_SUITE_P(Layouts, Transitions, ::testing::ValuesIn(effecttest::GameFormats()), effecttest::LayoutName);

}  // namespace
