// The scene's transition, screen-effect and weather commands run through the
// interpreter against the application's effects: every name with normal,
// zero, negative, huge and missing arguments ends, durations are divided and
// bounded, and the refusals change nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "effect_fixture.h"
#include "effects/effects.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "support/cp932.h"

namespace {

using effecttest::Rgb;
using testsupport::Sj;

class SceneEffects : public ::testing::Test, public effecttest::EffectFixture {
public:
    void SetUp() override {
        SetUpEffects(kPixelFormat8888);
        UsePictures({{"bg.bmp", Picture(1000, 800, {0, 0, 200})},
                     {"chr.bmp", Picture(100, 100, {200, 0, 0}, 255)},
                     {"mask.bmp", Picture(100, 100, {0, 0, 255})},
                     {"pat.bmp", Picture(400, 100, {0, 200, 0}, 128)}});
        system = app->GetGameSystem();
        scene = app->GetGameMain();
        ASSERT_EQ(system->GetSystemData().AllocStateBuffers(), 1);
        state = system->GetSystemData().GetState();
        system->ResetGameState(*state);
        for (int i = 0; i < 2; ++i) scene->GetPageSurface(i)->Create(W, H, DDSCAPS_SYSTEMMEMORY);
        for (int i = 0; i < 3; ++i) scene->GetWorkSurface(i)->Create(W, H, DDSCAPS_SYSTEMMEMORY);
        scene->GetFrameSurface()->Create(W, H, DDSCAPS_SYSTEMMEMORY);
        scene->GetWeatherMaskSurface()->Create(W, H, DDSCAPS_SYSTEMMEMORY);
        back = Solid(W, H, {0, 0, 0});
        scene->SetBackBuffer(back);
        Settings().nEffects = 1;
    }
    void TearDown() override { TearDownEffects(); }

    SystemSettings& Settings() { return system->GetSystemData().GetSettings(); }
    void Run(const std::string& utf8) {
        const std::string line = Sj(utf8);
        system->ExecuteTagLine(*state, line.data(), line.size());
        scene->ExecuteCommand(*state);
    }
    bool Waiting() { return scene->GetWaitLink().IsBlocked() != 0; }
    // Frames 100 ms apart until the effect wakes the scene; then the scene's
    // handler serves its link once. The frames it took.
    int RunOut(int limit = 2000) {
        int n = 0;
        CTaskWaitLink& link = scene->GetWaitLink();
        while (Waiting() && !link.IsSignaled() && n < limit) {
            FrameAfter(100);
            ++n;
        }
        if (link.IsSignaled()) scene->EventProc();
        return n;
    }

