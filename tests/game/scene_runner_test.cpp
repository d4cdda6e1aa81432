// The scene's frame logic on a test clock: typing at the text speed, a click
// completing the page and the next one going on, timed waits, auto mode,
// skipping up to unread text, the per-frame statement budget, the end of a
// script without "#" and a served request keeping the script out of its
// frame. Voices play on the null sound output, which moves only
// when a test renders it, so a voice plays until the test stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "game/scene_fixture.h"
#include "game/script/script_text.h"
#include "host/timer/clock.h"
#include "platform/app/mouse.h"
#include "support/cp932.h"

namespace {

using testsupport::Sj;

class SceneRunner : public ::testing::Test, public testsupport::SceneFixture {
protected:
    void SetUp() override {
        SetUpScene(kPixelFormat8888);
        Settings() = SystemSettings{};
    }
    void TearDown() override { TearDownScene(); }

    // Starts a new game on the script (UTF-8 here, CP932 in the archive).
    void NewGame(const std::string& utf8, int kwCount = 8) {
        testsupport::ArchiveWriter w;
        w.SetKey("SCRIPTKEY");
        w.Add("s.txt", Sj(utf8));
        ASSERT_TRUE(w.WriteTo(temp.File("script.arc")));
        scripts.SetKey("SCRIPTKEY");
        ASSERT_EQ(scripts.Open(temp.File("script.arc")), 1);
        system->SetScriptArchive(&scripts);
        system->GetSystemData().GetReadFlagTable().Build({{"s.txt", kwCount}});
        ASSERT_EQ(scene->NewGame("s.txt"), 1);
    }
    SystemSettings& Settings() { return system->GetSystemData().GetSettings(); }
    void Frame(uint32_t ms = 0) {
        clock.Advance(ms);
        scene->EventProc();
    }
    int Shown() const {
        const TextReveal& r = scene->GetReveal();
        int n = 0;
        for (int i = 0; i < r.nCount; ++i) n += r.entries[i].bShown;
        return n;
    }
    CSoundBuffer* Voice(int i = 0) { return system->GetChannelBuffer(kFirstVoiceChannel + i); }
    void PlayVoice(int i) { ASSERT_EQ(system->GetSoundChannel(kFirstVoiceChannel + i)->Play(2, "v.ogg", 0), 0); }
    void StopVoice(int i) { system->GetSoundChannel(kFirstVoiceChannel + i)->Stop(); }

