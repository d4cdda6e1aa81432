/*
 * Parses short CP932 scripts from memory and checks the statements, line numbers and labels that
 * come out, then the lookups built on them. Most of the parsing rules are rows of one table, which
 * a single parameterised test feeds through Parse, GetStatement and GetLabels. The tests after it
 * cover what the table leaves out: zero bytes, cut characters, parsing twice, indices outside the
 * statements, counting and copying characters. Each test makes its own source or table, so none
 * depends on the order they run in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/script/script_source.h"
#include "support/cp932.h"

namespace {

using testsupport::Sj;

struct Stmt {
    std::string text;  // UTF-8, converted to CP932
    int32_t line;
};
// The index is that of the statement that follows the label, which is the number of statements
// made before it. In "[A]\r\nx\r\n[A]\r\ny\r\n" the second A gets 2, because x and the empty
// statement after it take 0 and 1.
struct Label {
    std::string name;
    int32_t index;
};
struct ParseCase {
    const char* what;
    std::string script;  // UTF-8 with explicit CR LF
    std::vector<Stmt> statements;
    std::vector<Label> labels;
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

// Walks statements and labels in script order, so a duplicate label has to appear twice in the
// expected list. The results are turned back into UTF-8 to compare with the table. Both counts are
// asserted first, since the loops index by the expected sizes.
TEST_P(ParseTable, SplitsStatementsAndLabels) {
    const ParseCase& c = GetParam();
    CScriptSource source;
    std::string text = Sj(c.script);
    // Only an empty text makes Parse return 0. A script of nothing but line ends returns 1 and
    // still has no statements.
    EXPECT_EQ(source.Parse(text.c_str()), text.empty() ? 0 : 1);
    ASSERT_EQ(source.GetStatementCount(), static_cast<int32_t>(c.statements.size())) << c.what;
    for (size_t i = 0; i < c.statements.size(); ++i) {
        std::string_view got;
        int32_t line = 0;
        ASSERT_EQ(source.GetStatement(static_cast<int32_t>(i), &got, &line), 1);
        EXPECT_EQ(testsupport::Utf8(got), c.statements[i].text) << c.what << " statement " << i;
        EXPECT_EQ(line, c.statements[i].line) << c.what << " statement " << i;
    }
    ASSERT_EQ(source.GetLabels().GetCount(), c.labels.size()) << c.what;
    for (size_t i = 0; i < c.labels.size(); ++i) {
        EXPECT_EQ(testsupport::Utf8(source.GetLabels().GetEntry(i).text), c.labels[i].name) << c.what;
        EXPECT_EQ(source.GetLabels().GetEntry(i).number, c.labels[i].index) << c.what;
    }
}

const ParseCase kParseCases[] = {
    {"empty file", "", {}, {}},
    {"only line ends", "\r\n\r\n", {}, {}},
    {"message, empty line, KW, end mark",
     "こんにちは\r\n\r\n<KW>\r\n#\r\n",
     {{"こんにちは", 1}, {"", 3}, {"<KW>", 3}, {"#", 4}, {"", 5}},
     {}},
    {"label defined twice after message lines",
     "[A]\r\nx\r\n[A]\r\ny\r\n",
     {{"x", 2}, {"", 3}, {"y", 4}, {"", 5}},
     {{"A", 0}, {"A", 2}}},
    {"label right after a tag", "<KW>[L]#", {{"<KW>", 1}, {"#", 1}}, {{"L", 1}}},
    {"parenthesised condition holding >=", "<If L,(a>=1)>\r\n", {{"<If L,(a>=1)>", 1}}, {}},
    {"parenthesis is a flag, not a depth", "<A ((b)>c)>", {{"<A ((b)>", 1}, {"c)>", 1}}, {}},
    {"tag spanning lines keeps its CR LF and counts no line",
     "<Mov a,\r\n1>\r\nx",
     {{"<Mov a,\r\n1>", 1}, {"x", 2}},
     {}},
    {"tag in the middle of a line", "abc<KW>def\r\n", {{"abc", 1}, {"<KW>", 1}, {"def", 1}, {"", 2}}, {}},
    {"block comment over two lines, then text", "/* c\r\n */text\r\n", {{"text", 2}, {"", 3}}, {}},
    {"block comment with a double-byte character after *", "/* *ア */x", {{"x", 1}}, {}},
    {"/*/ is a whole comment", "/*/x", {{"x", 1}}, {}},
    {"unclosed block comment", "a\r\n/* never", {{"a", 1}, {"", 2}}, {}},
    {"block comment ending in a lone *", "/* *", {}, {}},
    {"line comment", "// note\r\nx\r\n", {{"x", 2}, {"", 3}}, {}},
    {"message line then comment line", "x\r\n// c\r\ny", {{"x", 1}, {"", 2}, {"y", 3}}, {}},
    {"single slash splits message text", "a/b\r\n", {{"a", 1}, {"/b", 1}, {"", 2}}, {}},
    {"slash as the last character", "a/", {{"a", 1}, {"/", 1}}, {}},
    {"prolonged sound mark holds [ as trail byte", "テーマ\r\n", {{"テーマ", 1}, {"", 2}}, {}},
    {"speaker then text on one line",
     "【太郎】こんにちは\r\n",
     {{"【太郎】", 1}, {"こんにちは", 1}, {"", 2}},
     {}},
    {"text then speaker", "あ【花】い", {{"あ", 1}, {"【花】", 1}, {"い", 1}}, {}},
    {"speaker name may hold CR", "【a\r\nb】", {{"【a\r\nb】", 1}}, {}},
    {"unterminated speaker is kept", "【名前", {{"【名前", 1}}, {}},
    {"unterminated tag is dropped", "x\r\n<KW", {{"x", 1}, {"", 2}}, {}},
    {"unterminated label is dropped", "[abc", {}, {}},
    {"label name takes a CR", "[a\r\nb]x", {{"x", 1}}, {{"a\r\nb", 0}}},
    {"end mark right after a tag", "<KW>#\r\n", {{"<KW>", 1}, {"#", 1}, {"", 2}}, {}},
    {"spaces are message text", "  \r\n", {{"  ", 1}, {"", 2}}, {}},
    // Lines ending in LF alone (a script edited on Linux) split as CR LF
    // lines do; a lone CR still takes the byte after it.
    {"LF alone ends a line, the last without one", "a\nb", {{"a", 1}, {"b", 2}}, {}},
    {"LF lines: message, empty line, KW, end mark",
     "こんにちは\n\n<KW>\n#\n",
     {{"こんにちは", 1}, {"", 3}, {"<KW>", 3}, {"#", 4}, {"", 5}},
     {}},
    // Where any line ends in CR, an LF is text as ever, so that no stray LF
    // moves the statements that saves and read flags count.
    {"a CR LF script's stray LF is text", "a\r\nb\n<KW>\r\n", {{"a", 1}, {"b\n", 2}, {"<KW>", 2}}, {}},
    {"a stray LF at a line's start is text", "a\r\n\nb\r\n<KW>", {{"a", 1}, {"\nb", 2}, {"", 3}, {"<KW>", 3}}, {}},
    {"a CR LF script's comment runs over a stray LF", "// n\nx\r\ny\r\n", {{"y", 2}, {"", 3}}, {}},
    {"a CR LF script's block comment counts no stray LF", "/* \n\r\n */y\r\n", {{"y", 2}, {"", 3}}, {}},
    {"line comment ending in LF", "// note\nx\n", {{"x", 2}, {"", 3}}, {}},
    {"block comment over LF lines, then text", "/* c\n */text\n", {{"text", 2}, {"", 3}}, {}},
    {"block comment closing right after a line end", "/* c\r\n*/x", {{"x", 2}}, {}},
    {"block comment closing right after an LF", "/* c\n*/x", {{"x", 2}}, {}},
    {"tag spanning LF lines keeps its LF", "<Mov a,\n1>\nx", {{"<Mov a,\n1>", 1}, {"x", 2}}, {}},
    {"lone CR takes the byte after it", "a\rxb\r\n", {{"a", 1}, {"b", 2}, {"", 3}}, {}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ParseTable, ::testing::ValuesIn(kParseCases));

