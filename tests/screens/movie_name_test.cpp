// The script's "MoviePlay" in the running game: a name reaches only a regular
// file inside the install's Movie folder. Everything else (a way out through
// "..", an absolute name, a drive, a link pointing out, a FIFO, a device, a
// folder) gets the missing-movie box and a log line naming it, opens nothing,
// and the story goes on, without waiting on what it refused.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "game/scene/game_main.h"
#include "host/movie/movie.h"
#include "host/text/sj_literal.h"
#include "screens/screen_app.h"
#include "sound/movie_players.h"

namespace {

using testsupport::Listed;
using testsupport::ScreenAppTest;

// Builds a small install on the real file system, a temporary folder with game/Movie and a sibling
// folder called outside, and runs MoviePlay statements against it. SetUp lays out one playable
// file among odd entries, and Play hands a name to the tag interpreter and then to the scene. The
// tests read the outcome from state the fixture shares: the fake's open counter, the listed
// player, the message boxes and the log lines. Boxes and logs pile up between calls, so a test
// that counts them clears them first.
class MovieNames : public ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        scripts.Add("num.csv", "name,init,min,max\r\n");
        game = temp.File("game");
        const std::string movies = game + "/Movie";
        ASSERT_EQ(::mkdir(game.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(movies.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((movies + "/sub").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(temp.File("outside").c_str(), 0755), 0);
        std::ofstream(movies + "/op.mpg") << "movie";
        std::ofstream(temp.File("outside/op.mkv")) << "movie";
        // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test
        // instead of failing it.
        ASSERT_EQ(::mkfifo((movies + "/fifo.mpg").c_str(), 0644), 0);
        // A relative link target starts from the link's own folder: game/Movie/../../outside is
        // the sibling of game, so this link leads to a file that exists.
        ASSERT_EQ(::symlink("../../outside/op.mkv", (movies + "/out.mkv").c_str()), 0);
        ASSERT_EQ(::symlink("/dev/zero", (movies + "/zero.mpg").c_str()), 0);
        ASSERT_EQ(::symlink("op.mpg", (movies + "/alias.mpg").c_str()), 0);
        UseInstall(game);
    }

    // The statement through the interpreter and the scene.
    void Play(const std::string& name) {
        const std::string line = "<MoviePlay " + name + ">";
        GameState& state = *app->GetGameSystem()->GetSystemData().GetState();
        app->GetGameSystem()->ExecuteTagLine(state, line.data(), line.size());
        app->GetGameMain()->ExecuteCommand(state);
    }

    std::string game;
    host::FakeMovies movies;
};

TEST_F(MovieNames, OnlyARegularFileInsideTheMovieFolderPlays) {
    RunWith([&] {
        ASSERT_EQ(app->ReadInstallInfo(0), 1);
        CMciMovie* player = app->GetMciMovie();
        // Four spellings of one file: plain, through a link that stays inside, into sub and back,
        // and in another letter case than on disk.
        for (const char* name : {"op.mpg", "alias.mpg", "sub\\..\\op.mpg", "OP.MPG"}) {
            SCOPED_TRACE(name);
            const int before = movies.opened;
            Play(name);
            EXPECT_EQ(movies.opened, before + 1) << "the movie opens";
            EXPECT_TRUE(Listed(player)) << "and the scene waits on it";
            EXPECT_TRUE(boxes.empty());
            player->Close();
        }

        const struct {
            const char* name;
            const char* why;
        } refused[] = {
            {"..\\..\\outside\\op.mkv", "outside"},
            {"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\dev\\zero", "outside"},
            {"sub\\..\\..\\..\\outside\\op.mkv", "outside"},
            // Refused from the name alone: nothing outside is looked up.
            {"..\\..\\NoSuchFolder\\op.mkv", "outside"},
            {"out.mkv", "outside"},
            {"zero.mpg", "outside"},
            {"fifo.mpg", "regular"},
            {"sub", "regular"},
            {"missing.mpg", "not found"},
        };
        // The first two are full paths of the playable op.mpg itself, so they are refused for
        // being absolute and not for what they name.
        std::vector<std::string> absolute = {"\\" + game.substr(1) + "\\Movie\\op.mpg", game + "/Movie/op.mpg",
                                             "C:\\Movie\\op.mpg", "CON:"};
        auto check = [&](const std::string& name, const char* why) {
            SCOPED_TRACE(name);
            boxes.clear();
            logs.clear();
            Play(name);
            // The four opens are those of the accepted names above, so a name added to that loop
            // changes this number too.
            EXPECT_EQ(movies.opened, 4) << "nothing is opened";
            EXPECT_FALSE(Listed(player)) << "the story goes on";
            // A failed ASSERT leaves only this lambda: it guards the index below, and the
            // remaining names are still checked.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, std::string(u8"ムービーファイルが見当たりません。"_sj));
            EXPECT_EQ(boxes[0].caption, "ERROR.Mci");
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_NE(logs[0].find(name), std::string::npos) << logs[0];
            EXPECT_NE(logs[0].find(why), std::string::npos) << logs[0];
        };
        for (const auto& r : refused) check(r.name, r.why);
        check(absolute[0], "absolute");
        check(absolute[1], "absolute");
        check(absolute[2], "drive");
        check(absolute[3], "drive");
    });
}

TEST_F(MovieNames, AMovieThatCannotBePlayedIsLoggedOnce) {
    RunWith([&] {
        ASSERT_EQ(app->ReadInstallInfo(0), 1);
        // The fake matches the full host path, not the script's name. The file exists inside
        // Movie, so the failure comes from the opening and not from the name.
        movies.failPath = game + "/Movie/op.mpg";
        logs.clear();
        Play("op.mpg");
        EXPECT_FALSE(Listed(app->GetMciMovie()));
        ASSERT_EQ(logs.size(), 1u) << logs[0];
        EXPECT_NE(logs[0].find("op.mpg"), std::string::npos) << logs[0];
    });
}

}  // namespace
