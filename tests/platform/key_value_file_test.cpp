/*
 * Checks the key and value table: parsing text, merging it into what is already held, loading from
 * disk or from an archive, and saving. Parse works on a byte range and adds pairs to the table,
 * and Load hands it the bytes only once they were read whole and within the size limit. A failed
 * Load therefore leaves the table as it was, and a failed Save leaves the old file. The disk cases
 * work in a temporary folder and compare the captured log lines as well.
 */
#include "platform/files/key_value_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/system/files.h"
#include "platform/files/archive.h"
#include "support/archive_writer.h"
#include "support/cp932.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace {

using Table = std::map<std::string, std::string>;
using testsupport::Sj;

// Each call starts from an empty table and returns a copy of it, so no case sees the pairs of
// another. The length goes along explicitly, as Parse takes a byte count.
Table Parsed(const std::string& text) {
    CKeyValueFile f;
    EXPECT_EQ(f.Parse(text.data(), static_cast<int>(text.size())), 1);
    return f.GetTable();
}

std::string ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(host::ReadWholeHostFile(path, bytes)) << path;
    return std::string(bytes.begin(), bytes.end());
}

void WriteFile(const std::string& path, const std::string& text) {
    // A fatal assertion ends only this helper, not the calling test, though the test is still
    // marked as failed.
    ASSERT_TRUE(host::WriteWholeHostFile(path, text.data(), text.size())) << path;
}

