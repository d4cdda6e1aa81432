// Snow on a fixed seed and a fake clock: where flakes spawn, how they fall,
// wrap, project and draw, and what the effect does per frame.
#include "effects/snow_effect.h"

#include <cmath>

#include "weather_fixture.h"

namespace {

using effecttest::kFlake;
using effecttest::ReferenceRand;
using effecttest::Rgb;
using testsupport::Listed;

// Checks CSnowFlake and CSnowEffect against numbers worked out beforehand. The single-flake tests
// set the shared wind, view and mask, build a flake through Flake(), then call Update() before
// Draw(), because the update computes the screen position that drawing uses. The effect tests call
// Start(), advance the fake clock with Frame() or FrameAfter(), and compare copies of the
// positions taken between frames. A test that starts the effect again calls Stop() and then runs a
// frame first, since it is that frame which takes the effect off the task list.
class Snow : public ::testing::Test, public effecttest::WeatherFixture {
public:
    void SetUp() override {
        SetUpWeather();
        // The effect loads its flake picture by name in Start(), so the archive must be set before
        // any test starts it.
        snow.SetPictureArchive(&pictures);
        view = DefaultView();
    }
    void TearDown() override { TearDownWeather(); }

    // Frees and reloads the one shared picture, so loops can call this repeatedly. The flake
    // receives pointers to fixture members and must stay local to its test. SetPosition() replaces
    // the random spawn point. The load check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    std::unique_ptr<CSnowFlake> Flake(const CVector3& position, float threshold = 0) {
        picture.Free();
        EXPECT_EQ(picture.Load("yuki.bmp", &pictures), 0);
        auto f = std::make_unique<CSnowFlake>(back, &view, &wind, &picture, &mask, threshold, &worldX, &worldY, &worldZ);
        f->SetPosition(position);
        return f;
    }
    // Copies the positions in list order, so two results can be compared index by index as long as
    // no flake was added or removed between them.
    std::vector<CVector3> Positions() {
        std::vector<CVector3> all;
        for (CSnowFlake* f : Particles<CSnowFlake>(snow.GetParticleList())) all.push_back(f->GetPosition());
        return all;
    }
    // Compares exactly, without a tolerance: a flake that was not updated keeps the same bits,
    // while even a tiny first step must count as movement. The size test also keeps b[i] in range.
    static bool Same(const std::vector<CVector3>& a, const std::vector<CVector3>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
        return true;
    }

    CSnowEffect snow;
    CMatrix4 view;
    CVector3 wind;
    CDirectDrawSurface picture;
};

TEST_F(Snow, AFlakeSpawnsFromTheGeneratorInTheOrderXYZAndRespawnsAboveTheBox) {
    ReferenceRand r(effecttest::kWeatherSeed);
    CSnowFlake flake(back, &view, &wind, &picture, &mask, 0, &worldX, &worldY, &worldZ);
    // Declarators are initialised from left to right, so the three draws happen in the order x, y,
    // z. Passing them as arguments of one call would leave that order open.
    const float x = r.Unit() * 5, y = 10 + r.Unit() * 5, z = r.Unit() * 5;
    EXPECT_FLOAT_EQ(flake.GetPosition().x, x);
    EXPECT_FLOAT_EQ(flake.GetPosition().y, y);
    EXPECT_FLOAT_EQ(flake.GetPosition().z, z);
    // Guards against a generator that yields only zeros, which would satisfy the comparisons
    // above.
    EXPECT_NE(x, 0.0f);

    // Just above the floor at -5 it falls through in one update and comes back.
    flake.SetPosition(CVector3(1, -4.9995f, 1));
    // The windless step is 0.0012 x 0.97 = 0.001164, which takes y from -4.9995 to about -5.00066,
    // just past the floor.
    flake.Update();
    // The reference generator simply continues, so this also shows that the update drew no other
    // numbers before the respawn.
    const float x2 = r.Unit() * 5, y2 = 10 + r.Unit() * 5, z2 = r.Unit() * 5;
    EXPECT_FLOAT_EQ(flake.GetPosition().x, x2);
    EXPECT_FLOAT_EQ(flake.GetPosition().y, y2);
    EXPECT_FLOAT_EQ(flake.GetPosition().z, z2);
    EXPECT_GE(flake.GetPosition().y, 5.0f);
    EXPECT_LE(flake.GetPosition().y, 15.0f);
    // A respawn resets the speed as well; otherwise the flake would re-enter already falling.
    EXPECT_EQ(flake.GetVelocity().y, 0.0f);
}

