// The scene's own cross-fades on the application: into the settings screen,
// into the place selection, and the message window going and coming back.
// Each runs the scripts' cross-fade for its own duration whatever the effects
// setting, the scene waits until it ends and then goes on, and only the
// window's fades give way to a click.
#include <gtest/gtest.h>

#include <string>

#include "effects/cross_effect.h"
#include "game/scene/game_main.h"
#include "screens/screen_app.h"
#include "screens/system_screen.h"
#include "screens/work_surfaces.h"

namespace {

using testsupport::Listed;
using testsupport::Rgb;

constexpr Rgb kBackground{10, 20, 30};
constexpr Rgb kFrameColour{0, 200, 0};
constexpr Rgb kMap{40, 50, 60};
constexpr Rgb kSettingsScreen{220, 220, 220};

// A page waits first, then the place selection starts.
constexpr const char* kStory =
    "<BgSetColor 10,20,30>\r\n<UpDate>\r\n<WinFrame ON>\r\n\x82\xA0<KW>\r\n"
    "<SltPlaceAdd 0,chr.bmp,place0.bmp,L0,>\r\n<SltPlaceRun map.bmp>\r\n[L0]\r\n\x82\xA2<KW>\r\n#";

class SceneFades : public testsupport::ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        scripts.Add("num.csv", "name,init,min,max\r\n");
        scripts.Add("main.txt", kStory);
        // A picture line that no "UpDate" shows, then a window command.
        scripts.Add("win.txt",
                    "<BgSetColor 10,20,30>\r\n<UpDate>\r\n<WinFrame ON>\r\n\x82\xA0<KW>\r\n"
                    "<BgSetColor 90,90,90>\r\n<WinFrame OFF>\r\n\x82\xA2<KW>\r\n#");
        pictures.Add("sys_base.bmp", testsupport::SolidBmp(800, 600, kSettingsScreen));
        pictures.Add("sys_parts.bmp", testsupport::SolidBmp(320, 308, Rgb{0, 0, 200}));
        pictures.Add("M_FRAME_A.BMP", testsupport::SolidBmp(800, 171, kFrameColour, 255));
        pictures.Add("map.bmp", testsupport::SolidBmp(800, 600, kMap));
        pictures.Add("place0.bmp", testsupport::SolidBmp(320, 109, Rgb{200, 0, 0}));
        pictures.Add("chr.bmp", testsupport::SolidBmp(40, 80, Rgb{250, 250, 0}, 255));
    }
    CGameMain* Scene() { return app->GetGameMain(); }
    CCrossEffect* Fade() { return app->GetCrossEffect(); }
    SystemSettings& Settings() { return app->GetGameSystem()->GetSystemData().GetSettings(); }
    GameState* State() { return app->GetGameSystem()->GetSystemData().GetState(); }
    bool Blocked() { return Scene()->GetWaitLink().IsBlocked() != 0; }
    void Key(WPARAM key) { app->GetWindow()->GetTargetList()->Dispatch(app->GetWindowHandle(), WM_KEYUP, key, 0); }

    // The story runs up to its first page, typed whole.
    // A story that runs already is stopped first.
    void StartStory(const char* script = "main.txt") {
        testsupport::MakeWorkSurfaces(app);
        if (Scene()->IsActive()) {
            Scene()->Stop();
            Frame();
        }
        Settings().nTextSpeed = 0;
        Scene()->NewGame(script);
        Scene()->Start();
        for (int i = 0; i < 30 && !(Scene()->GetPageWait() == 1 && Scene()->GetRevealState() == -1 && !Blocked());
             ++i)
            Frame();
        ASSERT_EQ(Scene()->GetPageWait(), 1);
        ASSERT_EQ(Scene()->GetRevealState(), -1);
        ASSERT_FALSE(Blocked());
        // The page with its window is on the screen.
        Frame();
        ASSERT_EQ(At(10, 500), kFrameColour);
    }
    // Frames until the fade is gone, at most limit; the frames it took.
    int RunOutFade(int limit = 40) {
        int n = 0;
        while (Listed(Fade()) && n < limit) {
            Frame();
            ++n;
        }
        return n;
    }
    // The fade that has just started: its duration, target and skippable
    // flag, and the scene waiting on it.
    void ExpectFade(uint32_t ms, CDirectDrawSurface* target, int skippable, int32_t sceneState) {
        ASSERT_TRUE(Listed(Fade()));
        EXPECT_EQ(Fade()->m_dwDuration, ms);
        EXPECT_EQ(Fade()->m_pTarget, target);
        EXPECT_EQ(Fade()->m_bSkippable, skippable);
        EXPECT_TRUE(Blocked());
        EXPECT_EQ(Scene()->GetState(), sceneState);
    }
};

