// The game's start-up, frame loop and shut-down against the host fakes: the
// install, the archives and the tables, the exit question, and the data
// files written (or not) at the end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/codec/ffmpeg_log.h"
#include "host/system/instance_lock.h"
#include "host/system/large_blocks.h"
#include "host/audio/audio.h"
#include "host/display/presenter.h"
#include "host/text/sj_literal.h"
#include "host/timer/clock.h"
#include "host/window/fake_window_backend.h"
#include "host/window/message_box.h"
#include "host/window/sdl_window_backend.h"
#include "host/window/window.h"
#include "platform/app/tov_app.h"
#include "platform/draw/direct_draw_surface.h"
#include "platform/draw/display_task.h"
#include "platform/files/scramble_keys.h"
#include "resources/main_menu.h"
#include "screens/screens.h"
#include "sound/movie_players.h"
#include "sound/sound_channel.h"
#include "support/archive_writer.h"
#include "support/hang_guard.h"
#include "support/odd_files.h"
#include "support/recorders.h"
#include "support/sound_writer.h"
#include "support/temp_dir.h"
#include "text/history.h"
#include "text/text_renderer.h"

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class Startup : public ::testing::Test, public testsupport::BoxesAndLogs {
public:
    void SetUp() override {
        host::UseFakeWindowBackend();
        setenv("XDG_RUNTIME_DIR", dir->Path().c_str(), 1);
        setenv("TORVELUN_INSTALL_INFO", dir->File("install.ini").c_str(), 1);
        game = dir->Path() + "/game/";
        ::mkdir(game.c_str(), 0755);
        WriteArchive("Script.arc", {{"num.csv", "name,init,min,max\r\nflag,0,0,1\r\nG_clear,0,0,1\r\n"},
                                    {"name.csv", "r,g,b,name\r\n255,0,0,A\r\n"},
                                    {"highlight.csv", "a.bmp,a_mask.bmp\r\n"},
                                    {"iconlist.csv", "no,name,file\r\n"},
                                    {"InstantChange.csv", "a_枚数=1\r\na_0=a.bmp,100\r\n"},
                                    {"extra_cg.csv", "count=0\r\n"},
                                    {"extra_bgm.csv", "count=0\r\n"},
                                    {"extra_ext.csv", "count=0\r\n"},
                                    {"extra_mem.csv", "count=0\r\n"},
                                    {"start.txt", "#"}});
        for (const char* a : {"Pict.arc", "Bgm.arc", "Se.arc", "Voice.arc"}) WriteArchive(a, {{"x.bin", "x"}});
        values = {{"INSTALL_PATH", game},          {"PICT_ARC", game + "Pict.arc"},
                  {"SCRIPT_ARC", game + "Script.arc"}, {"BGM_ARC", game + "Bgm.arc"},
                  {"VOICE_ARC", game + "Voice.arc"},   {"SE_ARC", game + "Se.arc"},
                  {"INSTALL_TYPE", "0"},             {"MEDIA_TYPE", "TEST"}};
    }
    // The two variables stay set; the next SetUp gives them new values in
    // their places. Unset and set again, they would move the environment's
    // array while SDL's audio thread, started by the run just ended, may still
    // be reading it (a new device's thread reads its hints as it starts).
    void TearDown() override {
        SetAppForTest(nullptr);
    }
    void WriteArchive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
        testsupport::ArchiveWriter w;
        w.SetKey(kDefaultArchiveKey);
        w.SetCompressed(true);
        for (const auto& [n, text] : entries) w.Add(n, text);
        ASSERT_TRUE(w.WriteTo(game + name));
    }
    void WriteInstallInfo() {
        std::ofstream f(dir->File("install.ini"), std::ios::binary);
        for (const auto& [k, v] : values) f << k << "=" << v << "\n";
    }
    // Runs the program; after `frames` sleeps the window's close button is
    // pressed, and the exit question is answered with `answer`.
    int Play(int frames = 5) {
        WriteInstallInfo();
        host::FakeClock clock(1000);
        int sleeps = 0;
        clock.onSleep = [&](uint32_t ms) {
            clock.Advance(ms);
            if (eachSleep) eachSleep(sleeps + 1);
            if (++sleeps == frames && GetAppWindow())
                host::PostMessage(GetAppWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
            ASSERT_LT(sleeps, 10000) << "the frame loop never ended";
        };
        return GameMain("");
    }
    // A fresh install and no boxes, for each row of a table; its boxes are
    // answered OK again.
    void FreshInstall() {
        TearDown();
        boxes.clear();
        ask = nullptr;
        dir = std::make_unique<testsupport::TempDir>();
        SetUp();
    }

    std::unique_ptr<testsupport::TempDir> dir = std::make_unique<testsupport::TempDir>();
    // Called at each sleep of the running program, with its count from 1.
    std::function<void(int)> eachSleep;
    std::string game;
    std::vector<std::pair<std::string, std::string>> values;
};

TEST_F(Startup, RunsUntilTheExitQuestionAndWritesItsDataOnce) {
    EXPECT_EQ(Play(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::string(u8"ゲームを終了します、宜しいですか？"_sj));
    EXPECT_EQ(boxes[0].caption, std::string(u8"『ぬるめら』"_sj));
    EXPECT_EQ(boxes[0].type & 0x0F, MB_OKCANCEL);
    EXPECT_EQ(Slurp(game + "sys/setting.ini"), std::string(u8"ムービーの読み飛ばし=OFF\r\n"_sj));
    EXPECT_EQ(Slurp(game + "sys/system.dat").size(), 27000u);
    EXPECT_TRUE(Exists(game + "sys/kidoku.dat"));
}

// The blocks readied for the start that it did not take go back once its
// tenth frame is over, while the game runs on.
TEST_F(Startup, TheBlocksReadiedForTheStartThatItDidNotTakeGoAfterItsTenthFrame) {
    size_t first = 0, late = SIZE_MAX;
    eachSleep = [&](int sleep) {
        if (sleep == 1) {
            host::WaitForReadyPictureMemory();
            first = host::CountLargeBlocks().readyMappings;
        }
        // About one sleep a frame, as the decoders' test below counts too:
        // well past the tenth frame.
        if (sleep == 2 * CGameApp::kFramesBeforeCodecsAhead + 6) late = host::CountLargeBlocks().readyMappings;
    };
    EXPECT_EQ(Play(2 * CGameApp::kFramesBeforeCodecsAhead + 10), 0);
    EXPECT_GT(first, 0u);
    EXPECT_EQ(late, 0u);
}

// A game whose sound archives hold converted sounds has the decoders loaded
// ahead from its start, before any sound plays; one whose sounds need none,
// or that runs silent for want of a sound device, loads nothing.
TEST_F(Startup, TheDecodersAreLoadedAheadOnlyWhenASoundArchiveHoldsConvertedSounds) {
    // The head of an IMA ADPCM wave is all the look reads.
    const std::string ima("RIFF\x24\0\0\0WAVEfmt \x14\0\0\0\x11\0\x01\0\x22\x56\0\0", 28);
    const std::string pcm("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0", 28);
    for (const char* archive : {"", "Se.arc", "Voice.arc", "Bgm.arc"}) {
        SCOPED_TRACE(archive);
        FreshInstall();
        for (const char* a : {"Bgm.arc", "Se.arc", "Voice.arc"})
            WriteArchive(a, {{"a.wav", pcm}, {"step.wav", a == std::string(archive) ? ima : pcm}});
        host::UnloadIdleFfmpeg();
        EXPECT_EQ(Play(CGameApp::kFramesBeforeCodecsAhead + 2), 0);
        host::WaitForFfmpegPrefetch();
        EXPECT_EQ(host::FfmpegLoaded(), *archive != '\0');
    }
    // Not during the start: only once its first frames are shown.
    FreshInstall();
    WriteArchive("Se.arc", {{"step.wav", ima}});
    host::UnloadIdleFfmpeg();
    EXPECT_EQ(Play(CGameApp::kFramesBeforeCodecsAhead - 3), 0);
    host::WaitForFfmpegPrefetch();
    EXPECT_FALSE(host::FfmpegLoaded()) << "loaded during the start";
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    const std::string kept = driver ? driver : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    FreshInstall();
    WriteArchive("Se.arc", {{"step.wav", ima}});
    host::UnloadIdleFfmpeg();
    EXPECT_EQ(Play(CGameApp::kFramesBeforeCodecsAhead + 2), 0);
    host::WaitForFfmpegPrefetch();
    EXPECT_FALSE(host::FfmpegLoaded()) << "silent";
    if (driver)
        setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    host::UnloadIdleFfmpeg();
}

// With SDL's own window (its dummy driver in the tests) the renderer and its
// textures must go before the window does; a run under valgrind shows
// any read of the freed window at exit.
TEST_F(Startup, RunsAndEndsOnTheRealWindowSystem) {
    host::SetWindowBackend(host::MakeSdlWindowBackend());
    Play();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Slurp(game + "sys/system.dat").size(), 27000u);
    host::UseFakeWindowBackend();
}

