// Scripts, num.csv and the read-flag table taken from a real script archive.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "host/codec/ffmpeg_log.h"
#include "platform/files/archive.h"
#include "platform/files/scramble_keys.h"
#include "support/archive_writer.h"
#include "support/cp932.h"
#include "text/message_page.h"

namespace {

using testsupport::DataFixture;
using testsupport::Sj;

// Writes small script archives to disk, opens them through CArchive and steps the game system over
// them, so that loading, calls, read flags and library preloading run on real archive data. A test
// calls OpenArchive first, since that binds the archive the system reads from, and StartState
// before any Step, since stepping works on the state it fetches. Tests that look at flags fill the
// read-flag table between those two stages and the stepping. The fixture owns the archive and
// hands the system a bare pointer, so the archive has to stay alive while a bound system reads.
class ScriptArchive : public DataFixture {
protected:
    // Writes the archive, opens it and binds it to the system.
    void OpenArchive(const std::vector<std::pair<std::string, std::string>>& entries, bool damageLast = false) {
        testsupport::ArchiveWriter writer;
        writer.SetKey(kDefaultArchiveKey);
        writer.SetCompressed(true);
        size_t last = 0;
        // Keeps the index of the entry added last, the one damageLast spoils; damageLast therefore
        // needs at least one entry, or back() has nothing to return.
        for (const auto& [name, text] : entries) last = writer.Add(name, text);
        // The last entry claims more than its data expand to: listed, but unreadable.
        if (damageLast) writer.SetExpandedSize(last, 9 * static_cast<uint32_t>(entries.back().second.size()));
        archivePath = folder.string() + "/script.arc";
        ASSERT_TRUE(writer.WriteTo(archivePath));
        // A second call destroys the earlier archive here, so every system still in use must be
        // bound to the new one; the fixture's own is, a few lines down.
        archive = std::make_unique<CArchive>();
        archive->SetKey(kDefaultArchiveKey);
        ASSERT_EQ(archive->Open(archivePath), 1);
        system->SetScriptArchive(archive.get());
    }
    // Needs a system but no archive. The buffers are allocated before the state is fetched, and
    // the pages are cleared so that character counts start from nothing.
    void StartState() {
        ASSERT_EQ(system->GetSystemData().AllocStateBuffers(), 1);
        state = system->GetSystemData().GetState();
        for (MessagePage& page : state->pages) ClearMessagePage(page);
    }
    LineResult Step() { return system->StepLine(*state); }