    CGameSystem* system = nullptr;
    CGameMain* scene = nullptr;
    GameState* state = nullptr;
    CDirectDrawSurface* back = nullptr;
};

TEST_F(SceneEffects, EveryTransitionAndEffectEndsWhateverItsArguments) {
    const char* lines[] = {
        "<UpDate Cross,%s>", "<UpDate Cross2,%s>", "<UpDate Waip,x,%s>", "<UpDate Blind,y,%s>",
        "<UpDate Circle,Inside,%s>", "<UpDate Circle,o,%s>", "<UpDate Zoom,%s,1024,%s>", "<UpDate ZoomR,512,%s,%s>",
        "<UpDate Raster,%s>", "<UpDate Whirl,%s>", "<UpDate Water,%s>", "<UpDate AlphaC,mask.bmp,%s,2048,ON,%s>",
        "<UpDate AlphaC,none.bmp,0,%s,o,%s>", "<UpDate NoiseC,%s>", "<UpDate ImageCross,%s,mask.bmp>",
        "<UpDate ImageCross2,%s,none.bmp,right>", "<UpDate ImageCross2,%s,mask.bmp,bottom>",
        "<UpDate Pattern,%s,pat.bmp,%s,100,100>", "<UpDate Pattern,%s,pat.bmp,4,%s,%s>",
        "<UpDate Scroll,0,0,%s,%s,%s>", "<UpDate Scroll2,0,0,%s,100,%s,0,10,10,chr.bmp>",
        "<UpDate Scroll2,0,0,0,100,500,%s,10,10,chr.bmp>", "<UpDate Unknown,%s>",
        "<Effect Water,%s,%s>", "<Effect Rotate,WatchR,%s>", "<Effect Shake,X,%s>", "<Effect Shake,Q,%s>",
        "<Effect Blur,ON,1024,%s,%s,%s>", "<Effect Blur2,x,%s,%s>", "<Effect Other,%s>",
    };
    // Huge values are cut by the interpreter's reader; a missing one reads as -1.
    const char* values[] = {"300", "0", "-5", "2147483647", "-2147483648", ""};
    for (const char* line : lines) {
        for (const char* v : values) {
            std::string text = line;
            for (size_t p; (p = text.find("%s")) != std::string::npos;) text.replace(p, 2, v);
            SCOPED_TRACE(text);
            Run("<BgSet bg.bmp>");
            Run(text);
            // Long durations end by a click, as the player would.
            for (int i = 0; i < 3 && Waiting() && !scene->GetWaitLink().IsSignaled(); ++i) {
                FrameAfter(100);
                Send(WM_LBUTTONUP);
            }
            EXPECT_LT(RunOut(), 2000) << "the scene still waits";
            EXPECT_EQ(app->IsEffectRunning(), 0);
        }
    }
}

TEST_F(SceneEffects, DurationsAreDividedAtSettingTwoAndNeverNegative) {
    struct Case {
        int setting;
        const char* line;
        uint32_t duration;
    };
    const Case cases[] = {{1, "<UpDate Cross,1000>", 1000}, {2, "<UpDate Cross,1000>", 500},
                          {2, "<UpDate Cross,1001>", 500},  {1, "<UpDate Cross,-1>", 1},
                          {1, "<UpDate Cross>", 1},         {2, "<UpDate Cross,1>", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Settings().nEffects = c.setting;
        Run(c.line);
        EXPECT_EQ(app->GetCrossEffect()->m_dwDuration, c.duration);
        EXPECT_TRUE(Waiting());
        EXPECT_EQ(scene->GetState(), 1);
        RunOut();
    }
    Settings().nEffects = 2;
    Run("<Effect Shake,X,9>");
    EXPECT_EQ(app->GetShakeEffect()->m_nRepeatsLeft, 4);
    Send(WM_LBUTTONUP);
    RunOut();
    Run("<Effect Shake,X,-3>");
    EXPECT_EQ(app->GetShakeEffect()->m_nRepeatsLeft, 1);
    RunOut();
}

TEST_F(SceneEffects, EffectsOffOrSkippingChangeAtOnce) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Settings().nEffects = mode == 0 ? 0 : 1;
        scene->SetSkipping(mode);
        Run("<UpDate Scroll,0,0,120,80,1000>");
        EXPECT_FALSE(Waiting());
        EXPECT_EQ(app->IsEffectRunning(), 0);
        EXPECT_FALSE(Listed(app->GetScrollEffect()));
        EXPECT_EQ(state->shown.nViewX, 120);
        EXPECT_EQ(state->shown.nViewY, 80);
        EXPECT_EQ(state->current.nViewX, 0) << "the current block keeps its offset";
        back->FillRect(0, 0, W, H, 1, 2, 3);
        Run("<BgSetColor 9,8,7>");
        Run("<Effect Rotate,o,1000>");
        EXPECT_FALSE(Waiting());
        EXPECT_FALSE(Listed(app->GetRotateEffect()));
        EXPECT_EQ(At(back, 5, 5), (Rgb{9, 8, 7})) << "the composed scene still reaches the back buffer";
    }
}

TEST_F(SceneEffects, AFlipBookClearsTheRunningFlagWhenTheSceneStopsWaiting) {
    app->GetInstantChangeEffect()->GetTable().Parse("a_\x96\x87\x90\x94=1\r\na_0=bg.bmp,100\r\n", 34);
    Run("<UpDate InstantChange,a,1>");
    ASSERT_TRUE(Waiting());
    EXPECT_EQ(app->IsEffectRunning(), 1);
    FrameAfter(50);
    EXPECT_EQ(app->IsEffectRunning(), 1) << "the sequence runs";
    RunOut();
    EXPECT_EQ(app->IsEffectRunning(), 0);
    EXPECT_STREQ(state->shown.layers[0].szFile, "bg.bmp");

    // A sequence that cannot start finishes the change as "Normal" does.
    Run("<UpDate InstantChange,missing,1>");
    EXPECT_FALSE(Waiting());
    EXPECT_EQ(app->IsEffectRunning(), 0);
}

