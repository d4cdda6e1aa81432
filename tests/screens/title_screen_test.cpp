// The title on the fake window and the fake clock: the logo and its hold, the
// menu's bands and keys, new game, and the return to the title; the timed wait.
#include "screens/title_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "effects/cross_effect.h"
#include "game/scene/game_main.h"
#include "host/system/files.h"
#include "host/system/system.h"
#include "host/window/window.h"
#include "screen_app.h"
#include "work_surfaces.h"
#include "screens/confirm_scene.h"
#include "game/data/game_names.h"
#include "screens/save_load_screen.h"
#include "screens/screens.h"
#include "sound/sound_channel.h"

namespace {

using testsupport::Colour;

constexpr Colour kBrand{250, 240, 230};
constexpr Colour kTitleA{10, 20, 30};
constexpr Colour kTitleB{40, 50, 60};
constexpr Colour kHighlight{0, 200, 0};

class TitleTest : public testsupport::ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        pictures.Add("brand_BG.bmp", testsupport::Solid(800, 600, kBrand));
        pictures.Add("start_base_A.bmp", testsupport::Solid(800, 600, kTitleA));
        pictures.Add("start_base_B.bmp", testsupport::Solid(800, 600, kTitleB));
        pictures.Add("start_base_C.bmp", testsupport::Solid(800, 600, kTitleB));
        pictures.Add("TITLE_PARTS.BMP", testsupport::Solid(1600, 864, kHighlight, 255));
        std::string num = "name,init,min,max\r\ng_clear_flg,0,0,2\r\n";
        for (std::string_view f : heroines::kEventCgFlags) num += std::string(f) + ",0,0,1\r\n";
        scripts.Add("num.csv", num);
        scripts.Add("main.txt", "\x82\xA0<KW>\r\n");
        AddSounds(bgm, {"m09b.ogg"});
    }
    CTitleScreen* Title() { return app->GetTitleScreen(); }
    void Key(WPARAM key) {
        app->GetWindow()->GetTargetList()->Dispatch(app->GetWindowHandle(), WM_KEYUP, key, 0);
    }
    // Frames until the title's state is the one given, at most n.
    bool RunUntil(int32_t state, int n = 400) {
        for (int i = 0; i < n; ++i) {
            if (Title()->GetState() == state && !Title()->m_WaitLink.IsBlocked()) return true;
            Frame(20);
        }
        return false;
    }
    void SetClear(int32_t flag, int32_t events) {
        app->GetGameSystem()->GetVariables().SetValue("g_clear_flg", flag);
        for (std::string_view f : heroines::kEventCgFlags) app->GetGameSystem()->GetVariables().SetValue(f, events);
    }
};

TEST_F(TitleTest, OpensWithTheLogoHoldsItAndFadesInTheMenuWithItsMusic) {
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        // Frames of exactly 20 ms: the display task's pacing would sleep more.
        app->GetTaskList()->RemoveTask(app->GetDraw());
        Back()->FillRect(0, 0, 800, 600, 255, 255, 255);
        Title()->Open();
        for (UINT id : {IDM_RETURN_TO_TITLE, IDM_SAVE, IDM_LOAD, IDM_SYSTEM}) EXPECT_TRUE(MenuItem(id)->grayed);
        Frames(60, 20);  // the 1000 ms logo fade
        EXPECT_EQ(At(400, 300), kBrand);
        EXPECT_EQ(Title()->GetState(), CTitleScreen::kAfterLogo) << "held by the timed wait";
        Frames(50, 20);
        EXPECT_EQ(At(400, 300), kBrand) << "still held after 1 s";
        ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
        Frames(2);
        EXPECT_EQ(At(400, 300), kTitleA);
        CSoundBuffer* music = app->GetGameSystem()->GetSoundChannel(0)->GetBuffer();
        EXPECT_EQ(music->GetKind(), 2) << "streamed";
        EXPECT_EQ(music->GetLoop(), 1);
        int peak = 0;
        for (int16_t s : audio.Render(4410)) peak = std::max(peak, std::abs(int{s}));
        EXPECT_NEAR(peak, 11976, 240) << "the title music is heard at the mixer";
        EXPECT_FALSE(MenuItem(IDM_LOAD)->grayed);
        EXPECT_FALSE(MenuItem(IDM_SYSTEM)->grayed);
        EXPECT_TRUE(MenuItem(IDM_SAVE)->grayed);
        EXPECT_TRUE(MenuItem(IDM_RETURN_TO_TITLE)->grayed);
    });
}