TEST(ScriptParse, StopsAtTheFirstZeroByte) {
    CScriptSource source;
    // The length 7 counts two letters, the zero byte and the four bytes of the tag. Without it the
    // string would end at the zero and the test would prove nothing.
    const std::string text("ab\0<KW>", 7);
    EXPECT_EQ(source.Parse(std::string_view(text)), 1);
    ASSERT_EQ(source.GetStatementCount(), 1);
    std::string_view s;
    source.GetStatement(0, &s, nullptr);
    EXPECT_EQ(s, "ab");
}

// 0x81 opens a two-byte character in CP932. With no byte left to pair with, it stays in the
// statement as a character of one byte and is not dropped.
TEST(ScriptParse, LeadByteBeforeTheEndIsOneCharacter) {
    CScriptSource source;
    const std::string text = "ab\x81";
    source.Parse(text.c_str());
    ASSERT_EQ(source.GetStatementCount(), 1);
    std::string_view s;
    source.GetStatement(0, &s, nullptr);
    EXPECT_EQ(s, text);
    // A lead byte right before "<" takes it as its trail byte: no tag begins.
    source.Parse("a\x81<KW>");
    ASSERT_EQ(source.GetStatementCount(), 1);
    source.GetStatement(0, &s, nullptr);
    EXPECT_EQ(s, "a\x81<KW>");
}

