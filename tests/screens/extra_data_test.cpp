// The four extras tables: rows read into their records, rows that cannot be
// read left empty, counts bounded, and the boxes of a table that is missing.
#include "screens/extra_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/text/sj_literal.h"
#include "platform/files/archive.h"
#include "support/archive_writer.h"
#include "support/cp932.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Sj;

// One data object serves a whole test, so each parse has to replace what the one before it left.
// Boxes and log lines are collected by the base and pile up until a test clears them.
class ExtraDataTest : public ::testing::Test, public testsupport::BoxesAndLogs {
protected:
    void Cg(const std::string& text) { ASSERT_EQ(data.ParseCg(text.data(), text.size()), 1); }
    std::string Name(int group, int k) const { return data.GetCg(group)->images[k].szName; }

    CExtraData data;
};

struct SplitCase {
    const char* value;
    int count;
    std::vector<std::string> fields;  // the stored fields, in order
};

TEST_F(ExtraDataTest, SplitCountsNonEmptyPiecesAndNeverCutsOne) {
    const SplitCase cases[] = {
        {"a,b,c", 3, {"a", "b", "c"}},
        {"a,,b", 2, {"a", "b"}},
        {",a,", 1, {"a"}},
        {"", 0, {}},
        {",,,", 0, {}},
        {"123456789012345", 1, {"123456789012345"}},
        // 16 bytes: still a field, but stored empty.
        {"1234567890123456,b", 2, {"", "b"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.value);
        // Empty pieces are not counted. A field holds up to 15 bytes; one of 16 keeps its index
        // and its place in the count but is stored empty, rather than cut down to a different
        // name.
        EXPECT_EQ(data.SplitLine(c.value), c.count);
        for (size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(data.GetField(static_cast<int>(i)), c.fields[i]);
        // The case before may have had more fields: after a,b,c the two fields of a,,b must leave
        // index 2 empty, not still holding c.
        EXPECT_EQ(data.GetField(c.count), "");
    }
}

TEST_F(ExtraDataTest, SplitKeepsThirtyTwoFieldsAndReadsNoneBeyond) {
    std::string value;
    for (int i = 0; i < 40; ++i) value += "f" + std::to_string(i) + ",";
    // The return value counts all 40 pieces although only the first 32 are stored, so it can be
    // larger than the number of readable fields. The comma at the end adds no piece.
    EXPECT_EQ(data.SplitLine(value), 40);
    EXPECT_EQ(data.GetField(31), "f31");
    EXPECT_EQ(data.GetField(32), "");
    // A shorter value afterwards leaves nothing of the longer one readable.
    EXPECT_EQ(data.SplitLine("a"), 1);
    EXPECT_EQ(data.GetField(1), "");
}

struct CgRow {
    const char* what;
    const char* look;  // value of the picture's own key, or null for none
    int type, x, y, x2, y2, ms;
};

TEST_F(ExtraDataTest, PictureLooksByRow) {
    // A look needs exactly six pieces: five or seven leave every number 0, while a picture with no
    // look at all gets 1000 ms. A number may start with spaces or a sign and is read up to the
    // first character that doesn't fit, so 12ab gives 12 and x gives 0; values too large stop at
    // the int32 limits.
    const CgRow rows[] = {
        {"good", "1,10,-20,30,40,1500", 1, 10, -20, 30, 40, 1500},
        {"no key", nullptr, 0, 0, 0, 0, 0, 1000},
        {"short", "1,2,3,4,5", 0, 0, 0, 0, 0, 0},
        {"over-long", "1,2,3,4,5,6,7", 0, 0, 0, 0, 0, 0},
        {"bad numbers", "x,+7,-,12ab,  3,-99999999999", 0, 7, 0, 12, 3, INT32_MIN},
        {"saturating", "0,0,0,0,0,99999999999", 0, 0, 0, 0, 0, INT32_MAX},
        {"field too long", "1,2,3,4,5,1234567890123456", 1, 2, 3, 4, 5, 0},
    };
    for (const CgRow& r : rows) {
        SCOPED_TRACE(r.what);
        std::string text = "count=1\r\ncg0=th,pic\r\n";
        if (r.look) text += std::string("pic=") + r.look + "\r\n";
        // The row without a look follows the one with 1500 ms, so it also shows that nothing of
        // the earlier table is left in the image.
        Cg(text);
        ASSERT_EQ(data.GetCgCount(), 1);
        const ExtraCgImage& image = data.GetCg(0)->images[0];
        EXPECT_EQ(image.nType, r.type);
        EXPECT_EQ(image.nX, r.x);
        EXPECT_EQ(image.nY, r.y);
        EXPECT_EQ(image.nX2, r.x2);
        EXPECT_EQ(image.nY2, r.y2);
        EXPECT_EQ(image.nMs, r.ms);
    }
}

TEST_F(ExtraDataTest, GroupsTakeTheFieldsAfterTheFirst) {
    // The first field of a row is not one of its pictures. cg1 is left out, yet its group keeps
    // its index between the neighbours; a,,b collapses to two pieces, so b is the only picture of
    // group 3.
    Cg("count=4\r\ncg0=th05,ev01a,ev01b\r\ncg2=th,x\r\ncg3=a,,b\r\n");
    ASSERT_EQ(data.GetCgCount(), 4);
    EXPECT_EQ(data.GetCg(0)->nVariants, 2);
    EXPECT_EQ(Name(0, 0), "ev01a");
    EXPECT_EQ(Name(0, 1), "ev01b");
    EXPECT_EQ(data.GetCg(1)->nVariants, 0);  // no key: empty
    EXPECT_EQ(Name(2, 0), "x");
    EXPECT_EQ(data.GetCg(3)->nVariants, 1);
    EXPECT_EQ(Name(3, 0), "b");
    EXPECT_EQ(data.GetCg(4), nullptr);
    EXPECT_EQ(data.GetCg(-1), nullptr);
}

// A table saved where lines end in LF alone reads as the same table saved
// with CR LF; so does one that mixes both.
TEST_F(ExtraDataTest, ATableWithLfLineEndsReadsItsRows) {
    struct Case {
        const char* what;
        std::string cg;
        std::string music;
    } cases[] = {
        {"CR LF", "count=2\r\ncg0=th05,ev01a,ev01b\r\ncg1=th,x\r\n", "count=2\r\nbgm0=m01\r\nbgm1=m02"},
        {"LF", "count=2\ncg0=th05,ev01a,ev01b\ncg1=th,x\n", "count=2\nbgm0=m01\nbgm1=m02"},
        {"mixed", "count=2\ncg0=th05,ev01a,ev01b\r\ncg1=th,x", "count=2\r\nbgm0=m01\nbgm1=m02\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cg(c.cg);
        ASSERT_EQ(data.GetCgCount(), 2);
        EXPECT_EQ(data.GetCg(0)->nVariants, 2);
        EXPECT_EQ(Name(0, 1), "ev01b");
        // x ends its row, so a line end left on the value would show here. In the mixed table the
        // row is also the end of the text, with no line end after it.
        EXPECT_EQ(Name(1, 0), "x");
        const std::string& music = c.music;
        ASSERT_EQ(data.ParseMusic(music.data(), music.size()), 1);
        ASSERT_EQ(data.GetMusicCount(), 2);
        EXPECT_STREQ(data.GetMusic(1)->szName, "m02");
    }
}

TEST_F(ExtraDataTest, AGroupHoldsThirtyPicturesAndAnOverLongNameFindsNone) {
    std::string value = "th";
    for (int i = 0; i < 35; ++i) value += ",p" + std::to_string(i);
    // The long name has 21 bytes, so its field is stored empty. It still counts as a picture, but
    // the look under the full name is not found for it and its type stays 0.
    Cg("count=2\r\ncg0=" + value + "\r\ncg1=th,averyveryverylongname,ok\r\naveryveryverylongname=1,1,1,1,1,1\r\n");
    EXPECT_EQ(data.GetCg(0)->nVariants, 30);
    EXPECT_EQ(Name(0, 29), "p29");
    EXPECT_EQ(data.GetCg(1)->nVariants, 2);
    EXPECT_EQ(Name(1, 0), "");
    EXPECT_EQ(data.GetCg(1)->images[0].nType, 0);
    EXPECT_EQ(Name(1, 1), "ok");
}

struct CountCase {
    const char* count;
    int expected;
    // Only a count above the limit is logged; -5 and abc become 0 without a line.
    bool logged;
};

TEST_F(ExtraDataTest, CountsAreBoundedByWhatTheScreensAddress) {
    const CountCase cases[] = {
        {"3", 3, false}, {"-5", 0, false}, {"abc", 0, false}, {"", 0, false},
        {"192", 192, false}, {"193", 192, true}, {"99999999999999", 192, true},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.count);
        logs.clear();
        Cg(std::string("count=") + c.count + "\r\ncg0=th,a\r\n");
        EXPECT_EQ(data.GetCgCount(), c.expected);
        // Rows below the count that have no value are logged on their own.
        const auto countLines =
            std::count_if(logs.begin(), logs.end(), [](const std::string& l) { return l.find(": count ") != l.npos; });
        EXPECT_EQ(countLines, c.logged ? 1 : 0);
    }
    const std::string music = "count=30\r\nbgm0= m01 \r\nbgm21=last,ignored\r\n";
    ASSERT_EQ(data.ParseMusic(music.data(), music.size()), 1);
    // The count of 30 is held to 22, so bgm21 is the last row that can be read. Spaces around a
    // name are dropped, and of last,ignored only the first field is taken.
    EXPECT_EQ(data.GetMusicCount(), 22);
    EXPECT_STREQ(data.GetMusic(0)->szName, "m01");
    EXPECT_STREQ(data.GetMusic(21)->szName, "last");
    EXPECT_STREQ(data.GetMusic(5)->szName, "");
    const std::string extra = "count=9\r\next0=a\r\next4=b\r\n";
    ASSERT_EQ(data.ParseExtra(extra.data(), extra.size()), 1);
    // This table stops at 4 rows, so ext4, the fifth, is out of reach; the replay table below
    // stops at 80.
    EXPECT_EQ(data.GetExtraCount(), 4);
    EXPECT_EQ(data.GetExtra(4), nullptr);
    const std::string mem = "count=100\r\n";
    ASSERT_EQ(data.ParseReplay(mem.data(), mem.size()), 1);
    EXPECT_EQ(data.GetReplayCount(), 80);
}

TEST_F(ExtraDataTest, ARowBelowTheCountWithoutAValueStaysEmptyWithALogLineNamingIt) {
    struct Case {
        const char* table;
        // A key with nothing after its equals sign, like cg0 in the second case, counts as missing
        // just as an absent key does. mem0=x has a value, so its lack of a condition brings no
        // line.
        std::string text;
        std::vector<std::string> named;  // the row keys the log lines name, in order
    } cases[] = {
        {"extra_cg.csv", "count=3\r\ncg0=th,a\r\ncg2=th,b\r\n", {"cg1"}},
        {"extra_cg.csv", "count=2\r\ncg0=\r\ncg1=th,b\r\n", {"cg0"}},
        {"extra_cg.csv", "count=2\r\ncg0=th,a\r\ncg1=th,b\r\ncg2=th,c\r\n", {}},
        {"extra_mem.csv", "count=3\r\nmem1=rep01,g_a\r\n", {"mem0", "mem2"}},
        {"extra_mem.csv", "count=1\r\nmem0=x\r\n", {}},
        {"extra_bgm.csv", "count=2\r\nbgm0=m01\r\n", {"bgm1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        logs.clear();
        const std::string table = c.table;
        if (table == "extra_cg.csv") {
            Cg(c.text);
        } else if (table == "extra_mem.csv") {
            ASSERT_EQ(data.ParseReplay(c.text.data(), c.text.size()), 1);
        } else {
            ASSERT_EQ(data.ParseMusic(c.text.data(), c.text.size()), 1);
        }
        ASSERT_EQ(logs.size(), c.named.size());
        for (size_t i = 0; i < logs.size(); ++i) {
            EXPECT_EQ(logs[i].find(table + ": " + c.named[i] + ","), 0u) << logs[i];
        }
    }
    // The rows that have values are read as before, the others stay empty.
    EXPECT_EQ(data.GetMusic(1)->szName[0], '\0');
    EXPECT_STREQ(data.GetMusic(0)->szName, "m01");
}

TEST_F(ExtraDataTest, ReplayRowsTakeScriptAndCondition) {
    const std::string mem = Sj("count=4\r\nmem0=□scene01,g_flag\r\nmem1=s\r\nmem2=x\r\nmem3=,1\r\n");
    ASSERT_EQ(data.ParseReplay(mem.data(), mem.size()), 1);
    ASSERT_EQ(data.GetReplayCount(), 4);
    EXPECT_EQ(std::string(data.GetReplay(0)->szScript), Sj("□scene01"));
    EXPECT_STREQ(data.GetReplay(0)->szCondition, "g_flag");
    EXPECT_STREQ(data.GetReplay(1)->szScript, "s");
    EXPECT_STREQ(data.GetReplay(1)->szCondition, "");
    EXPECT_STREQ(data.GetReplay(2)->szScript, "x");
    // Empty pieces collapse: the lone "1" is the script name.
    EXPECT_STREQ(data.GetReplay(3)->szScript, "1");
    EXPECT_STREQ(data.GetReplay(3)->szCondition, "");
}

TEST_F(ExtraDataTest, LoadStopsAtAMissingTableWithItsBox) {
    testsupport::TempDir temp;
    testsupport::ArchiveWriter w;
    w.SetKey("K");
    w.Add("extra_cg.csv", "count=1\r\ncg0=th,a\r\n");
    w.Add("extra_bgm.csv", "count=1\r\nbgm0=m01\r\n");
    w.Add("extra_mem.csv", "count=1\r\nmem0=main,1\r\n");
    ASSERT_TRUE(w.WriteTo(temp.File("s.arc")));
    CArchive archive;
    archive.SetKey("K");
    ASSERT_EQ(archive.Open(temp.File("s.arc")), 1);
    // The cg and bgm tables are read before ext, and mem after it. The archive does hold
    // extra_mem.csv, so a replay count of 0 shows that Load stopped at the missing table and did
    // not just skip it.
    EXPECT_EQ(data.Load(&archive), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "extra_ext.csv" + std::string(u8"のサイズ取得が出来ませんでした。"_sj));
    EXPECT_EQ(boxes[0].caption, "ERROR");
    // What was read before stays; what comes after is not read.
    EXPECT_EQ(data.GetCgCount(), 1);
    EXPECT_EQ(data.GetMusicCount(), 1);
    EXPECT_EQ(data.GetReplayCount(), 0);

    testsupport::ArchiveWriter whole;
    whole.SetKey("K");
    whole.SetCompressed(true);
    // All four tables get the same text, which has one row for each of them, so every parser must
    // pick out its own keys and pass over the others. The archive is written compressed this time,
    // which the first one did not ask for.
    for (const char* n : {"extra_cg.csv", "extra_bgm.csv", "extra_ext.csv", "extra_mem.csv"})
        whole.Add(n, "count=1\r\ncg0=t,a\r\nbgm0=b\r\next0=e\r\nmem0=m,1\r\n");
    ASSERT_TRUE(whole.WriteTo(temp.File("w.arc")));
    CArchive all;
    all.SetKey("K");
    ASSERT_EQ(all.Open(temp.File("w.arc")), 1);
    // Without this the box of the first load would still be there, and the check for no boxes
    // would fail.
    boxes.clear();
    EXPECT_EQ(data.Load(&all), 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_STREQ(data.GetCg(0)->images[0].szName, "a");
    EXPECT_STREQ(data.GetExtra(0)->szName, "e");
    EXPECT_STREQ(data.GetReplay(0)->szCondition, "1");
}

}  // namespace