TEST_F(SceneEffects, Scroll2RefusesASlotOutsideTheCharactersAndScrollsBare) {
    logs.clear();
    Run("<UpDate Scroll2,0,0,0,100,500,7,10,10,chr.bmp>");
    EXPECT_EQ(logs.size(), 1u);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(state->current.layers[i].nSlot, -1);
    EXPECT_EQ(app->GetScroll2Effect()->m_pOverlay, nullptr);
    RunOut();
    Run("<UpDate Scroll2,0,0,0,100,500,1,10,10,chr.bmp>");
    EXPECT_STREQ(state->current.layers[2].szFile, "chr.bmp");
    EXPECT_STREQ(state->shown.layers[2].szFile, "chr.bmp");
    EXPECT_NE(app->GetScroll2Effect()->m_pOverlay, nullptr);
    RunOut();
    EXPECT_EQ(At(back, 15, 15), (Rgb{200, 0, 0})) << "the overlay over the end window";
}

TEST_F(SceneEffects, WeatherNamesAndKindsAreBounded) {
    Run("<WeatherMask mask.bmp>");
    EXPECT_STREQ(state->szWeatherMask, "mask.bmp");
    CAlphaPlane* plane = scene->GetWeatherMaskSurface()->GetAlphaPlane();
    EXPECT_EQ(plane->GetRow(10)[10], 255);
    EXPECT_EQ(plane->GetRow(300)[300], 0) << "what the picture does not cover is 0";
    logs.clear();
    Run("<WeatherMask " + std::string(32, 'm') + ">");
    EXPECT_EQ(logs.size(), 1u);
    EXPECT_STREQ(state->szWeatherMask, "mask.bmp") << "a long name changes nothing";
    EXPECT_EQ(plane->GetRow(10)[10], 255);
    Run("<WeatherMask OFF>");
    EXPECT_EQ(state->szWeatherMask[0], 0);
    EXPECT_EQ(plane->GetRow(10)[10], 0);

    logs.clear();
    Run("<Snow ON," + std::string(40, 's') + ">");
    EXPECT_EQ(logs.size(), 1u) << testing::PrintToString(logs);
    EXPECT_EQ(state->snow.nOn, 0);
    Run("<Snow ON>");
    EXPECT_EQ(state->snow.nOn, 1);
    EXPECT_STREQ(state->snow.szPicture, "yuki.bmp");
    Run("<Snow OFF>");
    EXPECT_EQ(state->snow.nOn, 0);

    logs.clear();
    Run("<Leaf ON,0,5>");
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(), [](const std::string& l) { return l.find("kind 5") != l.npos; }),
              1);
    EXPECT_EQ(state->leaves.nOn, 1);
    Run("<Leaf OFF>");
    Run("<CameraPosition 1,2,3>");
    Run("<WindDirection 4,5,6>");
    for (const WeatherRecord* r : {&state->rain, &state->snow, &state->leaves}) {
        EXPECT_EQ(r->nCamera[2], 3);
        EXPECT_EQ(r->nWind[0], 4);
    }
}

TEST_F(SceneEffects, TheDateCardGetsANonNegativeWeekday) {
    struct Case {
        int32_t date;
        int month, day, weekday;
    };
    const Case cases[] = {{815, 8, 15, 0}, {901, 9, 1, 3}, {1224, 12, 24, 0}, {800, 8, 0, 6}, {0, 0, 0, 0}};
    system->GetVariables().Define(0, Sj("日付"), 0, 0, 9999);
    system->GetVariables().SetCount(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        system->GetVariables().SetValue(Sj("日付"), c.date);
        Run("<Date W>");
        CDateDisplay* card = app->GetDateDisplay();
        EXPECT_EQ(card->GetMonth(), c.month);
        EXPECT_EQ(card->GetDay(), c.day);
        EXPECT_EQ(card->GetWeekday(), c.weekday);
        EXPECT_EQ(card->GetStyle(), 1);
        RunOut();
    }
}

}  // namespace