TEST_F(TitleTest, EnterDuringTheLogoFadeSkipsTheHoldToo) {
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        Title()->Open();
        Frames(5, 20);
        Key(VK_RETURN);
        Frames(3, 20);
        EXPECT_EQ(Title()->GetState(), CTitleScreen::kShown) << "straight to the title's fade-in";
        EXPECT_FALSE(Listed(app->GetWaitScene()));
    });
}

TEST_F(TitleTest, KeysCycleThroughTheItemsOfTheClearState) {
    struct Case {
        const char* what;
        int32_t flag, events;
        std::vector<int> down, up;
    } cases[] = {
        {"not cleared", 0, 1, {0, 1, 2, 4, 0}, {0, 4, 2, 1, 0}},
        {"cleared, all event pictures", 1, 1, {0, 1, 2, 3, 4, 5, 0}, {0, 5, 4, 3, 2, 1, 0}},
        {"cleared, some event pictures", 1, 0, {0, 1, 2, 3, 4, 0}, {0, 4, 3, 2, 1, 0}},
        {"flag of another value", 2, 0, {0, 1, 2, 4, 0}, {0, 4, 2, 1, 0}},
    };
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SetClear(c.flag, c.events);
            for (auto [key, expected] : {std::pair{VK_DOWN, &c.down}, std::pair{VK_UP, &c.up}}) {
                Title()->OpenSkipLogo();
                ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
                std::vector<int> seen;
                for (size_t i = 0; i < expected->size(); ++i) {
                    Key(key);
                    seen.push_back(Title()->GetSelectedItem());
                }
                EXPECT_EQ(seen, *expected);
                // The pointer went to the band of the item.
                const auto [x, y] = g_Mouse.GetPosition();
                EXPECT_EQ(x, 60);
                EXPECT_EQ(y, 257 + 50 * seen.back() + 20);
            }
        }
    });
}

// Each build shows the picture of the clear state at that moment, with the
// figures of the event pictures seen, whatever the build before it showed.
TEST_F(TitleTest, EachBuildOfTheBackgroundFollowsTheClearStateOfThatMoment) {
    struct Step {
        const char* what;
        int32_t flag, firstFlagOfPairOne;
        Colour corner, figure;
    } steps[] = {
        {"not cleared", 0, 0, kTitleA, kTitleA},
        {"not cleared again", 0, 0, kTitleA, kTitleA},
        {"cleared, one event picture", 1, 1, kTitleB, kHighlight},
        {"cleared, none", 1, 0, kTitleB, kTitleB},
        {"cleared, none again", 1, 0, kTitleB, kTitleB},
        {"cleared, one again", 1, 1, kTitleB, kHighlight},
        {"not cleared at last", 0, 0, kTitleA, kTitleA},
    };
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        Title()->OpenSkipLogo();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            SetClear(step.flag, 0);
            app->GetGameSystem()->GetVariables().SetValue(heroines::kEventCgFlags[0], step.firstFlagOfPairOne);
            Title()->BuildBackground();
            CDirectDrawSurface* b = Title()->GetBackground();
            const auto colour = [&](int x, int y) {
                const uint32_t v = testsupport::GetRaw(*b, x, y);
                return Colour{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                              static_cast<int>(v & 0xFF)};
            };
            EXPECT_EQ(colour(10, 10), step.corner);
            EXPECT_EQ(colour(500, 300), step.figure);
        }
    });
}

TEST_F(TitleTest, BandsTakeTheirEdgesAndTheHighlightSitsStrictlyInside) {
    struct Case {
        int x, y;
        int32_t flag;
        int item;
        bool lit;
    } cases[] = {
        {40, 257, 0, 0, false},  {279, 306, 0, 0, false}, {279, 305, 0, 0, true},  {280, 300, 0, -1, false}, {39, 300, 0, -1, false},
        {41, 258, 0, 0, true},   {100, 306, 0, 0, false}, {100, 307, 0, 1, false},  {100, 430, 0, -1, false},
        {100, 430, 2, 3, true},  {100, 530, 2, -1, false}, {100, 600, 0, -1, false},
    };
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " flag " << c.flag);
            SetClear(c.flag, 0);
            Title()->OpenSkipLogo();
            ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
            MoveTo(c.x, c.y);
            EXPECT_EQ(Title()->HitTest(), c.item);
            CDirectDrawSurface* target = app->GetWorkSurface1();
            target->FillRect(0, 0, 800, 600, 0, 0, 0);
            Title()->DrawHighlight(target);
            const uint32_t px = testsupport::GetRaw(*target, 150, c.y - (c.y - 257) % 50 + 25);
            EXPECT_EQ((px & 0xFFFFFF) != 0, c.lit) << std::hex << px;
        }
    });
}

