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
#include "screens/extra_gallery.h"
#include "screens/extra_screen.h"
#include "screens/save_load_screen.h"
#include "screens/screens.h"
#include "sound/sound_channel.h"

namespace {

using testsupport::Listed;
using testsupport::Rgb;

constexpr Rgb kBrand{250, 240, 230};
constexpr Rgb kTitleA{10, 20, 30};
constexpr Rgb kTitleB{40, 50, 60};
constexpr Rgb kTitleC{70, 80, 90};

class TitleTest : public testsupport::ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        pictures.Add("brand_BG.bmp", testsupport::SolidBmp(800, 600, kBrand));
        pictures.Add("start_base_A.bmp", testsupport::SolidBmp(800, 600, kTitleA));
        pictures.Add("start_base_B.bmp", testsupport::SolidBmp(800, 600, kTitleB));
        pictures.Add("start_base_C.bmp", testsupport::SolidBmp(800, 600, kTitleC));
        // Every pixel names its place: the figures reach down to y 1125 and
        // right to x 1599.
        pictures.Add("TITLE_PARTS.BMP", testsupport::Coordinates(1600, 1126, 255));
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
        EXPECT_EQ(Title()->Open(), 1);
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
                ASSERT_EQ(Title()->OpenSkipLogo(), 1);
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
                // And so did the system's pointer: (window left + 60, window
                // top + two menu heights + band top + 20) on the screen is
                // that point of the client.
                ASSERT_FALSE(fake->warps.empty());
                EXPECT_EQ(fake->warps.back().x, 60);
                EXPECT_EQ(fake->warps.back().y, 257 + 50 * seen.back() + 20);
            }
        }
    });
}