    std::string archivePath;
    std::unique_ptr<CArchive> archive;
    GameState* state = nullptr;
};

const char kNumCsv[] = "name,init,min,max\r\nv,0,0,100\r\nG_seen,0,0,1\r\n";

TEST_F(ScriptArchive, CallsAcrossScriptsReturnToTheCaller) {
    // main.txt splits into the JumpR (statement 0), "after" (1), the KW tag (2), "bye" (3) and the
    // end mark. The call therefore stores 1, the statement after the JumpR, as its return point.
    OpenArchive({{"main.txt", "<JumpR sub,lib.txt>after<KW>bye\r\n#"},
                 {"lib.txt", "x<KW>[sub]<Mov v,7><Jump end>[skip]<Mov v,1>[end]<Return>"},
                 {"num.csv", kNumCsv}});
    ASSERT_EQ(system->LoadVariableCsv("num.csv"), 1);
    StartState();
    ASSERT_EQ(system->GetSystemData().ReadReadFlags(), 1);
    ASSERT_EQ(system->LoadScript(*state, "main.txt"), 1);

    EXPECT_EQ(Step(), kLineJumped);
    EXPECT_STREQ(state->szScript, "lib.txt");
    EXPECT_EQ(state->nCallDepth, 1);
    EXPECT_STREQ(state->szCallScript[0], "main.txt");
    EXPECT_EQ(state->nCallStatement[0], 1);
    EXPECT_EQ(Step(), kLineExecute);  // Mov
    EXPECT_EQ(Step(), kLineJumped);   // Jump end
    EXPECT_EQ(Step(), kLineJumped);   // Return
    EXPECT_STREQ(state->szScript, "main.txt");
    EXPECT_EQ(state->nCallDepth, 0);
    EXPECT_EQ(state->nStatement, 1);
    // 7 shows that the jump to "end" passed over the "skip" part; falling through would have left
    // 1.
    EXPECT_EQ(system->GetVariables().GetValue("v"), 7);
    EXPECT_EQ(Step(), kLineExecute);   // "after"
    EXPECT_EQ(Step(), kLineWaitClick);
    // main.txt's one flag, at ordinal 1 of its range.
    const ReadFlagTable& table = system->GetSystemData().GetReadFlagTable();
    // The index is looked up rather than written down, because names are sorted and lib.txt comes
    // ahead of main.txt.
    const int32_t mainIndex = table.FindName("main.txt");
    ASSERT_GE(mainIndex, 0);
    EXPECT_EQ(*table.FlagAt(mainIndex, 1), 1);
    EXPECT_EQ(Step(), kLineExecute);
    EXPECT_EQ(Step(), kLineEndMark);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ScriptArchive, JumpToAnotherScriptStartsAtItsLabel) {
    OpenArchive({{"a.txt", "<Jump there,B.TXT>"}, {"b.txt", "one<KW>[there]two"}});
    StartState();
    system->GetSystemData().ReadReadFlags();
    ASSERT_EQ(system->LoadScript(*state, "a.txt"), 1);
    EXPECT_EQ(Step(), kLineJumped);
    // The state keeps the name as the command spelled it, not as the archive lists it.
    EXPECT_STREQ(state->szScript, "B.TXT");
    // "one" is statement 0 and its KW tag statement 1, so the label leads to 2.
    EXPECT_EQ(state->nStatement, 2);
    EXPECT_EQ(system->GetSystemData().GetScriptIndex(), 1);  // found without regard to case
    EXPECT_TRUE(boxes.empty());
}

// A script that plays a movie has FFmpeg's libraries mapped ahead of it,
// without a hold (the movie's end lets them go); a script without one, or
// one that only names the word in its text, leaves them alone.
TEST_F(ScriptArchive, AScriptWithAMovieHasItsLibrariesLoadedAhead) {
    // plain.txt holds both near misses: the command's word outside a tag, and a tag whose name
    // merely begins with it.
    OpenArchive({{"plain.txt", "MoviePlay is only a word here<KW>\r\n<MoviePlayer x>\r\n#"},
                 {"movie.txt", "first<KW>\r\n<MoviePlay op.mkv>\r\n#"}});
    StartState();
    // Drops whatever an earlier test in the same process left mapped, which would otherwise make
    // the first check fail.
    host::UnloadIdleFfmpeg();
    ASSERT_EQ(system->LoadScript(*state, "plain.txt"), 1);
    // The preload has to be waited for; otherwise "not prefetched" could pass merely because the
    // work had not finished.
    host::WaitForFfmpegPrefetch();
    EXPECT_FALSE(host::FfmpegPrefetched());
    ASSERT_EQ(system->LoadScript(*state, "movie.txt"), 1);
    host::WaitForFfmpegPrefetch();
    EXPECT_TRUE(host::FfmpegPrefetched());
    EXPECT_FALSE(host::FfmpegLoaded()) << "no hold taken";
    host::UnloadIdleFfmpeg();
    EXPECT_FALSE(host::FfmpegPrefetched());
}

// Coming back into a script past its movie (a call's return) loads nothing.
TEST_F(ScriptArchive, AReturnPastTheMovieLeavesTheLibrariesAlone) {
    // The movie is statement 0 and the call statement 1, so the return loads movie.txt again at
    // statement 2, with no movie ahead of it.
    OpenArchive({{"movie.txt", "<MoviePlay op.mkv>\r\n<JumpR sub,lib.txt>\r\nafter<KW>\r\n#"},
                 {"lib.txt", "[sub]\r\n<Return>\r\n#"}});
    StartState();
    ASSERT_EQ(system->GetSystemData().ReadReadFlags(), 1);
    ASSERT_EQ(system->LoadScript(*state, "movie.txt"), 1);
    host::WaitForFfmpegPrefetch();
    ASSERT_TRUE(host::FfmpegPrefetched());
    host::UnloadIdleFfmpeg();  // the movie's end
    ASSERT_FALSE(host::FfmpegPrefetched());
    Step();
    EXPECT_EQ(Step(), kLineJumped);
    EXPECT_EQ(Step(), kLineJumped);
    EXPECT_EQ(std::string(state->szScript), "movie.txt");
    EXPECT_EQ(state->nStatement, 2);
    host::WaitForFfmpegPrefetch();
    EXPECT_FALSE(host::FfmpegPrefetched());
}

TEST_F(ScriptArchive, FailedLoadsChangeNothing) {
    // A script beyond 16 MiB is refused unread, one just at it reads.
    std::string atLimit = "x", beyond = "y";
    atLimit.resize(16u << 20, 'x');
    beyond.resize((16u << 20) + 1, 'y');
    // broken.txt must stay last, because the flag damages the last entry: its 10 bytes are listed
    // as 90.
    OpenArchive({{"a.txt", "one<KW>two"}, {"huge.txt", beyond}, {"big.txt", atLimit}, {"broken.txt", "never read"}},
                true);
    StartState();
    // Filled by hand, so the entries are not read to count their tags and the unreadable one plays
    // no part before the loop.
    system->GetSystemData().GetReadFlagTable().Build({{"a.txt", 1}, {"big.txt", 0}});
    ASSERT_EQ(system->LoadScript(*state, "a.txt"), 1);
    // Moves off the start, so that a failed load which reset the position would show.
    state->nStatement = 2;
    struct Case {
        const char* name;
        const char* box;  // UTF-8
    } cases[] = {
        {"missing.txt", "スクリプトサイズが取得できませんでした"},
        {"a_name_of_thirty_two_bytes_a.txt", "スクリプトサイズが取得できませんでした"},
        {"broken.txt", "スクリプトファイルが読み込めませんでした"},
        {"huge.txt", "スクリプト領域確保できませんでした"},
    };
    // After each refusal the name, the position and the parsed text must still be a.txt's; its
    // three statements are "one", the KW tag and "two".
    for (const Case& c : cases) {
        boxes.clear();
        EXPECT_EQ(system->LoadScript(*state, c.name), 0) << c.name;
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text, Sj(c.box)) << c.name;
        EXPECT_EQ(boxes[0].caption, "ERROR");
        EXPECT_STREQ(state->szScript, "a.txt");
        EXPECT_EQ(state->nStatement, 2);
        EXPECT_EQ(system->GetScriptSource().GetStatementCount(), 3);
    }
    // The old script still runs from where it was: statement 2 prints the three letters of "two".
    EXPECT_EQ(Step(), kLineExecute);
    EXPECT_EQ(state->pages[0].nCharCount, 3);
    boxes.clear();
    EXPECT_EQ(system->LoadScript(*state, "big.txt"), 1);
    EXPECT_EQ(boxes.size(), 0u);
    // Sixteen MiB of plain letters without a tag or line break make a single statement.
    EXPECT_EQ(system->GetScriptSource().GetStatementCount(), 1);
}