TEST_F(TitleTest, NewGameStartsTheFirstScriptAndTheReturnSkipsTheLogo) {
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        Title()->Open();
        Frames(3, 20);
        Key(VK_RETURN);
        ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
        Key(VK_RETURN);
        EXPECT_EQ(Title()->GetSelectedItem(), 0);
        Key(VK_RETURN);
        Frames(60, 20);
        CGameMain* scene = app->GetGameMain();
        ASSERT_TRUE(scene->IsActive());
        EXPECT_STREQ(app->GetGameSystem()->GetSystemData().GetState()->szScript, "main.txt");
        EXPECT_TRUE(Title()->m_WaitLink.IsBlocked()) << "the title waits until it is opened again";
        for (UINT id : {IDM_RETURN_TO_TITLE, IDM_SAVE, IDM_LOAD, IDM_SYSTEM}) EXPECT_FALSE(MenuItem(id)->grayed);
        // Back to the title: it waits there, without the logo.
        scene->Stop();
        Title()->OpenSkipLogo();
        bool logo = false;
        for (int i = 0; i < 200 && Title()->GetState() != CTitleScreen::kMenu; ++i) {
            logo = logo || Title()->GetState() == CTitleScreen::kLogoShown;
            Frame(20);
        }
        EXPECT_FALSE(logo);
        ASSERT_EQ(Title()->GetState(), CTitleScreen::kMenu);
        Frames(100, 20);
        EXPECT_EQ(Title()->GetState(), CTitleScreen::kMenu);
        EXPECT_FALSE(scene->IsActive());
    });
}

// The script's return, then before the scene acts on it the player's return
// from the menu, refused: the title comes back all the same (the story's end
// mark would otherwise stop the scene with the title still waiting on it).
TEST_F(TitleTest, TheScriptsReturnOutlivesThePlayersRefusedBeforeTheSceneActsOnIt) {
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        Title()->OpenAtNewGame();
        Frames(30, 20);
        CGameMain* scene = app->GetGameMain();
        ASSERT_TRUE(scene->IsActive());
        ASSERT_TRUE(Title()->m_WaitLink.IsBlocked());
        // As <TitleReturn> does: the answer preset to yes, the request made.
        app->GetConfirmScene()->SetResult(CConfirmScene::kYes);
        scene->RequestTitleReturn(0);
        answer = IDCANCEL;
        app->GetWindow()->GetTargetList()->Dispatch(app->GetWindowHandle(), WM_COMMAND, IDM_RETURN_TO_TITLE, 0);
        answer = IDOK;
        Frame(20);
        EXPECT_FALSE(scene->IsActive());
        EXPECT_TRUE(RunUntil(CTitleScreen::kMenu)) << "the title stays in state " << Title()->GetState();
    });
}

TEST_F(TitleTest, OpeningAtNewGameStartsTheStoryOnTheFirstFrameAndALaterOpeningShowsTheTitle) {
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        Title()->OpenAtNewGame();
        Frame(20);
        CGameMain* scene = app->GetGameMain();
        ASSERT_TRUE(scene->IsActive());
        EXPECT_STREQ(app->GetGameSystem()->GetSystemData().GetState()->szScript, "main.txt");
        EXPECT_TRUE(Title()->m_WaitLink.IsBlocked());
        for (UINT id : {IDM_RETURN_TO_TITLE, IDM_SAVE, IDM_LOAD, IDM_SYSTEM}) EXPECT_FALSE(MenuItem(id)->grayed);
        // The pictures the shortcut never loaded come with the next opening.
        scene->Stop();
        Title()->OpenSkipLogo();
        ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
        Frames(2);
        EXPECT_EQ(At(400, 300), kTitleA);
    });
}

TEST(StartSetting, OnlyStoryBeginsTheStory) {
    EXPECT_TRUE(host::ParseStartSetting("story"));
    for (const char* other : {static_cast<const char*>(nullptr), "", "title", "Story", "story "})
        EXPECT_FALSE(host::ParseStartSetting(other)) << (other ? other : "(unset)");
}