// Each build shows the picture of the clear state at that moment, with the
// figures of the event pictures seen, whatever the build before it showed.
TEST_F(TitleTest, EachBuildOfTheBackgroundFollowsTheClearStateOfThatMoment) {
    struct Step {
        const char* what;
        int32_t flag, events, firstFlagOfPairOne;
        Rgb corner;
        bool figure;
    } steps[] = {
        {"not cleared", 0, 0, 0, kTitleA, false},
        {"not cleared again", 0, 0, 0, kTitleA, false},
        {"cleared, one event picture", 1, 0, 1, kTitleB, true},
        {"cleared, none", 1, 0, 0, kTitleB, false},
        {"cleared, none again", 1, 0, 0, kTitleB, false},
        {"cleared, one again", 1, 0, 1, kTitleB, true},
        {"cleared, every event picture: the third picture, no figures", 1, 1, 1, kTitleC, false},
        {"cleared, every event picture again", 1, 1, 1, kTitleC, false},
        {"cleared, one once more", 1, 0, 1, kTitleB, true},
        {"not cleared at last", 0, 0, 0, kTitleA, false},
    };
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        Title()->OpenSkipLogo();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            SetClear(step.flag, step.events);
            app->GetGameSystem()->GetVariables().SetValue(heroines::kEventCgFlags[0], step.firstFlagOfPairOne);
            EXPECT_EQ(Title()->BuildBackground(), 1);
            CDirectDrawSurface* b = Title()->GetBackground();
            const auto colour = [&](int x, int y) { return testsupport::RgbAt(*b, x, y); };
            EXPECT_EQ(colour(10, 10), step.corner);
            // The first heroine's figure from (0, 562) of the parts, at (352, 36).
            if (step.figure) {
                EXPECT_EQ(testsupport::PlaceOf(colour(500, 300)), (testsupport::Place{500 - 352, 562 + 300 - 36}));
            } else {
                EXPECT_EQ(colour(500, 300), step.corner);
            }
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

// Each figure comes from its place in the parts and covers its rectangle
// only: the first variant when one of its heroine's two event pictures is
// seen, the second when both are; drawn in the order of the heroines.
TEST_F(TitleTest, EachFigureComesFromItsPlaceInThePartsAndCoversItsRectangle) {
    struct Figure {
        int dx, dy, w, h, sy, sxOne, sxBoth;
    };
    // Destination, size, source row and the source columns for one and both.
    static constexpr Figure kFigures[5] = {
        {352, 36, 448, 564, 562, 0, 448}, {369, 324, 288, 276, 0, 0, 288}, {392, 63, 408, 272, 0, 576, 984},
        {360, 0, 352, 263, 276, 0, 352},  {352, 0, 448, 290, 272, 704, 1152},
    };
    using testsupport::Place;
    using testsupport::PlaceOf;
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        Title()->OpenSkipLogo();
        CDirectDrawSurface* b = Title()->GetBackground();
        const auto colour = [&](int x, int y) { return testsupport::RgbAt(*b, x, y); };
        const auto build = [&](const int (&flags)[10]) {
            SetClear(1, 0);
            for (int i = 0; i < 10; ++i)
                app->GetGameSystem()->GetVariables().SetValue(heroines::kEventCgFlags[i], flags[i]);
            ASSERT_EQ(CTitleScreen::GetClearState(), 1);
            EXPECT_EQ(Title()->BuildBackground(), 1);
        };
        for (int k = 0; k < 5; ++k) {
            const Figure& f = kFigures[k];
            for (int seen : {1, 2, 3}) {  // the first picture, the second, both
                SCOPED_TRACE(testing::Message() << "heroine " << k + 1 << ", pictures seen " << seen);
                int flags[10] = {};
                flags[2 * k] = seen & 1;
                flags[2 * k + 1] = seen >> 1;
                build(flags);
                const int sx = seen == 3 ? f.sxBoth : f.sxOne;
                EXPECT_EQ(PlaceOf(colour(f.dx, f.dy)), (Place{sx, f.sy}));
                EXPECT_EQ(PlaceOf(colour(f.dx + f.w - 1, f.dy + f.h - 1)), (Place{sx + f.w - 1, f.sy + f.h - 1}));
                EXPECT_EQ(PlaceOf(colour(f.dx + 100, f.dy + 50)), (Place{sx + 100, f.sy + 50}));
                const int midX = f.dx + f.w / 2, midY = f.dy + f.h / 2;
                if (f.dx > 0) {
                    EXPECT_EQ(colour(f.dx - 1, midY), kTitleB) << "left";
                }
                if (f.dx + f.w < 800) {
                    EXPECT_EQ(colour(f.dx + f.w, midY), kTitleB) << "right";
                }
                if (f.dy > 0) {
                    EXPECT_EQ(colour(midX, f.dy - 1), kTitleB) << "above";
                }
                if (f.dy + f.h < 600) {
                    EXPECT_EQ(colour(midX, f.dy + f.h), kTitleB) << "below";
                }
            }
        }
        // Every heroine with a picture seen, some with both: all five figures,
        // each later one over the earlier (the fourth lies under the fifth).
        SCOPED_TRACE("every heroine");
        build({1, 0, 0, 1, 1, 1, 1, 0, 1, 1});
        EXPECT_EQ(PlaceOf(colour(352, 599)), (Place{0, 562 + 563})) << "the first";
        EXPECT_EQ(PlaceOf(colour(799, 599)), (Place{447, 562 + 563})) << "the first";
        EXPECT_EQ(PlaceOf(colour(369, 599)), (Place{0, 275})) << "the second";
        EXPECT_EQ(PlaceOf(colour(656, 335)), (Place{287, 11})) << "the second";
        EXPECT_EQ(PlaceOf(colour(392, 334)), (Place{984, 271})) << "the third, both";
        EXPECT_EQ(PlaceOf(colour(799, 290)), (Place{984 + 407, 227})) << "the third, both";
        EXPECT_EQ(PlaceOf(colour(352, 0)), (Place{1152, 272})) << "the fifth, both";
        EXPECT_EQ(PlaceOf(colour(799, 289)), (Place{1599, 561})) << "the fifth, both";
        EXPECT_EQ(colour(351, 300), kTitleB);
        EXPECT_EQ(PlaceOf(colour(368, 599)), (Place{16, 562 + 563})) << "the first, left of the second";
    });
}

