// The flip-book: InstantChange.csv read from the script archive, the
// definitions it refuses, the frames shown by their times on a clock that may
// wrap, the repeats, the skip, and the last frame left as the background.
#include "effects/instant_change_effect.h"

#include <climits>

#include "effect_fixture.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "game/script/script_text.h"
#include "host/text/sj_literal.h"
#include "support/cp932.h"

namespace {

using effecttest::Rgb;
using testsupport::Listed;
using testsupport::Sj;
using testsupport::SolidPicture;

// Plays flip-books defined by a table that Define writes into a script archive and loads back,
// with pictures taken from a picture archive set up beforehand. The pictures are solid and differ
// in red, so Shown can tell from one pixel of the target which frame is up. Start checks the
// definition, loads the frames and draws the first; the task list then advances them by the fake
// clock. The tests also follow what a run leaves behind: message boxes, the waiter, the running
// flag, the freed frames and the game state.
class InstantChange : public ::testing::Test, public effecttest::EffectFixture {
public:
    void SetUp() override {
        SetUpEffects(kPixelFormat8888);
        UsePictures({{"p0.bmp", SolidPicture(W, H, {10, 0, 0})},
                     {"p1.bmp", SolidPicture(W, H, {20, 0, 0})},
                     {"p2.bmp", SolidPicture(W, H, {30, 0, 0})},
                     {std::string(31, 'n') + "", SolidPicture(8, 8, {40, 0, 0})}});
        CSystemData& data = app->GetGameSystem()->GetSystemData();
        // The state buffers have to exist before the next line dereferences GetState; the end of a
        // sequence records its last picture there.
        ASSERT_EQ(data.AllocStateBuffers(), 1);
        app->GetGameSystem()->ResetGameState(*data.GetState());
        back = Solid(W, H, {0, 0, 0});
    }
    void TearDown() override { TearDownEffects(); }
    // The table as the script archive would give it, read through LoadDefinitions.
    void Define(const std::string& utf8Text) {
        testsupport::ArchiveWriter w;
        w.SetKey("SCRIPTKEY");
        // The writer and the reader use the same key, and the text goes through Sj like the
        // expected message texts, since the count key contains Japanese characters.
        w.Add("InstantChange.csv", Sj(utf8Text));
        ASSERT_TRUE(w.WriteTo(temp.File("script.arc")));
        app->GetScriptArchive()->SetKey("SCRIPTKEY");
        ASSERT_EQ(app->GetScriptArchive()->Open(temp.File("script.arc")), 1);
        ASSERT_EQ(book.LoadDefinitions(), 1);
    }
    // Red 10, 20 and 30 give 0, 1 and 2; a target that is still black gives -1.
    int Shown() { return At(back, 5, 5).r / 10 - 1; }

