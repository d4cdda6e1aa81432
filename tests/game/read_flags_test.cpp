/*
 * Tests the table that remembers which pages of each script were read, from its bytes in memory
 * through kidoku.dat to its use by running scripts. The table is one block: a count, the names, an
 * offset per script, the flags and spare room; a script's index and a KW ordinal together address
 * one flag byte. Only the names are scrambled in the file, and a file whose header or size can't
 * be right is replaced by a table built from the script archive. In a script, each KW looks up its
 * flag, reports whether the page was read before, then sets it. The script must be found by name
 * when it is loaded, or its KWs store nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "game/data/read_flag_table.h"
#include "platform/files/archive.h"
#include "platform/files/scramble_keys.h"
#include "support/archive_writer.h"
#include "support/odd_files.h"
#include "script_fixture.h"
#include "support/cp932.h"

namespace {

using testsupport::DataFixture;
using testsupport::ScriptFixture;
using testsupport::Sj;

// Names with their number of KW tags. The middle one has none, so it shares its offset with the
// script after it.
std::vector<std::pair<std::string, int32_t>> ThreeScripts() {
    return {{"a.txt", 3}, {"names.csv", 0}, {"z.txt", 2}};
}

TEST(ReadFlagTable, BuildLaysOutCountNamesOffsetsAndRoom) {
    ReadFlagTable table;
    ASSERT_TRUE(table.Build(ThreeScripts()));
    const uint8_t* b = table.GetBytes();
    // Four bytes of count, 32 of name and 4 of offset for each script, 3 + 0 + 2 flags, then
    // 100,000 bytes of room: 100,117 in all.
    ASSERT_EQ(table.GetSize(), 4u + 36 * 3 + 5 + 100000);
    int32_t v;
    std::memcpy(&v, b, 4);
    EXPECT_EQ(v, 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 4), "a.txt");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 4 + 32), "names.csv");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 4 + 64), "z.txt");
    const int32_t offsets[] = {0, 3, 3};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(&v, b + 4 + 96 + 4 * i, 4);
        EXPECT_EQ(v, offsets[i]);
        EXPECT_EQ(table.GetOffset(i), offsets[i]);
    }
    // A script's count is the distance to the next offset: 3 - 0 = 3 for the first, 3 - 3 = 0 for
    // the second. The last has no next offset, so the room is taken off the end: 5 - 3 = 2.
    EXPECT_EQ(table.GetFlagCount(0), 3);
    EXPECT_EQ(table.GetFlagCount(1), 0);
    EXPECT_EQ(table.GetFlagCount(2), 2);  // from the table's size
}

TEST(ReadFlagTable, FlagsAreAddressedOnlyInsideTheirScript) {
    ReadFlagTable table;
    ASSERT_TRUE(table.Build(ThreeScripts()));
    // Ordinals start at 1 and are added to the offset as they are, so the flag lies at area +
    // offset + ordinal. Script 2 has offset 3, which puts its ordinal 2 at area + 5, one byte past
    // the five counted flags and into the room. Ordinal 0 has no flag, though area + 0 exists.
    const size_t area = 4 + 36 * 3;
    struct Case {
        int32_t script, ordinal;
        long long at;  // -1: no flag
    } cases[] = {
        {0, 0, -1}, {0, 1, area + 1}, {0, 3, area + 3}, {0, 4, -1}, {1, 1, -1},
        {2, 1, area + 4}, {2, 2, area + 5}, {2, 3, -1}, {-1, 1, -1}, {3, 1, -1}, {0, -1, -1},
    };
    for (const Case& c : cases) {
        const uint8_t* p = table.FlagAt(c.script, c.ordinal);
        if (c.at < 0) {
            EXPECT_EQ(p, nullptr) << c.script << "/" << c.ordinal;
        } else {
            EXPECT_EQ(p - table.GetBytes(), c.at) << c.script << "/" << c.ordinal;
        }
    }
}

TEST(ReadFlagTable, FindFoldsAsciiCaseOnEveryByte) {
    ReadFlagTable table;
    // In CP932 the two kana are 83 41 and 83 61. Their second bytes are "A" and "a" in ASCII, so
    // folding every byte makes the names equal, and a search for either gives the first one, 1.
    ASSERT_TRUE(table.Build({{"abc.txt", 1}, {Sj("ア"), 1}, {Sj("ヂ"), 1}}));
    EXPECT_EQ(table.FindName("ABC.TXT"), 0);
    EXPECT_EQ(table.FindName("abc.tx"), -1);
    // The archive folded its names the same way, trail bytes included.
    EXPECT_EQ(table.FindName(Sj("ア")), 1);
    EXPECT_EQ(table.FindName(Sj("ヂ")), 1);
}

TEST(ReadFlagTable, CountsKwTagsInRawBytes) {
    // The tag must be exactly "<KW", in capitals, followed at once by ">" or by the end of the
    // text. Script comments are not skipped, so a tag inside one counts too.
    struct Case {
        const char* text;
        int32_t count;
    } cases[] = {
        {"<KW>", 1}, {"<KW", 1},      {"<<KW>", 1}, {"<kw>", 0},        {"< KW>", 0},
        {"<KWx>", 0}, {"<KW >", 0},   {"/*<KW>*/<KW>", 2}, {"<K", 0},   {"a<KW>b<KW>c<KW>", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSystemData::CountKwTags(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)), c.count)
            << c.text;
}