TEST_F(Snow, AFlakeProjectsThroughTheCameraAndDrawsItsSquare) {
    auto flake = Flake(CVector3(1, 0.5f, 2));
    flake->Update();
    // y falls by 0.0012 x 0.97; c = (1, 0.498836, 4.01); m = 400 / 4.01.
    EXPECT_EQ(flake->IsVisible(), 1);
    // 400 / 4.01 is 99.75, so x is 400 + 99.75 = 499.75, cut to 499. For y, 300 - 0.498836 x 99.75
    // = 250.24 gives 250.
    EXPECT_EQ(flake->GetScreenX(), 499);
    EXPECT_EQ(flake->GetScreenY(), 250);
    EXPECT_EQ(flake->GetScale(), 99);
    flake->Draw();
    // 99 / 12 = 8: an 8 x 8 square from (499, 250), added to black.
    EXPECT_EQ(At(back, 499, 250), kFlake);
    // The last pixel inside, 7 further each way. The three checks below are the first pixels past
    // the right, left and bottom edges.
    EXPECT_EQ(At(back, 506, 257), kFlake);
    EXPECT_EQ(At(back, 507, 250), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(back, 498, 250), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(back, 499, 258), (Rgb{0, 0, 0}));
}

TEST_F(Snow, TheCameraViewTranslatesThenTurnsByTheNegatedAngles) {
    struct Case {
        const char* what;
        CVector3 position;
        int dx, dy, dz;
        CVector3 point, seen;
    } cases[] = {
        {"default", CVector3(0, 0, -2), 0, 0, 0, CVector3(1, 0.5f, 2), CVector3(1, 0.5f, 4)},
        {"turned 90 about y", CVector3(0, 0, 0), 0, 90, 0, CVector3(1, 0, 0), CVector3(0, 0, 1)},
        {"turned 90 about x", CVector3(0, 0, 0), 90, 0, 0, CVector3(0, 0, 1), CVector3(0, 1, 0)},
        {"moved and turned about z", CVector3(1, 1, 0), 0, 0, 90, CVector3(2, 1, 3), CVector3(0, -1, 3)},
    };
    // The last case fixes the order. Point (2, 1, 3) less the camera (1, 1, 0) is (1, 0, 3), and
    // turning by -90 about z gives (0, -1, 3). Turning first would give (1, -2, 3) and then (0,
    // -3, 3).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        snow.SetCameraPosition(c.position.x, c.position.y, c.position.z);
        snow.SetCameraDirection(c.dx, c.dy, c.dz);
        snow.UpdateView(snow.GetCameraPosition(), snow.GetCameraDirection());
        const CVector3 seen = c.point.Transform(c.point, snow.GetView());
        // A tolerance is needed because the sine and cosine of 90 degrees are not exact in
        // floating point.
        EXPECT_NEAR(seen.x, c.seen.x, 1e-5);
        EXPECT_NEAR(seen.y, c.seen.y, 1e-5);
        EXPECT_NEAR(seen.z, c.seen.z, 1e-5);
    }
}