    host::FakeClock clock{100000};
    CArchive scripts;
};

TEST_F(SceneRunner, TypesOneCharacterPerTwentyMillisecondsOfTextSpeed) {
    Settings().nTextSpeed = 3;
    NewGame("あいうえお<KW>\r\n#");
    Frame();  // the script runs up to the click wait
    EXPECT_EQ(scene->GetPageWait(), 1);
    EXPECT_EQ(scene->GetRevealState(), 8);
    EXPECT_EQ(scene->GetReveal().nCount, 5);
    EXPECT_EQ(scene->GetReveal().nInterval, 60);
    Frame();
    EXPECT_EQ(Shown(), 1);
    Frame(60);  // not more than the interval
    EXPECT_EQ(Shown(), 1);
    Frame(1);
    EXPECT_EQ(Shown(), 2);
    for (int i = 0; i < 3; ++i) Frame(61);
    EXPECT_EQ(Shown(), 5);
    Frame(61);  // the last one done ends the typing
    EXPECT_EQ(scene->GetRevealState(), 0);
    Frame();
    EXPECT_EQ(scene->GetRevealState(), -1);
    EXPECT_EQ(scene->GetPageWait(), 1);
}

TEST_F(SceneRunner, SpeedZeroAndThePageOverrideShowThePageWhole) {
    struct Case {
        int32_t settings;
        uint8_t overrideOn;
        int32_t overrideSpeed;
        int32_t interval;
    } cases[] = {{0, 0, 5, 0}, {4, 0, 0, 80}, {4, 1, 0, 0}, {0, 1, 2, 40}, {-3, 0, 0, -60}};
    for (const Case& c : cases) {
        Settings().nTextSpeed = c.settings;
        NewGame("あい<KW>\r\n#");
        state->bSpeedOverride = c.overrideOn;
        state->nOverrideSpeed = c.overrideSpeed;
        Frame();
        EXPECT_EQ(scene->GetReveal().nInterval, c.interval) << c.settings;
        EXPECT_EQ(scene->GetRevealState(), c.interval > 0 ? 8 : 0) << c.settings;
    }
}

TEST_F(SceneRunner, AClickCompletesThePageTheNextGoesOnAndStopsTheVoices) {
    Settings().nTextSpeed = 5;
    NewGame("あいう<KW>えお<KW>\r\n#");
    Frame();
    Frame();
    ASSERT_EQ(scene->GetRevealState(), 8);
    PlayVoice(0);
    scene->RequestAdvance();
    Frame();
    EXPECT_EQ(scene->GetRevealState(), -1) << "the click completes the typing";
    EXPECT_EQ(scene->GetPageWait(), 1);
    EXPECT_EQ(Voice(0)->IsPlaying(), 1);
    const int32_t statement = state->nStatement;
    scene->RequestAdvance();
    Frame();
    EXPECT_EQ(scene->GetPageWait(), 1) << "the script ran on to the next click wait";
    EXPECT_GT(state->nStatement, statement);
    EXPECT_EQ(Voice(0)->IsPlaying(), 0);
    // The page goes on: the three characters already there are not typed again.
    EXPECT_EQ(scene->GetReveal().nNext, 3);
    EXPECT_EQ(scene->GetReveal().nCount, 5);
    EXPECT_EQ(scene->GetRevealState(), 8);
}

TEST_F(SceneRunner, AClickWaitWithoutNewTextNeedsNoClickToFinishTyping) {
    Settings().nTextSpeed = 2;
    NewGame("あい<KW><KW>\r\n#");
    Frame();
    for (int i = 0; i < 4; ++i) Frame(41);
    ASSERT_EQ(scene->GetRevealState(), -1);
    scene->RequestAdvance();
    Frame();  // on to the second wait: nothing new to type
    ASSERT_EQ(scene->GetRevealState(), 8);
    Frame();
    EXPECT_EQ(scene->GetRevealState(), 0);
    Frame();
    EXPECT_EQ(scene->GetRevealState(), -1);
}

TEST_F(SceneRunner, ATimedWaitEndsByItselfAndAClickDoesNotShortenIt) {
    Settings().nTextSpeed = 0;
    NewGame("<TW 2000>あ<KW>\r\n#");
    Frame();
    ASSERT_EQ(scene->GetTimedWait().nActive, 1);
    const int32_t statement = state->nStatement;
    for (int i = 0; i < 3; ++i) {
        scene->RequestAdvance();
        Frame(500);
    }
    EXPECT_EQ(state->nStatement, statement);
    Frame(500);  // 2000 ms: not more than the duration yet
    EXPECT_EQ(state->nStatement, statement);
    Frame(1);
    EXPECT_EQ(scene->GetTimedWait().nActive, 0);
    EXPECT_EQ(state->nStatement, statement + 2) << "the script went on without a click";
}

TEST_F(SceneRunner, ATimedWaitOfMinusOneEndsAtOnce) {
    NewGame("<TW -1>#");
    Frame();
    EXPECT_EQ(scene->GetTimedWait().nDuration, 0);
    Frame(1);
    EXPECT_EQ(scene->GetTimedWait().nActive, 0);
}

TEST_F(SceneRunner, AutoModeClicksAfterThePageOrAfterTheVoice) {
    Settings().nTextSpeed = 0;
    Settings().nAutoWait = 1;       // (1 + 1) x 500 ms
    Settings().nAutoWaitVoice = 3;  // 3 x 500 ms
    NewGame("あ<KW>い<KW>う<KW>\r\n#");
    Settings().nAutoMode = 1;  // a new game starts with auto mode off
    Frame();  // to the first click wait
    Frame();  // the page whole: the wait starts
    ASSERT_EQ(scene->GetAutoWait().nActive, 1);
    EXPECT_EQ(scene->GetAutoWait().nDuration, 1000);
    const int32_t first = state->nStatement;
    Frame(1000);
    EXPECT_EQ(scene->GetAdvanceRequest(), 0);
    Frame(1);
    EXPECT_EQ(scene->GetAdvanceRequest(), 1);
    Frame();  // the click ends the page wait and the script runs on
    EXPECT_GT(state->nStatement, first);

    // With a voice, the wait starts only when the voice has ended.
    PlayVoice(2);
    Frame();  // the page whole, no wait
    EXPECT_EQ(scene->GetRevealState(), -1);
    EXPECT_EQ(scene->GetAutoWait().nActive, 0);
    Frame(5000);
    EXPECT_EQ(scene->GetAutoWait().nActive, 0);
    StopVoice(2);
    Frame();
    ASSERT_EQ(scene->GetAutoWait().nActive, 1);
    EXPECT_EQ(scene->GetAutoWait().nDuration, 1500);
}

TEST_F(SceneRunner, SkippingStopsAtTheFirstUnreadPageAndReplaysItsVoices) {
    Settings().nTextSpeed = 2;
    NewGame("一<KW>二<KW>三<KW>\r\n#", 3);
    CSystemData& data = system->GetSystemData();
    const int32_t script = data.FindScriptIndex("s.txt");
    data.SetReadFlag(script, 0, 1);
    data.SetReadFlag(script, 1, 1);
    CopyToField(state->pages[0].szVoice[0], "v_001.ogg");
    scene->SetSkipping(1);
    int frames = 0;
    while (scene->IsSkipping() && frames < 50) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(scene->IsSkipping(), 0);
    EXPECT_EQ(scene->GetPageWait(), 1);
    EXPECT_EQ(data.GetKwOrdinal(), 3) << "the third page is the unread one";
    CSoundChannel* voice = system->GetSoundChannel(kFirstVoiceChannel);
    EXPECT_EQ(voice->GetFileName(), "v_001.ogg");
    EXPECT_EQ(voice->GetBuffer()->IsPlaying(), 1);
}

TEST_F(SceneRunner, SkippingRunsOnThroughUnreadTextWhenTheSwitchIsOnOrAutoModeIs) {
    for (auto [runOn, autoMode] : {std::pair{1, 0}, {0, 1}}) {
        Settings().nRunOnUnread = runOn;
        NewGame("一<KW>二<KW>三<KW>四<KW>五<KW>六<KW>\r\n#", 6);
        Settings().nAutoMode = autoMode;
        scene->SetSkipping(1);
        for (int i = 0; i < 8; ++i) Frame();
        EXPECT_GE(system->GetSystemData().GetKwOrdinal(), 2) << runOn << autoMode;
        EXPECT_EQ(scene->IsSkipping(), 1) << runOn << autoMode;
    }
}

// Under the input lock nothing the player does ends a page wait, so a timed
// wait that skipping passes by must leave none behind: the script goes on
// without the clock moving. The lock still holds the player's clicks, and a
// timed wait that is not skipped waits its time under it.
TEST_F(SceneRunner, UnderTheInputLockSkippingPassesTimedWaitsThatOnlyTheClockEndsOtherwise) {
    const std::string script =
        "一<KW>\r\n<WinClear>\r\n<SysLock ON>\r\n<TW 300>\r\n<TW 450>\r\n<TW 0>\r\n<SysLock OFF>\r\n二<KW>\r\n#";
    CSystemData& data = system->GetSystemData();
    auto passFirstPage = [&] {
        state->nInputLock = 0;  // a new game leaves it as it was
        Frame();
        scene->RequestAdvance();
        Frame();  // on to the first timed wait
        ASSERT_EQ(state->nInputLock, 1);
    };

    // Skipping: both waits pass with the clock standing still, on to the
    // second page.
    NewGame(script, 4);
    for (int kw = 0; kw < 2; ++kw) data.SetReadFlag(data.FindScriptIndex("s.txt"), kw, 1);
    scene->SetSkipping(1);
    for (int i = 0; i < 20 && state->nInputLock != 1; ++i) Frame();
    ASSERT_EQ(state->nInputLock, 1) << "skipping met the first wait";
    for (int i = 0; i < 20 && state->nInputLock != 0; ++i) Frame();
    EXPECT_EQ(state->nInputLock, 0) << "the waits are passed";
    EXPECT_EQ(scene->GetTimedWait().nActive, 0);
    EXPECT_EQ(std::string(state->pages[0].cells[0].text), Sj("二"));

    // Not skipping: a click under the lock does nothing, the wait ends by
    // the clock alone, 300 ms after its line.
    NewGame(script, 2);
    passFirstPage();
    ASSERT_EQ(scene->GetTimedWait().nActive, 1);
    EXPECT_EQ(scene->GetTimedWait().nDuration, 300);
    const int32_t statement = state->nStatement;
    scene->RequestAdvance();
    Frame(300);
    EXPECT_EQ(state->nStatement, statement);
    Frame(1);
    EXPECT_EQ(scene->GetTimedWait().nDuration, 450) << "on to the second wait";

    // Skipping that ends at the wait's own line (its page is unread) leaves
    // a wait that the clock ends as if it had never been skipped.
    scene->ResetScene();
    NewGame(script, 2);
    passFirstPage();
    ASSERT_EQ(scene->GetTimedWait().nDuration, 300);
    scene->SetSkipping(1);
    data.SetPageRead(0);
    Frame(301);  // the first wait over, the second is met while skipping
    EXPECT_EQ(scene->IsSkipping(), 0);
    EXPECT_EQ(scene->GetTimedWait().nActive, 1);
    EXPECT_EQ(scene->GetTimedWait().nDuration, 450);
    const int32_t second = state->nStatement;
    Frame(450);
    EXPECT_EQ(state->nStatement, second);
    Frame(1);
    EXPECT_GT(state->nStatement, second);
    Frame(1);  // the wait of 0 ms after it
    EXPECT_EQ(state->nInputLock, 0);
}

// A script saved with LF line ends puts on the page what the same script
// with CR LF does: the line end is no character, and the page's second line
// does not move down.
TEST_F(SceneRunner, AScriptWithLfLineEndsFillsThePageAsWithCrLf) {
    for (const std::string e : {"\r\n", "\n"}) {
        SCOPED_TRACE(e == "\n" ? "LF" : "CR LF");
        NewGame("あ" + e + "い<KW>" + e + "#" + e);
        Frame();
        ASSERT_EQ(scene->GetPageWait(), 1);
        const MessagePage& page = state->pages[0];
        ASSERT_EQ(PageCellCount(page), 2);
        EXPECT_EQ(std::string(page.cells[0].text), Sj("あ"));
        EXPECT_EQ(std::string(page.cells[1].text), Sj("い"));
        EXPECT_EQ(page.cells[1].nY, page.cells[0].nY);
        EXPECT_GT(page.cells[1].nX, page.cells[0].nX);
    }
}

TEST_F(SceneRunner, AFlowOnlyLoopYieldsAfterTenThousandStatements) {
    NewGame("[L]\r\n<Jump L>\r\n#");
    logs.clear();
    Frame();
    Frame();
    const auto budget = std::count_if(logs.begin(), logs.end(),
                                      [](const std::string& l) { return l.find("10000 statements") != std::string::npos; });
    EXPECT_EQ(budget, 2) << "one line per frame";
    EXPECT_EQ(scene->GetScriptEndRequest(), 0);
}

TEST_F(SceneRunner, AFrameOfSlowStatementsYieldsAfterTwentyMilliseconds) {
    NewGame("[L]\r\n<Jump L>\r\n#");
    logs.clear();
    clock.SetStepPerReading(1);
    Frame();
    Frame();
    clock.SetStepPerReading(0);
    const auto cut = std::count_if(logs.begin(), logs.end(),
                                   [](const std::string& l) { return l.find("20 ms") != std::string::npos; });
    EXPECT_EQ(cut, 2) << "one line per frame";
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& l) { return l.find("10000 statements") != std::string::npos; }),
              0);
    EXPECT_EQ(scene->GetScriptEndRequest(), 0);
}