// The effects setting and skipping govern the script's transitions only.
struct Mode {
    const char* name;
    int effects;
    int skipping;
};
constexpr Mode kModes[] = {{"effects on", 1, 0}, {"effects off", 0, 0}, {"half durations", 2, 0}, {"skipping", 1, 1}};

TEST_F(SceneFades, TheSettingsScreenOpensAfterAHalfSecondFadeThatNoClickShortens) {
    RunWith([&] {
        StartStory();
        for (const Mode& m : kModes) {
            SCOPED_TRACE(m.name);
            Settings().nEffects = m.effects;
            Scene()->SetSkipping(m.skipping);
            Scene()->PressButton(9);
            Frame();
            ExpectFade(kSystemScreenFadeMs, Back(), 0, 1);
            EXPECT_EQ(Fade()->m_pTo, Scene()->GetWorkSurface(0));
            EXPECT_FALSE(Listed(app->GetSystemScreen())) << "the screen waits for the fade";
            // 500 ms advance one level a millisecond: 255 ms to the end.
            Frames(3);
            Send(WM_LBUTTONUP, 400, 300);
            Key(VK_RETURN);
            Frames(3);
            EXPECT_TRUE(Listed(Fade())) << "neither a click nor Enter ends it";
            EXPECT_TRUE(Blocked());
            EXPECT_EQ(Scene()->GetPageWait(), 1) << "the click did not reach the scene";
            RunOutFade();
            EXPECT_EQ(At(10, 500), kSettingsScreen) << "the fade ends on the settings screen";
            Frame();
            EXPECT_TRUE(Listed(app->GetSystemScreen()));
            EXPECT_TRUE(Blocked()) << "now the scene waits on the screen";
            // Back to the story.
            app->GetSystemScreen()->Close();
            Frames(20);
            ASSERT_FALSE(Blocked());
            Scene()->SetSkipping(0);
        }
    });
}

TEST_F(SceneFades, TheWindowGoesAndComesBackWithAShortFadeThatAClickEnds) {
    RunWith([&] {
        StartStory();
        CDirectDrawSurface* frame = Scene()->GetFrameSurface();
        for (const Mode& m : kModes) {
            for (bool click : {false, true}) {
                SCOPED_TRACE(std::string(m.name) + (click ? ", clicked" : ""));
                Settings().nEffects = m.effects;
                Scene()->SetSkipping(m.skipping);
                Scene()->PressButton(15);
                Frame();
                ExpectFade(kWindowFadeMs, frame, 1, 4);
                EXPECT_EQ(Scene()->IsMessageWindowEnabled(), 0);
                if (click) {
                    Send(WM_LBUTTONUP, 400, 300);
                    EXPECT_EQ(RunOutFade(), 1) << "the click ends it in the next frame";
                } else {
                    // 100 ms advance two levels a millisecond: 128 ms to the end.
                    Frame();
                    const Rgb middle = At(10, 500);
                    EXPECT_LT(middle.g, kFrameColour.g) << "the back buffer shows the fade going on";
                    EXPECT_GT(middle.g, kBackground.g);
                    EXPECT_GE(RunOutFade(), 2);
                }
                Frame();
                EXPECT_FALSE(Blocked());
                EXPECT_EQ(Scene()->GetState(), 0);
                EXPECT_EQ(At(10, 500), kBackground) << "the window is gone";
                EXPECT_EQ(Scene()->GetPageWait(), 1) << "a click that skips the fade does not advance";
                Frames(3);
                EXPECT_EQ(At(10, 500), kBackground);

                // A click brings the window back with the same fade (while
                // skipping, a click would only end the skipping).
                Scene()->SetSkipping(0);
                Send(WM_LBUTTONUP, 400, 300);
                Frame();
                ExpectFade(kWindowFadeMs, frame, 1, 4);
                EXPECT_EQ(Scene()->IsMessageWindowEnabled(), 1);
                if (click) Send(WM_LBUTTONUP, 400, 300);
                RunOutFade();
                Frame();
                EXPECT_FALSE(Blocked());
                EXPECT_EQ(At(10, 500), kFrameColour) << "the window is back";
                EXPECT_EQ(Scene()->GetPageWait(), 1);
                Scene()->SetSkipping(0);
            }
        }
    });
}