class ReadFlagFiles : public DataFixture {};

TEST_F(ReadFlagFiles, WrittenReadBackAndNamesScrambledWithTheKey) {
    CSystemData& data = system->GetSystemData();
    ASSERT_TRUE(data.GetReadFlagTable().Build(ThreeScripts()));
    // Script 2 starts at offset 3, so its second flag is the byte at 3 + 2 in the flag area, which
    // is checked in the file below.
    ASSERT_EQ(data.SetReadFlag(2, 2, 1), 1);
    ASSERT_EQ(data.WriteReadFlags(), 1);

    const std::vector<uint8_t> file = ReadFile(SysFile("kidoku.dat"));
    ASSERT_EQ(file.size(), data.GetReadFlagTable().GetSize());
    const std::string key = kDefaultKidokuKey;
    const char* plain = "z.txt";
    for (size_t j = 0; j < 32; ++j) {
        const uint8_t p = j < 5 ? static_cast<uint8_t>(plain[j]) : 0;
        const size_t at = 4 + 64 + j;  // name 2
        // Each name byte has a key byte added, modulo 256. The key's position counts from the
        // start of all names, not of this one, hence 64 + j, and it repeats every 4 bytes. The
        // zero padding is scrambled as well, so from j = 5 on the file shows the key bytes
        // themselves.
        EXPECT_EQ(file[at], static_cast<uint8_t>(p + key[(64 + j) % 4])) << j;
    }
    EXPECT_EQ(file[4 + 36 * 3 + 3 + 2], 1);
    // The table in memory stays plain.
    EXPECT_EQ(data.GetReadFlagTable().GetName(2), "z.txt");

    // A second system starts without a table, so what it holds can come only from the file.
    auto again = MakeSystem();
    ASSERT_EQ(again->GetSystemData().ReadReadFlags(), 1);
    const ReadFlagTable& read = again->GetSystemData().GetReadFlagTable();
    ASSERT_EQ(read.GetSize(), data.GetReadFlagTable().GetSize());
    EXPECT_EQ(std::memcmp(read.GetBytes(), data.GetReadFlagTable().GetBytes(), read.GetSize()), 0);
    int32_t flag = -1;
    EXPECT_EQ(again->GetSystemData().GetReadFlag(2, 2, &flag), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ReadFlagFiles, MissingFileIsBuiltAndWrittenAtOnce) {
    CSystemData& data = system->GetSystemData();
    ASSERT_EQ(data.ReadReadFlags(), 1);
    EXPECT_FALSE(data.GetReadFlagTable().IsEmpty());
    // Without a script archive the new table has no names: the 4 bytes of its count and the room.
    EXPECT_EQ(ReadFile(SysFile("kidoku.dat")).size(), 4u + 100000);
}

TEST_F(ReadFlagFiles, AnotherKeyReadsOtherNames) {
    CSystemData& data = system->GetSystemData();
    data.SetReadFlagKey("abcd");
    ASSERT_TRUE(data.GetReadFlagTable().Build(ThreeScripts()));
    ASSERT_EQ(data.WriteReadFlags(), 1);
    auto again = MakeSystem();
    again->GetSystemData().ReadReadFlags();
    EXPECT_EQ(again->GetSystemData().GetReadFlagTable().FindName("a.txt"), -1);
    // The key has to be set before the file is read, since the names are unscrambled on reading
    // and the table in memory keeps no trace of the key.
    again = MakeSystem();
    again->GetSystemData().SetReadFlagKey("abcd");
    again->GetSystemData().ReadReadFlags();
    EXPECT_EQ(again->GetSystemData().GetReadFlagTable().FindName("a.txt"), 0);
    // A key of the wrong length is ignored and the one before it stays.
    data.SetReadFlagKey("toolong");
    EXPECT_EQ(data.GetReadFlagKey(), "abcd");
}

// A damaged kidoku.dat. The words are stored as they lie in memory, so a row can give the count,
// the names and the offsets as plain numbers.
struct BadFile {
    const char* what;
    std::vector<int32_t> words;  // written as the file's first words
    size_t extra;                // zero bytes after them
};

class BadReadFlagFiles : public DataFixture, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadReadFlagFiles, AreRebuilt) {
    const BadFile& c = GetParam();
    std::vector<uint8_t> bytes(c.words.size() * 4 + c.extra, 0);
    // An empty vector may give a null pointer, which memcpy must not get even for 0 bytes.
    if (!c.words.empty()) std::memcpy(bytes.data(), c.words.data(), c.words.size() * 4);
    WriteFile(SysFile("kidoku.dat"), bytes.data(), bytes.size());
    CSystemData& data = system->GetSystemData();
    // Gives 1 for a bad file as well, because rebuilding succeeded; only the log tells that the
    // old flags are gone.
    EXPECT_EQ(data.ReadReadFlags(), 1) << c.what;
    // Rebuilt from the (absent) archive: no names, 100,000 bytes of room.
    EXPECT_EQ(data.GetReadFlagTable().GetNameCount(), 0) << c.what;
    EXPECT_EQ(data.GetReadFlagTable().GetSize(), 4u + 100000) << c.what;
    EXPECT_EQ(ReadFile(SysFile("kidoku.dat")).size(), 4u + 100000) << c.what;
    EXPECT_FALSE(logs.empty());
}