// The highlight under the pointer: 240 x 50 at the band's left and top, from
// (896, 562 + 50 item) of the parts, or from x 1136 while the button is held.
TEST_F(TitleTest, TheHighlightComesFromItsPlaceInThePartsOverItsBandOnly) {
    using testsupport::Place;
    using testsupport::PlaceOf;
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        SetClear(1, 1);  // every item present
        Title()->OpenSkipLogo();
        ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
        for (bool held : {false, true}) {
            if (held) Send(WM_LBUTTONDOWN, 150, 300);
            for (int item = 0; item < 6; ++item) {
                SCOPED_TRACE(testing::Message() << "item " << item << (held ? ", held" : ""));
                const int top = 257 + 50 * item, sx = held ? 1136 : 896, sy = 562 + 50 * item;
                MoveTo(150, top + 25);
                Frames(2);  // the title draws on every second frame
                EXPECT_EQ(PlaceOf(At(40, top)), (Place{sx, sy}));
                EXPECT_EQ(PlaceOf(At(279, top + 49)), (Place{sx + 239, sy + 49}));
                EXPECT_EQ(PlaceOf(At(150, top + 25)), (Place{sx + 110, sy + 25}));
                EXPECT_EQ(At(39, top + 25), kTitleC);
                EXPECT_EQ(At(280, top + 25), kTitleC);
                EXPECT_EQ(At(150, top - 1), kTitleC);
                EXPECT_EQ(At(150, top + 50), kTitleC);
            }
        }
    });
}

// A click acts on the selected item; with none selected, on the band under
// the pointer, even when no move message told the title of it.
TEST_F(TitleTest, AClickChoosesTheSelectedItemOrWithNoneTheBandUnderThePointer) {
    struct Case {
        const char* what;
        int downs;  // Down keys pressed first: 1 selects item 0, 2 item 1
        int x, y;   // where the pointer is at the release
        bool loads;
    } cases[] = {
        {"nothing selected, the pointer on the load band", 0, 100, 330, true},
        {"load selected, the pointer off the bands", 2, 500, 100, true},
        {"new game selected, the pointer on the load band", 1, 100, 330, false},
        {"nothing selected, the pointer off the bands", 0, 500, 100, false},
    };
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        CSaveLoadScreen* screen = app->GetSaveLoadScreen();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Title()->OpenSkipLogo();
            ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
            for (int i = 0; i < c.downs; ++i) Key(VK_DOWN);
            Send(WM_LBUTTONUP, c.x, c.y);
            Frames(2, 20);
            EXPECT_EQ(Listed(screen), c.loads);
            if (Listed(screen)) {
                EXPECT_EQ(screen->GetMode(), CSaveLoadScreen::kLoad);
                ASSERT_TRUE([&] {
                    for (int i = 0; i < 100 && screen->m_WaitLink.IsBlocked(); ++i) Frame(20);
                    return !screen->m_WaitLink.IsBlocked();
                }());
                Send(WM_RBUTTONUP, 400, 300);
                ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
            } else if (c.downs == 1) {
                // New game: its fade, then the story; back to the title.
                Frames(40, 20);
                ASSERT_TRUE(app->GetGameMain()->IsActive());
                app->GetGameMain()->Stop();
            } else {
                EXPECT_EQ(Title()->GetState(), CTitleScreen::kMenu);
            }
        }
    });
}

// The extras items open their screens over the title, which waits for them
// and comes back to its menu when they close.
TEST_F(TitleTest, TheExtrasItemsOpenTheirScreensAndTheTitleComesBack) {
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        SetClear(1, 1);  // every item present
        for (int item : {3, 5}) {
            SCOPED_TRACE(item);
            CTask* screen = item == 3 ? static_cast<CTask*>(app->GetExtraGallery()) : app->GetExtraScreen();
            Title()->OpenSkipLogo();
            ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
            Click(100, 257 + 50 * item + 25);
            Frames(60, 20);
            EXPECT_TRUE(Listed(screen));
            EXPECT_TRUE(Title()->m_WaitLink.IsBlocked());
            Send(WM_RBUTTONUP, 400, 300);
            Frames(60, 20);
            EXPECT_FALSE(Listed(screen));
            EXPECT_TRUE(RunUntil(CTitleScreen::kMenu));
        }
    });
}

