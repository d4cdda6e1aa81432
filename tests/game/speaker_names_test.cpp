// name.csv (speaker names and colours) and highlight.csv (thumbnail masks).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/data/name_table.h"
#include "game/game_system.h"
#include "game/script/script_text.h"
#include "platform/files/archive.h"
#include "support/archive_writer.h"
#include "support/cp932.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Sj;

// Borrows the string's memory, so the pointer holds only as long as the string does. A temporary
// lasts to the end of the statement that makes the call.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class Tables : public ::testing::Test, public testsupport::BoxesAndLogs {
protected:
    // Fills the record with a value the parser would not leave by chance, so that a field it did
    // not write can be told from one it set to 0.
    void SetUp() override { std::memset(&settings, 0xAA, sizeof settings); }
    // Writes the entries to an archive and opens it through scripts. Writer and reader need the
    // same key, and the reader gets it before Open. A second call uses the same path and reopens
    // the same object, so the new entries take the place of the old ones.
    bool OpenScripts(const std::vector<std::pair<std::string, std::string>>& entries) {
        testsupport::ArchiveWriter w;
        w.SetKey("SCRKEY");
        for (const auto& [name, text] : entries) w.Add(name, text);
        if (!w.WriteTo(temp.File("script.arc"))) return false;
        scripts.SetKey("SCRKEY");
        return scripts.Open(temp.File("script.arc")) == 1;
    }
    std::string Name(int i) const { return std::string(FieldText(settings.szSpeakerNames[i])); }
    // Red, green and blue in the order of the csv, then a fourth byte, which the parser sets to 0.
    std::vector<int> Colour(int i) const {
        const uint8_t* c = settings.nameColors[i];
        return {c[0], c[1], c[2], c[3]};
    }

    testsupport::TempDir temp;
    CArchive scripts;
    SystemSettings settings;
};

// The first line is a header and gives no speaker. Every line after it takes a slot, even an empty
// one, so the seven lines fill speakers 0 to 6 and a name keeps the number of its line.
TEST_F(Tables, NameCsvFillsOneSpeakerPerLine) {
    std::string longName;
    for (int i = 0; i < 150; ++i) longName += Sj("あ");
    const std::string csv = "r,g,b,name\r\n"
                            "255,0,0," + Sj("佐藤") + ",\r\n"
                            "1,2,3,Bob\r\n"
                            "-1,256,  7,X,ignored\r\n"
                            "5,6\r\n"
                            "\r\n"
                            "9,9,9," + longName + "\r\n"
                            "4,4,4,Last\n";
    EXPECT_EQ(CNameTable::ParseNameCsv(Bytes(csv), csv.size(), settings), 7);
    EXPECT_EQ(Name(0), Sj("佐藤"));
    EXPECT_EQ(Colour(0), (std::vector<int>{255, 0, 0, 0}));
    EXPECT_EQ(Name(1), "Bob");  // no CR left at the end
    EXPECT_EQ(Colour(1), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(Name(2), "X");
    // A colour keeps the low byte of its number: -1 becomes 255 and 256 becomes 0. The spaces
    // before the 7 are skipped, and the field after the name is ignored.
    EXPECT_EQ(Colour(2), (std::vector<int>{255, 0, 7, 0}));
    EXPECT_EQ(Name(3), "");
    EXPECT_EQ(Colour(3), (std::vector<int>{5, 6, 0, 0}));
    EXPECT_EQ(Name(4), "");
    EXPECT_EQ(Colour(4), (std::vector<int>{0, 0, 0, 0}));
    // Cut at a character boundary within 259 bytes.
    EXPECT_EQ(Name(5), longName.substr(0, 258));
    EXPECT_EQ(Name(6), "Last");
    // The final line feed ends the table: speaker 7 keeps what it had.
    EXPECT_EQ(settings.nameColors[7][0], 0xAA);
}

// The csv has 45 rows, five more than the table holds. The record behind the names is compared
// byte by byte with a copy made before the parse, which would show a 41st name written past the
// end.
TEST_F(Tables, NameCsvTakesAtMostFortySpeakers) {
    std::string csv = "header\n";
    for (int i = 0; i < 45; ++i) csv += std::to_string(i) + ",0,0,n" + std::to_string(i) + "\n";
    const SystemSettings before = settings;
    EXPECT_EQ(CNameTable::ParseNameCsv(Bytes(csv), csv.size(), settings), kSpeakerNames);
    EXPECT_EQ(Name(39), "n39");
    // Nothing after the name table is touched.
    EXPECT_EQ(0, std::memcmp(&before.nReserved10676, &settings.nReserved10676,
                             sizeof settings - offsetof(SystemSettings, nReserved10676)));
    EXPECT_EQ(CNameTable::ParseNameCsv(Bytes(std::string("only a header")), 13, settings), 0);
}

// SetDefaults with 0 reads the names through the name table, so the archive must be set on the
// table and the table on the system before the call.
TEST_F(Tables, NameCsvFromTheScriptArchiveWhenTheSettingsAreMadeAnew) {
    ASSERT_TRUE(OpenScripts({{"name.csv", "h\r\n10,20,30,Ann\r\n"}}));
    CNameTable names;
    names.SetScriptArchive(&scripts);
    CGameSystem system;
    system.GetSystemData().SetNameTable(&names);
    SystemSettings& s = system.GetSystemData().GetSettings();
    system.GetSystemData().SetDefaults(s, 0);
    EXPECT_EQ(std::string(FieldText(s.szSpeakerNames[0])), "Ann");
    EXPECT_EQ(s.nameColors[0][2], 30);
    EXPECT_TRUE(boxes.empty());

    // Without the entry: the box, and the record as it was.
    ASSERT_TRUE(OpenScripts({{"other.csv", "x"}}));
    const SystemSettings before = settings;
    // On failure the function returns 0 before it writes to the record, which still holds the fill
    // from SetUp.
    EXPECT_EQ(names.LoadNameCsv(settings), 0);
    EXPECT_EQ(0, std::memcmp(&before, &settings, sizeof settings));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Sj("NAME.csv がありません"));
    EXPECT_EQ(boxes[0].caption, "ERROR");
}