TEST_F(Startup, CancelKeepsPlayingUntilTheNextQuestion) {
    int asked = 0;
    ask = [&](const host::MessageBoxCall&) { return ++asked == 1 ? IDCANCEL : IDOK; };
    WriteInstallInfo();
    host::FakeClock clock(1000);
    int sleeps = 0;
    clock.onSleep = [&](uint32_t ms) {
        clock.Advance(ms);
        ++sleeps;
        if ((sleeps == 5 || sleeps == 50) && GetAppWindow())
            host::PostMessage(GetAppWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
        ASSERT_LT(sleeps, 10000);
    };
    GameMain("");
    EXPECT_EQ(asked, 2);
    EXPECT_GE(sleeps, 50);
}

TEST_F(Startup, SecondCopyEndsSilentlyAndTheLauncherIsNamed) {
    {
        auto held = host::InstanceLock::Acquire("TORVELUN_app");
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(Play(), 0);
        EXPECT_TRUE(boxes.empty());
    }
    {
        auto launcher = host::InstanceLock::Acquire("TORVELUN_menu");
        EXPECT_EQ(Play(), 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  std::string(u8"起動メニューが起動されています、起動メニューを終了して再度起動して下さい。"_sj));
        EXPECT_EQ(boxes[0].owner, nullptr);
    }
    EXPECT_FALSE(Exists(game + "sys/system.dat"));
}

// A write cut short (the program killed while saving) leaves its temporary
// file beside the target; the next start removes them, and nothing else,
// once it holds the instance lock.
TEST_F(Startup, TheStartRemovesTheTemporariesOfWritesCutShort) {
    for (const char* f : {"sys", "save", "other"}) ::mkdir((game + f).c_str(), 0755);
    const std::vector<std::string> stale = {"sys/.system.dat.tmpAb3xYz",  "sys/.kidoku.dat.tmp000000",
                                            "sys/.setting.ini.tmpAb3xYz", "save/.File7.sav.tmpQ1w2E3",
                                            "save/.File12.sav.tmpzzzzzz", "save/.File1.sav.tmpAb3xYz",
                                            "save/.File50.sav.tmpAb3xYz"};
    // Other files' temporaries (of no file the game writes there), names only
    // alike, and one a writer holds now (another copy of the game, with
    // another runtime folder and so another instance lock).
    const std::vector<std::string> kept = {"save/File7.sav",          "save/.File7.sav.tmp",
                                           "save/.File7.sav.tmpTooLong", "save/File7.sav.tmpAb3xYz",
                                           "save/.tmpAb3xYz",         "save/.File7.sav.tmpAb-xYz",
                                           "other/.File7.sav.tmpAb3xYz", "save/.notes.txt.tmpQQQQQQ",
                                           "save/.File0.sav.tmpAb3xYz", "save/.File51.sav.tmpAb3xYz",
                                           "sys/.other.ini.tmpAb3xYz", "save/.system.dat.tmpAb3xYz",
                                           "sys/.File7.sav.tmpAb3xYz", "sys/.system.dat.tmpLIVE01"};
    for (const std::string& n : stale) std::ofstream(game + n) << "half";
    for (const std::string& n : kept) std::ofstream(game + n) << "other";
    const int held = ::open((game + "sys/.system.dat.tmpLIVE01").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Never a folder, nor what a link of that form points at.
    ::mkdir((game + "save/.File8.sav.tmpAb3xYz").c_str(), 0755);
    std::ofstream(dir->File("outside")) << "outside";
    ASSERT_EQ(::symlink(dir->File("outside").c_str(), (game + "save/.File9.sav.tmpAb3xYz").c_str()), 0);
    {
        auto other = host::InstanceLock::Acquire("TORVELUN_app");  // another copy runs: it may be writing
        Play();
        for (const std::string& n : stale) EXPECT_TRUE(Exists(game + n)) << n;
    }
    EXPECT_EQ(Play(), 0);
    for (const std::string& n : stale) EXPECT_FALSE(Exists(game + n)) << n;
    for (const std::string& n : kept) EXPECT_EQ(Slurp(game + n), "other") << n;
    EXPECT_TRUE(Exists(game + "save/.File8.sav.tmpAb3xYz"));
    struct stat st;
    EXPECT_EQ(::lstat((game + "save/.File9.sav.tmpAb3xYz").c_str(), &st), 0);
    EXPECT_EQ(Slurp(dir->File("outside")), "outside");
    ::close(held);
}

TEST_F(Startup, AnUnusableLockFolderIsNamedLoggedAndEndsWithAnError) {
    struct Case {
        const char* what;
        std::function<std::string(Startup&)> damage;  // the folder or file the box must name
    } cases[] = {
        {"the fallback folder open to others",
         [](Startup& t) {
             unsetenv("XDG_RUNTIME_DIR");
             setenv("TMPDIR", t.dir->Path().c_str(), 1);
             const std::string folder = t.dir->File("torvelun-" + std::to_string(::getuid()));
             ::mkdir(folder.c_str(), 0700);
             ::chmod(folder.c_str(), 0755);
             return folder;
         }},
        {"the fallback folder a link",
         [](Startup& t) {
             unsetenv("XDG_RUNTIME_DIR");
             setenv("TMPDIR", t.dir->Path().c_str(), 1);
             const std::string folder = t.dir->File("torvelun-" + std::to_string(::getuid()));
             ::mkdir(t.dir->File("elsewhere").c_str(), 0700);
             ::symlink(t.dir->File("elsewhere").c_str(), folder.c_str());
             return folder;
         }},
        {"no lock file can be made in the runtime folder",
         [](Startup& t) {
             ::mkdir(t.dir->File("TORVELUN_app.lock").c_str(), 0700);
             return t.dir->File("TORVELUN_app.lock");
         }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshInstall();
        const std::string named = c.damage(*this);
        logs.clear();
        EXPECT_NE(Play(), 0);
        unsetenv("TMPDIR");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(named), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].type & 0xF0, MB_ICONERROR);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find(named), std::string::npos) << logs[0];
        EXPECT_FALSE(Exists(game + "sys/system.dat"));
    }
}

