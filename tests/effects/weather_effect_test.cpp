// What snow, leaves and rain share: counts that change only while running,
// reductions that add up, the bound on script counts, the enabled flag and
// a start while running.
#include <functional>

#include "effects/leaf_effect.h"
#include "effects/rain_effect.h"
#include "weather_fixture.h"

namespace {

using testsupport::Listed;

// Holds one instance of each effect on the fixture's shared back buffer and mask. Snow and leaves
// are given the picture archive here; rain is not, and its Start takes no picture either.
class WeatherBase : public effecttest::WeatherFixture {
public:
    void SetUpIn(PixelFormat format) {
        SetUpWeather(format);
        snow.SetPictureArchive(&pictures);
        leaves.SetPictureArchive(&pictures);
    }

    // One effect seen through what the tests need of it.
    struct Effect {
        const char* name;
        std::function<void(int)> start;
        std::function<void(int)> setCount;
        std::function<void(int)> setEnabled;
        std::function<void(float, float, float)> setCamera;
        std::function<void()> stop;
        // The effect object itself as a task, so a test can ask whether it is still in a task
        // list.
        CTask* task;
        CTaskList* particles;
        std::function<int()> count;
        std::function<int()> running;
    };
    // The callables capture this and the pointers lead into the fixture's members, so the returned
    // list may be used only while the fixture lives. The start entries fix everything but the
    // count, which lets one loop drive three different Start signatures.
    std::vector<Effect> Effects() {
        return {
            {"snow", [this](int n) { snow.Start(n, back, "yuki.bmp", &mask, 0); },
             [this](int n) { snow.SetCount(n); }, [this](int v) { snow.SetEnabled(v); },
             [this](float x, float y, float z) { snow.SetCameraPosition(x, y, z); }, [this] { snow.Stop(); }, &snow,
             snow.GetParticleList(), [this] { return snow.GetCount(); }, [this] { return snow.IsRunning(); }},
            {"leaves", [this](int n) { leaves.Start(n, back, 1, &mask, 0); },
             [this](int n) { leaves.SetCount(n); }, [this](int v) { leaves.SetEnabled(v); },
             [this](float x, float y, float z) { leaves.SetCameraPosition(x, y, z); }, [this] { leaves.Stop(); },
             &leaves, leaves.GetParticleList(), [this] { return leaves.GetCount(); },
             [this] { return leaves.IsRunning(); }},
            {"rain", [this](int n) { rain.Start(n, back, &mask, 0); }, [this](int n) { rain.SetCount(n); },
             [this](int v) { rain.SetEnabled(v); },
             [this](float x, float y, float z) { rain.SetCameraPosition(x, y, z); }, [this] { rain.Stop(); }, &rain,
             rain.GetParticleList(), [this] { return rain.GetCount(); }, [this] { return rain.IsRunning(); }},
        };
    }
    // Frames until the next update of every effect has run.
    void Updates(int n) {
        for (int i = 0; i < n; ++i) FrameAfter(64);
    }