TEST(KeyValueFile, ParsesTheTextFormat) {
    struct Case {
        const char* what;
        std::string text;
        Table expected;
    } cases[] = {
        {"blanks vanish everywhere", "  key = a b c  ", {{"key", "abc"}}},
        {"tabs too", "k\te y=\tv\t", {{"key", "v"}}},
        {"nothing after = or no =", "key=\r\nkey\r\n=", {}},
        {"the empty key", "=x", {{"", "x"}}},
        {"later = belong to the value", "a=b=c\r\n==", {{"a", "b=c"}, {"", "="}}},
        {"comments", "// note=1\r\n//x=1\r\n  //y=1\r\n/x=1", {{"/x", "1"}}},
        {"the first occurrence wins", "k=1\r\nk=2", {{"k", "1"}}},
        {"final line without a line end", "a=1\r\nb=2", {{"a", "1"}, {"b", "2"}}},
        {"CR alone ends a line", "a=1\rb=2\r", {{"a", "1"}, {"b", "2"}}},
        {"empty lines", "\r\n\r\na=1\r\r\n\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
        // Lines ending in LF alone, as a file edited on Linux has them.
        {"LF alone ends a line", "a=1\nb=2\n", {{"a", "1"}, {"b", "2"}}},
        {"LF lines, the last without a line end", "count=2\n// c=9\nb=2", {{"count", "2"}, {"b", "2"}}},
        {"mixed line ends", "a=1\r\nb=2\nc=3\rd=4\r\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
        {"empty LF lines", "\n\na=1\n\r\n\nb=2", {{"a", "1"}, {"b", "2"}}},
        {"CR, a blank and LF: the LF ends an empty line", "a=1\r \nb=2", {{"a", "1"}, {"b", "2"}}},
        {"full-width space stays", Sj("キー=値　です"), {{Sj("キー"), Sj("値　です")}}},
        {"nothing at all", "", {}},
    };
    // Blanks go before anything else is judged, so "  //y=1" is still a comment, and a pair needs
    // at least one byte after its first "=". That is why "=" gives nothing, "=x" gives an empty
    // key with "x", and "==" an empty key with "=".
    for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.expected) << c.what;
}

TEST(KeyValueFile, ParseAddsToTheTableAndGetAddsMissingKeys) {
    CKeyValueFile f;
    f.Parse("k=1\r\n", 5);
    // The first occurrence wins across calls too: k stays "1" although this text says 3, and only
    // n is new.
    f.Parse("k=3\r\nn=2", 8);
    EXPECT_EQ(f.Get("k"), "1");
    EXPECT_EQ(f.Get("n"), "2");
    EXPECT_EQ(f.Get("missing"), "");
    EXPECT_EQ(f.GetTable().count("missing"), 1u);
    EXPECT_EQ(f.Parse(nullptr, 0), 1);
    EXPECT_EQ(f.Parse("x=1", -1), 1);  // a negative length parses nothing
    // The three are k, n and "missing", which the Get above added with an empty value. Neither the
    // empty nor the negative length added x.
    EXPECT_EQ(f.GetTable().size(), 3u);
    f.Set("k", "9");
    EXPECT_EQ(f.Get("k"), "9");
    f.Clear();
    EXPECT_TRUE(f.GetTable().empty());
}

class KeyValueFileDisk : public ::testing::Test, public testsupport::BoxesAndLogs {
protected:
    testsupport::TempDir dir;
};

TEST_F(KeyValueFileDisk, LoadsFromDiskAndLeavesTheTableOnFailure) {
    WriteFile(dir.File("setting.ini"), "a=1\r\n");
    CKeyValueFile f;
    f.Set("old", "kept");
    EXPECT_EQ(f.Load(dir.File("missing.ini"), nullptr), 0);
    EXPECT_EQ(f.GetTable(), (Table{{"old", "kept"}}));
    EXPECT_EQ(f.Load(dir.File("setting.ini"), nullptr), 1);
    // A load merges: the pair set by hand stays beside the one read from the file.
    EXPECT_EQ(f.GetTable(), (Table{{"a", "1"}, {"old", "kept"}}));
}

TEST_F(KeyValueFileDisk, AFileOnDiskBeyondOneMiBIsRefusedWithALogLine) {
    // The limit is inclusive: 1048576 bytes load, and one byte more is refused before the table
    // changes.
    for (size_t size : {size_t{1} << 20, (size_t{1} << 20) + 1}) {
        // A pair, then blanks (no part of any key or value) up to the size.
        std::string text = "a=1\r\n";
        // The blanks form a last line without "=", so the text grows to the wanted size while the
        // table still gets just one pair.
        text.resize(size, ' ');
        WriteFile(dir.File("setting.ini"), text);
        CKeyValueFile f;
        f.Set("old", "kept");
        logs.clear();
        const bool small = size == (size_t{1} << 20);
        EXPECT_EQ(f.Load(dir.File("setting.ini"), nullptr), small ? 1 : 0) << size;
        EXPECT_EQ(f.GetTable(), small ? (Table{{"a", "1"}, {"old", "kept"}}) : (Table{{"old", "kept"}})) << size;
        EXPECT_EQ(logs, small ? std::vector<std::string>{}
                              : std::vector<std::string>{dir.File("setting.ini") + " is larger than 1048576 bytes; refused"});
    }
}

TEST_F(KeyValueFileDisk, LoadsAnArchiveEntryAndNeverParsesAFailedRead) {
    testsupport::ArchiveWriter w;
    w.SetCompressed(true);
    w.Add("InstantChange.csv", "fade=10\r\nwipe=20\r\n");
    // Claims more than its LZSS input holds: the read fails.
    w.AddStored("extra_cg.csv", {0xFF, 'x', '=', '1', '\r', '\n'}, 40);
    const std::string path = dir.File("script.arc");
    ASSERT_TRUE(w.WriteTo(path));
    CArchive a;
    ASSERT_EQ(a.Open(path), 1);

    // The stored bytes contain a readable "x=1" line, so parsing a partly filled buffer would show
    // up as an extra key x in the table.
    CKeyValueFile f;
    f.Set("old", "kept");
    EXPECT_EQ(f.Load("missing.csv", &a), 0);
    EXPECT_EQ(f.Load("extra_cg.csv", &a), 0);
    EXPECT_EQ(f.GetTable(), (Table{{"old", "kept"}}));
    // The entry was added as InstantChange.csv, so this also shows that names are matched without
    // regard to case.
    EXPECT_EQ(f.Load("instantchange.CSV", &a), 1);
    EXPECT_EQ(f.GetTable(), (Table{{"fade", "10"}, {"old", "kept"}, {"wipe", "20"}}));
}

// An archive's table beyond 4 MiB is refused unread, with a log line naming
// it; one just at the bound reads as ever.
TEST_F(KeyValueFileDisk, AnArchiveEntryBeyondFourMiBIsRefusedWithALogLine) {
    // Entries may be four times as large as a file on disk: 4194304 bytes are accepted and 4194305
    // refused.
    constexpr size_t kLimit = 4u << 20;
    testsupport::ArchiveWriter w;
    w.SetCompressed(true);
    // A pair, then blanks (no part of any key or value) up to the size.
    std::string atLimit = "a=1\r\n", beyond = "b=2\r\n";
    atLimit.resize(kLimit, ' ');
    beyond.resize(kLimit + 1, ' ');
    w.Add("at.csv", atLimit);
    w.Add("beyond.csv", beyond);
    const std::string path = dir.File("script.arc");
    ASSERT_TRUE(w.WriteTo(path));
    CArchive a;
    ASSERT_EQ(a.Open(path), 1);
    CKeyValueFile f;
    f.Set("old", "kept");
    EXPECT_EQ(f.Load("beyond.csv", &a), 0);
    EXPECT_EQ(f.GetTable(), (Table{{"old", "kept"}}));
    // The log line gives the entry's name, not the path of the archive. Comparing the whole list
    // also proves that opening the archive logged nothing.
    EXPECT_EQ(logs, std::vector<std::string>{"beyond.csv is larger than 4194304 bytes; refused"});
    logs.clear();
    EXPECT_EQ(f.Load("at.csv", &a), 1);
    EXPECT_EQ(f.GetTable(), (Table{{"a", "1"}, {"old", "kept"}}));
    EXPECT_EQ(logs, std::vector<std::string>{});
}

TEST_F(KeyValueFileDisk, SavesInByteOrderAndReadsItBack) {
    CKeyValueFile f;
    // The keys are set out of order on purpose. The two-byte key starts with 0x83, which is
    // negative as a signed char and would come first if bytes were compared signed.
    for (const char* k : {"b", "a", "ab", "\x83\x65", "Z"}) f.Set(k, std::string("v") + k);
    const std::string path = dir.File("out.ini");
    // The old file is longer than the new text, so a save that overwrote it in place without
    // shortening it would leave a tail of dots.
    WriteFile(path, "old contents that are longer than the new ones ...........................");
    ASSERT_EQ(f.Save(path), 1);
    // Unsigned byte order: upper case before lower, 0x83 after every ASCII byte.
    EXPECT_EQ(ReadFile(path), "Z=vZ\r\na=va\r\nab=vab\r\nb=vb\r\n\x83\x65=v\x83\x65\r\n");
    CKeyValueFile back;
    ASSERT_EQ(back.Load(path, nullptr), 1);
    // Reading back gives an equal table because no key or value here holds a blank, a line end or
    // a leading "//", which the text format cannot carry.
    EXPECT_EQ(back.GetTable(), f.GetTable());
}

TEST_F(KeyValueFileDisk, AFailedSaveLeavesTheOldFile) {
    namespace fs = std::filesystem;
    CKeyValueFile f;
    f.Set("k", "new");

    struct Case {
        const char* what;
        std::string target;
        bool needsPermissions;  // a privileged user writes read-only files anyway
    } cases[] = {
        {"target is a folder", dir.File("folder"), false},
        {"target is read-only", dir.File("readonly.ini"), true},
        {"folder is missing", dir.File("nowhere/x.ini"), false},
    };
    fs::create_directory(dir.File("folder"));
    WriteFile(dir.File("folder/inside.ini"), "k=old\r\n");
    WriteFile(dir.File("readonly.ini"), "k=old\r\n");
    fs::permissions(dir.File("readonly.ini"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // File permissions do not stop a privileged user, so the probe tries to open the read-only
    // file. Append mode leaves its contents alone if that succeeds, and the read-only case is then
    // skipped.
    const bool privileged = std::ofstream(dir.File("readonly.ini"), std::ios::app).is_open();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsPermissions && privileged) continue;
        EXPECT_EQ(f.Save(c.target), 0);
    }
    // The folder must survive with its contents: a save that replaced its target by removing it
    // first could destroy them.
    EXPECT_TRUE(fs::is_directory(dir.File("folder")));
    EXPECT_EQ(ReadFile(dir.File("folder/inside.ini")), "k=old\r\n");
    EXPECT_EQ(ReadFile(dir.File("readonly.ini")), "k=old\r\n");
    // No temporary file is left behind.
    size_t files = 0;
    // The iterator does not descend, so folder/inside.ini is not counted and readonly.ini is the
    // one regular file expected. A leftover temporary file beside it would make two.
    for (const auto& e : fs::directory_iterator(dir.Path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

}  // namespace