TEST_F(ScriptArchive, NumCsvMissingIsReported) {
    OpenArchive({{"a.txt", "x"}});
    EXPECT_EQ(system->LoadVariableCsv("num.csv"), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Sj("スクリプトがありません"));
    EXPECT_EQ(boxes[0].caption, "ERROR");
}

TEST_F(ScriptArchive, FlagTableIsBuiltFromTheArchiveOnceAndReadBack) {
    OpenArchive({{"B.txt", "<KW>b"},
                 {"a.txt", "/*<KW>*/x<KW>y<kw>"},
                 {"num.csv", "h\r\n<KW>,1,2,3\r\n"},
                 {"empty.txt", ""}});
    CSystemData& data = system->GetSystemData();
    ASSERT_EQ(data.ReadReadFlags(), 1);
    const ReadFlagTable& table = data.GetReadFlagTable();
    ASSERT_EQ(table.GetNameCount(), 4);
    const char* names[] = {"a.txt", "b.txt", "empty.txt", "num.csv"};
    // Order and lower case come from the table, not the archive. a.txt counts 2 because the tag
    // inside the comment is left out while the lower-case one counts; num.csv counts 0 despite its
    // tag.
    const int32_t counts[] = {2, 1, 0, 0};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(table.GetName(i), names[i]);
        EXPECT_EQ(table.GetFlagCount(i), counts[i]) << names[i];
    }
    // Each name takes 36 bytes and each flag one: 4 + 144 + 3 + 100000 = 100151.
    EXPECT_EQ(table.GetSize(), 4u + 36 * 4 + 3 + 100000);
    EXPECT_TRUE(boxes.empty());
    data.SetReadFlag(1, 1, 1);
    ASSERT_EQ(data.WriteReadFlags(), 1);

    // The next run reads the file and keeps its table, though the archive has grown.
    OpenArchive({{"a.txt", "<KW>"}, {"b.txt", "<KW>"}, {"c.txt", "<KW>"}});
    auto again = MakeSystem();
    again->SetScriptArchive(archive.get());
    ASSERT_EQ(again->GetSystemData().ReadReadFlags(), 1);
    const ReadFlagTable& read = again->GetSystemData().GetReadFlagTable();
    ASSERT_EQ(read.GetSize(), table.GetSize());
    EXPECT_EQ(std::memcmp(read.GetBytes(), table.GetBytes(), read.GetSize()), 0);
    // A script added since the table was written is not found, rather than given a new entry.
    EXPECT_EQ(again->GetSystemData().FindScriptIndex("c.txt"), -1);
    EXPECT_EQ(boxes.size(), 1u);
}

