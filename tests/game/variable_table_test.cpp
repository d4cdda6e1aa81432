/*
 * Checks how CVariableTable turns CSV bytes into bounded integer variables, and how names and slot
 * numbers reach them afterwards. A parameterised suite hands each text to ParseCsv and compares
 * the entries with the expected rows; the plain tests also drive the table's setters directly.
 * Tables are made afresh inside the tests that use them, so no value passes from one to another.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "game/data/variable_table.h"
#include "game/script/script_text.h"
#include "support/cp932.h"
#include "support/recorders.h"

namespace {

using testsupport::Sj;

struct Row {
    std::string name;
    int32_t initial, min, max;
};
struct CsvCase {
    const char* what;
    std::string csv;
    std::vector<Row> rows;
};

void Parse(CVariableTable& table, const std::string& csv) {
    table.ParseCsv(reinterpret_cast<const uint8_t*>(csv.data()), csv.size());
}

class NumCsv : public ::testing::TestWithParam<CsvCase>, public testsupport::BoxesAndLogs {};

TEST_P(NumCsv, DefinesRowsInFileOrder) {
    const CsvCase& c = GetParam();
    auto table = std::make_unique<CVariableTable>();
    Parse(*table, c.csv);
    ASSERT_EQ(table->GetCount(), static_cast<int32_t>(c.rows.size())) << c.what;
    for (size_t i = 0; i < c.rows.size(); ++i) {
        const VariableEntry& e = table->GetEntry(static_cast<int32_t>(i));
        EXPECT_EQ(std::string(FieldText(e.szName)), c.rows[i].name) << c.what << " row " << i;
        EXPECT_EQ(e.nInitial, c.rows[i].initial) << c.what << " row " << i;
        // The current value starts as a copy of the initial one and is not clamped: "name,5" gives
        // 5 with both bounds at 0.
        EXPECT_EQ(e.nValue, c.rows[i].initial) << c.what << " row " << i;
        EXPECT_EQ(e.nMin, c.rows[i].min) << c.what << " row " << i;
        EXPECT_EQ(e.nMax, c.rows[i].max) << c.what << " row " << i;
    }
}

// The first line is skipped as a header whatever it holds. Names keep at most 19 bytes: ten
// two-byte characters need 20, so nine of them, 18 bytes, remain.
const CsvCase kCsvCases[] = {
    {"CR LF lines", "name,init,min,max\r\na,1,0,10\r\nG_b,-2,-5,5\r\n", {{"a", 1, 0, 10}, {"G_b", -2, -5, 5}}},
    {"LF lines read the same", "h\na,1,0,10\nG_b,-2,-5,5\n", {{"a", 1, 0, 10}, {"G_b", -2, -5, 5}}},
    {"empty lines take no row", "h\r\n\r\na,1,0,9\r\n\r\n\nb,2,0,9", {{"a", 1, 0, 9}, {"b", 2, 0, 9}}},
    {"a line beginning with CR is empty", "h\n\rjunk,1,2,3\nb,2,0,9\n", {{"b", 2, 0, 9}}},
    {"missing fields are 0", "h\nonly\nname,5\nx,1,2\n", {{"only", 0, 0, 0}, {"name", 5, 0, 0}, {"x", 1, 2, 0}}},
    {"a name-only CR LF line keeps no CR", "h\r\nflag\r\n", {{"flag", 0, 0, 0}}},
    {"non-numbers give 0 and numbers stop at other bytes", "h\nv,abc, 7x,-3\r\n", {{"v", 0, 7, -3}}},
    {"a fifth field is ignored", "h\nv,1,2,3,4\n", {{"v", 1, 2, 3}}},
    {"no header line end", "name,init,min,max", {}},
    {"long name cut at a whole character",
     Sj("h\nああああああああああ,1,0,5\n"),  // 20 bytes
     {{Sj("あああああああああ"), 1, 0, 5}}},
    {"long one-byte name", "h\nabcdefghijklmnopqrstuvwxyz,3,0,5\n", {{"abcdefghijklmnopqrs", 3, 0, 5}}},
    {"saturated numbers", "h\nv,99999999999,-99999999999,2147483647\n", {{"v", INT_MAX, INT_MIN, INT_MAX}}},
};

INSTANTIATE_TEST_SUITE_P(Tables, NumCsv, ::testing::ValuesIn(kCsvCases));

TEST(VariableTable, TwoThousandRowsFitAndTheNextIsIgnored) {
    std::string csv = "name,init,min,max\r\n";
    // Rows v0 to v2000 carry their own number as value, so a lookup shows which slot it reached;
    // v2000 is the 2001st row and finds no slot.
    for (int i = 0; i < 2001; ++i) csv += "v" + std::to_string(i) + "," + std::to_string(i) + ",0,5000\r\n";
    auto table = std::make_unique<CVariableTable>();
    Parse(*table, csv);
    EXPECT_EQ(table->GetCount(), 2000);
    EXPECT_EQ(table->GetValue("v1999"), 1999);
    // -1 is the answer for an unknown name, and a variable that holds -1 reads the same.
    EXPECT_EQ(table->GetValue("v2000"), -1);
}

TEST(VariableTable, LaterDuplicateWinsLookupsEarlierKeepsItsSlot) {
    auto table = std::make_unique<CVariableTable>();
    Parse(*table, "h\nx,1,0,10\ny,2,0,10\nx,3,0,10\n");
    EXPECT_EQ(table->GetValue("x"), 3);
    EXPECT_EQ(table->SetValue("x", 9), 1);
    EXPECT_EQ(table->GetEntry(2).nValue, 9);
    EXPECT_EQ(table->GetEntry(0).nValue, 1);
}

TEST(VariableTable, OnlySlotsBelowTheCountAreFound) {
    auto table = std::make_unique<CVariableTable>();
    table->Define(0, "a", 1, 0, 10);
    table->Define(5, "late", 2, 0, 10);
    // Lowering the count hides slot 5 without erasing it, and the refused write of 3 leaves its 2
    // in place for when the count is 6.
    table->SetCount(1);
    EXPECT_EQ(table->GetValue("late"), -1);
    EXPECT_EQ(table->SetValue("late", 3), 0);
    table->SetCount(6);
    EXPECT_EQ(table->GetValue("late"), 2);
}

TEST(VariableTable, IndicesOutsideTheTableAreRefused) {
    auto table = std::make_unique<CVariableTable>();
    EXPECT_EQ(table->Define(-1, "a", 1, 0, 10), 0);
    EXPECT_EQ(table->Define(2000, "a", 1, 0, 10), 0);
    EXPECT_EQ(table->Define(1999, "a", 1, 0, 10), 1);
    EXPECT_EQ(table->SetValueAt(-1, 5), 0);
    EXPECT_EQ(table->SetValueAt(2000, 5), 0);
    // A value over the maximum still counts as success: 50 is stored as 10.
    EXPECT_EQ(table->SetValueAt(1999, 50), 1);
    EXPECT_EQ(table->GetEntry(1999).nValue, 10);  // clamped
}

TEST(VariableTable, ClampingTestsMaxAgainstTheGivenValue) {
    VariableEntry e{};
    e.nMin = 0;
    e.nMax = 10;
    EXPECT_EQ(CVariableTable::Clamp(e, -5), 0);
    EXPECT_EQ(CVariableTable::Clamp(e, 15), 10);
    EXPECT_EQ(CVariableTable::Clamp(e, 7), 7);
    // Crossed bounds show the order of the tests. -20 is below min and becomes 10, which stays
    // because -20 itself is not above max; 5 is below min too, but it is above 0, so max has the
    // last word.
    e.nMin = 10;
    e.nMax = 0;
    EXPECT_EQ(CVariableTable::Clamp(e, 20), 0);
    EXPECT_EQ(CVariableTable::Clamp(e, -20), 10);
    EXPECT_EQ(CVariableTable::Clamp(e, 5), 0);  // below min, yet above max
}

TEST(VariableTable, ResetLocalsKeepsSystemWideValues) {
    auto table = std::make_unique<CVariableTable>();
    Parse(*table, "h\nG_a,1,0,99\ng_b,2,0,99\n_Ga,3,0,99\nlocal,4,0,99\n");
    // 50 lies inside the bounds and differs from every initial value, so a kept value and a reset
    // one cannot be confused.
    for (const char* n : {"G_a", "g_b", "_Ga", "local"}) table->SetValue(n, 50);
    table->ResetLocals();
    EXPECT_EQ(table->GetValue("G_a"), 50);
    EXPECT_EQ(table->GetValue("g_b"), 50);
    EXPECT_EQ(table->GetValue("_Ga"), 3);
    EXPECT_EQ(table->GetValue("local"), 4);
    // A leading G or g directly followed by an underscore marks a name as system-wide; the two
    // characters alone are enough.
    EXPECT_TRUE(CVariableTable::IsSystemName("g_"));
    EXPECT_FALSE(CVariableTable::IsSystemName("G"));
    EXPECT_FALSE(CVariableTable::IsSystemName("GX_"));
}

}  // namespace
