// The scene's transition, screen-effect and weather commands run through the
// interpreter against the application's effects: every name with normal,
// zero, negative, huge and missing arguments ends, durations are divided and
// bounded, and the refusals change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "effect_fixture.h"
#include "effects/effects.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "screens/training_command_window.h"
#include "support/cp932.h"

namespace {

using effecttest::Rgb;
using testsupport::Listed;
using testsupport::Sj;
using testsupport::SolidPicture;

// Fixture that sends tag lines through the interpreter to the scene and lets the application's own
// effects run. Run executes a line, Waiting tells whether the scene is blocked on an effect, and
// RunOut advances frames until the effect wakes it. A test that starts a waiting command has to
// run it out before the next one, because the scene has a single wait link.
class SceneEffects : public ::testing::Test, public effecttest::EffectFixture {
public:
    void SetUp() override {
        SetUpEffects(kPixelFormat8888);
        UsePictures({{"bg.bmp", SolidPicture(1000, 800, {0, 0, 200})},
                     {"chr.bmp", SolidPicture(100, 100, {200, 0, 0}, 255)},
                     {"mask.bmp", SolidPicture(100, 100, {0, 0, 255})},
                     {"pat.bmp", SolidPicture(400, 100, {0, 200, 0}, 128)},
                     // Masks of their own sizes and greys, so that each tells
                     // which argument named it.
                     {"shape.bmp", SolidPicture(64, 48, {90, 90, 90})},
                     {"rule.bmp", SolidPicture(120, 30, {150, 150, 150})},
                     {"band.bmp", SolidPicture(50, 20, {210, 210, 210})}});
        system = app->GetGameSystem();
        scene = app->GetGameMain();
        // The state is fetched only after its buffers have been allocated, and it is reset before
        // the first command so that a test begins with default layers and weather records.
        ASSERT_EQ(system->GetSystemData().AllocStateBuffers(), 1);
        state = system->GetSystemData().GetState();
        system->ResetGameState(*state);
        // Commands compose, copy and mask in these surfaces, so all of them exist at window size
        // before the first line runs: two pages, three work surfaces, the frame and the weather
        // mask.
        for (int i = 0; i < 2; ++i) scene->GetPageSurface(i)->Create(W, H, DDSCAPS_SYSTEMMEMORY);
        for (int i = 0; i < 3; ++i) scene->GetWorkSurface(i)->Create(W, H, DDSCAPS_SYSTEMMEMORY);
        scene->GetFrameSurface()->Create(W, H, DDSCAPS_SYSTEMMEMORY);
        scene->GetWeatherMaskSurface()->Create(W, H, DDSCAPS_SYSTEMMEMORY);
        // A plain surface stands in for the window's back buffer; tests read what the effects drew
        // directly from its pixels.
        back = Solid(W, H, {0, 0, 0});
        scene->SetBackBuffer(back);
        // Setting 1 plays effects at full length. As the tests below check, 0 changes the scene at
        // once and 2 halves durations and shake counts.
        Settings().nEffects = 1;
    }
    void TearDown() override { TearDownEffects(); }

    SystemSettings& Settings() { return system->GetSystemData().GetSettings(); }
    // Takes UTF-8 and converts it, since names such as the variables' are stored in the game's own
    // encoding. A line takes two steps that share the state: the interpreter reads the tag, then
    // the scene carries out the command.
    void Run(const std::string& utf8) {
        const std::string line = Sj(utf8);
        system->ExecuteTagLine(*state, line.data(), line.size());
        scene->ExecuteCommand(*state);
    }
    bool Waiting() { return scene->GetWaitLink().IsBlocked() != 0; }
    // Frames 100 ms apart until the effect wakes the scene; then the scene's
    // handler serves its link once. The frames it took.
    int RunOut(int limit = 2000) {
        // Returns the number of frames used, so a result equal to the limit means that the effect
        // never woke the scene. When the scene is not waiting the result is 0 and nothing is
        // touched.
        int n = 0;
        CTaskWaitLink& link = scene->GetWaitLink();
        while (Waiting() && !link.IsSignaled() && n < limit) {
            FrameAfter(100);
            ++n;
        }
        // The signal alone does not finish a command: the scene's handler has to serve the link,
        // which ends the wait and lets the scene complete the change.
        if (link.IsSignaled()) scene->EventProc();
        return n;
    }