// 1000 names need 36,000 bytes where the file has 104. For 0x7FFFFFFF, 36 times the count wraps to
// -36 in 32 bits, so a check in that width would let it pass. The offset 200 points past a flag
// area of 100 bytes, and 9 before 3 would give the first script -6 flags.
const BadFile kBadFiles[] = {
    {"shorter than the count", {}, 3},
    {"negative count", {-1}, 100},
    {"count beyond the file", {1000}, 100},
    {"count whose table overflows 32 bits", {0x7FFFFFFF}, 100},
    // n = 1: 32 name bytes (8 words) then the offset.
    {"negative offset", {1, 0, 0, 0, 0, 0, 0, 0, 0, -5}, 100},
    {"offset beyond the file", {1, 0, 0, 0, 0, 0, 0, 0, 0, 200}, 100},
    {"offsets out of order", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 3}, 100},
};

INSTANTIATE_TEST_SUITE_P(Files, BadReadFlagFiles, ::testing::ValuesIn(kBadFiles));

// A kidoku.dat larger than the scripts could index is rebuilt unread (and so
// never written back at its size). The bound: 4 + 36 bytes per entry of the
// script archive + a flag per four bytes of its entries (one more each, for a
// last "<KW" without its ">") + the room, never below 16 MiB and never above
// 64 MiB, however large the archive's index says its entries are.
TEST_F(ReadFlagFiles, ATableLargerThanTheScriptsCanIndexIsRebuiltUnread) {
    constexpr uint64_t kFloor = 16u << 20;
    // One entry claiming 80 MiB (a sparse archive): 20 Mi + 1 flags at most.
    const std::string arc = (folder / "Script.arc").string();
    testsupport::ArchiveWriter w;
    w.SetKey(kDefaultArchiveKey);
    w.SetCompressed(false);
    w.Add("big.csv", std::string_view("x"));
    w.SetExpandedSize(0, 80u << 20);
    w.SetStoredSize(0, 80u << 20);
    ASSERT_TRUE(w.WriteTo(arc));
    // The file is grown to the size its index claims, so the entry's data lies inside the archive
    // although only one byte was written.
    std::filesystem::resize_file(arc, w.OffsetOf(0) + (80u << 20));
    CArchive archive;
    archive.SetKey(kDefaultArchiveKey);
    ASSERT_EQ(archive.Open(arc), 1);
    // 80 MiB / 4 = 20,971,520 flags, plus 1 for an unclosed last tag, 40 bytes of count and entry,
    // and 100,000 of room: 21,071,561 bytes.
    const uint64_t withArchive = 4 + 36 * 1 + (20u << 20) + 1 + 100000;
    // Four entries claiming 512 MiB each would let 512 Mi flags through.
    const std::string hugeArc = (folder / "Huge.arc").string();
    testsupport::ArchiveWriter h;
    h.SetKey(kDefaultArchiveKey);
    h.SetCompressed(false);
    for (int i = 0; i < 4; ++i) {
        h.Add("s" + std::to_string(i) + ".txt", std::string_view("x"));
        // Only the expanded size is inflated here; the stored size stays at the one real byte.
        // Four times 512 MiB / 4 would allow 512 Mi flags, so the ceiling has to decide.
        h.SetExpandedSize(i, 512u << 20);
        h.SetStoredSize(i, 1);
    }
    ASSERT_TRUE(h.WriteTo(hugeArc));
    CArchive huge;
    huge.SetKey(kDefaultArchiveKey);
    ASSERT_EQ(huge.Open(hugeArc), 1);
    constexpr uint64_t kCeiling = 64u << 20;

    // The limits are tested in pairs, the largest size still read and one byte more, for the
    // floor, the archive's own bound and the ceiling.
    struct Case {
        const char* what;
        CArchive* archive;
        uint64_t size;
        bool read;
    } cases[] = {
        {"at the floor, no archive", nullptr, kFloor, true},
        {"past the floor, no archive", nullptr, kFloor + 1, false},
        {"past the floor, within what the archive's entries can hold", &archive, withArchive, true},
        {"past what the archive's entries can hold", &archive, withArchive + 1, false},
        {"2 GiB", &archive, 2ull << 30, false},
        {"at the ceiling, entries claiming more", &huge, kCeiling, true},
        {"past the ceiling, entries claiming more", &huge, kCeiling + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A table of no names: all of it is flags and room.
        std::filesystem::create_directories(SysFile("").parent_path());
        // A file of zeros has a count of 0, which makes it a valid table of any size; nothing but
        // the size check can turn it down.
        ASSERT_TRUE(testsupport::MakeSparseFile(SysFile("kidoku.dat").string(), c.size));
        auto fresh = MakeSystem();
        // Set before the read, because both the size limit and a rebuilt table are worked out from
        // this archive's entries.
        fresh->SetScriptArchive(c.archive);
        logs.clear();
        EXPECT_EQ(fresh->GetSystemData().ReadReadFlags(), 1);
        const ReadFlagTable& table = fresh->GetSystemData().GetReadFlagTable();
        if (c.read) {
            EXPECT_EQ(table.GetSize(), c.size);
        } else {
            // The entries contain no KW, so a rebuilt table is count, 36 bytes per entry and room:
            // 100,004 bytes without an archive, 100,040 for the one entry and 100,148 for the
            // four.
            const uint64_t built = 4 + 36 * (c.archive ? c.archive->GetEntries().size() : 0) + 100000;
            EXPECT_EQ(table.GetSize(), built);
            EXPECT_EQ(std::filesystem::file_size(SysFile("kidoku.dat")), built);
            ASSERT_FALSE(logs.empty());
            // The log has to give the size of the file that was refused, which can no longer be
            // seen on disk after the rebuild.
            EXPECT_NE(logs.front().find("kidoku.dat is " + std::to_string(c.size) + " bytes"), std::string::npos)
                << logs.front();
        }
    }
}

TEST_F(ReadFlagFiles, TableWithoutRoomStillAddressesNothingOutside) {
    // A valid header whose flag area is shorter than the room.
    std::vector<int32_t> words = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // 40 bytes of header and 3 of flags. Taking 100,000 bytes of room off a 3-byte area would go
    // below zero, so the last script must come out with 0 flags.
    std::vector<uint8_t> bytes(words.size() * 4 + 3, 0);
    std::memcpy(bytes.data(), words.data(), words.size() * 4);
    WriteFile(SysFile("kidoku.dat"), bytes.data(), bytes.size());
    CSystemData& data = system->GetSystemData();
    ASSERT_EQ(data.ReadReadFlags(), 1);
    EXPECT_EQ(data.GetReadFlagTable().GetNameCount(), 1);
    EXPECT_EQ(data.GetReadFlagTable().GetFlagCount(0), 0);
    int32_t flag = 7;
    // Reading a flag that doesn't exist still gives 1 and sets the value to 0, and storing one
    // gives 1 but changes no byte. A result of 0 is kept for having no table at all.
    EXPECT_EQ(data.GetReadFlag(0, 1, &flag), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(data.SetReadFlag(0, 1, 1), 1);
    EXPECT_EQ(std::memcmp(data.GetReadFlagTable().GetBytes() + 40, "\0\0\0", 3), 0);
}

TEST_F(ReadFlagFiles, FailedWriteKeepsTheTableAndAnEmptyOneWritesNothing) {
    CSystemData& data = system->GetSystemData();
    const char old[] = "old file";
    WriteFile(SysFile("kidoku.dat"), old, sizeof old);
    EXPECT_EQ(data.WriteReadFlags(), 0);  // no table yet
    EXPECT_EQ(ReadFile(SysFile("kidoku.dat")).size(), sizeof old);

    std::filesystem::remove(SysFile("kidoku.dat"));
    // A directory under the file's name makes opening it for writing fail.
    std::filesystem::create_directories(SysFile("kidoku.dat"));
    ASSERT_TRUE(data.GetReadFlagTable().Build(ThreeScripts()));
    EXPECT_EQ(data.WriteReadFlags(), 0);
    EXPECT_EQ(data.SetReadFlag(0, 1, 1), 1);
    EXPECT_EQ(data.GetReadFlagTable().GetName(0), "a.txt");
}

// Two scripts, so that marks landing outside the tested one show up: "test.txt" is index 1 and its
// flags follow the four of "other.txt".
class ReadFlagsInScripts : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        system->GetSystemData().GetReadFlagTable().Build({{"other.txt", 4}, {"test.txt", 3}});
    }
    const uint8_t* Flag(int ordinal) {
        return system->GetSystemData().GetReadFlagTable().FlagAt(1, ordinal);
    }
};