// Enter with nothing selected selects the first item and puts the pointer on it.
TEST_F(TitleTest, EnterWithNothingSelectedPutsThePointerOnTheFirstItem) {
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        Title()->OpenSkipLogo();
        ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
        ASSERT_EQ(Title()->GetSelectedItem(), -1);
        fake->warps.clear();
        Key(VK_RETURN);
        EXPECT_EQ(Title()->GetSelectedItem(), 0);
        EXPECT_EQ(Title()->GetState(), CTitleScreen::kMenu) << "nothing chosen yet";
        ASSERT_EQ(fake->warps.size(), 1u);
        EXPECT_EQ(fake->warps[0].x, 60);
        EXPECT_EQ(fake->warps[0].y, 257 + 20);
    });
}

// Unforced, the title draws on every second call; forced, on every call, and
// the call counts as one of the two.
TEST_F(TitleTest, AForcedDrawAlwaysDrawsAndAnUnforcedOneEverySecondCall) {
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        Title()->OpenSkipLogo();
        ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
        CDirectDrawSurface* t = app->GetWorkSurface1();
        const auto drawn = [&](int force) {
            t->FillRect(0, 0, 800, 600, 0, 0, 0);
            EXPECT_EQ(Title()->Draw(t, force), 1);
            const uint32_t v = testsupport::GetRaw(*t, 400, 300) & 0xFFFFFF;
            EXPECT_TRUE(v == 0 || v == 0x0A141Eu) << std::hex << v;
            return v != 0;
        };
        EXPECT_TRUE(drawn(1));
        EXPECT_TRUE(drawn(1));
        const bool a = drawn(0), b = drawn(0);
        EXPECT_NE(a, b) << "one of two";
        EXPECT_TRUE(drawn(1));
        EXPECT_EQ(drawn(0), b) << "the forced call took a turn";
    });
}

// The title fades in from the screen as it was, and a new game fades from
// the title to black: never from what a work surface held before. Each
// colour seen on the way lies between the two ends.
TEST_F(TitleTest, TheFadesRunFromTheScreenAsItWasToTheirEnds) {
    constexpr Rgb kBefore{200, 0, 100}, kStale{0, 250, 0}, kBlack{0, 0, 0};
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        const auto between = [](const Rgb& c, const Rgb& a, const Rgb& b) {
            return c.r >= std::min(a.r, b.r) && c.r <= std::max(a.r, b.r) && c.g >= std::min(a.g, b.g) &&
                   c.g <= std::max(a.g, b.g) && c.b >= std::min(a.b, b.b) && c.b <= std::max(a.b, b.b);
        };
        // Frames until the title no longer waits; how many showed a colour
        // strictly between the ends, and whether every one lay between them.
        const auto watch = [&](const Rgb& from, const Rgb& to) {
            int inside = 0;
            bool outside = false;
            for (int i = 0; i < 100 && (i == 0 || Title()->m_WaitLink.IsBlocked()); ++i) {
                Frame(20);
                const Rgb c = At(600, 100);
                if (!between(c, from, to)) {
                    outside = true;
                    ADD_FAILURE() << "frame " << i << ": " << c;
                }
                inside += !(c == from) && !(c == to);
            }
            EXPECT_FALSE(outside);
            EXPECT_GT(inside, 5) << "the fade shows frames between its ends";
        };
        Back()->FillRect(0, 0, 800, 600, kBefore.r, kBefore.g, kBefore.b);
        app->GetWorkSurface2()->FillRect(0, 0, 800, 600, kStale.r, kStale.g, kStale.b);
        Title()->OpenSkipLogo();
        Frame(20);  // on to the fade-in
        {
            SCOPED_TRACE("the fade-in");
            watch(kBefore, kTitleA);
        }
        ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
        EXPECT_EQ(At(600, 100), kTitleA);
        // Whichever turn the title's every-second-frame drawing has come to.
        for (int turn : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "new game, turn " << turn);
            Frames(turn);
            app->GetWorkSurface2()->FillRect(0, 0, 800, 600, kStale.r, kStale.g, kStale.b);
            Key(VK_DOWN);
            Key(VK_RETURN);
            watch(kTitleA, kBlack);
            Frames(3, 20);
            ASSERT_TRUE(app->GetGameMain()->IsActive());
            app->GetGameMain()->Stop();
            Title()->OpenSkipLogo();
            ASSERT_TRUE(RunUntil(CTitleScreen::kMenu));
        }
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
        if (GetParam()) pictures.Add("brand_BG.bmp", testsupport::SolidBmp(GetParam(), GetParam(), kBrand));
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
