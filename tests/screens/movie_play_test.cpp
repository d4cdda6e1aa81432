// The script's "MoviePlay" in both drawing modes: auto mode ends first, the
// movie plays through DirectShow in DirectDraw mode and through MCI in GDI
// mode, the scene waits on it, Enter or a click ends it, and the end wakes
// the scene.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "game/scene/game_main.h"
#include "host/movie/movie.h"
#include "screens/screen_app.h"
#include "sound/movie_players.h"

namespace {

using testsupport::Listed;

// Runs one test body twice, with parameter 0 for DirectDraw and 1 for GDI, on a temporary install
// whose Movie folder holds a single file. SetUp stores the mode before the body enters RunWith,
// and the body then picks the player it expects and the one that must stay idle. Each round starts
// the movie through the interpreter and the scene, advances the frames, sends one input, and
// checks that the player has left the list and the scene's wait is signaled.
class MoviePlay : public testsupport::ScreenAppTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        gdiMode = GetParam();
        scripts.Add("num.csv", "name,init,min,max\r\n");
        const std::string game = temp.File("game");
        ASSERT_EQ(::mkdir(game.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((game + "/Movie").c_str(), 0755), 0);
        std::ofstream(game + "/Movie/op.mpg") << "movie";
        UseInstall(game);
    }
    void Play() {
        const std::string line = "<MoviePlay op.mpg>";
        GameState& state = *app->GetGameSystem()->GetSystemData().GetState();
        app->GetGameSystem()->ExecuteTagLine(state, line.data(), line.size());
        app->GetGameMain()->ExecuteCommand(state);
    }
    host::FakeMovies movies;
};

TEST_P(MoviePlay, PlaysThroughTheModesPlayerAndAClickOrEnterEndsIt) {
    RunWith([&] {
        ASSERT_EQ(app->ReadInstallInfo(0), 1);
        const bool gdi = GetParam() != 0;
        // Checks that the parameter took effect; without this, both runs could exercise the same
        // mode unnoticed.
        ASSERT_EQ(Back()->GetPixelFormat() == kPixelFormatGdi, gdi);
        CGameMain* scene = app->GetGameMain();
        CTask* const player = gdi ? static_cast<CTask*>(app->GetMciMovie()) : app->GetDxShowMovie();
        CTask* const other = gdi ? static_cast<CTask*>(app->GetDxShowMovie()) : app->GetMciMovie();
        SystemSettings& settings = app->GetGameSystem()->GetSystemData().GetSettings();
        int opened = 0;
        for (UINT message : {WM_LBUTTONUP, WM_KEYUP}) {
            SCOPED_TRACE(message);
            scene->GetWaitLink().CheckBlocked();
            // Set again in each round, because the movie of the round before has ended auto mode.
            settings.nAutoMode = 1;
            logs.clear();
            Play();
            EXPECT_EQ(settings.nAutoMode, 0) << "a movie ends auto mode";
            EXPECT_EQ(movies.opened, ++opened);
            ASSERT_TRUE(Listed(player)) << "the mode's player plays it";
            EXPECT_FALSE(Listed(other));
            EXPECT_EQ(scene->GetWaitLink().IsBlocked(), 1) << "and the scene waits on it";
            EXPECT_TRUE(logs.empty()) << testing::PrintToString(logs);
            // Two frames of 100 ms leave most of the movie unplayed, so the player's end below
            // comes from the input and not from running out.
            Frame(100);
            Frame(100);
            // VK_RETURN is the key code that WM_KEYUP carries in this argument; the click is sent
            // with the same value.
            app->GetWindow()->GetTargetList()->Dispatch(app->GetWindowHandle(), message, VK_RETURN, 0);
            Frame(10);
            EXPECT_FALSE(Listed(player)) << "the player skips it at 0.2 s of 1 s";
            EXPECT_EQ(scene->GetWaitLink().IsSignaled(), 1) << "and wakes the scene";
            Frame(10);
        }
    });
}

// The generator turns the parameter into the test's suffix, so a failure reads Gdi or DirectDraw
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Modes, MoviePlay, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? std::string("Gdi") : std::string("DirectDraw"); });

}  // namespace