TEST_F(Tables, HighlightCsvLines) {
    struct Row {
        std::string csv;
        std::vector<std::pair<std::string, std::string>> entries;
        size_t logLines;
    };
    // 31 bytes is the longest name accepted, in either field; 32 bytes make the line invalid.
    const std::string n31(31, 'p'), n32(32, 'p');
    // Unlike name.csv there is no header, so the first line is already an entry. A line with a
    // missing comma, an empty field, a CR inside the first field or a name too long is skipped
    // with one log line and takes no entry. A line that is too short ends the table without a log
    // line, which is why c.bmp in the first row is not read.
    const Row rows[] = {
        {"a.bmp,am.bmp\r\nb.bmp,bm.bmp\r\n\r\nc.bmp,cm.bmp\r\n", {{"a.bmp", "am.bmp"}, {"b.bmp", "bm.bmp"}}, 0},
        {"a.bmp,am.bmp", {{"a.bmp", "am.bmp"}}, 0},
        {"a.bmp,am.bmp,more\n", {{"a.bmp", "am.bmp"}}, 0},
        // The second field ends with its line even without a comma.
        {"a.bmp,m.bmp\nb.bmp,n.bmp", {{"a.bmp", "m.bmp"}, {"b.bmp", "n.bmp"}}, 0},
        {"nocomma\nb.bmp,bm.bmp\n", {{"b.bmp", "bm.bmp"}}, 1},
        {"x.b\r,y\nb.bmp,bm.bmp\n", {{"b.bmp", "bm.bmp"}}, 1},
        {"a.bmp,\n,m.bmp\nb.bmp,bm.bmp\n", {{"b.bmp", "bm.bmp"}}, 2},
        {n32 + ",m\n" + "a," + n32 + "\n" + n31 + "," + n31 + "\n", {{n31, n31}}, 2},
        // Two bytes or fewer before the line feed end the table, a CR counted.
        {"a,b\nab\nc,d\n", {{"a", "b"}}, 0},
        {"a,b\na\r\nc,d\n", {{"a", "b"}}, 0},
        {"a,b\nabc\nc,d\n", {{"a", "b"}, {"c", "d"}}, 1},
        {"", {}, 0},
    };
    // One system serves all the rows, so each parse must also replace the entries of the row
    // before it. The log list belongs to the fixture and has to be emptied by hand.
    CGameSystem system;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.csv);
        logs.clear();
        ASSERT_EQ(system.ParseHighlightCsv(Bytes(r.csv), r.csv.size()), static_cast<int32_t>(r.entries.size()));
        for (size_t i = 0; i < r.entries.size(); ++i) {
            EXPECT_EQ(FieldText(system.GetHighlight(static_cast<int32_t>(i)).szPicture), r.entries[i].first);
            EXPECT_EQ(FieldText(system.GetHighlight(static_cast<int32_t>(i)).szMask), r.entries[i].second);
        }
        EXPECT_EQ(logs.size(), r.logLines);
    }
}

TEST_F(Tables, HighlightCsvKeepsAtMost365Entries) {
    std::string csv;
    for (int i = 0; i < 370; ++i) csv += "p" + std::to_string(i) + ",m" + std::to_string(i) + "\n";
    CGameSystem system;
    EXPECT_EQ(system.ParseHighlightCsv(Bytes(csv), csv.size()), kHighlightEntries);
    EXPECT_EQ(FieldText(system.GetHighlight(364).szPicture), "p364");
    // The five rows too many leave one log line together, not one each.
    EXPECT_EQ(logs.size(), 1u);
}

// A lookup compares case, takes the first of two equal pictures and leaves the mask alone when it
// finds nothing. A load that fails also empties the table, so entries from an earlier file do not
// outlive it.
TEST_F(Tables, HighlightLookupAndLoading) {
    ASSERT_TRUE(OpenScripts({{"highlight.csv", "a.bmp,first.bmp\r\na.bmp,second.bmp\r\n"}}));
    CGameSystem system;
    system.SetScriptArchive(&scripts);
    ASSERT_EQ(system.LoadHighlightCsv("highlight.csv"), 1);
    char mask[32] = "unchanged";
    EXPECT_EQ(system.LookupHighlight("A.BMP", mask), 0);
    EXPECT_STREQ(mask, "unchanged");
    EXPECT_EQ(system.LookupHighlight("a.bmp", mask), 1);
    EXPECT_STREQ(mask, "first.bmp");

    EXPECT_EQ(system.LoadHighlightCsv("nothing.csv"), 0);
    EXPECT_EQ(system.GetHighlightCount(), 0);
    EXPECT_EQ(system.LookupHighlight("a.bmp", mask), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Sj("スクリプトがありません"));
    EXPECT_EQ(boxes[0].caption, "ERROR");
}

}  // namespace