TEST_F(Snow, AParticleWorldWithoutRotationHasTheValuesOfTheWholeChain) {
    snow.SetCameraPosition(0.3f, -1.7f, -2.9f);
    snow.SetCameraDirection(13, -47, 101);
    snow.UpdateView(snow.GetCameraPosition(), snow.GetCameraDirection());
    // The default vector is the case without rotation; the second turns about all three axes. Both
    // must equal the full matrix chain exactly, so a change in the order of the arithmetic that
    // alters rounding fails here.
    for (const CVector3& rotation : {CVector3(), CVector3(0.5f, -1, 2)}) {
        const CVector3 position(1.234567f, -3.3333f, 4.1f);
        CMatrix4 chain;
        chain.RotateZXY(rotation).Translate(position).Multiply(snow.GetView());
        const CMatrix4 world = ParticleWorld(rotation, position, snow.GetView());
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_EQ(world.m[i][j], chain.m[i][j]) << i << "," << j;
    }
}

TEST_F(Snow, FlakesFallStraightWithoutWindAndAWindYAddsJitter) {
    struct Case {
        CVector3 wind;
        bool sideways;
    } cases[] = {{CVector3(0, 0, 0), false}, {CVector3(0, 0.5f, 0), true}, {CVector3(0.001f, 0, 0), true}};
    for (const Case& c : cases) {
        wind = c.wind;
        auto flake = Flake(CVector3(1, 14, 1));
        // Without wind, 300 updates fall about 10.4 units, from 14 to about 3.6. That stays above
        // the floor at -5, where a respawn would give x and z random values, yet is long enough
        // for the speed to settle within the tolerance.
        for (int i = 0; i < 300; ++i) flake->Update();
        EXPECT_EQ(flake->GetPosition().x != 1.0f, c.sideways) << c.wind.x << "," << c.wind.y;
        if (!c.sideways) {
            // Towards 0.0012 x 0.97 / 0.03 an update.
            EXPECT_NEAR(flake->GetVelocity().y, -0.0388f, 1e-4);
            EXPECT_EQ(flake->GetPosition().z, 1.0f);
        }
    }
}

TEST_F(Snow, AFlakeLeavingTheBoxReappearsAtTheOppositeSide) {
    struct Case {
        CVector3 position, wind;
        float x, z;
    } cases[] = {
        {CVector3(4.999f, 0, 0), CVector3(0.01f, 0, 0), -5, 0},
        {CVector3(-4.999f, 0, 0), CVector3(-0.01f, 0, 0), 5, 0},
        {CVector3(0, 0, 4.999f), CVector3(0, 0, 0.01f), 0, -5},
        {CVector3(0, 0, -4.999f), CVector3(0, 0, -0.01f), 0, 5},
    };
    for (const Case& c : cases) {
        wind = c.wind;
        auto flake = Flake(c.position);
        flake->Update();
        // The comparison is exact because a flake that leaves is put on the opposite limit itself.
        // Shifting it by the box width of 10 would keep the overshoot and miss -5.
        EXPECT_EQ(flake->GetPosition().x, c.x);
        EXPECT_EQ(flake->GetPosition().z, c.z);
    }
}

TEST_F(Snow, FlakesAtOrBehindTheDepthThresholdAreDrawnUnderTheMask) {
    struct Case {
        float threshold;
        uint8_t maskValue;
        bool drawn;
    } cases[] = {{5, 255, true}, {0, 255, false}, {2, 255, false}, {0, 254, true}};
    for (const Case& c : cases) {
        // Flakes are added to what is already there, so a pixel left by the previous case would
        // spoil this one.
        back->FillRect(0, 0, 800, 600, 0, 0, 0);
        mask.Fill(c.maskValue);
        auto flake = Flake(CVector3(1, 0.5f, 2), c.threshold);
        flake->Update();
        flake->Draw();
        // The pixel lies 3 in from the corner (499, 250) of the 8 x 8 square. Mask byte 255 hides
        // the flake at thresholds 0 and 2 but not at 5, and byte 254 does not hide it even at
        // threshold 0.
        EXPECT_EQ(At(back, 502, 253) == kFlake, c.drawn) << c.threshold << " " << int(c.maskValue);
    }
}