    CGameSystem* system = nullptr;
    CGameMain* scene = nullptr;
    GameState* state = nullptr;
    CDirectDrawSurface* back = nullptr;
};

TEST_F(SceneEffects, EveryTransitionAndEffectEndsWhateverItsArguments) {
    // Every placeholder in a line receives the same value, so several arguments are extreme at
    // once. Some lines name a picture that the archive does not have, a word that is no valid
    // choice or an effect that does not exist; these must not leave the scene waiting either.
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
    // 30 lines with 6 values each make 180 runs through the same scene, so a run that left the
    // scene blocked would also disturb the ones after it.
    for (const char* line : lines) {
        for (const char* v : values) {
            std::string text = line;
            // The loop ends because none of the values contains the placeholder itself. The empty
            // value turns the first line into "<UpDate Cross,>", an argument that is present but
            // blank.
            for (size_t p; (p = text.find("%s")) != std::string::npos;) text.replace(p, 2, v);
            SCOPED_TRACE(text);
            // A background is set before each run so that the transitions have a new scene to show
            // and the scrolls have a picture larger than the window to move over.
            Run("<BgSet bg.bmp>");
            Run(text);
            // Long durations end by a click, as the player would.
            for (int i = 0; i < 3 && Waiting() && !scene->GetWaitLink().IsSignaled(); ++i) {
                // The frame comes before the click, so the effect has drawn at least once before
                // it is skipped. Up to three clicks are sent, and none once the scene has been
                // woken.
                FrameAfter(100);
                Send(WM_LBUTTONUP);
            }
            // 2000 frames of 100 ms are 200 seconds on the test's clock; only an effect that does
            // not end gets that far.
            EXPECT_LT(RunOut(), 2000) << "the scene still waits";
            EXPECT_EQ(app->IsEffectRunning(), 0);
        }
    }
}

// Each argument of each line has a value of its own, and each is read back
// where the effect keeps it: a value taken from the wrong argument, a word
// mapped to the wrong choice or the old and new pictures swapped show.
TEST_F(SceneEffects, EachArgumentReachesItsPlaceInTheEffect) {
    // The scene composes the new picture on page 0 and keeps the old one on page 1. These pointers
    // are taken once and compared in all cases, so a command that swapped the two roles would fail
    // its check.
    CDirectDrawSurface* const newPage = scene->GetPageSurface(0);
    CDirectDrawSurface* const oldPage = scene->GetPageSurface(1);
    // The "Effect" commands distort the present screen and not a change of scene, so their source
    // is this work surface and neither of the pages.
    CDirectDrawSurface* const work = scene->GetWorkSurface(0);
    CGameApp* const a = app;
    struct Case {
        const char* line;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"<UpDate Cross,1234>",
         [&] {
             CCrossEffect* e = a->GetCrossEffect();
             EXPECT_EQ(e->m_dwDuration, 1234u);
             EXPECT_EQ(e->m_pTarget, back);
             EXPECT_EQ(e->m_pFrom, oldPage);
             EXPECT_EQ(e->m_pTo, newPage);
         }},
        {"<UpDate Cross2,1357>",
         [&] {
             CCross2Effect* e = a->GetCross2Effect();
             EXPECT_EQ(e->m_dwDuration, 1357u);
             EXPECT_EQ(e->m_pTarget, back);
             EXPECT_EQ(e->m_pSource, newPage);
         }},
        {"<UpDate Waip,x,811>",
         [&] {
             // Waip and Blind share one effect class. The pixel fill flag, 1 for Waip and 0 for
             // Blind, is what separates them, while the word x or y becomes axis 0 or 1.
             CBlindEffect* e = a->GetBlindEffect();
             EXPECT_EQ(e->m_dwDuration, 811u);
             EXPECT_EQ(e->m_nAxis, 0);
             EXPECT_EQ(e->m_bPixelFill, 1);
             EXPECT_EQ(e->m_pFrom, oldPage);
             EXPECT_EQ(e->m_pTo, newPage);
         }},
        {"<UpDate Blind,y,822>",
         [&] {
             CBlindEffect* e = a->GetBlindEffect();
             EXPECT_EQ(e->m_dwDuration, 822u);
             EXPECT_EQ(e->m_nAxis, 1);
             EXPECT_EQ(e->m_bPixelFill, 0);
         }},
        {"<UpDate Circle,Inside,833>",
         [&] {
             // The word is mapped to a number: Inside is variant 0, and Outside in the next case
             // is variant 1.
             CCircleEffect* e = a->GetCircleEffect();
             EXPECT_EQ(e->m_dwDuration, 833u);
             EXPECT_EQ(e->m_nVariant, 0);
             EXPECT_EQ(e->m_pFrom, oldPage);
             EXPECT_EQ(e->m_pTo, newPage);
         }},
        {"<UpDate Circle,Outside,844>", [&] { EXPECT_EQ(a->GetCircleEffect()->m_nVariant, 1); }},
        {"<UpDate Zoom,300,1700,900>",
         [&] {
             CZoomEffect* e = a->GetZoomEffect();
             EXPECT_EQ(e->m_fStartScale, 300.0f);
             EXPECT_EQ(e->m_fEndScale, 1700.0f);
             EXPECT_EQ(e->m_dwDuration, 900u);
             EXPECT_EQ(e->m_pTarget, back);
             EXPECT_EQ(e->m_pSource, newPage);
         }},
        {"<UpDate ZoomR,2100,700,650>",
         [&] {
             CZoomREffect* e = a->GetZoomREffect();
             EXPECT_EQ(e->m_fStartScale, 2100.0f);
             EXPECT_EQ(e->m_fEndScale, 700.0f);
             EXPECT_EQ(e->m_dwDuration, 650u);
             EXPECT_EQ(e->m_pSource, newPage);
         }},
        {"<UpDate Raster,903>",
         [&] {
             CRasterEffect* e = a->GetRasterEffect();
             // 903 is a multiple of three, so the expected 301 does not depend on how a remainder
             // would be treated.
             EXPECT_EQ(e->m_dwPhaseDuration, 301u) << "a third of it per phase";
             EXPECT_EQ(e->m_pOld, oldPage);
             EXPECT_EQ(e->m_pNew, newPage);
         }},
        {"<UpDate Whirl,777>",
         [&] {
             CWhirlEffect* e = a->GetWhirlEffect();
             EXPECT_EQ(e->m_dwDuration, 777u);
             EXPECT_EQ(e->m_pOld, oldPage);
             EXPECT_EQ(e->m_pNew, newPage);
         }},
        {"<UpDate Water,766>",
         [&] {
             CWaterEffect* e = a->GetWaterEffect();
             EXPECT_EQ(e->m_dwDuration, 766u);
             EXPECT_EQ(e->m_pOld, oldPage);
             EXPECT_EQ(e->m_pNew, newPage);
         }},
        {"<UpDate AlphaC,shape.bmp,256,3072,ON,1500>",
         [&] {
             CAlphaCEffect* e = a->GetAlphaCEffect();
             // The three mask pictures differ in size and grey, so a width of 64 and a height of
             // 48 prove that shape.bmp was loaded and not one of the others.
             EXPECT_EQ(e->m_Mask.GetWidth(), 64);
             EXPECT_EQ(e->m_Mask.GetHeight(), 48);
             EXPECT_EQ(e->m_fStartScale, 256.0f);
             EXPECT_EQ(e->m_fEndScale, 3072.0f);
             EXPECT_EQ(e->m_bSpin, 1);
             EXPECT_EQ(e->m_dwDuration, 1500u);
             // Growing: the new picture inside the growing shape.
             EXPECT_EQ(e->m_pOutside, oldPage);
             EXPECT_EQ(e->m_pInside, newPage);
         }},
        {"<UpDate AlphaC,shape.bmp,2900,128,OFF,1600>",
         [&] {
             CAlphaCEffect* e = a->GetAlphaCEffect();
             EXPECT_EQ(e->m_fStartScale, 2900.0f);
             EXPECT_EQ(e->m_fEndScale, 128.0f);
             EXPECT_EQ(e->m_bSpin, 0);
             EXPECT_EQ(e->m_dwDuration, 1600u);
             // The scales shrink from 2900 to 128, so the pictures change places: the old one sits
             // inside the shape and disappears with it, while the new one is outside.
             EXPECT_EQ(e->m_pOutside, newPage);
             EXPECT_EQ(e->m_pInside, oldPage);
         }},
        {"<UpDate NoiseC,702>",
         [&] {
             CNoiseCEffect* e = a->GetNoiseCEffect();
             // The effect keeps half of the duration: 702 / 2 = 351.
             EXPECT_EQ(e->m_dwHalfDuration, 351u);
             EXPECT_EQ(e->m_pFrom, oldPage);
             EXPECT_EQ(e->m_pTo, newPage);
         }},
        {"<UpDate ImageCross,1300,rule.bmp>",
         [&] {
             CImageCrossEffect* e = a->GetImageCrossEffect();
             EXPECT_EQ(e->m_dwDuration, 1300u);
             EXPECT_EQ(e->m_Mask.GetRow(0)[0], 150) << "the rule picture";
             // rule.bmp is 120 by 30, so row 29, column 119 is its last pixel. Column 120 is the
             // first one beyond it, which shows that the picture is neither stretched nor repeated
             // across the plane.
             EXPECT_EQ(e->m_Mask.GetRow(29)[119], 150);
             EXPECT_EQ(e->m_Mask.GetRow(0)[120], 0) << "and zeros beyond it";
             EXPECT_EQ(e->m_pFrom, oldPage);
             EXPECT_EQ(e->m_pTo, newPage);
         }},
        {"<UpDate ImageCross2,1401,band.bmp,right>",
         [&] {
             CImageCross2Effect* e = a->GetImageCross2Effect();
             EXPECT_EQ(e->m_dwDuration, 1401u);
             // The four side words have numbers of their own: left 0, top 1, right 2 and bottom 3.
             // The short cases that follow check the other three.
             EXPECT_EQ(e->m_nSide, 2);
             EXPECT_EQ(e->m_Band.GetRow(19)[49], 210) << "the band picture";
             EXPECT_EQ(e->m_Band.GetRow(0)[50], 0);
             EXPECT_EQ(e->m_pFrom, oldPage);
             EXPECT_EQ(e->m_pTo, newPage);
         }},
        {"<UpDate ImageCross2,1402,band.bmp,top>", [&] { EXPECT_EQ(a->GetImageCross2Effect()->m_nSide, 1); }},
        {"<UpDate ImageCross2,1403,band.bmp,bottom>", [&] { EXPECT_EQ(a->GetImageCross2Effect()->m_nSide, 3); }},
        {"<UpDate ImageCross2,1404,band.bmp,left>", [&] { EXPECT_EQ(a->GetImageCross2Effect()->m_nSide, 0); }},
        {"<UpDate Pattern,1700,pat.bmp,6,37,23>",
         [&] {
             CPatternEffect* e = a->GetPatternEffect();
             EXPECT_EQ(e->m_dwDuration, 1700u);
             EXPECT_EQ(e->m_Pattern.GetWidth(), 400) << "the pattern picture";
             EXPECT_EQ(e->m_nFrames, 6u);
             EXPECT_EQ(e->m_nTileWidth, 37);
             EXPECT_EQ(e->m_nTileHeight, 23);
             EXPECT_EQ(e->m_pTarget, back);
             EXPECT_EQ(e->m_pBase, newPage);
         }},
        {"<UpDate Scroll2,12,24,136,148,666,0,7,9,chr.bmp>",
         [&] {
             // The first four numbers are the start and end offsets of the view, then come the
             // duration, the character slot, the overlay's position and its picture.
             CScroll2Effect* e = a->GetScroll2Effect();
             EXPECT_EQ(e->m_nX0, 12);
             EXPECT_EQ(e->m_nY0, 24);
             EXPECT_EQ(e->m_nX1, 136);
             EXPECT_EQ(e->m_nY1, 148);
             EXPECT_EQ(e->m_dwDuration, 666u);
             ASSERT_NE(e->m_pSource, nullptr);
             EXPECT_EQ(e->m_pSource->GetWidth(), 1000) << "the whole background";
             EXPECT_EQ(e->m_nOverlayX, 7);
             EXPECT_EQ(e->m_nOverlayY, 9);
             EXPECT_NE(e->m_pOverlay, nullptr) << "character slot 0 takes the picture";
             // Layer 0 is the background, so character slot 0 is layer 1. The overlay is given
             // relative to the window but recorded relative to the background, hence the end
             // offset is added: 136 + 7 = 143 and 148 + 9 = 157.
             for (const LayerRecord* l : {&state->current.layers[1], &state->shown.layers[1]}) {
                 EXPECT_STREQ(l->szFile, "chr.bmp");
                 EXPECT_EQ(l->nX, 136 + 7);
                 EXPECT_EQ(l->nY, 148 + 9);
             }
             EXPECT_NE(state->current.layers[1].nSlot, state->shown.layers[1].nSlot) << "each its own slot";
             // The check runs while the scene is still waiting, so the shown block already holds
             // the end of the scroll before the first frame has moved anything.
             EXPECT_EQ(state->shown.nViewX, 136);
             EXPECT_EQ(state->shown.nViewY, 148);
         }},
        {"<UpDate Scroll,11,22,133,144,555>",
         [&] {
             CScrollEffect* e = a->GetScrollEffect();
             EXPECT_EQ(e->m_nX0, 11);
             EXPECT_EQ(e->m_nY0, 22);
             EXPECT_EQ(e->m_nX1, 133);
             EXPECT_EQ(e->m_nY1, 144);
             EXPECT_EQ(e->m_dwDuration, 555u);
             ASSERT_NE(e->m_pSource, nullptr);
             EXPECT_EQ(e->m_pSource->GetWidth(), 1000) << "the whole background";
             EXPECT_EQ(e->m_pSource->GetHeight(), 800);
             EXPECT_EQ(state->shown.nViewX, 133);
             EXPECT_EQ(state->shown.nViewY, 144);
         }},
        {"<Effect Water,37,1777>",
         [&] {
             // Here the first number is the strength and the second the duration, whereas the
             // transition of the same name takes a duration only. Both use the same effect object.
             CWaterEffect* e = a->GetWaterEffect();
             EXPECT_EQ(e->m_nStrength, 37);
             EXPECT_EQ(e->m_dwDuration, 1777u);
             EXPECT_EQ(e->m_pTarget, back);
             EXPECT_EQ(e->m_pRippled, work);
         }},
        {"<Effect Rotate,WatchR,1234>",
         [&] {
             CRotateEffect* e = a->GetRotateEffect();
             EXPECT_EQ(e->m_bReverse, 1);
             EXPECT_EQ(e->m_dwDuration, 1234u);
             EXPECT_EQ(e->m_pSource, work);
         }},
        {"<Effect Rotate,Watch,1235>", [&] { EXPECT_EQ(a->GetRotateEffect()->m_bReverse, 0); }},
        {"<Effect Shake,X,3>",
         [&] {
             CShakeEffect* e = a->GetShakeEffect();
             // The direction word becomes a mode: X is 0, Y is 1 and XY is 2. The number after it
             // counts repeats and is not a duration.
             EXPECT_EQ(e->m_nMode, 0);
             EXPECT_EQ(e->m_nRepeatsLeft, 3);
             EXPECT_EQ(e->m_pSource, work);
         }},
        {"<Effect Shake,Y,4>",
         [&] {
             EXPECT_EQ(a->GetShakeEffect()->m_nMode, 1);
             EXPECT_EQ(a->GetShakeEffect()->m_nRepeatsLeft, 4);
         }},
        {"<Effect Shake,XY,5>", [&] { EXPECT_EQ(a->GetShakeEffect()->m_nMode, 2); }},
        {"<Effect Blur,ON,1100,2300,77,888>",
         [&] {
             CBlurEffect* e = a->GetBlurEffect();
             EXPECT_EQ(e->m_bSpin, 1);
             EXPECT_EQ(e->m_fStartScale, 1100.0f);
             EXPECT_EQ(e->m_fEndScale, 2300.0f);
             EXPECT_EQ(e->m_nRate, 77);
             EXPECT_EQ(e->m_dwDuration, 888u);
             EXPECT_EQ(e->m_pSource, work);
         }},
        {"<Effect Blur,OFF,2200,1000,66,999>",
         [&] {
             CBlurEffect* e = a->GetBlurEffect();
             EXPECT_EQ(e->m_bSpin, 0);
             EXPECT_EQ(e->m_fStartScale, 2200.0f);
             EXPECT_EQ(e->m_fEndScale, 1000.0f);
             EXPECT_EQ(e->m_nRate, 66);
             EXPECT_EQ(e->m_dwDuration, 999u);
         }},
        {"<Effect Blur2,x,99,456>",
         [&] {
             CBlur2Effect* e = a->GetBlur2Effect();
             EXPECT_EQ(e->m_nAxis, 0);
             EXPECT_EQ(e->m_nRate, 99);
             // 456 is stored as 4560, so a caller that compares this field with the argument has
             // to allow for the factor of ten.
             EXPECT_EQ(e->m_dwDuration, 4560u) << "the duration is kept ten times over";
             EXPECT_EQ(e->m_pSource, work);
         }},
        {"<Effect Blur2,y,98,457>",
         [&] {
             EXPECT_EQ(a->GetBlur2Effect()->m_nAxis, 1);
             EXPECT_EQ(a->GetBlur2Effect()->m_nRate, 98);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Run("<BgSet bg.bmp>");
        Run(c.line);
        // Fatal on purpose: if the command did not start its effect, the fields read by the check
        // would still hold values from an earlier case.
        ASSERT_TRUE(Waiting()) << "the scene waits on the effect";
        c.check();
        // The click cuts the effect short, and running it out serves the wait link, so the next
        // line finds a scene that is free again.
        Send(WM_LBUTTONUP);
        EXPECT_LT(RunOut(), 2000);
    }
}

TEST_F(SceneEffects, DurationsAreDividedAtSettingTwoAndNeverNegative) {
    struct Case {
        int setting;
        const char* line;
        uint32_t duration;
    };
    // At setting 2 the division drops the remainder, 1001 / 2 = 500, and the result is then raised
    // to at least 1: 1 / 2 = 0 becomes 1. A negative duration ends as 1, and so does a missing
    // one, which reads as -1.
    const Case cases[] = {{1, "<UpDate Cross,1000>", 1000}, {2, "<UpDate Cross,1000>", 500},
                          {2, "<UpDate Cross,1001>", 500},  {1, "<UpDate Cross,-1>", 1},
                          {1, "<UpDate Cross>", 1},         {2, "<UpDate Cross,1>", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Settings().nEffects = c.setting;
        Run(c.line);
        // Read before any frame runs, while the effect still holds exactly what the command
        // stored.
        EXPECT_EQ(app->GetCrossEffect()->m_dwDuration, c.duration);
        EXPECT_TRUE(Waiting());
        EXPECT_EQ(scene->GetState(), 1);
        RunOut();
    }
    Settings().nEffects = 2;
    Run("<Effect Shake,X,9>");
    // Repeats are halved like durations, 9 / 2 = 4, and the -3 below is raised to the lower bound
    // of 1 so that the shake still ends.
    EXPECT_EQ(app->GetShakeEffect()->m_nRepeatsLeft, 4);
    Send(WM_LBUTTONUP);
    RunOut();
    Run("<Effect Shake,X,-3>");
    EXPECT_EQ(app->GetShakeEffect()->m_nRepeatsLeft, 1);
    RunOut();
    // A short "Blur2" at half speed: 60 / 2 = 30 ms, kept as 300; along 800
    // pixels a step of 800 / 300 = 2 pixels every millisecond.
    Run("<Effect Blur2,x,100,60>");
    EXPECT_EQ(app->GetBlur2Effect()->m_dwDuration, 300u);
    EXPECT_EQ(app->GetBlur2Effect()->m_dwInterval, 1u);
    EXPECT_EQ(app->GetBlur2Effect()->m_dwStep, 2u);
    RunOut();
}

TEST_F(SceneEffects, EffectsOffOrSkippingChangeAtOnce) {
    // Two ways to the same result: mode 0 turns effects off without skipping, mode 1 leaves them
    // on but has the scene skip.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Settings().nEffects = mode == 0 ? 0 : 1;
        scene->SetSkipping(mode);
        // A colour of its own on page 0 makes it possible to tell afterwards that the frame
        // surface received the scene shown before the command, and not the newly composed one.
        scene->GetPageSurface(0)->FillRect(0, 0, W, H, 31, 32, 33);  // the scene now shown
        Run("<UpDate Scroll,0,0,120,80,1000>");
        EXPECT_EQ(At(scene->GetFrameSurface(), 7, 7), (Rgb{31, 32, 33})) << "the frame keeps the scene shown before";
        EXPECT_FALSE(Waiting());
        EXPECT_EQ(app->IsEffectRunning(), 0);
        EXPECT_FALSE(Listed(app->GetScrollEffect()));
        // No scroll runs, yet the view has to be where the scroll would have ended; otherwise the
        // next redraw would show the wrong part of the background.
        EXPECT_EQ(state->shown.nViewX, 120);
        EXPECT_EQ(state->shown.nViewY, 80);
        EXPECT_EQ(state->current.nViewX, 0) << "the current block keeps its offset";
        // The back buffer gets a colour that differs from the one set below, so finding (9, 8, 7)
        // there proves that the refused effect still copied the composed scene.
        back->FillRect(0, 0, W, H, 1, 2, 3);
        Run("<BgSetColor 9,8,7>");
        Run("<Effect Rotate,o,1000>");
        EXPECT_FALSE(Waiting());
        EXPECT_FALSE(Listed(app->GetRotateEffect()));
        EXPECT_EQ(At(back, 5, 5), (Rgb{9, 8, 7})) << "the composed scene still reaches the back buffer";
    }
}

TEST_F(SceneEffects, AFlipBookClearsTheRunningFlagWhenTheSceneStopsWaiting) {
    // The table describes a sequence named a with a picture count of one; its entry 0 shows bg.bmp
    // for 100 ms.
    const std::string table = Sj("a_枚数=1\r\na_0=bg.bmp,100\r\n");
    app->GetInstantChangeEffect()->GetTable().Parse(table.data(), static_cast<int>(table.size()));
    Run("<UpDate InstantChange,a,1>");
    ASSERT_TRUE(Waiting());
    EXPECT_EQ(app->IsEffectRunning(), 1);
    // 50 ms is half of the picture's time, so the flag has to be still set; RunOut then goes past
    // the 100 ms.
    FrameAfter(50);
    EXPECT_EQ(app->IsEffectRunning(), 1) << "the sequence runs";
    RunOut();
    EXPECT_EQ(app->IsEffectRunning(), 0);
    // The change is complete only when the sequence's last picture has become the background layer
    // of the shown block.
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
    // Character slots 0 to 4 are layers 1 to 5, and -1 marks a layer without a picture. Slot 7 is
    // refused before any of them is touched, while the scroll itself still runs, without an
    // overlay.
    for (int i = 1; i < 6; ++i) EXPECT_EQ(state->current.layers[i].nSlot, -1);
    EXPECT_EQ(app->GetScroll2Effect()->m_pOverlay, nullptr);
    RunOut();
    Run("<UpDate Scroll2,0,0,0,100,500,1,10,10,chr.bmp>");
    // Slot 1 is layer 2. Both the current and the shown block name the picture, so it is still
    // there when the scene is drawn again after the scroll.
    EXPECT_STREQ(state->current.layers[2].szFile, "chr.bmp");
    EXPECT_STREQ(state->shown.layers[2].szFile, "chr.bmp");
    EXPECT_NE(app->GetScroll2Effect()->m_pOverlay, nullptr);
    RunOut();
    // The overlay is 100 by 100 and stands at (10, 10) of the window, so (15, 15) lies inside it.
    EXPECT_EQ(At(back, 15, 15), (Rgb{200, 0, 0})) << "the overlay over the end window";
}

TEST_F(SceneEffects, WeatherNamesAndKindsAreBounded) {
    Run("<WeatherMask mask.bmp>");
    EXPECT_STREQ(state->szWeatherMask, "mask.bmp");
    CAlphaPlane* plane = scene->GetWeatherMaskSurface()->GetAlphaPlane();
    // mask.bmp covers only the top left 100 by 100 pixels: (10, 10) lies inside it and (300, 300)
    // outside.
    EXPECT_EQ(plane->GetRow(10)[10], 255);
    EXPECT_EQ(plane->GetRow(300)[300], 0) << "what the picture does not cover is 0";
    logs.clear();
    Run("<WeatherMask " + std::string(32, 'm') + ">");
    EXPECT_EQ(logs.size(), 1u);
    EXPECT_STREQ(state->szWeatherMask, "mask.bmp") << "a long name changes nothing";
    EXPECT_EQ(plane->GetRow(10)[10], 255);
    // OFF has to clear the plane as well as the name, or the old mask would go on hiding weather.
    Run("<WeatherMask OFF>");
    EXPECT_EQ(state->szWeatherMask[0], 0);
    EXPECT_EQ(plane->GetRow(10)[10], 0);

    logs.clear();
    Run("<Snow ON," + std::string(40, 's') + ">");
    EXPECT_EQ(logs.size(), 1u) << testing::PrintToString(logs);
    // A picture name that is too long refuses the whole command: the snow stays off and a single
    // message is logged. Without a name, as below, the snow falls back to yuki.bmp.
    EXPECT_EQ(state->snow.nOn, 0);
    Run("<Snow ON>");
    EXPECT_EQ(state->snow.nOn, 1);
    EXPECT_STREQ(state->snow.szPicture, "yuki.bmp");
    Run("<Snow OFF>");
    EXPECT_EQ(state->snow.nOn, 0);

    logs.clear();
    Run("<Leaf ON,0,5>");
    // An unknown kind is reported but, unlike the long name, does not keep the leaves from
    // starting. The message is searched by its text, so other entries logged by the same command
    // do not matter.
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(), [](const std::string& l) { return l.find("kind 5") != l.npos; }),
              1);
    EXPECT_EQ(state->leaves.nOn, 1);
    Run("<Leaf OFF>");
    Run("<CameraPosition 1,2,3>");
    Run("<WindDirection 4,5,6>");
    // Camera and wind are written to the records of all three weathers although none of them is on
    // at this point, so a weather switched on later starts with the right values.
    for (const WeatherRecord* r : {&state->rain, &state->snow, &state->leaves}) {
        EXPECT_EQ(r->nCamera[2], 3);
        EXPECT_EQ(r->nWind[0], 4);
    }
}