    CInstantChangeEffect book;
    CDirectDrawSurface* back = nullptr;
};

TEST_F(InstantChange, RefusedDefinitionsShowTheirCodeAndRunNothing) {
    // One byte longer than the 31-byte name in the picture archive. Cut to 31 bytes it would find
    // that picture, so the expected load error proves that a shortened name is not accepted.
    const std::string big(32, 'n');
    struct Case {
        const char* what;
        std::string table;
        const char* code;
    };
    // The code tells the stage that failed: 00 for a count that is missing or not positive, 02 for
    // a missing frame key, 01 for a picture that does not load. The huge count gives 02 because
    // a_1 is already missing.
    const Case cases[] = {
        {"no count", "b_枚数=1\r\n", "0ｘ00"},
        {"a count that is not a number", "a_枚数=x\r\na_0=p0.bmp,1\r\n", "0ｘ00"},
        {"a count of 0", "a_枚数=0\r\na_0=p0.bmp,1\r\n", "0ｘ00"},
        {"a negative count", "a_枚数=-3\r\na_0=p0.bmp,1\r\n", "0ｘ00"},
        {"a frame key missing", "a_枚数=2\r\na_0=p0.bmp,1\r\n", "0ｘ02"},
        {"an absurd count", "a_枚数=2147483647\r\na_0=p0.bmp,1\r\n", "0ｘ02"},
        {"a picture that cannot be loaded", "a_枚数=2\r\na_0=p0.bmp,1\r\na_1=none.bmp,2\r\n", "0ｘ01"},
        {"a name of 32 bytes whose cut form exists", "a_枚数=1\r\na_0=" + big + ",1\r\n", "0ｘ01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The book is shared by the cases, so the table is emptied first; otherwise a key from an
        // earlier case could complete a later definition.
        book.GetTable().Clear();
        Define(c.table);
        boxes.clear();
        // Set by hand so that the check at the end of the loop can show that a refused start
        // leaves the flag as it was.
        app->SetEffectRunning(1);
        EXPECT_EQ(book.Start(back, "a", 1), 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, Sj("InstantChange.csvの定義に誤りがあります。") + Sj(c.code));
        EXPECT_EQ(boxes[0].caption, "ERROR");
        EXPECT_FALSE(Listed(&book));
        // Matters most for the missing second picture, where frame 0 had already been loaded when
        // frame 1 failed.
        EXPECT_EQ(book.GetFrameCount(), 0) << "the frames so far are freed";
        EXPECT_EQ(app->IsEffectRunning(), 1);
    }
}

TEST_F(InstantChange, SplittingClearsBothFieldsAndTakesAtMostTwo) {
    struct Case {
        const char* value;
        int fields;
        const char* name;
        const char* time;
    };
    const Case cases[] = {{"p0.bmp,100", 2, "p0.bmp", "100"},
                          {"p1.bmp", 1, "p1.bmp", ""},
                          {"p2.bmp,5,extra", 2, "p2.bmp", "5"},
                          {",7", 2, "", "7"},
                          {"", 1, "", ""}};
    // Fills both fields with longer text first, so that anything a later split fails to clear
    // would show.
    book.SplitValue("long.bmp,123456");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The result counts the fields found, and an empty value still counts as one; a third
        // field is dropped without raising the count.
        EXPECT_EQ(book.SplitValue(c.value), c.fields);
        EXPECT_STREQ(book.m_szField[0], c.name);
        EXPECT_STREQ(book.m_szField[1], c.time) << "nothing left from the value before";
    }
    book.SplitValue(std::string(40, 'x') + "," + std::string(40, '9'));
    // Each field keeps 31 characters and the terminator, so 40 characters are cut.
    EXPECT_EQ(std::strlen(book.m_szField[0]), 31u);
    EXPECT_EQ(std::strlen(book.m_szField[1]), 31u);
}

TEST_F(InstantChange, FramesFollowTheirTimesAndTheLastBecomesTheBackground) {
    Define("// 注\r\na_枚数=3\r\na_0=p0.bmp,100\r\na_1=p1.bmp,250\r\na_2=p2.bmp,400\r\n");
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        app->SetEffectRunning(flag);
        // The wrap comes 256 ms into the sequence, while frame 2 is up.
        clock.Set(0xFFFFFF00u);  // the sequence runs across the clock's wrap
        ASSERT_EQ(book.Start(back, "a", 1), 1);
        Wait(&book);
        EXPECT_EQ(Shown(), 0) << "frame 0 at once";
        // The times count from the start of the cycle, and a frame stays up until its time is
        // exceeded: at 100 ms frame 0 still shows, at 101 ms frame 1. Likewise 250 and 251 ms
        // bring frame 2, and 400 and 401 ms the end.
        FrameAfter(100);
        EXPECT_EQ(Shown(), 0);
        FrameAfter(1);
        EXPECT_EQ(Shown(), 1);
        FrameAfter(149);
        EXPECT_EQ(Shown(), 1);
        FrameAfter(1);
        EXPECT_EQ(Shown(), 2);
        FrameAfter(149);
        EXPECT_TRUE(Listed(&book));
        FrameAfter(1);
        EXPECT_FALSE(Listed(&book));
        EXPECT_EQ(Shown(), 2);
        EXPECT_EQ(waiter.IsSignaled(), 1);
        EXPECT_EQ(app->IsEffectRunning(), flag) << "the flag keeps its value";
        EXPECT_EQ(book.GetFrameCount(), 0);
    }
    GameState& state = *app->GetGameSystem()->GetSystemData().GetState();
    // Both the shown and the current state take the last picture's name, so the scene's record
    // agrees with what is left on the target.
    EXPECT_STREQ(state.shown.layers[0].szFile, "p2.bmp");
    EXPECT_STREQ(state.current.layers[0].szFile, "p2.bmp");
    CSystemData& data = app->GetGameSystem()->GetSystemData();
    // Seen flags are looked up by the picture's index in the archive, and the frames before the
    // last must be marked as well.
    for (const char* name : {"p0.bmp", "p1.bmp", "p2.bmp"})
        EXPECT_EQ(data.GetSeenFlag(static_cast<int32_t>(app->GetPictureArchive()->Find(name)->dwIndex)), 1) << name;
}