TEST_F(Snow, ProjectionKeepsPointsAtOrBehindTheCameraAndFarOffScreenSafe) {
    struct Case {
        CVector3 c;
        int visible, x, y, scale;
    } cases[] = {
        {CVector3(1, 1, 4), 1, 500, 200, 100},
        {CVector3(0, 0, 0.0f), 0, 0, 0, 0},
        {CVector3(1, 0, -0.0f), 0, 0, 0, 0},
        {CVector3(1, 1, -4), 0, 0, 0, 0},
        {CVector3(1e30f, -1e30f, 1), 1, INT32_MAX, INT32_MAX, 400},
        {CVector3(-1, 0, 1e-30f), 1, INT32_MIN, 300, INT32_MAX},
    };
    // For (1, 1, 4) the factor is 400 / 4 = 100, giving x = 400 + 100 and y = 300 - 100. The tiny
    // depth 1e-30 gives a factor of 4e32, which must be clamped to the integer range before
    // conversion.
    for (const Case& c : cases) {
        const ProjectedPoint p = ProjectParticle(c.c, 400, 300);
        EXPECT_EQ(p.visible, c.visible) << c.c.x << "," << c.c.y << "," << c.c.z;
        // The zeros in the table for invisible points are fillers and are not compared.
        if (!p.visible) continue;
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.scale, c.scale);
    }
    // A flake right in front of the lens covers the screen, and nothing overflows.
    // The view cancels the first update's fall, so the flake stays on the axis.
    const float fall = (0.0f - 0.0012f) * 0.97f;
    view = CMatrix4();
    // The match must be exact: the factor is about 4e10 here, so a leftover of 1e-9 in y would
    // already move the flake 40 pixels.
    view.m[3][1] = -fall;
    // The update adds 0.01 to the depth, which leaves about 1e-8. 400 divided by that is far above
    // INT32_MAX, so the scale is clamped.
    view.m[3][2] = -0.00999999f;
    auto flake = Flake(CVector3(0, 0, 0));
    flake->Update();
    ASSERT_EQ(flake->IsVisible(), 1);
    EXPECT_EQ(flake->GetScale(), INT32_MAX);
    flake->Draw();
    EXPECT_EQ(At(back, 799, 599), kFlake);
}

TEST_F(Snow, StartMakesTheFlakesAndTheFirstMoveComesTwoIntervalsLater) {
    // The second start lies 32 ms before the 32-bit clock wraps to 0, so the first move at 64 ms
    // falls after the wrap. The waiting time must therefore be computed as an unsigned difference.
    for (const uint32_t start : {1000u, 0xFFFFFFE0u}) {
        SCOPED_TRACE(start);
        clock.Set(start);
        snow.Start(120, back, "yuki.bmp", &mask, 0);
        EXPECT_EQ(CountTasks(snow.GetParticleList()), 120);
        EXPECT_EQ(snow.GetCount(), 120);
        EXPECT_TRUE(Listed(&snow));
        EXPECT_EQ(snow.m_dwPriority, kPriorityWeather);
        const std::vector<CVector3> before = Positions();
        Frame();
        EXPECT_TRUE(Same(Positions(), before));
        // The interval is 32 ms: nothing moves at 63 ms, the first move comes at 64, and the next
        // one 32 ms later.
        FrameAfter(63);
        EXPECT_TRUE(Same(Positions(), before));
        FrameAfter(1);
        const std::vector<CVector3> moved = Positions();
        EXPECT_FALSE(Same(moved, before));
        FrameAfter(31);
        EXPECT_TRUE(Same(Positions(), moved));
        FrameAfter(1);
        EXPECT_FALSE(Same(Positions(), moved));
        snow.Stop();
        Frame();
    }
}