TEST_F(ReadFlagsInScripts, EachKwMarksItsPageAndASecondPassFindsItRead) {
    Load("a<KW>b<KW>c<KW>d");
    CSystemData& data = system->GetSystemData();
    EXPECT_EQ(data.GetScriptIndex(), 1);
    EXPECT_EQ(data.GetKwOrdinal(), 0);
    // The first pass finds each page unread and marks it, the second finds the marks. Setting
    // nStatement to 0 rewinds the script without loading it again.
    for (int pass = 0; pass < 2; ++pass) {
        state->nStatement = 0;
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(system->StepLine(*state), kLineExecute);
            EXPECT_EQ(system->StepLine(*state), kLineWaitClick);
            EXPECT_EQ(data.GetPageRead(), pass) << "KW " << k;
            EXPECT_EQ(*Flag(k), 1);
            // After KW k the ordinal reads k + 1, so it is 4 after the last one, although the
            // script has three flags.
            EXPECT_EQ(data.GetKwOrdinal(), k + 1);
        }
    }
    // The neighbouring script's flags were never touched.
    const ReadFlagTable& table = data.GetReadFlagTable();
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(*table.FlagAt(0, k), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ReadFlagsInScripts, LowerCaseKwReadsThePreviousFlag) {
    Load("<KW><kw>");
    EXPECT_EQ(system->StepLine(*state), kLineWaitClick);
    EXPECT_EQ(system->GetSystemData().GetPageRead(), 0);
    // The lower-case tag waits like the other but is not counted, so it looks at the flag that the
    // KW before it set a moment ago.
    EXPECT_EQ(system->StepLine(*state), kLineWaitClick);
    EXPECT_EQ(system->GetSystemData().GetPageRead(), 1);
}