// A script beyond the bound the game reads scripts with never runs (it is
// refused unread), so it is not read to count its tags either: it gets no
// flags, and a log line names it. One at the bound is counted as ever. The
// two lie in a sparse archive, each in a region of its own: tags at its head,
// zeros to its end.
TEST_F(ScriptArchive, AScriptBeyondTheBoundIsNotReadToCountItsTags) {
    constexpr uint32_t kLimit = CGameSystem::kScriptLimit;
    testsupport::ArchiveWriter writer;
    writer.SetKey(kDefaultArchiveKey);
    // Uncompressed, so that stored and expanded sizes agree and the heads written straight into
    // the file are read as they are.
    writer.SetCompressed(false);
    writer.Add("atlimit.txt", std::string_view("<KW>"));
    writer.Add("beyond.txt", std::string_view("<KW>"));
    writer.Add("small.txt", std::string_view("x<KW>y<KW>z<KW>"));
    // Taken before the entries are redirected: the length of the ordinary archive, and so the
    // first byte free for the two big regions.
    const uint32_t end = static_cast<uint32_t>(writer.Build().size());
    const struct {
        size_t entry;
        uint32_t offset, size;
        const char* head;
    } big[] = {{0, end, kLimit, "<KW>a<KW>"}, {1, end + kLimit, kLimit + 1, "<KW>b<KW>c<KW>d<KW>"}};
    for (const auto& b : big) {
        writer.SetOffset(b.entry, b.offset);
        writer.SetStoredSize(b.entry, b.size);
        writer.SetExpandedSize(b.entry, b.size);
    }
    archivePath = folder.string() + "/script.arc";
    ASSERT_TRUE(writer.WriteTo(archivePath));
    // The regions run from end to end + kLimit, and from there for kLimit + 1 bytes; the file must
    // reach the end of the second. Growing it fills the new part with zeros.
    std::filesystem::resize_file(archivePath, uint64_t{end} + kLimit + kLimit + 1);
    {
        // Opening for reading as well as writing keeps the existing contents, where writing alone
        // would empty the file. The block closes the stream, so the heads are on disk before the
        // archive is opened.
        std::fstream f(archivePath, std::ios::binary | std::ios::in | std::ios::out);
        for (const auto& b : big) {
            f.seekp(b.offset);
            f.write(b.head, static_cast<std::streamsize>(std::strlen(b.head)));
        }
        ASSERT_TRUE(f.good());
    }
    archive = std::make_unique<CArchive>();
    archive->SetKey(kDefaultArchiveKey);
    ASSERT_EQ(archive->Open(archivePath), 1);
    system->SetScriptArchive(archive.get());

    CSystemData& data = system->GetSystemData();
    ASSERT_EQ(data.ReadReadFlags(), 1);
    const ReadFlagTable& table = data.GetReadFlagTable();
    ASSERT_EQ(table.GetNameCount(), 3);
    const char* names[] = {"atlimit.txt", "beyond.txt", "small.txt"};
    // atlimit.txt gives 2, not the 1 of its first text, which proves the redirected region was
    // read; beyond.txt gives 0 although its head holds four tags.
    const int32_t counts[] = {2, 0, 3};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(table.GetName(i), names[i]);
        EXPECT_EQ(table.GetFlagCount(i), counts[i]) << names[i];
    }
    EXPECT_EQ(table.GetSize(), 4u + 36 * 3 + 5 + 100000);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(logs.size(), 1u) << ::testing::PrintToString(logs);
    EXPECT_NE(logs[0].find("beyond.txt"), std::string::npos) << logs[0];
    EXPECT_NE(logs[0].find(std::to_string(kLimit)), std::string::npos) << logs[0];
}

TEST_F(ScriptArchive, CountingAMissingEntryShowsItsName) {
    OpenArchive({{"a.txt", "<KW>"}});
    EXPECT_EQ(system->GetSystemData().CountKwInFile("gone.txt"), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Sj("既読情報がありません"));
    EXPECT_EQ(boxes[0].caption, "gone.txt");
    // A .csv name gives 0 without a lookup message, whatever its case, so the box count stays at
    // the one from gone.txt.
    EXPECT_EQ(system->GetSystemData().CountKwInFile("GONE.CSV"), 0);
    EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