TEST_F(Startup, EachFailureShowsItsMessageAndWritesNoDataAndEndsWithAnError) {
    const std::string install = u8"『ぬるめら』がインストールされていません。"_sj;
    const std::string question = u8"ゲームを終了します、宜しいですか？"_sj;
    struct Case {
        std::string what;
        std::function<void(Startup&)> damage;
        std::vector<std::string> texts;
        bool goesOn = false;  // the game starts all the same and writes its data at the end
    };
    std::vector<Case> cases = {
        {"no MEDIA_TYPE", [](Startup& t) { t.values.pop_back(); }, {install}},
        {"INSTALL_TYPE not a number", [](Startup& t) { t.values[6].second = "x"; }, {install}},
        {"INSTALL_TYPE beyond four bytes", [](Startup& t) { t.values[6].second = "4294967296"; }, {install}},
        {"a value of 260 bytes", [](Startup& t) { t.values[1].second = std::string(260, 'p'); }, {install}},
        {"a malformed archive key", [](Startup& t) { t.values.push_back({"ARCHIVE_KEY", "short"}); }, {install}},
        {"the window cannot be made",
         [](Startup&) { static_cast<host::FakeWindowBackend&>(host::GetWindowBackend()).failCreate = true; },
         {"Create Window error."}},
        {"no Script.arc in the folder",
         [](Startup& t) { std::remove((t.game + "Script.arc").c_str()); },
         {u8"Script.arcファイルがありません"_sj}},
        {"the picture archive missing",
         [](Startup& t) { t.values[1].second = t.game + "NoPict.arc"; },
         {"@NoPict.arc" + std::string(u8"ファイルが見当たりません\n"_sj), u8"画像のアーカイブがありません"_sj}},
        {"num.csv missing",
         [](Startup& t) { t.WriteArchive("Script.arc", {{"iconlist.csv", "h\n"}, {"start.txt", "#"}}); },
         {u8"スクリプトがありません"_sj, u8"変数データの読み込みに失敗しました"_sj}},
        {"iconlist.csv missing",
         [](Startup& t) { t.WriteArchive("Script.arc", {{"num.csv", "name,init,min,max\r\n"}, {"start.txt", "#"}}); },
         {u8"スクリプトがありません"_sj, u8"アイコンリストの読み込みに失敗しました"_sj}},
        {"the script archive's path missing",
         [](Startup& t) { t.values[2].second = t.game + "NoScript.arc"; },
         {"@NoScript.arc" + std::string(u8"ファイルが見当たりません\n"_sj), u8"スクリプトのアーカイブがありません"_sj}},
        {"highlight.csv missing: a box, then the game goes on",
         [](Startup& t) {
             t.WriteArchive("Script.arc", {{"num.csv", "name,init,min,max\r\n"}, {"iconlist.csv", "h\n"},
                                           {"name.csv", "r,g,b,name\r\n"}, {"extra_cg.csv", "count=0\r\n"},
                                           {"extra_bgm.csv", "count=0\r\n"}, {"extra_ext.csv", "count=0\r\n"},
                                           {"extra_mem.csv", "count=0\r\n"}, {"InstantChange.csv", "a_枚数=1\r\na_0=a.bmp,100\r\n"},
                                           {"start.txt", "#"}});
         },
         {u8"スクリプトがありません"_sj, u8"マスクCSVデータの読み込みに失敗しました"_sj, question},
         true},
        {"sys/setting.ini cannot be written: the game goes on without it",
         [](Startup& t) {
             ::mkdir((t.game + "sys").c_str(), 0755);
             ::mkdir((t.game + "sys/setting.ini").c_str(), 0755);
         },
         {question},
         true},
        {"sys/kidoku.dat neither read nor made: a box, then the game goes on",
         [](Startup& t) {
             ::mkdir((t.game + "sys").c_str(), 0755);
             ::mkdir((t.game + "sys/kidoku.dat").c_str(), 0755);
         },
         {u8"既読が初期化されていません"_sj, question},
         true},
        {"extra_ext.csv missing",
         [](Startup& t) {
             t.WriteArchive("Script.arc", {{"num.csv", "name,init,min,max\r\n"}, {"name.csv", "r,g,b,name\r\n"},
                                           {"highlight.csv", "a.bmp,a_mask.bmp\r\n"}, {"iconlist.csv", "h\n"},
                                           {"extra_cg.csv", "count=0\r\n"}, {"extra_bgm.csv", "count=0\r\n"},
                                           {"extra_mem.csv", "count=0\r\n"}, {"start.txt", "#"}});
         },
         {"extra_ext.csv" + std::string(u8"のサイズ取得が出来ませんでした。"_sj)}},
        {"InstantChange.csv missing",
         [](Startup& t) {
             t.WriteArchive("Script.arc", {{"num.csv", "name,init,min,max\r\n"}, {"name.csv", "r,g,b,name\r\n"},
                                           {"highlight.csv", "a.bmp,a_mask.bmp\r\n"}, {"iconlist.csv", "h\n"},
                                           {"extra_cg.csv", "count=0\r\n"}, {"extra_bgm.csv", "count=0\r\n"},
                                           {"extra_ext.csv", "count=0\r\n"}, {"extra_mem.csv", "count=0\r\n"},
                                           {"start.txt", "#"}});
         },
         {"InstantChange.csv" + std::string(u8"のサイズ取得が出来ませんでした。"_sj)}},
    };
    // The archives the game opens after the pictures: each missing one names
    // its path, then the game's own box.
    for (auto [file, text] : {std::pair{"Voice.arc", u8"ＶＯＩＣＥのアーカイブがありません"_sj.c_str()},
                              std::pair{"Bgm.arc", u8"ＢＧＭのアーカイブがありません"_sj.c_str()},
                              std::pair{"Se.arc", u8"ＳＥのアーカイブがありません"_sj.c_str()}})
        cases.push_back({std::string(file) + " missing",
                         [name = file](Startup& t) { std::remove((t.game + name).c_str()); },
                         {"@" + std::string(file) + std::string(u8"ファイルが見当たりません\n"_sj), text}});
    // Every install value is needed.
    for (const char* key : {"INSTALL_PATH", "PICT_ARC", "SCRIPT_ARC", "BGM_ARC", "VOICE_ARC", "SE_ARC", "INSTALL_TYPE"})
        cases.push_back({std::string("no ") + key,
                         [key](Startup& t) {
                             std::erase_if(t.values, [key](const auto& kv) { return kv.first == key; });
                         },
                         {install}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshInstall();
        c.damage(*this);
        EXPECT_EQ(Play(), c.goesOn ? 0 : 1) << "a start-up that ends is an error";
        std::vector<std::string> got = BoxTexts();
        ASSERT_EQ(got.size(), c.texts.size()) << ::testing::PrintToString(got);
        for (size_t i = 0; i < got.size(); ++i) {
            std::string want = c.texts[i];
            if (want[0] == '@') want = game + want.substr(1);  // the archive's own box names its path
            EXPECT_EQ(got[i], want);
        }
        EXPECT_EQ(Exists(game + "sys/system.dat"), c.goesOn);
        EXPECT_EQ(Exists(game + "sys/kidoku.dat"), c.goesOn);
    }
}

// A FIFO, a folder or a link to a device in place of a file the game reads
// is refused at once, as a file that cannot be opened: the end with its box,
// or the defaults and on. What stands there is left as it is.
TEST_F(Startup, EachFileThatIsNoRegularFileIsRefusedAtOnceAsOneThatCannotBeOpened) {
    const std::string install = u8"『ぬるめら』がインストールされていません。"_sj;
    const std::string question = u8"ゲームを終了します、宜しいですか？"_sj;
    struct Case {
        std::string file;  // below the install folder; "install.ini" stands beside it
        std::vector<std::string> texts;
        bool goesOn;
    } cases[] = {
        {"install.ini", {install}, false},
        {"Script.arc", {u8"Script.arcファイルがありません"_sj}, false},
        {"Voice.arc", {"@Voice.arc" + std::string(u8"ファイルが見当たりません\n"_sj), u8"ＶＯＩＣＥのアーカイブがありません"_sj}, false},
        {"sys/system.dat", {question}, true},
        {"sys/kidoku.dat", {u8"既読が初期化されていません"_sj, question}, true},
        {"sys/setting.ini", {question}, true},
    };
    for (const Case& c : cases) {
        for (testsupport::OddKind kind : testsupport::kOddKinds) {
            SCOPED_TRACE(c.file + " as " + testsupport::Describe(kind));
            testsupport::HangGuard guard;  // a blocking open would wait here for ever
            FreshInstall();
            std::string path = game + c.file;
            if (c.file == "install.ini") {
                path = dir->File("odd.ini");
                setenv("TORVELUN_INSTALL_INFO", path.c_str(), 1);
            }
            ::mkdir((game + "sys").c_str(), 0755);
            ASSERT_TRUE(Exists(path) ? std::remove(path.c_str()) == 0 : true);
            ASSERT_TRUE(testsupport::MakeOddFile(kind, path));
            EXPECT_EQ(Play(), c.goesOn ? 0 : 1);
            std::vector<std::string> got = BoxTexts();
            ASSERT_EQ(got.size(), c.texts.size()) << ::testing::PrintToString(got);
            for (size_t i = 0; i < got.size(); ++i) {
                std::string want = c.texts[i];
                if (want[0] == '@') want = game + want.substr(1);
                EXPECT_EQ(got[i], want);
            }
            EXPECT_TRUE(testsupport::IsOddFile(kind, path)) << "what stood there is left as it was";
            if (c.goesOn) {
                for (const char* data : {"sys/system.dat", "sys/kidoku.dat", "sys/setting.ini"}) {
                    if (game + data != path) {
                        EXPECT_TRUE(Exists(game + data)) << data;
                    }
                }
            }
        }
    }
}

// A setting.ini that cannot be written (a link to nothing, a folder) is named
// in the log, and what stands there stays; the game goes on.
TEST_F(Startup, ASettingIniThatCannotBeWrittenIsLoggedAndLeftAsItIs) {
    for (testsupport::OddKind kind : {testsupport::OddKind::kDanglingLink, testsupport::OddKind::kFolder}) {
        SCOPED_TRACE(testsupport::Describe(kind));
        FreshInstall();
        ::mkdir((game + "sys").c_str(), 0755);
        ASSERT_TRUE(testsupport::MakeOddFile(kind, game + "sys/setting.ini"));
        logs.clear();
        EXPECT_EQ(Play(), 0);
        EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                                [](const std::string& l) { return l.find("setting.ini could not be written") == 0; }),
                  1)
            << ::testing::PrintToString(logs);
        EXPECT_TRUE(testsupport::IsOddFile(kind, game + "sys/setting.ini"));
    }
}