TEST_F(ReadFlagsInScripts, KwWithoutAFlagStoresNothing) {
    // The statement after this KW is "#": its ordinal is -1.
    Load("<KW>#");
    EXPECT_EQ(system->StepLine(*state), kLineWaitClick);
    EXPECT_EQ(system->GetSystemData().GetPageRead(), 0);
    EXPECT_EQ(system->GetSystemData().GetKwOrdinal(), 0);
    const ReadFlagTable& table = system->GetSystemData().GetReadFlagTable();
    // Starts at the first byte after the header and runs through the room, so a store at ordinal
    // -1 or 0 would be found too.
    for (size_t i = 4 + 36 * 2; i < table.GetSize(); ++i) ASSERT_EQ(table.GetBytes()[i], 0) << i;
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ReadFlagsInScripts, UnknownScriptShowsItsBoxOncePerName) {
    Load("<KW><KW>", "new.txt");
    // The box comes while the script is loaded; the two KWs run afterwards find the index at -1
    // and show no further one.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Sj("既読ファイル名が検索できませんでした"));
    EXPECT_EQ(system->GetSystemData().GetScriptIndex(), -1);
    EXPECT_EQ(system->StepLine(*state), kLineWaitClick);
    EXPECT_EQ(system->StepLine(*state), kLineWaitClick);
    EXPECT_EQ(system->GetSystemData().GetPageRead(), 0);
    EXPECT_EQ(boxes.size(), 1u);
    // The name last complained about is compared with its case, while the lookup in the table
    // folds case. That is why "NEW.TXT" brings a second box and "Test.TXT" is found.
    Load("<KW>", "NEW.TXT");  // another spelling is another name
    EXPECT_EQ(boxes.size(), 2u);
    Load("<KW>", "Test.TXT");
    EXPECT_EQ(system->GetSystemData().GetScriptIndex(), 1);
}