// The camera, the wind and the leaves' two values reach each weather effect
// in their own places: x, y and z each with a value of its own.
TEST_F(SceneEffects, TheWeatherCommandsTellEachEffectTheirOwnValues) {
    CRainEffect* rain = app->GetRainEffect();
    CSnowEffect* snow = app->GetSnowEffect();
    CLeafEffect* leaves = app->GetLeafEffect();
    Run("<CameraPosition 11,-22,33>");
    Run("<CameraDirection 10,20,-30>");
    Run("<WindDirection 4,-5,6>");
    Run("<SnowSpeed 77>");
    // The command takes degrees and the effects keep radians: 10 degrees become about 0.1745. The
    // records checked further down keep the degrees as they were given.
    const float degree = 3.14159265f / 180;
    for (const CVector3* p : {&rain->GetCameraPosition(), &snow->GetCameraPosition(), &leaves->GetCameraPosition()}) {
        EXPECT_EQ(p->x, 11.0f);
        EXPECT_EQ(p->y, -22.0f);
        EXPECT_EQ(p->z, 33.0f);
    }
    for (const CVector3* d : {&rain->GetCameraDirection(), &snow->GetCameraDirection(), &leaves->GetCameraDirection()}) {
        EXPECT_NEAR(d->x, 10 * degree, 1e-4);
        EXPECT_NEAR(d->y, 20 * degree, 1e-4);
        EXPECT_NEAR(d->z, -30 * degree, 1e-4);
    }
    // The rain is left out here because only snow and leaves are checked for a wind of their own;
    // the rain's record still stores it, as the loop over the records shows.
    for (const CVector3* w : {&snow->GetWind(), &leaves->GetWind()}) {
        EXPECT_EQ(w->x, 4.0f);
        EXPECT_EQ(w->y, -5.0f);
        EXPECT_EQ(w->z, 6.0f);
    }
    EXPECT_EQ(snow->GetUpdateInterval(), 77);
    for (const WeatherRecord* r : {&state->rain, &state->snow, &state->leaves}) {
        EXPECT_EQ(r->nCamera[0], 11);
        EXPECT_EQ(r->nCamera[1], -22);
        EXPECT_EQ(r->nDirection[1], 20);
        EXPECT_EQ(r->nDirection[2], -30);
        EXPECT_EQ(r->nWind[1], -5);
        EXPECT_EQ(r->nWind[2], 6);
    }
    EXPECT_EQ(state->snow.nUpdateInterval, 77);

    logs.clear();
    // The depth threshold comes first and the kind second. The two calls use 3,1 and 2,0, so
    // exchanged arguments would show in both.
    Run("<Leaf ON,3,1>");
    EXPECT_EQ(leaves->GetKind(), 1);
    EXPECT_EQ(leaves->GetDepthThreshold(), 3.0f);
    Run("<Leaf OFF>");
    Run("<Leaf ON,2,0>");
    EXPECT_EQ(leaves->GetKind(), 0);
    EXPECT_EQ(leaves->GetDepthThreshold(), 2.0f);
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(), [](const std::string& l) { return l.find("kind") != l.npos; }),
              0)
        << "kinds 0 and 1 are no mistake";
    Run("<Leaf OFF>");
}