    CSnowEffect snow;
    CLeafEffect leaves;
    CRainEffect rain;
};

class Weather : public ::testing::Test, public WeatherBase {
public:
    void SetUp() override { SetUpIn(kPixelFormat8888); }
    void TearDown() override { TearDownWeather(); }
};

// What is drawn is checked in both layouts, the game's GDI mode included.
class WeatherInLayout : public ::testing::TestWithParam<PixelFormat>, public WeatherBase {
public:
    void SetUp() override { SetUpIn(GetParam()); }
    void TearDown() override { TearDownWeather(); }
};

// Each effect is tried before its first start and again after a stop, because a count remembered
// in either state would show up as particles.
TEST_F(Weather, ACountGivenWhileIdleChangesNothing) {
    for (const Effect& e : Effects()) {
        SCOPED_TRACE(e.name);
        e.setCount(50);
        EXPECT_EQ(e.count(), 0);
        EXPECT_EQ(e.running(), 0);
        EXPECT_EQ(CountTasks(e.particles), 0);
        e.start(120);
        EXPECT_EQ(CountTasks(e.particles), 120);
        e.stop();
        // Stopping keeps nothing a later count could act on.
        e.setCount(30);
        EXPECT_EQ(CountTasks(e.particles), 0);
    }
}

// Going from 120 to 100 and then to 50 owes 20 + 50 = 70 retirements. If the second reduction
// replaced the first, only 50 would go and 70 particles would remain instead of 50.
TEST_F(Weather, ReductionsRetireInvisibleParticlesAndAddUp) {
    for (const Effect& e : Effects()) {
        SCOPED_TRACE(e.name);
        e.start(120);
        e.setCount(100);
        e.setCount(50);
        EXPECT_EQ(e.count(), 50);
        EXPECT_EQ(CountTasks(e.particles), 120) << "nothing goes before it turns invisible";
        // Behind the camera every particle is invisible from its next update.
        e.setCamera(0, 0, 50);
        Updates(4);
        EXPECT_EQ(CountTasks(e.particles), 50);
        // An increase adds its 30 particles at once, with no frame in between. The two updates
        // that follow, still behind the camera, show that no reduction is left over to eat into
        // the 80.
        e.setCount(80);
        EXPECT_EQ(CountTasks(e.particles), 80);
        Updates(2);
        EXPECT_EQ(CountTasks(e.particles), 80);
        // A count of zero ends the run immediately, unlike other reductions, which wait for
        // particles to turn invisible.
        e.setCount(0);
        EXPECT_EQ(e.running(), 0);
        EXPECT_EQ(CountTasks(e.particles), 0);
        e.setCamera(0, 0, -2);
    }
}

TEST_F(Weather, ACountAboveTenThousandIsHeldThereWithALogLine) {
    for (const Effect& e : Effects()) {
        SCOPED_TRACE(e.name);
        // The log is shared by the effects in the loop, so it is emptied for each one; the sizes 1
        // and 2 below count from here.
        logs.clear();
        e.start(2000000000);
        EXPECT_EQ(e.count(), kMaxWeatherParticles);
        EXPECT_EQ(CountTasks(e.particles), kMaxWeatherParticles);
        EXPECT_EQ(logs.size(), 1u);
        e.setCount(kMaxWeatherParticles + 1);
        EXPECT_EQ(CountTasks(e.particles), kMaxWeatherParticles);
        EXPECT_EQ(logs.size(), 2u);
        e.stop();
    }
}

TEST_P(WeatherInLayout, WhileDisabledNothingMovesOrDrawsAndAStartWhileRunningOnlyEnables) {
    for (const Effect& e : Effects()) {
        SCOPED_TRACE(e.name);
        // The effect before this one left its last drawing in the shared buffer. Without this
        // clearing, those pixels could pass for output of the effect under test.
        back->FillRect(0, 0, 800, 600, 0, 0, 0);
        e.start(120);
        Updates(3);
        const testsupport::RawImage drawn = testsupport::Snapshot(*back);
        back->FillRect(0, 0, 800, 600, 0, 0, 0);
        const testsupport::RawImage black = testsupport::Snapshot(*back);
        e.setEnabled(0);
        Updates(3);
        EXPECT_EQ(testsupport::FirstDifference(black, testsupport::Snapshot(*back)), "");
        // Without this check the comparison above would also pass for an effect that never draws
        // at all.
        EXPECT_NE(testsupport::FirstDifference(black, drawn), "") << "the effect drew while enabled";

        // The 30 is ignored because the effect is still running, so count and particles stay at
        // 120; only the enabled flag changes, as the drawing after the next update shows.
        e.start(30);
        EXPECT_EQ(e.count(), 120);
        EXPECT_EQ(CountTasks(e.particles), 120);
        Updates(1);
        EXPECT_NE(testsupport::FirstDifference(black, testsupport::Snapshot(*back)), "") << "enabled again";
        e.stop();
        Frame();
        EXPECT_FALSE(Listed(e.task));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, WeatherInLayout, ::testing::ValuesIn(effecttest::GameFormats()), effecttest::LayoutName);

}  // namespace