TEST_F(ReadFlagsInScripts, WithoutATableOneBoxPerRun) {
    system->GetSystemData().GetReadFlagTable().Reset();
    Load("<KW><KW>");
    EXPECT_EQ(system->GetSystemData().GetScriptIndex(), -1);
    EXPECT_EQ(system->StepLine(*state), kLineWaitClick);
    EXPECT_EQ(system->StepLine(*state), kLineWaitClick);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Sj("既読情報が設定されていません"));
    EXPECT_EQ(boxes[0].caption, "ERROR");
    // Both calls give 0 without a table, and they stay silent because the box was already shown.
    int32_t flag = 5;
    EXPECT_EQ(system->GetSystemData().GetReadFlag(0, 1, &flag), 0);
    EXPECT_EQ(system->GetSystemData().SetReadFlag(0, 1, 1), 0);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ReadFlagsInScripts, OrdinalsCountThroughTheFollowingStatement) {
    // The count includes the statement after each KW, so KWs in a row skip
    // ordinal 1 and the last two share one.
    Load("<KW>[L]<KW><KW>");
    // Two KWs lie up to and including the statement after the label, hence 2. Running that KW
    // counts the one behind it as well, giving 3. The last KW has none after it and also gets 3,
    // so it finds its page read, and flags 1 and 2 stay clear.
    EXPECT_EQ(system->JumpToLabel(*state, "L"), 1);
    EXPECT_EQ(system->GetSystemData().GetKwOrdinal(), 2);
    EXPECT_EQ(system->StepLine(*state), kLineWaitClick);
    EXPECT_EQ(*Flag(3), 1);
    EXPECT_EQ(system->StepLine(*state), kLineWaitClick);
    EXPECT_EQ(system->GetSystemData().GetPageRead(), 1);
    EXPECT_EQ(*Flag(1), 0);
    EXPECT_EQ(*Flag(2), 0);
}

}  // namespace