TEST_F(InstantChange, RepeatsReplayTheTimesAndASkipEndsOnTheLastFrame) {
    Define("a_枚数=2\r\na_0=p0.bmp,100\r\na_1=p1.bmp,200\r\n");
    ASSERT_EQ(book.Start(back, "a", 2), 1);
    FrameAfter(101);
    EXPECT_EQ(Shown(), 1);
    FrameAfter(100);  // the wrap: frame 0 again, its time counted anew
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(book.GetRepeatsLeft(), 1);
    // The second cycle counts from the frame that wrapped, at 201 ms, not from the nominal end at
    // 200 ms; otherwise 101 ms would have passed here and frame 1 would show.
    FrameAfter(100);
    EXPECT_EQ(Shown(), 0);
    FrameAfter(1);
    EXPECT_EQ(Shown(), 1);
    FrameAfter(100);
    EXPECT_FALSE(Listed(&book));

    for (int repeats : {0, -5, INT_MIN}) {
        SCOPED_TRACE(repeats);
        ASSERT_EQ(book.Start(back, "a", repeats), 1);
        EXPECT_EQ(book.GetRepeatsLeft(), 1) << "one cycle";
        // Either step goes beyond the last time of 200 ms, so a single cycle has to be over after
        // the second frame.
        FrameAfter(300);
        FrameAfter(300);
        EXPECT_FALSE(Listed(&book));
    }

    ASSERT_EQ(book.Start(back, "a", 1000), 1);
    Wait(&book);
    // The clock does not move after the click, so the skip alone ends the run, with almost all of
    // the 1000 repeats outstanding and the last frame shown instead of frame 0.
    Send(WM_LBUTTONUP);
    Frame();
    EXPECT_FALSE(Listed(&book));
    EXPECT_EQ(Shown(), 1);
    EXPECT_EQ(waiter.IsSignaled(), 1);
}

TEST_F(InstantChange, AMissingTableShowsWhatCouldNotBeHad) {
    testsupport::ArchiveWriter w;
    w.SetKey("SCRIPTKEY");
    // The archive opens normally and holds an entry, so the failure comes from the lookup of the
    // table and not from the archive.
    w.Add("other.txt", std::string("x"));
    ASSERT_TRUE(w.WriteTo(temp.File("script.arc")));
    app->GetScriptArchive()->SetKey("SCRIPTKEY");
    ASSERT_EQ(app->GetScriptArchive()->Open(temp.File("script.arc")), 1);
    EXPECT_EQ(book.LoadDefinitions(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "InstantChange.csv" + Sj("のサイズ取得が出来ませんでした。"));
    EXPECT_EQ(boxes[0].caption, "ERROR");
}

// A table beyond 4 MiB (4,194,304 bytes) is refused unread, as one that finds
// no room, with a log line naming the bound; one just at it reads.
TEST_F(InstantChange, ATableBeyondFourMiBIsRefusedWithALogLine) {
    std::string atLimit = "a=p0.bmp\r\n", beyond = "a=p0.bmp\r\n";
    // Padding with spaces sets the exact byte size, 4 * 1024 * 1024, while the one definition in
    // front stays the same.
    atLimit.resize(4194304, ' ');
    beyond.resize(4194305, ' ');
    for (const auto& [table, loads] : {std::pair{atLimit, 1}, std::pair{beyond, 0}}) {
        SCOPED_TRACE(table.size());
        boxes.clear();
        logs.clear();
        testsupport::ArchiveWriter w;
        w.SetKey("SCRIPTKEY");
        w.Add("InstantChange.csv", table);
        ASSERT_TRUE(w.WriteTo(temp.File("script.arc")));
        app->GetScriptArchive()->SetKey("SCRIPTKEY");
        ASSERT_EQ(app->GetScriptArchive()->Open(temp.File("script.arc")), 1);
        EXPECT_EQ(book.LoadDefinitions(), loads);
        if (loads) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_TRUE(logs.empty()) << ::testing::PrintToString(logs);
        } else {
            // The box is the one for memory that could not be had, so the log line is what tells
            // the size limit apart from a real shortage.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "InstantChange.csv" + Sj("の領域確保が出来ませんでした。"));
            EXPECT_EQ(logs, std::vector<std::string>{"InstantChange.csv is larger than 4194304 bytes; refused"});
        }
    }
}

}  // namespace