// A file far larger than any the game writes is refused unread, with a log
// line that names it, as one that cannot be read; a sparse file stands for
// it, so that the test costs no disk.
TEST_F(Startup, AFileFarBeyondAnyRealSizeIsRefusedUnreadWithALogLineNamingIt) {
    const std::string install = u8"『ぬるめら』がインストールされていません。"_sj;
    const std::string question = u8"ゲームを終了します、宜しいですか？"_sj;
    const std::string skip = u8"ムービーの読み飛ばし"_sj;
    constexpr uint64_t kTwoGiB = 2ull << 30;
    // An archive's header claiming 64 Mi entries: the index would take 2.75 GiB.
    const std::string manyEntries("\0\0\0\x04\x01\0\0\0", 8);
    struct Case {
        std::string file;
        uint64_t size;
        std::string head;
        std::string logged;  // a part of the log line
        std::vector<std::string> texts;
        bool goesOn;
        std::function<void(Startup&)> check = {};
    } cases[] = {
        {"install.ini", kTwoGiB, "", "is larger than 65536 bytes", {install}, false},
        {"sys/setting.ini", kTwoGiB, skip + "=ON\r\n", "setting.ini is larger than 1048576 bytes", {question}, true,
         [&](Startup& t) {
             // Written anew as when it could not be read, its value the default's.
             EXPECT_EQ(Slurp(t.game + "sys/setting.ini"), skip + "=OFF\r\n");
         }},
        {"sys/kidoku.dat", kTwoGiB, "", "kidoku.dat is 2147483648 bytes, more than", {question}, true,
         [](Startup& t) {
             // Built anew from the ten entries of the script archive, none with a
             // "<KW>": 4 + 36 x 10 + 0 + 100000 bytes, not 2 GiB written back.
             EXPECT_EQ(Slurp(t.game + "sys/kidoku.dat").size(), 100364u);
         }},
        {"sys/system.dat", kTwoGiB, "", "system.dat is 2147483648 bytes; the first 27000 are read", {question}, true,
         [](Startup& t) { EXPECT_EQ(Slurp(t.game + "sys/system.dat").size(), 27000u); }},
        {"Voice.arc", 3ull << 30, manyEntries, "Voice.arc: an index of 67108864 entries is more than",
         {u8"ＶＯＩＣＥのアーカイブがありません"_sj}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FreshInstall();
        ::mkdir((game + "sys").c_str(), 0755);
        std::string path = game + c.file;
        if (c.file == "install.ini") {
            // Its lines, then zeros to 2 GiB.
            path = dir->File("big.ini");
            setenv("TORVELUN_INSTALL_INFO", path.c_str(), 1);
            WriteInstallInfo();
            ASSERT_TRUE(testsupport::MakeSparseFile(path, c.size, Slurp(dir->File("install.ini"))));
        } else {
            ASSERT_TRUE(testsupport::MakeSparseFile(path, c.size, c.head));
        }
        logs.clear();
        EXPECT_EQ(Play(), c.goesOn ? 0 : 1);
        EXPECT_EQ(BoxTexts(), c.texts);
        const auto named = std::find_if(logs.begin(), logs.end(), [&](const std::string& l) {
            return l.find(c.logged) != std::string::npos;
        });
        EXPECT_NE(named, logs.end()) << ::testing::PrintToString(logs);
        if (c.check) c.check(*this);
        std::remove(path.c_str());
    }
}

// A table of the script archive far larger than any real one is refused
// before it is read, as one that finds no room: its box, a log line naming
// it, and the end. One just at the bound reads as ever.
TEST_F(Startup, ATableOfTheScriptArchiveFarBeyondAnyRealSizeIsRefusedWithItsBox) {
    const std::string question = u8"ゲームを終了します、宜しいですか？"_sj;
    const std::string noRoom = u8"の領域確保が出来ませんでした。"_sj;
    constexpr size_t kLimit = 4u << 20;
    struct Case {
        std::string table;
        std::string text;  // then blanks, no part of any key or value, up to the size
        size_t size;
    } cases[] = {
        {"InstantChange.csv", "a_枚数=1\r\na_0=a.bmp,100\r\n", kLimit},
        {"InstantChange.csv", "a_枚数=1\r\na_0=a.bmp,100\r\n", kLimit + 1},
        {"extra_cg.csv", "count=0\r\n", kLimit},
        {"extra_mem.csv", "count=0\r\n", kLimit + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table + " of " + std::to_string(c.size) + " bytes");
        FreshInstall();
        std::vector<std::pair<std::string, std::string>> entries = {
            {"num.csv", "name,init,min,max\r\nflag,0,0,1\r\nG_clear,0,0,1\r\n"},
            {"name.csv", "r,g,b,name\r\n255,0,0,A\r\n"}, {"highlight.csv", "a.bmp,a_mask.bmp\r\n"},
            {"iconlist.csv", "no,name,file\r\n"},
            {"InstantChange.csv", "a_枚数=1\r\na_0=a.bmp,100\r\n"}, {"extra_cg.csv", "count=0\r\n"},
            {"extra_bgm.csv", "count=0\r\n"}, {"extra_ext.csv", "count=0\r\n"},
            {"extra_mem.csv", "count=0\r\n"}, {"start.txt", "#"}};
        for (auto& [name, text] : entries)
            if (name == c.table) {
                text = c.text;
                text.resize(c.size, ' ');
            }
        WriteArchive("Script.arc", entries);
        logs.clear();
        const bool refused = c.size > kLimit;
        EXPECT_EQ(Play(), refused ? 1 : 0);
        EXPECT_EQ(BoxTexts(), refused ? std::vector<std::string>{c.table + noRoom} : std::vector<std::string>{question});
        const std::string logged = c.table + " is larger than 4194304 bytes; refused";
        EXPECT_EQ(std::count(logs.begin(), logs.end(), logged), refused ? 1 : 0) << ::testing::PrintToString(logs);
    }
}

TEST(CommandLine, OnlyTheExactSwitchSelectsGdiMode) {
    EXPECT_TRUE(WantsGdiMode("/USEDIB"));
    EXPECT_TRUE(WantsGdiMode("x -USEDIB y"));
    EXPECT_TRUE(WantsGdiMode("/USEDIBX"));
    EXPECT_FALSE(WantsGdiMode("-usedib"));
    EXPECT_FALSE(WantsGdiMode("/USESYSTEM"));
}

}  // namespace