TEST_F(SceneRunner, AFlowFaultInALoopShowsOneBoxAndEndsTheRun) {
    struct Case {
        const char* what;
        const char* script;
        const char* box;
    } cases[] = {
        {"call stack overflow", "[a]\r\n<JumpR a>\r\n<Jump a>\r\n#", "JumpRのスタック数がオーバーしました。"},
        {"jump to a missing script", "[a]\r\n<Jump b,none.txt>\r\n<Jump a>\r\n#", "スクリプトサイズが取得できませんでした"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewGame(c.script);
        scene->Start();  // the row before stopped it
        boxes.clear();
        logs.clear();
        for (int i = 0; i < 200 && boxes.size() < 2; ++i) Frame();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, Sj(c.box));
        EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                                [](const std::string& l) { return l.find("run ends") != std::string::npos; }),
                  1);
        EXPECT_EQ(scene->GetWaitLink().IsBlocked(), 1) << "the scene stopped as at the end of a script";
    }
}

TEST_F(SceneRunner, TheEndOfAScriptWithoutTheEndMarkStopsTheScene) {
    NewGame("あ<KW>");
    Frame();
    scene->RequestAdvance();
    Frame();  // the click ends the page and the run meets the end
    EXPECT_EQ(scene->GetScriptEndRequest(), 1);
    Frame();
    EXPECT_EQ(scene->GetScriptEndRequest(), 0);
    EXPECT_EQ(scene->GetWaitLink().IsBlocked(), 1) << "the scene stopped";
}

