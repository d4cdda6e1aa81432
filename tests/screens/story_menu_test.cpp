// The whole application on the fake window: the menu's save, load and system
// commands during the story, in a replay and at the title, and the script's
// own returns to the title, with and without the logo, and from a replay to
// the extras gallery.
#include <gtest/gtest.h>

#include <string>

#include "game/scene/game_main.h"
#include "host/text/sj_literal.h"
#include "screen_app.h"
#include "screens/extra_gallery.h"
#include "screens/save_load_screen.h"
#include "screens/screens.h"
#include "screens/system_screen.h"
#include "screens/title_screen.h"
#include "work_surfaces.h"

namespace {

using testsupport::Listed;

class StoryMenuTest : public testsupport::ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        scripts.Add("num.csv", "name,init,min,max\r\n");
        scripts.Add("main.txt", "\x82\xA0<KW>\r\n\x82\xA2<KW>\r\n");
        scripts.Add("back.txt", "<TitleReturn>\r\n");
        scripts.Add("back_menu.txt", "<TitleReturn MENU>\r\n");
    }
    CTitleScreen* Title() { return app->GetTitleScreen(); }
    CGameMain* Scene() { return app->GetGameMain(); }
    void Command(UINT id) {
        app->GetWindow()->GetTargetList()->Dispatch(app->GetWindowHandle(), WM_COMMAND, id, 0);
    }
    // The title at its menu, nothing else running.
    bool AtTheTitle() {
        Title()->OpenSkipLogo();
        for (int i = 0; i < 200; ++i) {
            if (Title()->GetState() == CTitleScreen::kMenu && !Title()->m_WaitLink.IsBlocked()) return true;
            Frame(20);
        }
        return false;
    }
    // A story started from the title, as its new-game item starts one: the
    // title waits behind it.
    void StartStory(const char* script) {
        Scene()->NewGame(script);
        Scene()->Start();
        Title()->m_WaitLink.SetBlocked(1);
        Frames(3, 20);
    }
};

TEST_F(StoryMenuTest, TheMenusSaveLoadAndSystemOpenTheirScreensWhereTheyMay) {
    enum Where { kStory, kReplay, kTitle };
    enum Opens { kNothing, kSaveScreen, kLoadScreen, kSystemScreen };
    struct Case {
        const char* what;
        Where where;
        UINT command;
        Opens opens;
    } cases[] = {
        {"save in the story", kStory, IDM_SAVE, kSaveScreen},
        {"load in the story", kStory, IDM_LOAD, kLoadScreen},
        {"system in the story", kStory, IDM_SYSTEM, kSystemScreen},
        {"save in a replay", kReplay, IDM_SAVE, kNothing},
        {"load in a replay", kReplay, IDM_LOAD, kNothing},
        {"save at the title", kTitle, IDM_SAVE, kNothing},
        {"load at the title: its load item", kTitle, IDM_LOAD, kLoadScreen},
        {"system at the title: its system item", kTitle, IDM_SYSTEM, kSystemScreen},
    };
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        CSaveLoadScreen* saveLoad = app->GetSaveLoadScreen();
        CSystemScreen* system = app->GetSystemScreen();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(AtTheTitle());
            if (c.where != kTitle) StartStory("main.txt");
            app->SetMenuMode(c.where == kReplay ? 1 : 0);
            Command(c.command);
            Frames(40, 20);  // the request's frame, and a fade before the system screen
            EXPECT_EQ(Listed(saveLoad), c.opens == kSaveScreen || c.opens == kLoadScreen);
            if (Listed(saveLoad)) {
                EXPECT_EQ(saveLoad->GetMode(), c.opens == kSaveScreen ? CSaveLoadScreen::kSave : CSaveLoadScreen::kLoad);
            }
            EXPECT_EQ(Listed(system), c.opens == kSystemScreen);
            EXPECT_FALSE(Listed(app->GetExtraGallery()));
            EXPECT_EQ(Scene()->IsActive() != 0, c.where != kTitle) << "the story goes on behind";
            // Back where the case began, and the story ended.
            if (Listed(saveLoad) || Listed(system)) {
                Send(WM_RBUTTONUP, 400, 300);
                Frames(60, 20);
                EXPECT_FALSE(Listed(saveLoad));
                EXPECT_FALSE(Listed(system));
            }
            if (Scene()->IsActive()) Scene()->Stop();
            app->SetMenuMode(0);
        }
    });
}