TEST_F(Snow, EveryFrameWithoutATransitionCopiesTheStartPictureAndMarksTheWholeScreenDrawn) {
    CDirectDrawSurface* other = Solid(800, 600, {10, 20, 30});
    struct Case {
        bool ownBack;
        int effectRunning;
        Rgb pixel;
        RECT dirty;
    } cases[] = {
        {true, 0, {0, 0, 0}, {0, 0, 800, 600}},
        {false, 0, {10, 20, 30}, {0, 0, 800, 600}},
        {false, 1, {0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        back->FillRect(0, 0, 800, 600, 0, 0, 0);
        // Cleared after the fill, so the rectangle read below comes from the frame alone.
        back->ClearDirtyRect();
        // All flakes behind the camera: nothing of theirs is drawn.
        snow.SetCameraPosition(0, 0, 50);
        snow.Start(120, c.ownBack ? back : other, "yuki.bmp", &mask, 0);
        // Set anew for each case, because Stop() clears the flag. With it set, the frame neither
        // copies the start picture nor marks anything drawn.
        app->SetEffectRunning(c.effectRunning);
        Frame();
        RECT dirty;
        back->GetDirtyRect(&dirty);
        EXPECT_EQ(At(back, 0, 0), c.pixel);
        EXPECT_EQ(dirty.left, c.dirty.left);
        EXPECT_EQ(dirty.top, c.dirty.top);
        EXPECT_EQ(dirty.right, c.dirty.right);
        EXPECT_EQ(dirty.bottom, c.dirty.bottom);
        snow.Stop();
        Frame();
    }
}

TEST_F(Snow, StopDeletesTheFlakesAndClearsTheEffectFlagAndAStartWhileRunningOnlyEnables) {
    snow.Start(120, back, "yuki.bmp", &mask, 0);
    snow.SetEnabled(0);
    // The 30 is ignored: a running effect keeps its 120 flakes and is merely enabled again.
    snow.Start(30, back, "yuki.bmp", &mask, 0);
    EXPECT_EQ(snow.IsEnabled(), 1);
    EXPECT_EQ(snow.GetCount(), 120);
    EXPECT_EQ(CountTasks(snow.GetParticleList()), 120);

    // Raised by hand, so that the 0 read after Stop() shows that Stop() cleared it.
    app->SetEffectRunning(1);
    snow.Stop();
    EXPECT_EQ(snow.IsRunning(), 0);
    EXPECT_EQ(CountTasks(snow.GetParticleList()), 0);
    EXPECT_EQ(app->IsEffectRunning(), 0);
    Frame();
    EXPECT_FALSE(Listed(&snow));

    // The same object can be started again once a frame has removed it from the list.
    snow.Start(120, back, "yuki.bmp", &mask, 0);
    EXPECT_EQ(snow.IsRunning(), 1);
    EXPECT_EQ(CountTasks(snow.GetParticleList()), 120);
    EXPECT_TRUE(Listed(&snow));
}

TEST_F(Snow, AMissingPictureIsLoggedAndTheFlakesDrawNothing) {
    snow.Start(120, back, "none.bmp", &mask, 0);
    EXPECT_EQ(snow.IsRunning(), 1);
    EXPECT_EQ(CountTasks(snow.GetParticleList()), 120);
    EXPECT_TRUE(Logged("none.bmp"));
    EXPECT_TRUE(boxes.empty());
    // The start picture is the back surface itself, so the copy made per frame cannot change the
    // pixels and a difference could only come from a flake.
    const testsupport::RawImage before = testsupport::Snapshot(*back);
    // The first move needs two intervals, so these 20 frames give 19 updates, and the updates are
    // what project the flakes.
    for (int i = 0; i < 20; ++i) FrameAfter(32);
    int visible = 0;
    for (CSnowFlake* f : Particles<CSnowFlake>(snow.GetParticleList())) visible += f->IsVisible();
    // Shows that some flakes were in view, so the unchanged picture is not just the result of all
    // of them being off camera.
    EXPECT_GT(visible, 0);
    EXPECT_EQ(testsupport::FirstDifference(before, testsupport::Snapshot(*back)), "");
}

}  // namespace