TEST_F(SceneFades, ThePlaceSelectionFadesInForHalfASecondBeforeItTakesTheMouse) {
    RunWith([&] {
        for (const Mode& m : kModes) {
            SCOPED_TRACE(m.name);
            StartStory();
            Settings().nEffects = m.effects;
            Scene()->SetSkipping(m.skipping);
            // The place lies under the mouse from the start.
            g_Mouse.SetPosition(341 + 10, 73 + 10);
            Scene()->RequestAdvance();
            Frame();
            ASSERT_EQ(State()->nSelectionMode, 3);
            ExpectFade(kPlaceSelectionFadeMs, Back(), 0, 1);
            EXPECT_EQ(Scene()->IsSkipping(), 0) << "the selection ends skipping";
            Frames(3);
            Send(WM_LBUTTONUP, 341 + 10, 73 + 10);
            Key(VK_RETURN);
            Frames(2);
            EXPECT_TRUE(Listed(Fade())) << "neither a click nor Enter ends it";
            EXPECT_EQ(State()->nHoveredPlace, -1) << "the scene waits";
            EXPECT_EQ(State()->current.layers[1].nPriority, -1);
            RunOutFade();
            EXPECT_EQ(At(20, 20), kMap) << "the fade ends on the map";
            Frame();
            EXPECT_FALSE(Blocked());
            EXPECT_EQ(State()->nHoveredPlace, 0) << "the selection runs after the fade";
            EXPECT_EQ(State()->current.layers[1].nPriority, 100);
            const uint32_t v = testsupport::GetRaw(*Scene()->GetPageSurface(0), 200, 560);
            EXPECT_EQ(v & 0xFFFFFF, 0xFAFA00u) << "the hovered place's character";
        }
    });
}

// The windows fade to their new look over what the screen shows, unless the
// scene skips; the effects setting does not shorten it.
TEST_F(SceneFades, AWindowCommandFadesTheWindowsForATenthOfASecondUnlessSkipping) {
    RunWith([&] {
        for (const Mode& m : kModes) {
            SCOPED_TRACE(m.name);
            StartStory("win.txt");
            Settings().nEffects = m.effects;
            Scene()->SetSkipping(m.skipping);
            Scene()->RequestAdvance();
            Frames(2);  // the picture line ends the first frame's run
            if (m.skipping) {
                EXPECT_FALSE(Listed(Fade()));
                EXPECT_FALSE(Blocked());
            } else {
                ExpectFade(kWindowFadeMs, Back(), 0, 0);
                const uint32_t end = testsupport::GetRaw(*Fade()->m_pTo, 10, 500) & 0xFFFFFF;
                EXPECT_EQ(end, 0x0A141Eu) << "the shown scene without its frame, not the unshown picture";
                Send(WM_LBUTTONUP, 400, 300);
                Frame();
                EXPECT_TRUE(Listed(Fade())) << "a click does not end it";
                RunOutFade();
            }
            Frames(2);
            EXPECT_FALSE(Blocked());
            EXPECT_EQ(At(10, 500), kBackground);
        }
    });
}

}  // namespace