TEST_F(SceneRunner, ANewGameWhoseScriptIsMissingRunsNothingOfTheOldOne) {
    NewGame("あ<KW>\r\n#");
    ASSERT_GT(system->GetScriptSource().GetStatementCount(), 0);
    ASSERT_EQ(scene->NewGame("none.txt"), 1);
    EXPECT_EQ(system->GetScriptSource().GetStatementCount(), 0);
    Frame();
    EXPECT_EQ(scene->GetScriptEndRequest(), 1);
    EXPECT_EQ(scene->GetPageWait(), 0);
}

TEST_F(SceneRunner, APickedChoiceJumpsToItsLabelAndClearsThePage) {
    NewGame(
        "どうする？<KW>\r\n<SltAdd 0,行く,「行く」>\r\n<SltAdd 1,やめる,「やめる」>\r\n<SltRun>\r\n"
        "[行く]\r\n行った<KW>\r\n#\r\n[やめる]\r\nやめた<KW>\r\n#");
    for (int i = 0; i < 10 && state->nSelectionMode != 1; ++i) {
        scene->RequestAdvance();
        Frame();
    }
    ASSERT_EQ(state->nSelectionMode, 1);
    EXPECT_EQ(state->nChoiceCount, 2);
    EXPECT_EQ(PageCellCount(state->pages[0]), 0);
    RECT row{};
    ASSERT_EQ(scene->GetSelect().GetRowRect(1, &row), 1);
    g_Mouse.SetPosition((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    Frame();
    EXPECT_EQ(scene->GetHoverChoice(), 1);
    scene->RequestAdvance();
    Frame();
    EXPECT_EQ(state->nSelectionMode, 0);
    EXPECT_EQ(PageCellCount(state->pages[0]), 0) << "the pick takes its frame; the label runs in the next";
    Frame();
    EXPECT_EQ(std::string(state->pages[0].cells[0].text), Sj("や"));
}

// Whatever the frame serves of the player's or the script's requests is all
// it does: the script, which nothing else holds back here, runs only in a
// frame that served none.
TEST_F(SceneRunner, AServedRequestTakesTheWholeFrame) {
    struct Case {
        const char* what;
        std::function<void()> ask;  // may run frames of its own that serve nothing of the script
        std::function<void()> check;
    };
    const Case cases[] = {
        {"the bar's key opens the bar", [&] { scene->RequestBar(); }, [&] { EXPECT_EQ(scene->IsBarOpen(), 1); }},
        {"the bar's key while skipping is dropped",
         [&] {
             scene->SetSkipping(1);
             scene->RequestBar();
         },
         [&] {
             EXPECT_EQ(scene->IsBarOpen(), 0);
             EXPECT_EQ(scene->GetBarRequest(), 0);
         }},
        {"a click away from the open bar's buttons closes it",
         [&] {
             scene->SetBarOpen(1);
             g_Mouse.SetPosition(400, 100);
             scene->RequestAdvance();
         },
         [&] { EXPECT_EQ(scene->IsBarOpen(), 0); }},
        {"a click on the auto icon presses it",
         [&] {
             Settings().nButtonBar = 1;
             state->nSystemIcons = 1;
             g_Mouse.SetPosition(750, 540);
             scene->RequestAdvance();
         },
         [&] { EXPECT_EQ(scene->GetPendingCommand(), CGameMain::kCommandAuto); }},
        {"the backlog's key", [&] { scene->RequestBacklog(); }, [&] { EXPECT_EQ(scene->GetBacklogRequest(), 0); }},
        {"the settings screen, asked for a frame before",
         [&] {
             scene->RequestSystemScreen();
             Frame();  // the command's frame
         },
         [&] { EXPECT_EQ(scene->GetPendingCommand(), 0); }},
        // Last: it stops the scene.
        {"the script's return to the title", [&] { scene->RequestTitleReturn(0); },
         [&] { EXPECT_EQ(scene->GetWaitLink().IsBlocked(), 1) << "the scene stopped"; }},
    };
    // Asked nothing, the same frame runs the script up to its click wait.
    NewGame("あいう<KW>\r\n#");
    const int32_t first = state->nStatement;
    Frame();
    EXPECT_GT(state->nStatement, first);
    EXPECT_EQ(PageCellCount(state->pages[0]), 3);
    EXPECT_EQ(scene->GetPageWait(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings() = SystemSettings{};
        NewGame("あいう<KW>\r\n#");
        scene->SetBarOpen(0);
        scene->SetSkipping(0);
        g_Mouse.SetPosition(0, 0);
        const int32_t statement = state->nStatement;
        c.ask();
        Frame();
        c.check();
        EXPECT_EQ(state->nStatement, statement) << "the script ran in the request's frame";
        EXPECT_EQ(PageCellCount(state->pages[0]), 0);
        EXPECT_EQ(scene->GetPageWait(), 0);
    }
}

}  // namespace