// The script's return stops the story: "TitleReturn" brings the title with
// its logo, "TitleReturn MENU" without, and in a replay the plain one brings
// back the extras gallery instead. The player's return from the menu goes by
// the answer: yes, the title without the logo; no, the story goes on.
TEST_F(StoryMenuTest, TheReturnsToTheTitleBringTheTitleWithOrWithoutTheLogoOrTheGallery) {
    struct Case {
        const char* what;
        const char* script;
        int menuMode;
        int playerAnswer;  // 0: the script returns by itself
        bool logo, gallery;
    } cases[] = {
        {"the script's, plain", "back.txt", 0, 0, true, false},
        {"the script's, to the menu", "back_menu.txt", 0, 0, false, false},
        {"the script's, plain, in a replay", "back.txt", 1, 0, false, true},
        {"the player's, answered yes", "main.txt", 0, IDOK, false, false},
        {"the player's, answered no", "main.txt", 0, IDCANCEL, false, false},
    };
    RunWith([&] {
        testsupport::MakeWorkSurfaces(app);
        CExtraGallery* gallery = app->GetExtraGallery();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(AtTheTitle());
            // As the gallery starts a replay.
            app->SetMenuMode(c.menuMode);
            if (c.menuMode) app->SetReturnMenuText(u8"メニューに戻る(&T)"_sj);
            Scene()->NewGame(c.script);
            Scene()->Start();
            Title()->m_WaitLink.SetBlocked(1);
            if (c.playerAnswer) {
                Frames(3, 20);
                answer = c.playerAnswer;
                boxes.clear();
                Command(IDM_RETURN_TO_TITLE);
                answer = IDOK;
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].text, std::string(u8"タイトルに戻ります、宜しいですか？"_sj));
                if (c.playerAnswer == IDCANCEL) {
                    Frames(10, 20);
                    EXPECT_TRUE(Scene()->IsActive()) << "the story goes on";
                    EXPECT_TRUE(Title()->m_WaitLink.IsBlocked());
                    Scene()->Stop();
                    continue;
                }
            }
            bool logo = false;
            for (int i = 0; i < 100 && (Scene()->IsActive() || i < 3); ++i) {
                Frame(20);
                logo = logo || (Listed(Title()) && !Title()->m_WaitLink.IsBlocked() &&
                                (Title()->GetState() == CTitleScreen::kLogo ||
                                 Title()->GetState() == CTitleScreen::kLogoShown));
            }
            ASSERT_FALSE(Scene()->IsActive());
            EXPECT_EQ(Listed(gallery), c.gallery);
            if (c.gallery) {
                EXPECT_TRUE(Title()->m_WaitLink.IsBlocked()) << "the title still waits behind the gallery";
                // The replay is over: the menu and the screens are the title's again.
                EXPECT_EQ(app->GetMenuMode(), 0);
                EXPECT_EQ(MenuItem(IDM_RETURN_TO_TITLE)->text, std::string(u8"タイトル画面に戻る(&T)"_sj));
                for (int i = 0; i < 100 && gallery->m_WaitLink.IsBlocked(); ++i) Frame(20);
                Send(WM_RBUTTONUP, 400, 300);
                Frames(60, 20);
                ASSERT_FALSE(Listed(gallery));
                continue;
            }
            for (int i = 0; i < 300 && Title()->GetState() != CTitleScreen::kMenu; ++i) {
                Frame(20);
                logo = logo || Title()->GetState() == CTitleScreen::kLogoShown;
            }
            EXPECT_EQ(Title()->GetState(), CTitleScreen::kMenu);
            EXPECT_EQ(logo, c.logo);
            app->SetMenuMode(0);
        }
    });
}

}  // namespace