TEST_F(SceneEffects, TheDateCardGetsANonNegativeWeekday) {
    struct Case {
        int32_t date;
        int month, day, weekday;
    };
    // The date is month * 100 + day: 815 is August 15. 800 has a day of 0, for which a plain (day
    // - 1) % 7 would give -1; the weekday expected is 6. A date of 0 gives zeros throughout.
    const Case cases[] = {{815, 8, 15, 0}, {901, 9, 1, 3}, {1224, 12, 24, 0}, {800, 8, 0, 6}, {0, 0, 0, 0}};
    system->GetVariables().Define(0, Sj("日付"), 0, 0, 9999);
    // The table is told its length after the entry is defined, so that the command can find the
    // variable by name.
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

// "PlayStart" and "PlayEnd" fill the training window from the variables of
// the letter that "SEL_CID" chooses; every variable has a value of its own,
// so a name read for the wrong entry, the skipped number 02 or another
// letter's value shows.
TEST_F(SceneEffects, TheTrainingWindowGetsTheChosenLettersCommandsAndValues) {
    const char* const params[6] = {"体力", "精神", "愛情", "肉欲", "忠誠", "技術"};
    // Number 02 gets a variable too, although the window does not use it; if the command failed to
    // skip it, its value would appear in one of the slots.
    const char* const numbers[11] = {"00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10"};
    CVariableTable& vars = system->GetVariables();
    int index = 0;
    // Entries are numbered in the order of the calls. The range of 100,000 either way is wider
    // than any value used, so none is clipped. A failed assertion leaves only this lambda, not the
    // test.
    auto define = [&](const std::string& utf8Name, int32_t value) {
        ASSERT_EQ(vars.Define(index++, Sj(utf8Name), value, -100000, 100000), 1) << utf8Name;
    };
    define("日付", 905);  // September 5: weekday (5 + 2) mod 7 = 0
    define("SEL_CID", 0);
    // The first pair holds the value that belongs to no letter: M_ is the present one, FM_ the one
    // to compare with at the end of the day. The FH_ variables are the same for the six
    // parameters.
    define("M_体力", 7001);
    define("FM_体力", 7002);
    for (int p = 0; p < 6; ++p) define(std::string("FH_") + params[p], 7100 + p);
    for (int letter = 0; letter < 3; ++letter) {
        const std::string prefix = std::string(1, static_cast<char>('A' + letter)) + "_";
        // Letter A's command NN is 1NN, B's 2NN, C's 3NN; parameters 10p0.
        for (int n = 0; n <= 10; ++n) define(prefix + numbers[n] + "_CMD", 100 * (letter + 1) + n);
        for (int p = 0; p < 6; ++p) define(prefix + params[p], 1000 * (letter + 1) + 10 * p);
    }
    // The running index has become the number of entries: 4 single ones, 6 with FH_ and 17 for
    // each of the three letters, 61 in all.
    vars.SetCount(index);

    struct Case {
        const char* line;
        int32_t cid;
        bool endOfDay;
    };
    CTrainingCommandWindow* w = app->GetTrainingCommandWindow();
    // The letters are 0 to 2, so 3 and -1 choose none. Each of these two follows a case with a
    // valid letter, so values left in the window from that case would be noticed.
    for (const Case& c : {Case{"<PlayStart>", 0, false}, {"<PlayStart>", 1, false}, {"<PlayEnd>", 2, true},
                          {"<PlayEnd>", 1, true}, {"<PlayStart>", 3, false}, {"<PlayEnd>", -1, true}}) {
        SCOPED_TRACE(testing::Message() << c.line << " with SEL_CID " << c.cid);
        vars.SetValue("SEL_CID", c.cid);
        // Auto mode is switched on so that the command has something to end, and the page and the
        // back buffer get different colours so that the window's background tells which of them
        // was copied.
        Settings().nAutoMode = 1;
        scene->SetRedrawRequest(0);
        scene->GetPageSurface(0)->FillRect(0, 0, W, H, 10, 20, 30);
        back->FillRect(0, 0, W, H, 40, 50, 60);
        Run(c.line);
        EXPECT_TRUE(Waiting());
        EXPECT_TRUE(Listed(w));
        EXPECT_EQ(Settings().nAutoMode, 0) << "auto mode ends";
        EXPECT_EQ(scene->GetRedrawRequest(), 0) << "and nothing is drawn again under the window";
        EXPECT_EQ(w->GetMonth(), 9);
        EXPECT_EQ(w->GetDay(), 5);
        EXPECT_EQ(w->GetWeekday(), 0);
        EXPECT_EQ(w->IsShowingChanges(), c.endOfDay ? 1 : 0);
        EXPECT_EQ(At(w->GetBackground(), 3, 3), c.endOfDay ? (Rgb{40, 50, 60}) : (Rgb{10, 20, 30}))
            << "the new page at the start of a day, the screen as it is at its end";
        EXPECT_EQ(vars.GetValue("SEL_CID"), c.cid);

        const bool letter = c.cid >= 0 && c.cid <= 2;
        const int base = 100 * (c.cid + 1);
        // Slot 0 is 0. Slots 1 and 2 take commands 00 and 01, number 02 is skipped, and slots 3 to
        // 10 take 03 to 10, so for letter 1 slot 3 is 203. Slot 11 is 0 and slot 12 is 1 whatever
        // the letter.
        const int expected[13] = {0,
                                  letter ? base + 0 : 0,
                                  letter ? base + 1 : 0,
                                  letter ? base + 3 : 0,
                                  letter ? base + 4 : 0,
                                  letter ? base + 5 : 0,
                                  letter ? base + 6 : 0,
                                  letter ? base + 7 : 0,
                                  letter ? base + 8 : 0,
                                  letter ? base + 9 : 0,
                                  letter ? base + 10 : 0,
                                  0,
                                  1};
        for (int slot = 0; slot < 13; ++slot) EXPECT_EQ(w->IsCommandEnabled(slot), expected[slot]) << "slot " << slot;

        EXPECT_EQ(w->GetNewValue(0), 7001);
        // At the start of a day the old value equals the new one, so there is no change to show;
        // only "PlayEnd" brings in the value kept for comparison.
        EXPECT_EQ(w->GetOldValue(0), c.endOfDay ? 7002 : 7001);
        // Entry 0 is the value without a letter, so parameter p is at p + 1: letter 1 has 2030 for
        // p = 3. Without a valid letter the new values are 0, but at the end of a day the old ones
        // still come from FH_.
        for (int p = 0; p < 6; ++p) {
            const int32_t own = letter ? 1000 * (c.cid + 1) + 10 * p : 0;
            EXPECT_EQ(w->GetNewValue(p + 1), own) << params[p];
            EXPECT_EQ(w->GetOldValue(p + 1), c.endOfDay ? 7100 + p : own) << params[p];
        }
        w->Close();
        EXPECT_EQ(scene->GetWaitLink().IsSignaled(), 1) << "closing wakes the scene";
        // Takes the signal off the link directly, without the scene's handler that RunOut would
        // call, so that the next case begins with a scene that is not waiting.
        scene->GetWaitLink().CheckBlocked();
        Frame();  // the list lets the closed window go
        EXPECT_FALSE(Waiting());
    }
}

}  // namespace
