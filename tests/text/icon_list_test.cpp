/*
 * Feeds CSV text to the icon list and checks which names and files come out, by position and by
 * name. The first two tests parse strings straight into a CIconList, which covers cut fields,
 * empty lines and the full list. The last one writes a real archive and loads the table through
 * CGameSystem, the path a script's table takes, including the message box shown when the table is
 * missing.
 */
#include "text/icon_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/game_system.h"
#include "host/text/sj_literal.h"
#include "platform/files/archive.h"
#include "platform/files/scramble_keys.h"
#include "support/archive_writer.h"
#include "support/cp932.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Sj;
using Entries = std::vector<std::pair<std::string, std::string>>;

// BoxesAndLogs supplies the boxes and logs the tests read to see what was shown or logged.
class IconListTest : public ::testing::Test, public testsupport::BoxesAndLogs {
protected:
    // Empties the list, parses the text and returns the entries as pairs, so a case can be
    // compared in one go and sees nothing of the case before it.
    Entries Parse(const std::string& csv) {
        list.Clear();
        list.ParseCsv(reinterpret_cast<const uint8_t*>(csv.data()), csv.size());
        Entries got;
        for (int32_t i = 0; i < list.GetCount(); ++i) got.emplace_back(list.GetEntry(i).szName, list.GetEntry(i).szFile);
        return got;
    }

    CIconList list;
};

TEST_F(IconListTest, TableLinesBecomeEntries) {
    // Sixteen characters of two bytes. With the "a" in front the name has 33 bytes, of which 31
    // are kept: the "a" and 15 whole characters.
    const std::string kanji16 = Sj("一二三四五六七八九十百千万億兆京");
    struct Case {
        const char* what;
        std::string csv;
        Entries want;
        bool logged = false;
    };
    // The heading line makes no entry in any case. In the last case the line is 2 + 256 + 5 = 263
    // bytes long; the cut at 259 falls right after the second comma, so the file comes out empty,
    // while the name is cut to 31 bytes as well.
    const std::vector<Case> cases = {
        {"LF", "no,name,file\n0,star,s.bmp\n1,heart,h.bmp\n", {{"star", "s.bmp"}, {"heart", "h.bmp"}}},
        {"CR LF", "no,name,file\r\n0,star,s.bmp\r\n1,heart,h.bmp\r\n", {{"star", "s.bmp"}, {"heart", "h.bmp"}}},
        {"no final line feed", "h\n0,star,s.bmp", {{"star", "s.bmp"}}},
        {"an empty line is an entry", "h\n0,a,a.bmp\n\n2,c,c.bmp\n", {{"a", "a.bmp"}, {"", ""}, {"c", "c.bmp"}}},
        {"heading only", "no,name,file", {}},
        {"missing and extra fields", "h\n0,only\n1,n,f,extra,more\n", {{"only", ""}, {"n", "f"}}},
        {"Japanese names", Sj("番号,名前,ファイル\r\n0,星,icon_star.bmp\r\n"), {{Sj("星"), "icon_star.bmp"}}},
        {"a long name is cut at a whole character", "h\n0,a" + kanji16 + ",f\n",
         {{"a" + kanji16.substr(0, 30), "f"}}, true},
        {"a long file name is cut", "h\n0,n," + std::string(40, 'f') + "\n", {{"n", std::string(31, 'f')}}, true},
        {"a line past 259 bytes is cut and its rest skipped",
         "h\n0," + std::string(256, 'a') + ",file\n1,b,c\n", {{std::string(31, 'a'), ""}, {"b", "c"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logs.clear();
        EXPECT_EQ(Parse(c.csv), c.want);
        // Something is logged exactly when a case cuts text; missing or extra fields pass
        // silently.
        EXPECT_EQ(!logs.empty(), c.logged);
    }
}

TEST_F(IconListTest, FindStopsAtTheFirstEmptyNameAndTheFullList) {
    // The blank line becomes entry 3 with an empty name. Find stops there, so "d" at index 4 is
    // not found, and "a" gives 0, the first of its two entries.
    Parse("h\n0,a,a.bmp\n1,b,b.bmp\n2,a,again.bmp\n\n4,d,d.bmp\n");
    struct Case {
        std::string name;
        int32_t index;
    };
    // "A" shows that case counts, and an empty name finds nothing although an empty entry exists.
    for (const Case& c : {Case{"a", 0}, {"b", 1}, {"d", -1}, {"", -1}, {"A", -1}, {"zz", -1}})
        EXPECT_EQ(list.Find(c.name), c.index) << c.name;

    std::string csv = "h\n";
    // Of 300 rows the first 255 stay, at indices 0 to 254; the rest are dropped, and Add then
    // reports 0 as well.
    for (int i = 0; i < 300; ++i) csv += std::to_string(i) + ",n" + std::to_string(i) + ",f" + std::to_string(i) + "\n";
    Parse(csv);
    EXPECT_EQ(list.GetCount(), 255);
    EXPECT_EQ(list.Find("n254"), 254);
    EXPECT_EQ(list.Find("n255"), -1);
    EXPECT_EQ(list.Add("x", "y"), 0);

    char file[32];
    EXPECT_EQ(list.GetFile(254, file), 1);
    EXPECT_STREQ(file, "f254");
    for (int32_t bad : {255, 256, -1, 100000}) EXPECT_EQ(list.GetFile(bad, file), 0) << bad;
    Parse("h\n0,a,a.bmp\n\n");
    EXPECT_EQ(list.GetFile(1, file), 0);  // the empty entry
    EXPECT_EQ(list.GetFile(2, file), 0);  // past the count
}

TEST_F(IconListTest, LoadsFromTheScriptArchive) {
    testsupport::TempDir dir;
    testsupport::ArchiveWriter writer;
    writer.SetKey(kDefaultArchiveKey);
    writer.SetCompressed(true);
    writer.Add("iconlist.csv", Sj("番号,名前,ファイル\r\n0,星,icon_star.bmp\r\n"));
    ASSERT_TRUE(writer.WriteTo(dir.File("script.arc")));
    // Declared before the system, which is handed its address, so the archive is still there when
    // the system is destroyed. The key must be the one the writer used.
    CArchive archive;
    archive.SetKey(kDefaultArchiveKey);
    ASSERT_EQ(archive.Open(dir.File("script.arc")), 1);
    auto system = std::make_unique<CGameSystem>();
    system->SetScriptArchive(&archive);
    EXPECT_EQ(system->LoadIconListCsv("iconlist.csv"), 1);
    EXPECT_EQ(system->GetIconList().Find(Sj("星")), 0);
    EXPECT_TRUE(boxes.empty());

    EXPECT_EQ(system->LoadIconListCsv("missing.csv"), 0);
    // The failed load leaves the list empty; the entry loaded before it is gone too.
    EXPECT_EQ(system->GetIconList().GetCount(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::string(u8"スクリプトがありません"_sj));
    EXPECT_EQ(boxes[0].caption, "ERROR");
}

}  // namespace
