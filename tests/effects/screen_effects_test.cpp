// The screen effects of the scene's "Effect": shake on a clock that wraps,
// the black fill of every jolt, rotate, the water ripple, both blurs.
#include "effects/screen_effects.h"

#include <climits>
#include <functional>
#include <vector>
#include <cmath>

#include "effect_fixture.h"
#include "effects/distortion_effects.h"
#include "ripple_reference.h"

namespace {

using effecttest::Rgb;
using testsupport::Listed;

constexpr Rgb kPicture{200, 100, 0};
constexpr Rgb kMagenta{255, 0, 255};

// The blends' floor formula may lose a level or two on each pass.
bool Near(Rgb a, Rgb b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class ScreenEffects : public ::testing::TestWithParam<PixelFormat>, public effecttest::EffectFixture {
public:
    void SetUp() override {
        SetUpEffects(GetParam());
        back = Solid(W, H, {0, 0, 0});
        source = Solid(W, H, kPicture);
    }
    void TearDown() override { TearDownEffects(); }
    void RunOut(CEffectBase* e) {
        for (int n = 0; n < 10000 && Listed(e); ++n) FrameAfter(16);
        ASSERT_FALSE(Listed(e));
    }
    CDirectDrawSurface* back = nullptr;
    CDirectDrawSurface* source = nullptr;
};

TEST_P(ScreenEffects, ShakeJoltsByTheDecayingTableAndEndsAtRest) {
    // A marker column shows where the picture stands.
    source->FillRect(400, 0, 1, H, 255, 255, 255);
    CShakeEffect e;
    clock.Set(0xFFFFFFF0u);  // the steps run across the clock's wrap
    e.Start(0, 1, back, source, 1);
    Wait(&e);
    const int expected[17] = {20, -20, 15, -15, 10, -10, 5, -5, 4, -4, 3, -3, 2, -2, 1, -1, 0};
    Frame();  // the first step lasts one frame
    EXPECT_EQ(At(back, 420, 10), (Rgb{255, 255, 255}));
    EXPECT_EQ(At(back, 19, 10), (Rgb{0, 0, 0})) << "black where the picture left";
    for (int step = 1; step <= 16; ++step) {
        SCOPED_TRACE(step);
        FrameAfter(44);
        EXPECT_TRUE(Listed(&e));
        FrameAfter(1);
        EXPECT_EQ(At(back, 400 + expected[step], 300), (Rgb{255, 255, 255}));
        if (expected[step] < 0) {
            EXPECT_EQ(At(back, W - 1, 300), (Rgb{0, 0, 0}));
        }
    }
    FrameAfter(45);
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(At(back, 400, 300), (Rgb{255, 255, 255}));
    EXPECT_EQ(waiter.IsSignaled(), 1);
    EXPECT_EQ(app->IsEffectRunning(), 0);
}

// A white cross through the centre shows where the picture stands: "X" moves
// it sideways, "Y" up and down, the diagonal both ways, each step by the
// decaying table, alternating.
TEST_P(ScreenEffects, ShakeJoltsAlongItsModesAxes) {
    source->FillRect(400, 0, 1, H, 255, 255, 255);
    source->FillRect(0, 300, W, 1, 255, 255, 255);
    const int amplitude[17] = {20, 20, 15, 15, 10, 10, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0};
    // Where the white column crosses row 100 and the white row column 100.
    const auto column = [&] {
        for (int x = 0; x < W; ++x)
            if (At(back, x, 100) == Rgb{255, 255, 255}) return x;
        return -1;
    };
    const auto row = [&] {
        for (int y = 0; y < H; ++y)
            if (At(back, 100, y) == Rgb{255, 255, 255}) return y;
        return -1;
    };
    struct Case {
        int mode;
        bool alongX, alongY;
    };
    CShakeEffect e;
    for (const Case& c : {Case{0, true, false}, {1, false, true}, {2, true, true}}) {
        SCOPED_TRACE(c.mode);
        host::Srand(7);
        e.Start(c.mode, 1, back, source, 1);
        Frame();
        for (int step = 0; step <= 16; ++step) {
            SCOPED_TRACE(step);
            if (step > 0) FrameAfter(45);
            const int a = step % 2 ? -amplitude[step] : amplitude[step];
            EXPECT_EQ(row(), 300 + (c.alongY ? a : 0));
            if (c.mode == 2) {
                // The sideways sign is drawn anew each frame.
                EXPECT_TRUE(column() == 400 + a || column() == 400 - a) << column();
            } else {
                EXPECT_EQ(column(), 400 + (c.alongX ? a : 0));
            }
        }
        FrameAfter(45);
        EXPECT_FALSE(Listed(&e));
    }
}

TEST_P(ScreenEffects, ShakeLeavesNoPixelOfThePreviousFrameInAnyMode) {
    CShakeEffect e;
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        host::Srand(static_cast<uint32_t>(mode));
        e.Start(mode, 1, back, source, 1);
        for (int frame = 0; frame < 30 && Listed(&e); ++frame) {
            back->FillRect(0, 0, W, H, kMagenta.r, kMagenta.g, kMagenta.b);
            FrameAfter(45);
            // Every pixel is either the picture or black.
            for (int y : {0, 5, 19, 300, 580, 599})
                for (int x : {0, 5, 19, 400, 780, 799}) ASSERT_NE(At(back, x, y), kMagenta) << x << ", " << y;
        }
        EXPECT_FALSE(Listed(&e));
    }
}

TEST_P(ScreenEffects, ShakeCountsAndSkips) {
    CShakeEffect e;
    for (int repeats : {0, -1, INT_MIN}) {
        e.Start(0, repeats, back, source, 1);
        EXPECT_EQ(e.m_nRepeatsLeft, 1);
    }
    e.Start(0, 3, back, source, 1);
    int frames = 0;
    while (Listed(&e) && frames < 1000) {
        FrameAfter(45);
        ++frames;
    }
    EXPECT_EQ(frames, 3 * 17) << "seventeen steps a repeat";
    e.Start(1, 1000000, back, source, 1);
    Wait(&e);
    FrameAfter(45);
    Send(WM_KEYUP, VK_RETURN);
    Frame();
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(waiter.IsSignaled(), 1);
}

TEST_P(ScreenEffects, RotateEndsOnTheSourceExactly) {
    CDirectDrawSurface* gradient = Gradient(W, H);
    CRotateEffect e;
    e.Start(2048, 0, back, gradient, 1);
    Frame();
    FrameAfter(2046);  // a = 1023: turned a step short of a whole turn, and the end
    ASSERT_FALSE(Listed(&e));
    EXPECT_EQ(testsupport::FirstDifference(testsupport::Snapshot(*gradient), testsupport::Snapshot(*back)), "")
        << "the last turned frame is replaced by the source itself";
}

TEST_P(ScreenEffects, RotateTurnsOnceEitherWayAndEndsUnrotated) {
    source->FillRect(400, 0, 400, H, 0, 50, 250);  // right half another colour
    CRotateEffect e;
    for (int reverse : {0, 1}) {
        SCOPED_TRACE(reverse);
        e.Start(2048, reverse, back, source, 1);  // interval 2, step 1
        Wait(&e);
        Frame();
        EXPECT_EQ(At(back, 100, 300), kPicture);
        FrameAfter(1024);  // a = 512: half a turn
        EXPECT_EQ(At(back, 100, 300), (Rgb{0, 50, 250}));
        FrameAfter(512);  // a = 768: a quarter turn short of a whole one
        // The right half's colour stands above or below the centre,
        // depending on the direction.
        const Rgb above = At(back, 400, 100);
        EXPECT_EQ(above, (reverse ? kPicture : Rgb{0, 50, 250}));
        FrameAfter(509);
        EXPECT_TRUE(Listed(&e));
        FrameAfter(1);
        EXPECT_FALSE(Listed(&e));
        EXPECT_EQ(At(back, 100, 300), kPicture);
        EXPECT_EQ(At(back, 700, 300), (Rgb{0, 50, 250}));
    }
}

// The turn after k intervals is k × (1024 / duration) steps, either way: the
// frame is the picture turned so far about its centre over the screen as it
// was, and a skip restores the picture.
TEST_P(ScreenEffects, RotateTurnsByItsStepEachInterval) {
    CDirectDrawSurface* coded = Coded(W, H);
    struct Case {
        uint32_t duration;
        int reverse;
        uint32_t ms;
        int angle;
    };
    // 1024 / 41 is 24 steps a millisecond.
    for (const Case& c : {Case{2048, 0, 1024, 512}, {2048, 1, 1536, 1024 - 768}, {41, 0, 21, 504}, {41, 1, 21, 1024 - 504}}) {
        SCOPED_TRACE(testing::Message() << c.duration << " ms, reverse " << c.reverse << ", at " << c.ms);
        back->FillRect(0, 0, W, H, 10, 20, 30);
        CDirectDrawSurface* expected = Solid(W, H, {10, 20, 30});
        CRotateEffect e;
        e.Start(c.duration, c.reverse, back, coded, 1);
        Wait(&e);
        FrameAfter(c.ms);
        expected->RotateZoomBlt(0, 0, W / 2, H / 2, coded, c.angle, 1024.0f);
        EXPECT_EQ(testsupport::FirstDifference(testsupport::Snapshot(*expected), testsupport::Snapshot(*back)), "");
        Send(WM_LBUTTONUP);
        Frame();
        EXPECT_FALSE(Listed(&e));
        EXPECT_EQ(waiter.IsSignaled(), 1);
        EXPECT_EQ(testsupport::FirstDifference(testsupport::Snapshot(*coded), testsupport::Snapshot(*back)), "");
    }
}

// A skip ends "Shake", "Blur" and "Blur2" in the next frame with their last
// frame left on the screen, wakes the waiter and leaves the message to others.
TEST_P(ScreenEffects, SkippedEffectsLeaveTheirLastFrame) {
    CDirectDrawSurface* gradient = Gradient(W, H);
    CShakeEffect shake;
    CBlurEffect blur;
    CBlur2Effect blur2;
    struct Case {
        const char* name;
        CEffectBase* effect;
        std::function<void()> start;
    };
    const Case cases[] = {
        {"Shake", &shake, [&] { shake.Start(0, 5, back, gradient, 1); }},
        {"Blur", &blur, [&] { blur.Start(1024, 1024, 2048, back, gradient, 128, 1, 1); }},
        {"Blur2", &blur2, [&] { blur2.Start(1000, back, gradient, 1, 128, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        Wait(c.effect);
        FrameAfter(100);
        const testsupport::RawImage last = testsupport::Snapshot(*back);
        EXPECT_EQ(Send(WM_KEYUP, VK_RETURN), 0);
        FrameAfter(100);
        EXPECT_FALSE(Listed(c.effect));
        EXPECT_EQ(waiter.IsSignaled(), 1);
        EXPECT_EQ(app->IsEffectRunning(), 0);
        EXPECT_EQ(testsupport::FirstDifference(last, testsupport::Snapshot(*back)), "");
    }
    EXPECT_FALSE(blur.m_Accumulator[0].IsCreated() || blur.m_Accumulator[1].IsCreated() || blur.m_Zoom.IsCreated() ||
                 blur.m_Source.IsCreated())
        << "the pictures are given back";
}

TEST_P(ScreenEffects, WaterRippleKeepsItsStrengthInTheTableAndEndsAfterItsDuration) {
    CWaterEffect e;
    for (int strength : {0, 255, 256, 100000, -7}) {
        SCOPED_TRACE(strength);
        e.StartEffect(100, strength, back, source, 1);
        EXPECT_GE(e.m_nStrength, 0);
        EXPECT_LE(e.m_nStrength, 255);
        FrameAfter(50);
        EXPECT_EQ(At(back, 400, 300), kPicture);
        FrameAfter(50);
        EXPECT_TRUE(Listed(&e));
        FrameAfter(1);
        EXPECT_FALSE(Listed(&e));
    }
    // Strength 0 leaves every pixel where it was.
    source->FillRect(0, 0, 2, H, 255, 255, 255);
    e.StartEffect(100, 0, back, source, 1);
    FrameAfter(30);
    EXPECT_EQ(At(back, 1, 10), (Rgb{255, 255, 255}));
    EXPECT_EQ(At(back, 2, 10), kPicture);
    // At full strength the rings move each block sideways by the table.
    CDirectDrawSurface* gradient = Gradient(W, H);
    e.StartEffect(100, 255, back, gradient, 1);
    FrameAfter(30);  // wave offset trunc(-3.0)
    int moved = 0;
    for (int y = 1; y < H; y += 23)
        for (int x = 0; x < W; x += 19) {
            const int from = effecttest::RippledFrom(255, -3, x, y);
            moved += std::abs(from - x) >= 16;
            EXPECT_EQ(At(back, x, y), GradientAt(W, H, from, y)) << x << ", " << y << " from " << from;
        }
    EXPECT_GT(moved, 100);
    FrameAfter(71);
    EXPECT_FALSE(Listed(&e));
    // A picture of another size is not drawn on, nor drawn from.
    CDirectDrawSurface* small = Solid(16, 16, {1, 2, 3});
    e.StartEffect(100, 255, small, source, 1);
    FrameAfter(30);
    EXPECT_EQ(At(small, 5, 5), (Rgb{1, 2, 3}));
    FrameAfter(71);
    CDirectDrawSurface* narrow = Solid(W / 2, H, {4, 5, 6});
    back->FillRect(0, 0, W, H, 7, 8, 9);
    e.StartEffect(100, 255, back, narrow, 1);
    FrameAfter(30);
    EXPECT_EQ(At(back, 5, 5), (Rgb{7, 8, 9}));
    EXPECT_EQ(At(back, 700, 5), (Rgb{7, 8, 9}));
}

TEST_P(ScreenEffects, BlurFeedsTheZoomBackAndStopsAtTheEndScale) {
    CBlurEffect e;
    e.Start(1024, 1024, 2048, back, source, 128, 0, 1);  // interval 1, step 1
    Wait(&e);
    Frame();
    EXPECT_EQ(At(back, 0, 0), kPicture);
    FrameAfter(10);
    EXPECT_TRUE(Near(At(back, 400, 300), kPicture)) << "a solid picture blurs into itself";
    FrameAfter(1013);
    EXPECT_TRUE(Listed(&e));
    back->FillRect(0, 0, W, H, 9, 9, 9);
    FrameAfter(1);
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(At(back, 0, 0), (Rgb{9, 9, 9})) << "the end draws nothing";
    EXPECT_EQ(waiter.IsSignaled(), 1);

    e.Start(1000, 512, 512, back, source, 128, 1, 1);
    EXPECT_FALSE(e.m_Source.IsCreated()) << "equal scales make no pictures";
    Wait(&e);
    Frame();
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(waiter.IsSignaled(), 1);
    EXPECT_EQ(app->IsEffectRunning(), 0);
}

// The first blurred frame is half the source and half the source zoomed to
// the current scale about the centre, turned by the scale when spinning.
TEST_P(ScreenEffects, BlurBlendsTheSourceWithItsZoomedAndTurnedCopy) {
    CDirectDrawSurface* gradient = Gradient(W, H);
    struct Case {
        int spin;
        float from, to;
    };
    // Growing from 1024 or shrinking from 2048, half way is the scale 1536.
    for (const auto& [spin, from, to] : {Case{0, 1024, 2048}, {1, 1024, 2048}, {0, 2048, 1024}}) {
        SCOPED_TRACE(testing::Message() << "spin " << spin << " from " << from);
        CBlurEffect e;
        e.Start(1024, from, to, back, gradient, 128, spin, 1);  // interval 1, step 1
        Frame();
        FrameAfter(512);  // scale 1536, angle 1536 & 1023 = 512: a half turn
        // Zoomed by 1.5 the pixel (X, Y) shows the source two thirds as far
        // from the centre; the half turn takes it from the opposite side.
        const auto expected = [spin](int x, int y) {
            const double k = 1024.0 / 1536.0, sign = spin ? -1 : 1;
            const int sx = static_cast<int>(std::floor(400 + sign * k * (x - 400)));
            const int sy = static_cast<int>(std::floor(300 + sign * k * (y - 300)));
            const Rgb a = GradientAt(W, H, x, y), z = GradientAt(W, H, sx, sy);
            return Rgb{effecttest::Blend(a.r, z.r, 128), effecttest::Blend(a.g, z.g, 128), 0};
        };
        int telling = 0;
        for (int y = 3; y < H; y += 29)
            for (int x = 5; x < W; x += 31) {
                const Rgb want = expected(x, y), got = At(back, x, y);
                const Rgb unzoomed = GradientAt(W, H, x, y);
                telling += std::abs(want.r - unzoomed.r) > 8 || std::abs(want.g - unzoomed.g) > 8;
                EXPECT_TRUE(std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2)
                    << x << ", " << y << ": " << got << " want " << want;
            }
        EXPECT_GT(telling, 100);
        // The next frame blends that frame, not the source, with the copy
        // zoomed one step on: the blur feeds back.
        std::vector<Rgb> first;
        for (int y = 3; y < H; y += 29)
            for (int x = 5; x < W; x += 31) first.push_back(At(back, x, y));
        FrameAfter(1);
        const double scale = from < to ? 1537 : 1535;
        size_t i = 0;
        for (int y = 3; y < H; y += 29)
            for (int x = 5; x < W; x += 31, ++i) {
                const double k = 1024.0 / scale, sign = spin ? -1 : 1;
                // The turn of 1537 or 1535 steps is a half turn and one step:
                // within a pixel of the half turn this near the centre.
                const int sx = static_cast<int>(std::floor(400 + sign * k * (x - 400)));
                const int sy = static_cast<int>(std::floor(300 + sign * k * (y - 300)));
                if (spin && (std::abs(x - 400) > 200 || std::abs(y - 300) > 150)) continue;
                const Rgb z = GradientAt(W, H, sx, sy), got = At(back, x, y);
                const Rgb want{effecttest::Blend(first[i].r, z.r, 128), effecttest::Blend(first[i].g, z.g, 128), 0};
                EXPECT_TRUE(std::abs(got.r - want.r) <= 3 && std::abs(got.g - want.g) <= 3)
                    << "second frame " << x << ", " << y << ": " << got << " want " << want;
            }
        RunOut(&e);
    }
}

// "Blur2" by its three pictures P, Q, R and their roles, worked here from
// the effect's description on a picture whose every pixel tells where it
// stands: six frames, so the roles go round twice, along either axis, and a
// short one whose offset moves by more than one pixel a millisecond.
TEST_P(ScreenEffects, Blur2BlendsItsThreePicturesInTurn) {
    host::SetMmxOverride(0);  // the pictures are blended by the tables
    CDirectDrawSurface* coded = Coded(W, H);
    using Picture = std::vector<Rgb>;
    // A x (255 - r) + B x r by the tables: Product[B][r] + Complement[A][r].
    const auto mix = [](int a, int b, int r) { return b * r / 255 + a - a * r / 255; };
    struct Case {
        int axis;
        uint32_t duration;
        uint32_t frameMs;  // one offset step
        int offsetPerStep;
        uint32_t endMs;  // the frame at which the offset reaches a tenth
    };
    // 1000 ms along x: 10000 / 800 = 12 ms a pixel; along y 10000 / 600 = 16.
    // 30 ms along x: 300 / 800 gives 1 ms, 800 / 300 = 2 pixels a step, and
    // the offset reaches 80 after 40 ms; along y it reaches 60 after 30 ms.
    const Case cases[] = {{0, 1000, 12, 1, 960}, {1, 1000, 16, 1, 960}, {0, 30, 1, 2, 40}, {1, 30, 1, 2, 30}};
    const int rate = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << ", " << c.duration << " ms");
        Picture start(static_cast<size_t>(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) start[static_cast<size_t>(y) * W + x] = CodedAt(x, y);
        Picture P = start, Q = start, R = start;
        // The roles (U, V, T) of the states 0, 1 and 2.
        Picture* const roles[3][3] = {{&P, &Q, &R}, {&R, &P, &Q}, {&Q, &R, &P}};
        CBlur2Effect e;
        e.Start(c.duration, back, coded, c.axis, rate, 1);
        Wait(&e);
        Frame();
        EXPECT_EQ(At(back, 37, 41), CodedAt(37, 41)) << "no step yet: the source";
        for (int frame = 0; frame < 6; ++frame) {
            SCOPED_TRACE(frame);
            const int o = (frame + 1) * c.offsetPerStep;
            const int cx = c.axis ? 0 : o, dy = c.axis ? o : 0;
            Picture& U = *roles[frame % 3][0];
            Picture& V = *roles[frame % 3][1];
            Picture& T = *roles[frame % 3][2];
            const auto at = [](Picture& p, int x, int y) -> Rgb& { return p[static_cast<size_t>(y) * W + x]; };
            for (int y = 0; y < H - dy; ++y)
                for (int x = 0; x < W - cx; ++x) {
                    const Rgb a = at(U, x, y), b = at(T, x + cx, y + dy);
                    at(V, x, y) = {mix(a.r, b.r, rate), mix(a.g, b.g, rate), mix(a.b, b.b, rate)};
                }
            for (int y = dy; y < H; ++y)
                for (int x = cx; x < W; ++x) {
                    const Rgb a = at(V, x, y), b = at(U, x - cx, y - dy);
                    at(T, x, y) = {mix(a.r, b.r, rate), mix(a.g, b.g, rate), mix(a.b, b.b, rate)};
                }
            FrameAfter(c.frameMs);
            int wrong = 0;
            for (int y = 0; y < H; y += 3)
                for (int x = 0; x < W; x += 3)
                    if (At(back, x, y) != at(T, x, y) && wrong++ < 3)
                        ADD_FAILURE() << x << ", " << y << ": " << At(back, x, y) << " want " << at(T, x, y);
            EXPECT_EQ(wrong, 0);
        }
        clock.Set(e.m_dwStartTime + c.endMs - 1);
        Frame();
        EXPECT_TRUE(Listed(&e)) << "one step before a tenth";
        clock.Set(e.m_dwStartTime + c.endMs);
        Frame();
        EXPECT_FALSE(Listed(&e)) << "ends as the offset reaches a tenth";
        EXPECT_EQ(waiter.IsSignaled(), 1);
    }
}

TEST_P(ScreenEffects, Blur2SmearsAlongItsAxisAndEndsAtATenth) {
    source->FillRect(0, 0, 400, H, 255, 255, 255);
    CBlur2Effect e;
    e.Start(1000, back, source, 0, 128, 1);  // 10000 ms of steps: interval 12, step 1
    Wait(&e);
    EXPECT_EQ(e.m_dwInterval, 12u);
    Frame();
    EXPECT_EQ(At(back, 405, 300), kPicture);
    FrameAfter(120);  // offset 10: the white half smears right
    EXPECT_NE(At(back, 405, 300), kPicture);
    EXPECT_TRUE(Near(At(back, 100, 300), Rgb{255, 255, 255}));
    FrameAfter(839);
    EXPECT_TRUE(Listed(&e));
    FrameAfter(1);  // 960 ms: offset 80
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(waiter.IsSignaled(), 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ScreenEffects, ::testing::ValuesIn(effecttest::GameFormats()),
                         effecttest::LayoutName);

}  // namespace
