// Rain on a fixed seed and a fake clock: where drops spawn, how their streaks
// project, fall and are cut at the floor, and what the effect does per frame.
#include "effects/rain_effect.h"

#include "weather_fixture.h"

namespace {

using effecttest::ReferenceRand;
using effecttest::Rgb;
using testsupport::Listed;

// Fixture for single drops and for the whole effect. Drops receive the address of the view matrix
// and of the mask, so a test sets these up before it makes, updates or draws its drop.
class Rain : public ::testing::Test, public effecttest::WeatherFixture {
public:
    void SetUp() override {
        SetUpWeather();
        view = DefaultView();
    }
    void TearDown() override { TearDownWeather(); }

    // The constructor draws a random position, which is overwritten here. The streak keeps its
    // random length, so tests either read it back or set it themselves.
    std::unique_ptr<CRainDrop> Drop(const CVector3& position, float nearLimit = 0) {
        auto d = std::make_unique<CRainDrop>(back, &view, &mask, nearLimit, &worldX, &worldY, &worldZ);
        d->SetPosition(position);
        return d;
    }
    static bool Lit(CDirectDrawSurface* s, int x, int y) { return At(s, x, y) != Rgb{0, 0, 0}; }

    CRainEffect rain;
    CMatrix4 view;
};

TEST_F(Rain, ADropDrawsItsStreakLengthThenItsPosition) {
    // A second generator with the same seed repeats the constructor's draws. The order matters:
    // length first, then x, y and z, so the expectations below cannot be rearranged.
    ReferenceRand r(effecttest::kWeatherSeed);
    CRainDrop drop(back, &view, &mask, 0, &worldX, &worldY, &worldZ);
    const float length = 1.4f + static_cast<float>(r.Next() / 32767.0);
    EXPECT_FLOAT_EQ(drop.GetStreakPoint().y, -length);
    EXPECT_GT(length, 1.4f);
    EXPECT_FLOAT_EQ(drop.GetPosition().x, r.Unit() * 5);
    EXPECT_FLOAT_EQ(drop.GetPosition().y, 10 + r.Unit() * 5);
    EXPECT_FLOAT_EQ(drop.GetPosition().z, r.Unit() * 5);
}

TEST_F(Rain, ADropProjectsBothEndsFallsAndDrawsALightLine) {
    auto drop = Drop(CVector3(0, 0, 2));
    const float streak = drop->GetStreakPoint().y;
    drop->Update();
    ASSERT_EQ(drop->IsVisible(), 1);
    // Both ends at depth 4.1 on the axis.
    EXPECT_EQ(drop->GetX0(), 400);
    EXPECT_EQ(drop->GetY0(), 300);
    EXPECT_EQ(drop->GetX1(), 400);
    // Screen y grows downwards and the streak's y is negative: a streak of -2 would end at 300 +
    // 400 / 4.1 * 2 = 495. The ends are projected before the drop falls by 1.6.
    EXPECT_EQ(drop->GetY1(), static_cast<int>(300 - 400 / 4.1 * streak));
    EXPECT_FLOAT_EQ(drop->GetPosition().y, -1.6f);
    drop->Draw();
    EXPECT_TRUE(Lit(back, 400, 300));
    EXPECT_TRUE(Lit(back, 400, drop->GetY1() - 1));
    EXPECT_FALSE(Lit(back, 401, 310));
    EXPECT_FALSE(Lit(back, 400, drop->GetY1() + 2));
}

TEST_F(Rain, AStreakReachingBelowTheFloorIsCutFromTheNextUpdate) {
    auto drop = Drop(CVector3(0, -3.2f, 2));
    drop->SetStreakPoint(CVector3(0, -2, 0.1f));
    drop->Update();
    // Drawn this update with the whole streak, down to -5.2; cut for the next.
    EXPECT_EQ(drop->GetY1(), 807);
    // The floor lies at -5. From -3.2 only 1.8 of the streak fits above it, and the cut is worked
    // out before the fall to -4.8.
    EXPECT_NEAR(drop->GetStreakPoint().y, -1.8f, 1e-6);
    EXPECT_NEAR(drop->GetPosition().y, -4.8f, 1e-6);
}

TEST_F(Rain, ADropOnOrBehindTheCameraPlaneIsNotDrawn) {
    struct Case {
        float z, viewZ;
        int visible;
    } cases[] = {{2, 2, 1}, {0, -0.1f, 0}, {0, -1, 0}};
    for (const Case& c : cases) {
        view = CMatrix4();
        view.m[3][2] = c.viewZ;
        auto drop = Drop(CVector3(0, 0, c.z));
        drop->Update();
        EXPECT_EQ(drop->IsVisible(), c.visible) << c.viewZ;
    }
}

TEST_F(Rain, DropsAtOrBehindTheNearLimitAreDrawnUnderTheMask) {
    // With a limit of 5 the drop at z 2 is drawn even under a mask of 255. With a limit of 0 the
    // mask decides: 255 hides it, 0 shows it.
    struct Case {
        float nearLimit;
        uint8_t maskValue;
        bool drawn;
    } cases[] = {{5, 255, true}, {0, 255, false}, {0, 0, true}};
    for (const Case& c : cases) {
        // Streaks stay on the surface, so without this a drop drawn by an earlier case would pass
        // for one of the next.
        back->FillRect(0, 0, 800, 600, 0, 0, 0);
        mask.Fill(c.maskValue);
        auto drop = Drop(CVector3(0, 0, 2), c.nearLimit);
        drop->Update();
        drop->Draw();
        EXPECT_EQ(Lit(back, 400, 305), c.drawn) << c.nearLimit << " " << int(c.maskValue);
    }
}

TEST_F(Rain, RainMovesAtItsOwnIntervalAndStoppingLeavesTheEffectFlag) {
    rain.Start(120, back, &mask, 0);
    EXPECT_EQ(CountTasks(rain.GetParticleList()), 120);
    EXPECT_TRUE(Listed(&rain));
    CRainDrop* first = Particles<CRainDrop>(rain.GetParticleList()).front();
    const float y0 = first->GetPosition().y;
    // The interval is 128 ms: after 127 ms nothing has moved, one millisecond later the drop has.
    FrameAfter(127);
    EXPECT_EQ(first->GetPosition().y, y0);
    FrameAfter(1);
    EXPECT_NE(first->GetPosition().y, y0);

    // The flag stands for a transition running at the same time; the rain must not clear it when
    // it stops.
    app->SetEffectRunning(1);
    rain.Stop();
    EXPECT_EQ(rain.IsRunning(), 0);
    EXPECT_EQ(CountTasks(rain.GetParticleList()), 0);
    EXPECT_EQ(app->IsEffectRunning(), 1);
    // Stop empties the particle list at once, but the effect's own place in the task list is
    // checked only after one more frame.
    Frame();
    EXPECT_FALSE(Listed(&rain));
}

}  // namespace