namespace {

// The application's keys and menu commands, each sent into a running game;
// the close button then ends it.
TEST_F(Startup, KeysAndMenuCommandsReachTheirActions) {
    struct Case {
        const char* what;
        std::vector<std::pair<UINT, WPARAM>> messages;
        std::function<void(Startup&, host::FakeWindowBackend*)> check;
    } cases[] = {
        {"F4 enters full screen",
         {{WM_KEYUP, VK_F4}},
         [](Startup&, host::FakeWindowBackend* f) { EXPECT_TRUE(f->fullscreen); }},
        {"F4 twice: full screen and back",
         {{WM_KEYUP, VK_F4}, {WM_KEYUP, VK_F4}},
         [](Startup&, host::FakeWindowBackend* f) {
             EXPECT_FALSE(f->fullscreen);
             EXPECT_EQ(f->fullscreenSwitches, 2);
         }},
        {"Alt+Enter toggles like F4",
         {{WM_SYSKEYUP, VK_RETURN}, {WM_SYSKEYUP, VK_RETURN}},
         [](Startup&, host::FakeWindowBackend* f) { EXPECT_FALSE(f->fullscreen); }},
        {"F9 leaves full screen, clears the flag and minimises",
         {{WM_KEYUP, VK_F4}, {WM_KEYUP, VK_F9}},
         [](Startup&, host::FakeWindowBackend* f) {
             EXPECT_FALSE(f->fullscreen);
             EXPECT_EQ(f->minimized, 1);
         }},
        {"the menu's version item shows the notice",
         {{WM_COMMAND, IDM_VERSION}},
         [](Startup& t, host::FakeWindowBackend*) {
             ASSERT_EQ(t.boxes.size(), 1u);
             EXPECT_EQ(t.boxes[0].text.rfind(std::string(u8"『ぬるめら』 Version "_sj), 0), 0u);
             EXPECT_EQ(t.boxes[0].text.find('\n'), std::string::npos);  // one line: version and maker
         }},
        {"the menu's exit item asks the exit question",
         {{WM_COMMAND, IDM_EXIT}},
         [](Startup& t, host::FakeWindowBackend*) {
             ASSERT_EQ(t.boxes.size(), 1u);  // OK ended the game before the close button came
             EXPECT_EQ(t.boxes[0].text, std::string(u8"ゲームを終了します、宜しいですか？"_sj));
         }},
        {"the screen saver is refused; other system commands go on to the default",
         {},
         [](Startup&, host::FakeWindowBackend*) {
             EXPECT_EQ(host::SendMessage(GetAppWindow(), WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
             EXPECT_EQ(host::SendMessage(GetAppWindow(), WM_SYSCOMMAND, 0xF010, 0), 0);  // SC_MOVE
         }},
        {"leaving full screen by deactivation keeps the flag: the next F4 only clears it, the one after switches",
         {{WM_KEYUP, VK_F4}, {WM_ACTIVATEAPP, 0}, {WM_KEYUP, VK_F4}},
         [](Startup&, host::FakeWindowBackend* f) {
             EXPECT_FALSE(f->fullscreen);
             EXPECT_EQ(f->fullscreenSwitches, 2);
             EXPECT_EQ(GetGameApp()->GetGameSystem()->GetSystemData().GetSettings().nFullScreen, 0);
         }},
        {"F9 in a window clears the full-screen flag and minimises",
         {{WM_KEYUP, VK_F9}},
         [](Startup&, host::FakeWindowBackend* f) {
             EXPECT_EQ(f->minimized, 1);
             EXPECT_EQ(f->fullscreenSwitches, 0);
             EXPECT_EQ(GetGameApp()->GetGameSystem()->GetSystemData().GetSettings().nFullScreen, 0);
         }},
        {"F1 asks the exit question",
         {{WM_KEYUP, VK_F1}},
         [](Startup& t, host::FakeWindowBackend*) { EXPECT_EQ(t.boxes.size(), 1u); }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshInstall();
        host::FakeWindowBackend* fake = host::UseFakeWindowBackend();
        WriteInstallInfo();
        host::FakeClock clock(1000);
        int sleeps = 0;
        size_t next = 0;
        clock.onSleep = [&](uint32_t ms) {
            clock.Advance(ms);
            ++sleeps;
            HWND w = GetAppWindow();
            if (w && sleeps % 4 == 0) {
                if (next < c.messages.size()) {
                    host::PostMessage(w, c.messages[next].first, c.messages[next].second, 0);
                    ++next;
                } else if (next == c.messages.size()) {
                    c.check(*this, fake);
                    host::PostMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
                    ++next;
                }
            }
            ASSERT_LT(sleeps, 10000);
        };
        GameMain("");
    }
}

}  // namespace

namespace {

// The story of the running game's tests: two pages go to the backlog, then
// the scene waits for a click.
const char kTwoPages[] = "\x82\xA0\r\n<WinClear>\r\n\x82\xA2\r\n<WinClear>\r\n\x82\xA4<KW>\r\n";

class RunningGame : public Startup {
public:
    void SetUp() override {
        Startup::SetUp();
        WriteStory(kTwoPages);
    }
    // The story's script, main.txt (CP932), with the tables beside it.
    void WriteStory(const std::string& main) {
        WriteArchive("Script.arc", {{"num.csv", "name,init,min,max\r\nflag,0,0,1\r\n"},
                                    {"name.csv", "r,g,b,name\r\n255,0,0,A\r\n"},
                                    {"highlight.csv", "a.bmp,a_mask.bmp\r\n"},
                                    {"iconlist.csv", "no,name,file\r\n"},
                                    {"extra_cg.csv", "count=0\r\n"},
                                    {"extra_bgm.csv", "count=0\r\n"},
                                    {"extra_ext.csv", "count=0\r\n"},
                                    {"extra_mem.csv", "count=0\r\n"},
                                    {"InstantChange.csv", "a_枚数=1\r\na_0=a.bmp,100\r\n"},
                                    {"main.txt", main}});
    }
    // Plays the story, begun from the title's new game (Enter twice once its
    // menu is up) whenever the title shows; at each listed frame of the
    // running story its step runs, and after the last one the close button
    // ends the game.
    void PlaySteps(std::vector<std::pair<int, std::function<void(CGameApp&)>>> steps) {
        WriteInstallInfo();
        host::FakeClock clock(1000);
        int sleeps = 0;
        int all = 0;
        size_t next = 0;
        bool chosen = false;
        clock.onSleep = [&](uint32_t ms) {
            clock.Advance(ms);
            ASSERT_LT(++all, 100000);
            CGameApp* app = GetGameApp();
            if (!app || !GetAppWindow()) return;
            if (!app->GetGameMain()->IsActive() && next < steps.size()) {
                const bool menu = app->GetTitleScreen()->GetState() == CTitleScreen::kMenu;
                if (menu && !chosen)
                    for (int i = 0; i < 2; ++i) host::PostMessage(GetAppWindow(), WM_KEYUP, VK_RETURN, 0);
                chosen = menu;
                return;
            }
            ++sleeps;
            if (next < steps.size() && sleeps == steps[next].first) steps[next++].second(*GetGameApp());
            else if (next == steps.size() && GetAppWindow()) {
                host::PostMessage(GetAppWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
                ++next;
            }
            ASSERT_LT(sleeps, 10000);
        };
        GameMain("");
        EXPECT_GT(next, steps.size()) << "the game ended before its steps ran";
    }
};

TEST_F(RunningGame, WinClearFillsTheBacklogAndANewGameEmptiesIt) {
    int32_t first = -1, again = -1;
    PlaySteps({{20, [&](CGameApp& app) {
                    ASSERT_NE(app.GetGameSystem()->GetHistory(), nullptr) << "the game keeps no backlog";
                    first = app.GetGameSystem()->GetHistory()->GetCount();
                    host::PostMessage(GetAppWindow(), WM_COMMAND, IDM_RETURN_TO_TITLE, 0);
                }},
               // The title begins the story anew: its two pages, not four.
               {60, [&](CGameApp& app) {
                    if (app.GetGameSystem()->GetHistory()) again = app.GetGameSystem()->GetHistory()->GetCount();
                }}});
    EXPECT_EQ(first, 2);
    EXPECT_EQ(again, 2);
}

// The backlog belongs to the scene, which goes before the game system's
// channels; their destructors walk the task list (AddressSanitizer shows a
// task left listed).
TEST_F(RunningGame, EndingWithTheBacklogOpenLeavesNoTaskListed) {
    WriteInstallInfo();
    host::FakeClock clock(1000);
    int sleeps = 0, story = 0;
    bool open = false, chosen = false;
    clock.onSleep = [&](uint32_t ms) {
        clock.Advance(ms);
        ASSERT_LT(++sleeps, 20000) << "the backlog never opened";
        CGameApp* app = GetGameApp();
        if (!app || !GetAppWindow() || open) return;
        if (app->GetTaskList()->HasTask(app->GetGameSystem()->GetHistory())) {
            open = true;
            host::PostMessage(GetAppWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
        } else if (app->GetGameMain()->IsActive()) {
            if (++story == 20) host::PostMessage(GetAppWindow(), WM_KEYUP, VK_PRIOR, 0);
        } else {
            const bool menu = app->GetTitleScreen()->GetState() == CTitleScreen::kMenu;
            if (menu && !chosen)
                for (int i = 0; i < 2; ++i) host::PostMessage(GetAppWindow(), WM_KEYUP, VK_RETURN, 0);
            chosen = menu;
        }
    };
    GameMain("");
    EXPECT_TRUE(open);
}

TEST_F(RunningGame, SkippingWithAutoModeOnEndsAtThirtyFramesAfterEachReset) {
    struct Case {
        const char* what;
        std::function<void(CGameApp&, const std::string&)> reset;
    } cases[] = {
        {"stop", [](CGameApp& app, const std::string&) { app.GetGameMain()->Stop(); }},
        {"new game", [](CGameApp& app, const std::string&) { app.GetGameMain()->NewGame("main.txt"); }},
        {"load", [](CGameApp& app, const std::string& save) {
             ASSERT_EQ(app.GetGameSystem()->GetSystemData().LoadGame(save), 1);
         }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshInstall();
        const std::string save = dir->File("File1.sav");
        uint32_t skipping = 99, after = 99;
        PlaySteps({{20, [&](CGameApp& app) {
                        ASSERT_EQ(app.GetGameSystem()->GetSystemData().SaveGame(save, app.GetDraw()->GetBackBuffer()), 1);
                        // Auto mode on, then skip mode as its command starts it.
                        app.GetGameSystem()->GetSystemData().GetSettings().nAutoMode = 1;
                        app.GetGameMain()->SetSkipping(1);
                        app.GetDraw()->SetFrameRate(0);
                        skipping = app.GetDraw()->GetFrameRate();
                        c.reset(app, save);
                        after = app.GetDraw()->GetFrameRate();
                    }}});
        EXPECT_EQ(skipping, 0u);
        EXPECT_EQ(after, 30u);
    }
}

}  // namespace

namespace {

// A task that runs its step in every frame.
class FrameProbe : public CTask {
public:
    FrameProbe() { SetHandler(0, &FrameProbe::Run); }
    int Run() {
        if (step) step();
        return 0;
    }
    std::function<void()> step;
};

// A held key's repeats and other messages queued at once: each frame takes
// one of them, never more.
TEST_F(Startup, EachFrameTakesOneMessage) {
    WriteInstallInfo();
    host::FakeClock clock(1000);
    int sleeps = 0;
    host::FakeWindowBackend* fake = host::UseFakeWindowBackend();
    std::vector<size_t> waiting;  // at each frame
    std::vector<int> switches;    // full-screen switches by each frame
    FrameProbe probe;
    probe.step = [&] {
        if (waiting.empty()) {
            for (int i = 0; i < 3; ++i) host::PostMessage(GetAppWindow(), WM_USER + 7, 0, 0);
            for (int i = 0; i < 4; ++i) host::PostMessage(GetAppWindow(), WM_KEYUP, VK_F4, 0);
        }
        waiting.push_back(host::QueuedMessageCount());
        switches.push_back(fake->fullscreenSwitches);
    };
    clock.onSleep = [&](uint32_t ms) {
        clock.Advance(ms);
        ++sleeps;
        HWND w = GetAppWindow();
        if (!w) return;
        if (sleeps == 5) GetGameApp()->GetTaskList()->AddTask(&probe, 1);
        if (sleeps == 40) {
            GetGameApp()->GetTaskList()->RemoveTask(&probe);
            host::PostMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        ASSERT_LT(sleeps, 10000);
    };
    GameMain("");
    ASSERT_GE(waiting.size(), 8u);
    EXPECT_EQ(waiting.front(), 7u);
    EXPECT_EQ(waiting.back(), 0u);
    for (size_t i = 1; i < waiting.size(); ++i) EXPECT_LE(waiting[i - 1] - waiting[i], 1u) << "frame " << i;
    for (size_t i = 1; i < switches.size(); ++i) EXPECT_LE(switches[i] - switches[i - 1], 1) << "frame " << i;
    EXPECT_EQ(fake->fullscreenSwitches, 4);
}

}  // namespace

namespace {

// A fake window system that notes, when the window goes, what the program
// has done by then.
class ShutdownWitness : public host::FakeWindowBackend {
public:
    void DestroyNative() override {
        if (created && onDestroy) onDestroy(*this);
        FakeWindowBackend::DestroyNative();
    }
    std::function<void(ShutdownWitness&)> onDestroy;
};

// The confirmed exit destroys the window at the end of its frame, still in
// full screen; the shut-down after the loop then writes the settings and
// frees the instance lock.
TEST_F(Startup, TheWindowGoesAtTheExitAndTheShutDownFollows) {
    host::ResetWindowStateForTest();
    auto owned = std::make_unique<ShutdownWitness>();
    ShutdownWitness* fake = owned.get();
    host::SetWindowBackend(std::move(owned));
    bool seen = false, fullscreen = false, lockFree = true, systemDat = true;
    fake->onDestroy = [&](ShutdownWitness& f) {
        seen = true;
        fullscreen = f.fullscreen;
        systemDat = Exists(game + "sys/system.dat");
        lockFree = host::InstanceLock::Acquire("TORVELUN_app") != nullptr;  // released again at once
    };
    WriteInstallInfo();
    host::FakeClock clock(1000);
    int sleeps = 0;
    clock.onSleep = [&](uint32_t ms) {
        clock.Advance(ms);
        ++sleeps;
        HWND w = GetAppWindow();
        if (w && sleeps == 4) host::PostMessage(w, WM_KEYUP, VK_F4, 0);
        if (w && sleeps == 12) {
            EXPECT_TRUE(fake->fullscreen);
            host::PostMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        ASSERT_LT(sleeps, 10000);
    };
    GameMain("");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(fullscreen);
    EXPECT_FALSE(systemDat);
    EXPECT_FALSE(lockFree);
    EXPECT_EQ(Slurp(game + "sys/system.dat").size(), 27000u);
    EXPECT_TRUE(Exists(game + "sys/kidoku.dat"));
    EXPECT_TRUE(host::InstanceLock::Acquire("TORVELUN_app") != nullptr);
}

}  // namespace

namespace {

// The application's keys and menu commands sent into the running story, with
// auto mode on so that a stop of auto or skip mode shows; each row looks at
// the scene's request and the questions asked at once.
TEST_F(RunningGame, KeysAndMenuCommandsInTheRunningScene) {
    const std::string title = u8"タイトルに戻ります、宜しいですか？"_sj;
    const std::string exit = u8"ゲームを終了します、宜しいですか？"_sj;
    using Hook = std::function<void(CGameApp&)>;
    struct Case {
        const char* what;
        Hook before;  // the scene's or the application's state for the row
        std::vector<std::pair<UINT, WPARAM>> messages;
        int32_t pending;  // the scene's request afterwards
        int32_t autoMode;  // 1: auto mode still on; -1: not looked at
        std::vector<std::string> asked;  // the questions the messages asked
    };
    auto movie = [](bool directShow) {
        return [directShow](CGameApp& app) {
            CTask* player = directShow ? static_cast<CTask*>(app.GetDxShowMovie()) : app.GetMciMovie();
            app.GetTaskList()->AddTask(player, 0x40000000);
        };
    };
    const Hook none = [](CGameApp&) {};
    const Hook effect = [](CGameApp& app) { app.SetEffectRunning(1); };
    const Hook hidden = [](CGameApp& app) { app.GetGameMain()->SetMessageWindowEnabled(0); };
    const Hook menuMode = [](CGameApp& app) { app.SetMenuMode(1); };
    const Case cases[] = {
        {"menu save: the scene's save", none, {{WM_COMMAND, IDM_SAVE}}, CGameMain::kCommandSave, 1, {}},
        {"menu save while the DirectShow movie plays: nothing", movie(true), {{WM_COMMAND, IDM_SAVE}}, 0, 1, {}},
        {"menu save while the MCI movie plays: the scene's save", movie(false), {{WM_COMMAND, IDM_SAVE}},
         CGameMain::kCommandSave, 1, {}},
        // The scene stops auto mode before it looks at a load.
        {"menu load: the scene's load", none, {{WM_COMMAND, IDM_LOAD}}, CGameMain::kCommandLoad, 0, {}},
        // A replay from the gallery (menu mode) neither saves nor loads.
        {"menu load in menu mode: auto mode stops, nothing more", menuMode, {{WM_COMMAND, IDM_LOAD}}, 0, 0, {}},
        {"menu save in menu mode: nothing", menuMode, {{WM_COMMAND, IDM_SAVE}}, 0, 1, {}},
        {"menu system in menu mode: the scene's system screen", menuMode, {{WM_COMMAND, IDM_SYSTEM}},
         CGameMain::kCommandSystem, 1, {}},
        {"menu load while the DirectShow movie plays: nothing", movie(true), {{WM_COMMAND, IDM_LOAD}}, 0, 1, {}},
        {"menu system: the scene's system screen", none, {{WM_COMMAND, IDM_SYSTEM}}, CGameMain::kCommandSystem, 1,
         {}},
        {"menu system while the DirectShow movie plays: nothing", movie(true), {{WM_COMMAND, IDM_SYSTEM}}, 0, 1, {}},
        {"menu return to title asks even during an effect with the window hidden, and keeps auto mode",
         [&](CGameApp& app) {
             effect(app);
             hidden(app);
         },
         {{WM_COMMAND, IDM_RETURN_TO_TITLE}}, 0, 1, {title}},
        {"F6 stops auto mode and loads", none, {{WM_KEYUP, VK_F6}}, CGameMain::kCommandLoad, 0, {}},
        {"F6 with load grayed stops auto mode only",
         [](CGameApp& app) { app.EnableMenuCommand(IDM_LOAD, 0); }, {{WM_KEYUP, VK_F6}}, 0, 0, {}},
        {"F6 while the DirectShow movie plays: nothing", movie(true), {{WM_KEYUP, VK_F6}}, 0, 1, {}},
        // In menu mode the scene ignores F5 itself: what stops auto mode is the application's.
        {"F5 stops auto mode", [](CGameApp& app) { app.SetMenuMode(1); }, {{WM_KEYUP, VK_F5}}, 0, 0, {}},
        {"F2 stops auto mode and asks to return to the title", none, {{WM_KEYUP, VK_F2}}, 0, 0, {title}},
        {"F2 during an effect stops auto mode and asks nothing", effect, {{WM_KEYUP, VK_F2}}, 0, 0, {}},
        {"F2 with the window hidden: the scene shows it again, nothing else", hidden, {{WM_KEYUP, VK_F2}},
         CGameMain::kCommandHideWindow, 1, {}},
        {"F1 with the window hidden: the scene shows it again, no exit question", hidden, {{WM_KEYUP, VK_F1}},
         CGameMain::kCommandHideWindow, 1, {}},
        {"F1 stops auto mode and asks the exit question", none, {{WM_KEYUP, VK_F1}}, 0, 0, {exit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshInstall();
        // The questions of a row are answered Cancel; the close button's comes after.
        bool ran = false, inRow = false;
        ask = [&](const host::MessageBoxCall&) { return inRow ? IDCANCEL : IDOK; };
        PlaySteps({{20, [&](CGameApp& app) {
                        CGameMain* scene = app.GetGameMain();
                        ASSERT_EQ(scene->GetPendingCommand(), 0);
                        ASSERT_TRUE(boxes.empty());
                        app.GetGameSystem()->GetSystemData().GetSettings().nAutoMode = 1;
                        c.before(app);
                        inRow = true;
                        for (auto [message, wParam] : c.messages) host::SendMessage(GetAppWindow(), message, wParam, 0);
                        inRow = false;
                        EXPECT_EQ(scene->GetPendingCommand(), c.pending);
                        if (c.autoMode >= 0) {
                            EXPECT_EQ(app.GetGameSystem()->GetSystemData().GetSettings().nAutoMode, c.autoMode);
                        }
                        EXPECT_EQ(BoxTexts(), c.asked);
                        // Back to a plain scene for the rest of the run.
                        for (CTask* player : {static_cast<CTask*>(app.GetDxShowMovie()),
                                              static_cast<CTask*>(app.GetMciMovie())})
                            if (app.GetTaskList()->HasTask(player)) app.GetTaskList()->RemoveTask(player);
                        app.SetEffectRunning(0);
                        app.SetMenuMode(0);
                        app.GetGameSystem()->GetSystemData().GetSettings().nAutoMode = 0;
                        ran = true;
                    }}});
        EXPECT_TRUE(ran);
    }
}

// A close or an exit command while the exit question is open asks nothing
// more; the answer to the open question then ends the game.
TEST_F(Startup, AnExitRequestDuringTheExitQuestionIsRefused) {
    int nested = -1;
    ask = [&](const host::MessageBoxCall&) {
        if (boxes.size() == 1) {
            nested = GetGameApp()->RequestExit();
            host::SendMessage(GetAppWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
            host::SendMessage(GetAppWindow(), WM_COMMAND, IDM_EXIT, 0);
            host::SendMessage(GetAppWindow(), WM_KEYUP, VK_F1, 0);
        }
        return IDOK;
    };
    Play();
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(u8"ゲームを終了します、宜しいですか？"_sj)});
    EXPECT_EQ(Slurp(game + "sys/system.dat").size(), 27000u);
}

}  // namespace

namespace {

// A fake window system that tells each of the start-up's visible moments.
class StartupWitness : public host::FakeWindowBackend {
public:
    bool CreateNative(const std::string& t, int w, int h) override {
        if (onEvent) onEvent("window");
        return FakeWindowBackend::CreateNative(t, w, h);
    }
    bool SetFullscreen(bool on) override {
        if (onEvent) onEvent(on ? "full screen" : "windowed");
        return FakeWindowBackend::SetFullscreen(on);
    }
    void SetTextInput(bool on) override {
        if (onEvent && !on) onEvent("input method off");
        FakeWindowBackend::SetTextInput(on);
    }
    void Raise() override {
        if (onEvent) onEvent("front");
        FakeWindowBackend::Raise();
    }
    std::function<void(const char*)> onEvent;
};

// The start-up's steps in their order: at each moment the program shows (a
// box, a call to the window system, the first frame's pause), what the steps
// have done by then must be the steps before it, and no later one.
TEST_F(Startup, TheStartUpStepsRunInTheirOrder) {
    // A first run leaves a system.dat that asks for full screen and a music
    // volume below the full one.
    {
        WriteInstallInfo();
        host::FakeClock clock(1000);
        int sleeps = 0;
        clock.onSleep = [&](uint32_t ms) {
            clock.Advance(ms);
            ++sleeps;
            HWND w = GetAppWindow();
            if (w && sleeps == 4) host::PostMessage(w, WM_KEYUP, VK_F4, 0);
            if (w && sleeps == 8) GetGameApp()->GetGameSystem()->GetSystemData().GetSettings().nBgmAttenuation = 50;
            if (w && sleeps == 12) host::PostMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
            ASSERT_LT(sleeps, 10000);
        };
        GameMain("");
    }
    ASSERT_EQ(Slurp(game + "sys/system.dat").size(), 27000u);
    // The second run shows the highlight table's box and the read-flag box.
    std::remove((game + "sys/kidoku.dat").c_str());
    ::mkdir((game + "sys/kidoku.dat").c_str(), 0755);
    std::remove((game + "sys/setting.ini").c_str());
    WriteArchive("Script.arc", {{"num.csv", "name,init,min,max\r\nflag,0,0,1\r\nG_clear,0,0,1\r\n"},
                                {"name.csv", "r,g,b,name\r\n255,0,0,A\r\n"},
                                {"iconlist.csv", "no,name,file\r\n"},
                                {"InstantChange.csv", "a_枚数=1\r\na_0=a.bmp,100\r\n"},
                                {"extra_cg.csv", "count=0\r\n"},
                                {"extra_bgm.csv", "count=0\r\n"},
                                {"extra_ext.csv", "count=0\r\n"},
                                {"extra_mem.csv", "count=0\r\n"},
                                {"start.txt", "#"}});

    host::ResetWindowStateForTest();
    auto owned = std::make_unique<StartupWitness>();
    StartupWitness* fake = owned.get();
    host::SetWindowBackend(std::move(owned));
    const std::string readFlagBox = u8"既読が初期化されていません"_sj;
    std::vector<std::string> answered;  // the boxes' texts once each is answered
    // What each step leaves behind, in the steps' order.
    struct Effect {
        const char* what;
        std::function<bool(CGameApp&)> done;
    };
    auto backBufferWhite = [](CGameApp& app) {
        CDirectDrawSurface* back = app.GetDraw()->GetBackBuffer();
        const uint8_t* p = back->HasPixels() ? back->Lock() : nullptr;
        const bool white = p && p[0] == 0xFF && p[1] == 0xFF;
        if (p) back->Unlock();
        return white;
    };
    const std::vector<Effect> effects = {
        {"menu attached", [](CGameApp&) { return host::GetMenu(GetAppWindow()) != nullptr; }},
        {"full screen", [fake](CGameApp&) { return fake->fullscreen; }},
        {"read-flag box", [&](CGameApp&) {
             return std::find(answered.begin(), answered.end(), readFlagBox) != answered.end();
         }},
        {"display task listed", [](CGameApp& app) { return app.GetTaskList()->HasTask(app.GetDraw()) != 0; }},
        {"back buffer white", backBufferWhite},
        {"glyph renderer ready", [](CGameApp& app) { return app.GetTextRenderer()->IsReady(); }},
        {"input method off", [fake](CGameApp&) { return !fake->textInput; }},
        {"setting.ini written", [&](CGameApp&) { return Exists(game + "sys/setting.ini"); }},
        {"work surfaces made",
         [](CGameApp& app) { return app.GetWorkSurface1()->HasPixels() && app.GetWorkSurface2()->HasPixels(); }},
        {"title listed", [](CGameApp& app) { return app.GetTaskList()->HasTask(app.GetTitleScreen()) != 0; }},
        {"brought to front", [fake](CGameApp&) { return fake->raised > 0; }},
        {"volumes applied",
         [](CGameApp& app) { return app.GetGameSystem()->GetSoundChannel(0)->GetVolume() != 0; }},
    };
    std::vector<std::string> seen;
    bool started = false;
    auto note = [&](const std::string& event) {
        if (started) return;
        CGameApp* app = GetGameApp();
        size_t done = 0;
        std::string order;
        for (size_t i = 0; i < effects.size(); ++i) {
            const bool d = app && GetAppWindow() && effects[i].done(*app);
            if (d && done < i) ADD_FAILURE() << "at " << event << ": " << effects[i].what << " before " << effects[done].what;
            if (d && done == i) ++done;
        }
        seen.push_back(event + " after " + std::to_string(done));
    };
    fake->onEvent = note;
    // A box's own moment comes before it counts as shown.
    ask = [&](const host::MessageBoxCall& c) {
        note("box " + c.text);
        answered.push_back(c.text);
        return IDOK;
    };
    WriteInstallInfo();
    host::FakeClock clock(1000);
    int sleeps = 0;
    clock.onSleep = [&](uint32_t ms) {
        clock.Advance(ms);
        note("first frame");
        started = true;
        if (++sleeps == 5 && GetAppWindow()) host::PostMessage(GetAppWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
        ASSERT_LT(sleeps, 10000);
    };
    GameMain("");
    const std::string scriptBox = u8"スクリプトがありません"_sj;
    const std::string maskBox = u8"マスクCSVデータの読み込みに失敗しました"_sj;
    const std::vector<std::string> want = {
        "window after 0",
        "box " + scriptBox + " after 0",  // the archive's, for highlight.csv
        "box " + maskBox + " after 0",
        "full screen after 1",
        "box " + readFlagBox + " after 2",
        "input method off after 6",
        "front after 10",
        "first frame after 12",
    };
    EXPECT_EQ(seen, want);
}

}  // namespace

namespace {

const std::string kReturnToMenu = u8"メニューに戻る(&T)"_sj;
const std::string kReturnToTitle = u8"タイトル画面に戻る(&T)"_sj;

std::string ReturnItemText() {
    const host::MenuItem* item = host::FindMenuItem(host::GetMenu(GetAppWindow()), IDM_RETURN_TO_TITLE);
    return item ? item->text : "(no item)";
}

// A scene replayed from the gallery runs in menu mode: the return asks about
// the menu, and OK leaves the scene for the gallery with the menu item and
// mode of the title back, where the menu's return is the gallery's to ask;
// Cancel keeps the replay as it was.
TEST_F(RunningGame, TheReturnInMenuModeAsksAboutTheMenuAndOpensTheGallery) {
    const std::string toMenu = u8"メニューに戻ります、宜しいですか？"_sj;
    const std::string toTitle = u8"タイトルに戻ります、宜しいですか？"_sj;
    for (const int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
        FreshInstall();
        FrameProbe probe;
        bool inRow = false, ran = false;
        bool done = answer != IDOK;  // the gallery's return asked: the close button may end the game
        std::vector<std::string> inGallery;
        ask = [&](const host::MessageBoxCall& b) {
            if (inRow) return answer;
            if (!done) {
                inGallery.push_back(b.text);
                return IDCANCEL;
            }
            CTaskList* tasks = GetGameApp()->GetTaskList();
            if (tasks->HasTask(&probe)) tasks->RemoveTask(&probe);
            return IDOK;
        };
        int frames = 0;
        probe.step = [&] {
            if (++frames != 30) return;
            inRow = false;
            host::SendMessage(GetAppWindow(), WM_COMMAND, IDM_RETURN_TO_TITLE, 0);
            done = true;
            host::PostMessage(GetAppWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
        };
        PlaySteps({{20, [&](CGameApp& app) {
                        // As the gallery's replay leaves it.
                        app.SetMenuMode(1);
                        app.SetReturnMenuText(kReturnToMenu.c_str());
                        inRow = true;
                        host::SendMessage(GetAppWindow(), WM_COMMAND, IDM_RETURN_TO_TITLE, 0);
                        inRow = false;
                        EXPECT_EQ(BoxTexts(), std::vector<std::string>{toMenu});
                        const bool left = answer == IDOK;
                        EXPECT_EQ(app.GetGameMain()->IsActive(), !left);
                        EXPECT_EQ(app.GetTaskList()->HasTask(app.GetExtraGallery()) != 0, left);
                        EXPECT_EQ(app.GetMenuMode(), left ? 0 : 1);
                        EXPECT_EQ(ReturnItemText(), left ? kReturnToTitle : kReturnToMenu);
                        if (left) app.GetTaskList()->AddTask(&probe, 1);
                        app.SetMenuMode(0);
                        ran = true;
                    }}});
        EXPECT_TRUE(ran);
        // The close button's question, Cancelled, comes first.
        const std::vector<std::string> asked = {std::string(u8"ゲームを終了します、宜しいですか？"_sj), toTitle};
        EXPECT_EQ(inGallery, answer == IDOK ? asked : std::vector<std::string>{});
    }
}

// A voice that speaks over the page stops when the save, load or system
// screen is asked for; the mixer then gets silence.
TEST_F(RunningGame, TheSaveLoadAndSystemScreensSilenceTheVoice) {
    std::vector<int16_t> tone(22050 * 4);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 25) % 2 ? 8000 : -8000;
    const std::vector<uint8_t> wave = testsupport::PcmWave(tone, 22050, 1);
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        bool silent;
    };
    const Case cases[] = {
        {"nothing asked: the voice goes on", WM_NULL, 0, false},
        {"F5: the save screen", WM_KEYUP, VK_F5, true},
        {"the menu's load", WM_COMMAND, IDM_LOAD, true},
        {"the menu's system screen", WM_COMMAND, IDM_SYSTEM, true},
    };
    const auto loud = [](const std::vector<int16_t>& pcm) {
        return std::count_if(pcm.begin(), pcm.end(), [](int16_t s) { return s != 0; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshInstall();
        WriteArchive("Voice.arc", {{"v.wav", std::string(wave.begin(), wave.end())}});
        WriteStory("<SndPlay voice01,v.wav>\r\n\x82\xA0<KW>\r\n");
        host::NullAudio audio;
        bool ran = false;
        PlaySteps({{20, [&](CGameApp&) {
                        ASSERT_GT(loud(audio.Render(2205)), 1000) << "the voice does not speak";
                        if (c.message != WM_NULL) host::SendMessage(GetAppWindow(), c.message, c.wParam, 0);
                    }},
                   {30, [&](CGameApp&) {
                        // A stopped voice fades out over its first 5 ms (220 frames).
                        const std::vector<int16_t> out = audio.Render(2205);
                        EXPECT_EQ(loud(std::vector<int16_t>(out.begin() + 2 * 220, out.end())) == 0, c.silent);
                        ran = true;
                    }}});
        EXPECT_TRUE(ran);
    }
}

// Skipping runs the frames unpaced; when Ctrl is let go they are paced at 30
// a second again.
TEST_F(RunningGame, FramesArePacedAgainWhenSkippingEnds) {
    WriteStory("[top]\r\n\x82\xA0<KW>\r\n<WinClear>\r\n<Jump top>\r\n");
    FrameProbe probe;
    std::vector<uint32_t> skipping, after;
    std::vector<uint32_t>* times = nullptr;
    probe.step = [&] {
        if (times) times->push_back(host::TimeMs());
    };
    PlaySteps({{20, [&](CGameApp& app) {
                    app.GetTaskList()->AddTask(&probe, 1);
                    host::SendMessage(GetAppWindow(), WM_KEYDOWN, VK_CONTROL, 0);
                }},
               {25, [&](CGameApp&) { times = &skipping; }},
               {60, [&](CGameApp& app) {
                    ASSERT_EQ(app.GetGameMain()->IsSkipping(), 1);
                    times = nullptr;
                    host::SendMessage(GetAppWindow(), WM_KEYUP, VK_CONTROL, 0);
                }},
               {70, [&](CGameApp&) { times = &after; }},
               {140, [&](CGameApp& app) {
                    times = nullptr;
                    EXPECT_EQ(app.GetGameMain()->IsSkipping(), 0);
                    app.GetTaskList()->RemoveTask(&probe);
                }}});
    ASSERT_GE(skipping.size(), 10u);
    EXPECT_LE(skipping.back() - skipping.front(), skipping.size()) << "skipping frames wait for nothing";
    ASSERT_GE(after.size(), 31u);
    EXPECT_NEAR(static_cast<double>(after.back() - after[after.size() - 31]), 1000.0, 2.0) << "30 frames a second";
}

// Clicks and keys queued behind a click or Enter go with it: a double click
// turns one page, and a key pressed during a click does not start skipping.
TEST_F(RunningGame, InputQueuedBehindAClickOrEnterIsDropped) {
    const LPARAM at = MAKELPARAM(300, 300);
    struct Case {
        const char* what;
        std::vector<std::pair<UINT, WPARAM>> messages;
        int pages;  // pages turned
    };
    const Case cases[] = {
        {"one click", {{WM_LBUTTONDOWN, 0}, {WM_LBUTTONUP, 0}}, 1},
        {"a double click", {{WM_LBUTTONDOWN, 0}, {WM_LBUTTONUP, 0}, {WM_LBUTTONDOWN, 0}, {WM_LBUTTONUP, 0}}, 1},
        {"Enter and a click", {{WM_KEYUP, VK_RETURN}, {WM_LBUTTONDOWN, 0}, {WM_LBUTTONUP, 0}}, 1},
        {"Enter twice: a release is not queued input", {{WM_KEYUP, VK_RETURN}, {WM_KEYUP, VK_RETURN}}, 2},
        {"Ctrl pressed during a click", {{WM_LBUTTONDOWN, 0}, {WM_KEYDOWN, VK_CONTROL}, {WM_LBUTTONUP, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshInstall();
        WriteStory("\x82\xA0<KW>\r\n<WinClear>\r\n\x82\xA2<KW>\r\n<WinClear>\r\n\x82\xA4<KW>\r\n<WinClear>\r\n"
                   "\x82\xA6<KW>\r\n<WinClear>\r\n\x82\xA8<KW>\r\n");
        int before = -1, turned = -1, skipping = -1;
        PlaySteps({{20, [&](CGameApp& app) {
                        app.GetGameSystem()->GetSystemData().GetSettings().nTextSpeed = 0;
                        before = app.GetGameSystem()->GetHistory()->GetCount();
                        for (auto [message, wParam] : c.messages)
                            host::PostMessage(GetAppWindow(), message, wParam, message == WM_KEYUP || message == WM_KEYDOWN ? 0 : at);
                    }},
                   {60, [&](CGameApp& app) {
                        turned = app.GetGameSystem()->GetHistory()->GetCount() - before;
                        skipping = app.GetGameMain()->IsSkipping();
                    }}});
        EXPECT_EQ(turned, c.pages);
        EXPECT_EQ(skipping, 0);
    }
}

}  // namespace

namespace {

// What the window shows as last presented: the brightest channel of the
// message window's rows, and the page's colour above them.
int BrightestInWindowRows() {
    host::Presenter& p = host::GetPresenter();
    const uint8_t* bits = p.PictureBits();
    int brightest = 0;
    for (int y = 400; bits && y < 600; ++y)
        for (int x = 0; x < 700; ++x)
            for (int c = 0; c < 3; ++c) brightest = std::max<int>(brightest, bits[y * p.PicturePitch() + x * 4 + c]);
    return brightest;
}
uint32_t PageColour() {
    host::Presenter& p = host::GetPresenter();
    uint32_t c = 0;
    if (p.PictureBits()) std::memcpy(&c, p.PictureBits() + 100 * p.PicturePitch() + 400 * 4, 4);
    return c & 0xFFFFFF;
}

// Space fades the message window out over the page in 100 ms: the frames
// between go from the page with its window to the page alone, and the page
// itself stays as it was throughout.
TEST_F(RunningGame, SpaceFadesTheWindowOutOverThePage) {
    WriteStory("<BgSetColor 0,0,128>\r\n<UpDate>\r\n\x82\xA0\x82\xA0\x82\xA0\x82\xA0<KW>\r\n");
    // Per presented frame: the brightest channel of the window's rows, and
    // the page's colour above them.
    struct Seen {
        int brightest;
        uint32_t page;
    };
    std::vector<Seen> after;
    std::vector<Seen>* seen = nullptr;
    const auto look = [&](const RECT&) {
        if (seen) seen->push_back({BrightestInWindowRows(), PageColour()});
    };
    PlaySteps({{30, [&](CGameApp&) {
                    host::GetPresenter().SetPresentHookForTest(look);
                    seen = &after;
                    host::SendMessage(GetAppWindow(), WM_KEYUP, VK_SPACE, 0);
                }},
               {50, [&](CGameApp&) {
                    seen = nullptr;
                    host::GetPresenter().SetPresentHookForTest({});
                }}});
    ASSERT_GE(after.size(), 3u);
    // The fade's first frame is the page with its window.
    const int shown = after.front().brightest, hidden = after.back().brightest;
    EXPECT_GT(shown, hidden + 64) << "the window's text shows first, not at the end";
    EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                            [&](const Seen& s) { return s.brightest > hidden + 16 && s.brightest < shown - 16; }))
        << "no frame between the window and the page alone";
    // (A blend of a colour with itself may come out one step lower.)
    for (const Seen& s : after) {
        EXPECT_EQ(s.page >> 8, 0u) << "the page under the fade";
        EXPECT_NEAR(static_cast<int>(s.page & 0xFF), 128, 1) << "the page under the fade";
    }
}

}  // namespace

namespace {

// The system screen fades in over the scene as it was shown: the fade's
// first frame is the page, and the page gives way to the screen. The message
// window fades with the page, unless the script keeps it over effects
// (WinDisplay), when it stays as it is.
TEST_F(RunningGame, TheSystemScreenFadesInFromTheSceneAsShown) {
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over ? "WinDisplay ON" : "WinDisplay OFF");
        FreshInstall();
        WriteStory(std::string("<BgSetColor 0,0,128>\r\n<UpDate>\r\n") + (over ? "<WinDisplay ON>\r\n" : "") +
                   "\x82\xA0\x82\xA0\x82\xA0<KW>\r\n");
        std::vector<uint32_t> page;  // per presented frame
        std::vector<int> window;
        bool watching = false;
        const auto look = [&](const RECT&) {
            if (!watching) return;
            page.push_back(PageColour());
            window.push_back(BrightestInWindowRows());
        };
        PlaySteps({{30, [&](CGameApp&) {
                        host::GetPresenter().SetPresentHookForTest(look);
                        watching = true;
                        host::SendMessage(GetAppWindow(), WM_COMMAND, IDM_SYSTEM, 0);
                    }},
                   {90, [&](CGameApp& app) {
                        watching = false;
                        host::GetPresenter().SetPresentHookForTest({});
                        EXPECT_TRUE(app.GetTaskList()->HasTask(app.GetSystemScreen()));
                    }}});
        ASSERT_GE(page.size(), 4u);
        EXPECT_NEAR(static_cast<int>(page.front() & 0xFF), 128, 2) << "the fade begins with the page";
        EXPECT_EQ(page.front() >> 8, 0u) << "the fade begins with the page";
        EXPECT_NE(page.back(), page.front()) << "the screen replaces the page";
        // Between them the page gives way step by step.
        int between = 0;
        for (size_t i = 0; i < page.size(); ++i) {
            if (page[i] == page.front() || page[i] == page.back()) continue;
            ++between;
            if (over)
                EXPECT_EQ(window[i], window.front()) << "frame " << i << ": the window stays over the fade";
            else
                EXPECT_LT(window[i], window.front() - 16) << "frame " << i << ": the window fades with the page";
        }
        EXPECT_GE(between, 3);
    }
}

}  // namespace

namespace {

// Left and Right over the open bar move the pointer itself onto the button
// they choose, 30 pixels into it.
TEST_F(RunningGame, BarKeysMoveThePointerOntoTheirButton) {
    host::FakeWindowBackend* fake = host::UseFakeWindowBackend();
    std::vector<std::pair<int, int>> warps;
    PlaySteps({{20, [&](CGameApp&) { host::SendMessage(GetAppWindow(), WM_KEYUP, VK_ESCAPE, 0); }},
               {30, [&](CGameApp& app) {
                    ASSERT_EQ(app.GetGameMain()->IsBarOpen(), 1);
                    fake->warps.clear();
                    for (WPARAM key : {VK_RIGHT, VK_LEFT, VK_LEFT}) host::SendMessage(GetAppWindow(), WM_KEYUP, key, 0);
                    for (const POINT& p : fake->warps) warps.emplace_back(p.x, p.y);
                }}});
    // Button 6 from none, then 12 from 6, then 11.
    EXPECT_EQ(warps, (std::vector<std::pair<int, int>>{{70, 421}, {694, 421}, {590, 421}}));
}

}  // namespace