// An empty text returns 0 but must still empty the source; otherwise the label L and the tag of
// the first script would remain reachable.
TEST(ScriptParse, ReparseClearsBothTables) {
    CScriptSource source;
    source.Parse("[L]<KW>");
    EXPECT_EQ(source.Parse(""), 0);
    EXPECT_EQ(source.GetStatementCount(), 0);
    EXPECT_EQ(source.GetLabels().GetCount(), 0u);
    EXPECT_EQ(source.GetLabels().Find("L"), -1);
}

// AddLabel takes the name with its brackets and stores it without them, while Add stores the name
// as given. Case counts, a prefix such as "star" is no match, and the second "[start]" with 9
// stays hidden behind the first with 4.
TEST(ScriptTable, FindGivesTheFirstExactMatch) {
    CScriptTable table;
    table.AddLabel("[start]", 4);
    table.AddLabel("[Start]", 7);
    table.AddLabel("[start]", 9);
    EXPECT_EQ(table.Find("start"), 4);
    EXPECT_EQ(table.Find("Start"), 7);
    EXPECT_EQ(table.Find("START"), -1);
    EXPECT_EQ(table.Contains("Start"), 1);
    EXPECT_EQ(table.Contains("star"), 0);
    table.Add("late", 12);
    EXPECT_EQ(table.Find("late"), 12);
    table.Clear();
    EXPECT_EQ(table.Find("start"), -1);
}

TEST(ScriptSource, StatementIndicesOutsideTheTableLeaveOutputs) {
    CScriptSource source;
    // Makes two statements, so 2 is the first index past the end. The preset values of s and line
    // show that a failed call writes to neither.
    source.Parse("a<KW>");
    std::string_view s = "untouched";
    int32_t line = 77;
    EXPECT_EQ(source.GetStatement(-1, &s, &line), 0);
    EXPECT_EQ(source.GetStatement(2, &s, &line), 0);
    EXPECT_EQ(s, "untouched");
    EXPECT_EQ(line, 77);
}

// The count includes the statement asked for, so index 1, the first <KW>, already gives 1. From
// the end mark at index 7 on the answer is -1, and the <KW> behind it is not counted. An index
// below 0 gives 0.
TEST(ScriptSource, KwCountThroughAStatement) {
    CScriptSource source;
    source.Parse("a<KW>b<kw>c<KW>d\r\n#\r\n<KW>");
    // a, <KW>, b, <kw>, c, <KW>, d, #, "", <KW>: a lower-case kw counts nothing
    const int32_t expected[] = {0, 1, 1, 1, 1, 2, 2, -1, -1, -1};
    ASSERT_EQ(source.GetStatementCount(), 10);
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(source.CountKwThrough(i), expected[i]) << i;
    EXPECT_EQ(source.CountKwThrough(-1), 0);
    EXPECT_EQ(source.CountKwThrough(500), -1);
}

// The return value is the number of bytes taken, so a caller can add it to the position: 0, 2, 3,
// then 4, where 0 says that the text is used up. The buffer starts full of x, so the comparisons
// also show that a terminator is written after the character.
TEST(ScriptSource, CopyCharTakesWholeCharacters) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    const char* text = "\x82\xA0z\x81";
    EXPECT_EQ(CScriptSource::CopyChar(text, buffer, sizeof buffer, 0, 4), 2);
    EXPECT_EQ(std::string(buffer), "\x82\xA0");
    EXPECT_EQ(CScriptSource::CopyChar(text, buffer, sizeof buffer, 2, 4), 1);
    EXPECT_EQ(std::string(buffer), "z");
    EXPECT_EQ(CScriptSource::CopyChar(text, buffer, sizeof buffer, 3, 4), 1);  // lone lead byte at the end
    EXPECT_EQ(CScriptSource::CopyChar(text, buffer, sizeof buffer, 4, 4), 0);
    EXPECT_EQ(CScriptSource::CopyChar(text, buffer, 2, 0, 4), 0);  // no room for the terminator
}

}  // namespace