TEST_F(TitleTest, LoadFromTheMenuStartsTheLoadedGameAndAnEmptyLoadReturns) {
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        CGameSystem* system = app->GetGameSystem();
        system->SetInstallFolder(temp.Path() + "/");
        system->SetBaseFolder(1);
        CGameMain* scene = app->GetGameMain();
        for (bool saved : {false, true}) {
            SCOPED_TRACE(saved);
            if (saved) {
                scene->NewGame("main.txt");
                scene->Start();
                Frames(5);
                host::CreateFolder(system->MakePath("save\\"));
                ASSERT_EQ(system->GetSystemData().SaveGame(CSaveLoadScreen::GetSlotPath(1), Back()), 1);
                scene->Stop();
            }
            Title()->OpenSkipLogo();
            ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
            EXPECT_EQ(Title()->SelectLoad(), 1);
            CSaveLoadScreen* screen = app->GetSaveLoadScreen();
            for (int i = 0; i < 100 && (screen->GetState() != CSaveLoadScreen::kBrowsing ||
                                        screen->m_WaitLink.IsBlocked()); ++i)
                Frame(20);
            ASSERT_EQ(screen->GetMode(), CSaveLoadScreen::kLoad);
            Click(400, 110);
            if (!saved) Send(WM_RBUTTONUP, 400, 110);
            Frames(80, 20);
            EXPECT_FALSE(Listed(screen));
            EXPECT_EQ(scene->IsActive() != 0, saved);
            EXPECT_EQ(Title()->GetState(), saved ? CTitleScreen::kFadeIn : CTitleScreen::kMenu);
        }
    });
}

TEST_F(TitleTest, AClickOutsideTheBandsLeadsBackToTheMenu) {
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        Title()->OpenSkipLogo();
        ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
        Click(500, 100);
        Frames(2, 20);
        EXPECT_EQ(Title()->GetState(), CTitleScreen::kMenu);
        EXPECT_FALSE(app->GetGameMain()->IsActive());
    });
}

class LogoTest : public testsupport::ScreenAppTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        if (GetParam()) pictures.Add("brand_BG.bmp", testsupport::Solid(GetParam(), GetParam(), kBrand));
        scripts.Add("num.csv", "name,init,min,max\r\n");
    }
};

// Later screens fade to and from work surface 2: it stays 800 x 600.
TEST_P(LogoTest, AMissingOrSmallLogoLeavesAnOpaqueScreenSizedPicture) {
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        app->GetTitleScreen()->Open();
        Frame(20);
        CDirectDrawSurface* work2 = app->GetWorkSurface2();
        ASSERT_EQ(work2->GetWidth(), 800);
        ASSERT_EQ(work2->GetHeight(), 600);
        EXPECT_EQ(testsupport::GetRaw(*work2, 700, 500) & 0xFFFFFF, 0u);
        if (GetParam()) {
            EXPECT_EQ(testsupport::GetRaw(*work2, 50, 50) & 0xFFFFFF, 0xFAF0E6u);
        }
    });
}
INSTANTIATE_TEST_SUITE_P(Sizes, LogoTest, testing::Values(0, 100));

class WaitTest : public testsupport::ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        scripts.Add("num.csv", "name,init,min,max\r\n");
    }
};

TEST_F(WaitTest, EndsOnTimeAcrossTheClocksWrapOrOnAnAllowedSkip) {
    struct Case {
        const char* what;
        uint32_t start, duration;
        int skippable;
        UINT message;
        WPARAM key;
        int framesToEnd;  // of 10 ms each, the first at the start time; -1: not within 20
    } cases[] = {
        {"0 ms", 1000, 0, 0, 0, 0, 1},
        {"on time", 1000, 50, 0, 0, 0, 6},
        {"across the wrap", 0xFFFFFFF0u, 50, 0, 0, 0, 6},
        {"Enter, not skippable", 1000, 1000, 0, WM_KEYUP, VK_RETURN, -1},
        {"Enter", 1000, 1000, 1, WM_KEYUP, VK_RETURN, 1},
        {"left click", 1000, 1000, 1, WM_LBUTTONUP, 0, 1},
        {"right click", 1000, 1000, 1, WM_RBUTTONUP, 0, -1},
    };
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        app->GetTaskList()->RemoveTask(app->GetDraw());
        CWaitScene* wait = app->GetWaitScene();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            clock.Set(c.start);
            CTaskWaitLink waiter;
            wait->Start(c.duration);
            wait->m_WaitLink.SetWaiter(&waiter);
            wait->SetSkippable(c.skippable);
            waiter.SetBlocked(1);
            if (c.message)
                app->GetWindow()->GetTargetList()->Dispatch(app->GetWindowHandle(), c.message, c.key, 0);
            int frames = 0;
            while (frames < 20 && !waiter.IsSignaled()) {
                Frame(10);
                ++frames;
            }
            EXPECT_EQ(waiter.IsSignaled() ? frames : -1, c.framesToEnd);
            if (!waiter.IsSignaled()) wait->Finish();
            Frame(0);
            EXPECT_FALSE(app->GetTaskList()->HasTask(wait));
        }
    });
}

}  // namespace
