/*
 * Checks the script commands that steer a story: jumps, conditions, variable arithmetic, random
 * numbers, the stopwatch and the call stack, along with the number and operand reading beneath
 * them. Most tests define variables or load a short script, pass one tag to Tag, and compare the
 * returned line code with what the tag left in state and in the variables. A label names the index
 * of the statement that follows it, which is where the expected nStatement values come from. Tests
 * of refusals also look at the caught boxes and log lines, and at whether the current script and
 * position stayed as they were.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "game/script/script_text.h"
#include "host/system/system.h"
#include "host/timer/clock.h"
#include "platform/files/archive.h"
#include "script_fixture.h"
#include "support/archive_writer.h"
#include "support/cp932.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ScriptFixture;
using testsupport::Sj;

// Leading white space is skipped, one sign may follow, and reading ends at the first character
// that is not a digit, so "42x" gives 42. The sign must touch the digits: "- 1" gives 0, as does
// any text without a number. Values beyond 32 bits stop at INT_MAX or INT_MIN instead of wrapping.
TEST(ReadDecimal, SignDigitsWhiteSpaceAndSaturation) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12", 12},          {"-3", -3},          {"+7", 7},           {"007", 7},
        {" \t\r\n 42x", 42}, {"", 0},             {"-", 0},            {"abc", 0},
        {"--1", 0},          {"- 1", 0},          {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},                  {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},                 {"-2147483649", INT_MIN},
        {"-99999999999999999999", INT_MIN},       {"12\r", 12},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadDecimal(c.text), c.value) << '"' << c.text << '"';
}

class Operands : public ScriptFixture {};

// A text that names no variable is read as a number, and a result of 0 counts only if the text
// begins with "0". So "0abc" is 0, while "-0", "" and "unknown" give -1. A result of -1 is
// therefore ambiguous: the variable "minus" gives it too. Names are case-sensitive, so "HP" does
// not find "hp".
TEST_F(Operands, EvaluateVariablesThenLiterals) {
    Define({{"hp", 30, -100, 100}, {"minus", -1, -10, 10}, {"zero", 0, -10, 10}, {"12", 5, 0, 10}});
    struct Case {
        const char* text;  // UTF-8
        int32_t value;
    } cases[] = {
        {"hp", 30},     {"12", 5},  // a variable name wins over the literal
        {"-3", -3},     {"007", 7},     {"0", 0},      {"0abc", 0},     {"", -1},
        {"-0", -1},     {"unknown", -1}, {"minus", -1}, {"zero", 0},     {"  8", 8},
        {"あ", -1},     {"HP", -1},      {"9z", 9},     {"00", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(system->EvalOperand(Sj(c.text)), c.value) << c.text;
}

struct ConditionCase {
    const char* tag;
    bool jumps;
};

class Conditions : public ScriptFixture, public ::testing::WithParamInterface<ConditionCase> {};

// Label L stands for index 1. A condition that holds moves nStatement from 0 to 1 and returns
// kLineJumped; one that fails leaves 0 and returns kLineNext.
TEST_P(Conditions, JumpWhenAGroupHolds) {
    Define({{"a", 1, -100, 100}, {"b", 2, -100, 100}, {"c", 3, -100, 100}});
    Load("<KW>[L]<KW>");
    state->nStatement = 0;
    const LineResult r = Tag(GetParam().tag);
    EXPECT_EQ(r, GetParam().jumps ? kLineJumped : kLineNext) << GetParam().tag;
    EXPECT_EQ(state->nStatement, GetParam().jumps ? 1 : 0) << GetParam().tag;
}

// After the label, conditions and separators alternate. An AND separator extends the current
// group, "|" closes it, and one true group is enough. In "a=1,&,b=3,|,c=3" the first group fails
// on b, which is 2, but the second holds, so the tag jumps. With "||" the false b=5 does not
// matter, because a=1 has already completed its group.
const ConditionCase kConditionCases[] = {
    {"<If L,a=1>", true},
    {"<If L,a==1>", true},
    {"<If L,a=!1>", true},   // any operator beginning with "=" tests equality
    {"<If L,a!=1>", false},
    {"<If L,a<2>", true},
    {"<If L,a>=1>", false},  // without parentheses the tag ends at ">": the condition is "a"
    {"<If L,(a<2)>", true},
    {"<If L,(a<=1)>", true},
    {"<If L,(a>=2)>", false},
    {"<If L,(c>b)>", true},
    {"<If L,(b>c)>", false},
    {"<If L,a=b>", false},
    {"<If L,(a <> 1)>", false},   // no such operator
    {"<If L,(a>>=1)>", false},    // three operator characters
    {"<If L,a>", false},          // no operator at all
    {"<If L>", false},            // a label only
    {"<If>", false},
    {"<If L,a=1,&>", false},      // the list ends in a separator: the missing condition fails
    {"<If L,a=1,|>", true},
    {"<If L,a=1,&,b=2>", true},
    {"<If L,a=1,&,b=3>", false},
    {"<If L,a=0,&,b=2>", false},
    {"<If L,a=1,&,b=2,|,c=9>", true},
    {"<If L,a=1,&,b=3,|,c=3>", true},
    {"<If L,a=0,&,b=2,|,c=3>", true},
    {"<If L,a=0,&,b=2,|,c=4>", false},
    {"<If L,a=0,|,b=3,|,c=3>", true},
    {"<If L,a=0,|,b=3,|,c=4>", false},
    {"<If L,a=1,&&,b=3>", false},  // any other separator is an AND
    {"<If L,a=1,x,b=2>", true},
    {"<If L,a=1,,b=3>", true},     // an empty separator completes the group
    {"<If L,,|,a=1>", true},       // an empty condition is false, the next group still counts
    {"<If L,a=1,||,b=5>", true},
};

INSTANTIATE_TEST_SUITE_P(If, Conditions, ::testing::ValuesIn(kConditionCases));

// kLineJumped says only that the condition held, not that the position moved. Starting at 2 tells
// an untouched position apart from one reset to 0.
TEST_F(ScriptFixture, IfWithAMissingLabelStillReturnsJumped) {
    Define({{"a", 1, 0, 10}});
    Load("<KW><KW><KW>");
    state->nStatement = 2;
    EXPECT_EQ(Tag("<If nowhere,a=1>"), kLineJumped);
    EXPECT_EQ(state->nStatement, 2);
}

// One tag run on x, with the value x holds before it and the value expected after it.
struct ArithmeticCase {
    const char* tag;
    int32_t before;
    int32_t after;
};

class Arithmetic : public ScriptFixture, public ::testing::WithParamInterface<ArithmeticCase> {};

TEST_P(Arithmetic, StoresWrappedResults) {
    const ArithmeticCase& c = GetParam();
    // The ranges span the whole of int32, so a store never clamps and the wrapped result stays
    // visible.
    Define({{"x", 0, INT_MIN, INT_MAX}, {"big", INT_MAX, INT_MIN, INT_MAX}, {"low", INT_MIN, INT_MIN, INT_MAX},
            {"m1", -1, INT_MIN, INT_MAX}});
    system->GetVariables().SetValue("x", c.before);
    EXPECT_EQ(Tag(c.tag), kLineExecute) << c.tag;
    EXPECT_EQ(Value("x"), c.after) << c.tag;
}

// Results wrap modulo 2^32: 0x40000000 * 2 is 0x80000000, which is INT_MIN, and INT_MAX * INT_MAX
// leaves 1. Division truncates toward zero and the remainder takes the sign of the dividend, so -7
// gives -3 and -1 for 2. A zero divisor yields 0. INT_MIN divided by -1 has no int32 result and is
// undefined in plain C++, so it needs its own handling: the quotient stays INT_MIN and the
// remainder is 0.
const ArithmeticCase kArithmeticCases[] = {
    {"<Mov x,42>", 0, 42},
    {"<Mov x,big>", 0, INT_MAX},
    {"<Add x,5>", 10, 15},
    {"<Add x,1>", INT_MAX, INT_MIN},
    {"<Add x,big>", 1, INT_MIN},
    {"<Sub x,3>", 10, 7},
    {"<Sub x,1>", INT_MIN, INT_MAX},
    {"<Sub x,low>", 0, INT_MIN},
    {"<Mul x,3>", 7, 21},
    {"<Mul x,2>", 0x40000000, INT_MIN},
    {"<Mul x,big>", INT_MAX, 1},
    {"<Div x,2>", 7, 3},
    {"<Div x,2>", -7, -3},
    {"<Div x,0>", 7, 0},
    {"<Div x,m1>", INT_MIN, INT_MIN},
    {"<Div x,m1>", 5, -5},
    {"<Mod x,2>", -7, -1},
    {"<Mod x,-2>", 7, 1},
    {"<Mod x,0>", 7, 0},
    {"<Mod x,m1>", INT_MIN, 0},
    {"<Mod x,m1>", 9, 0},
    {"<Inc x>", INT_MAX, INT_MIN},
    {"<Dec x>", INT_MIN, INT_MAX},
    {"<Inc x>", -1, 0},
};

INSTANTIATE_TEST_SUITE_P(Variables, Arithmetic, ::testing::ValuesIn(kArithmeticCases));

// The bound applies to the result, not the operand: r goes from 5 to 0, and 0 + 100 is then stored
// as 10. An unknown target is no error for the script, since the tag still returns kLineExecute
// and creates no variable.
TEST_F(ScriptFixture, StoresClampAndUnknownNamesChangeNothing) {
    Define({{"r", 5, 0, 10}, {"odd", 0, 10, 0}});
    EXPECT_EQ(Tag("<Mov r,-5>"), kLineExecute);
    EXPECT_EQ(Value("r"), 0);
    Tag("<Add r,100>");
    EXPECT_EQ(Value("r"), 10);
    // min above max: a value above both ends at max, one below min at min.
    Tag("<Mov odd,20>");
    EXPECT_EQ(Value("odd"), 0);
    Tag("<Mov odd,-20>");
    EXPECT_EQ(Value("odd"), 10);
    EXPECT_EQ(Tag("<Mov nobody,3>"), kLineExecute);
    EXPECT_EQ(Value("nobody"), -1);
}

TEST_F(ScriptFixture, RndStaysBelowTheLargerBoundAndDrawsTwiceWhenReversed) {
    Define({{"d", 0, INT_MIN, INT_MAX}});
    host::Srand(1234);
    std::vector<int> expect;
    // The reversed form uses two draws per tag, so 100 tags reach index 2 * 99 + 1 = 199; hence
    // 200 numbers.
    for (int i = 0; i < 200; ++i) expect.push_back(host::Rand());

    host::Srand(1234);
    for (int i = 0; i < 100; ++i) {
        Tag("<Rnd d,1,6>");
        // The larger bound is excluded: 1 + r % (6 - 1) runs from 1 to 5. Seeding again before
        // each loop replays the same sequence.
        EXPECT_EQ(Value("d"), 1 + expect[i] % 5);
    }
    host::Srand(1234);
    for (int i = 0; i < 100; ++i) {
        Tag("<Rnd d,6,1>");
        // With the bounds reversed, the first draw is thrown away and the second decides. Scripts
        // that rely on a seed would get other numbers if the extra draw were dropped.
        EXPECT_EQ(Value("d"), 1 + expect[2 * i + 1] % 5);
    }
    // Equal bounds leave a span of zero, which must not reach the modulo.
    Tag("<Rnd d,4,4>");
    EXPECT_EQ(Value("d"), 4);
    // The widest range does not overflow.
    for (int i = 0; i < 50; ++i) {
        // The span of 2^32 - 1 does not fit a signed int. The result stays within the first 32768
        // values above INT_MIN because a single draw supplies the offset.
        Tag("<Rnd d,-2147483648,2147483647>");
        EXPECT_GE(Value("d"), INT_MIN);
        EXPECT_LT(Value("d"), INT_MIN + 32768);
        Tag("<Rnd d,2147483647,-2147483648>");
        EXPECT_LT(Value("d"), INT_MIN + 32768);
    }
}

// The clock runs from 0xFFFFFF00 over zero to 0x100. The unsigned difference is still 0x200, where
// a comparison of the raw values would see time going backwards.
TEST_F(ScriptFixture, StopwatchSurvivesTheClockWrap) {
    Define({{"t", 0, INT_MIN, INT_MAX}});
    host::FakeClock clock(0xFFFFFF00u);
    EXPECT_EQ(Tag("<SyncStart>"), kLineExecute);
    EXPECT_EQ(static_cast<uint32_t>(state->nStopwatch), 0xFFFFFF00u);
    clock.Advance(0x200);
    EXPECT_EQ(Tag("<SyncEnd t>"), kLineExecute);
    EXPECT_EQ(Value("t"), 0x200);
}

class CallStack : public ScriptFixture {};

TEST_F(CallStack, NinetyNineCallsFitTheHundredthIsRefused) {
    Load("<KW>[sub]<Return>");
    for (int i = 0; i < 99; ++i) {
        // The entry keeps nStatement as its return point, and each jump moves it, so it is set
        // again before every call.
        state->nStatement = 1;
        ASSERT_EQ(Tag("<JumpR sub>"), kLineJumped) << i;
        EXPECT_EQ(state->nCallDepth, i + 1);
    }
    EXPECT_TRUE(boxes.empty());
    state->nStatement = 1;
    logs.clear();
    // The refusal must come before anything is written: the depth stays at 99, and the player gets
    // one box and the log one line.
    EXPECT_EQ(Tag("<JumpR sub>"), kLineEndMark) << "the story's run ends after the box";
    EXPECT_EQ(logs.size(), 1u);
    EXPECT_EQ(state->nCallDepth, 99);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Sj("JumpRのスタック数がオーバーしました。"));
    EXPECT_EQ(boxes[0].caption, "ERROR");
    EXPECT_EQ(boxes[0].type, MB_OK);
    // Each entry names the script and the statement after its JumpR.
    EXPECT_STREQ(state->szCallScript[98], "test.txt");
    EXPECT_EQ(state->nCallStatement[98], 1);
}

// JumpR pushes its return point before it loads the named script, so a failed load has to take the
// entry back. Otherwise a later Return would go to a call that never happened.
TEST_F(CallStack, FailedLoadPopsThePushedEntry) {
    Load("<KW>[sub]<KW>");
    state->nStatement = 1;
    EXPECT_EQ(Tag("<JumpR sub,missing.txt>"), kLineEndMark);
    EXPECT_EQ(state->nCallDepth, 0);
    EXPECT_EQ(state->szCallScript[0][0], '\0');
    // The current script stays where it was.
    EXPECT_STREQ(state->szScript, "test.txt");
    EXPECT_EQ(state->nStatement, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Sj("スクリプトサイズが取得できませんでした"));
    EXPECT_EQ(boxes[0].owner, nullptr);
}

TEST_F(CallStack, AReturnToAScriptNoArchiveHoldsEndsTheRunAfterItsBox) {
    Load("<Return>");
    // The entry is written straight into state, so no JumpR is needed to record a script that
    // cannot be loaded.
    state->nCallDepth = 1;
    std::strcpy(state->szCallScript[0], "gone.txt");
    logs.clear();
    EXPECT_EQ(Tag("<Return>"), kLineEndMark);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Sj("スクリプトサイズが取得できませんでした"));
    EXPECT_STREQ(state->szScript, "test.txt");
}

TEST_F(CallStack, AReturnPointOutsideItsScriptEndsTheRunWithTheScriptKept) {
    testsupport::TempDir temp;
    testsupport::ArchiveWriter w;
    w.SetKey("SCRIPTKEY");
    const std::string sub = testsupport::CrLf({"a", "<KW>", "b"});
    CScriptSource parsed;
    parsed.Parse(sub);
    // Counting the statements with the same parser keeps the limits right: n is the last allowed
    // return point and n + 1 the first refused one.
    const int32_t n = parsed.GetStatementCount();
    w.Add("sub.txt", sub);
    ASSERT_TRUE(w.WriteTo(temp.File("script.arc")));
    CArchive scripts;
    scripts.SetKey("SCRIPTKEY");
    ASSERT_EQ(scripts.Open(temp.File("script.arc")), 1);
    system->SetScriptArchive(&scripts);
    system->GetSystemData().GetReadFlagTable().Build({{"sub.txt", 8}, {"test.txt", 8}});
    for (int32_t bad : {n + 1, -1, INT32_MIN}) {
        // The second Return below leaves sub.txt as the current script, so every round has to
        // begin with test.txt again.
        Load("<Return>");
        state->nCallDepth = 2;
        for (int k = 0; k < 2; ++k) std::strcpy(state->szCallScript[k], "sub.txt");
        state->nCallStatement[0] = n;  // the end of the script is a place to return to
        // The bad entry lies on top of the good one. The first Return consumes it and fails, and
        // the second shows that the entry beneath is still usable.
        state->nCallStatement[1] = bad;
        logs.clear();
        EXPECT_EQ(Tag("<Return>"), kLineEndMark) << bad;
        ASSERT_FALSE(logs.empty());
        EXPECT_NE(logs.back().find("outside its script"), std::string::npos) << logs.back();
        EXPECT_STREQ(state->szScript, "test.txt");
        // The single statement belongs to test.txt, which shows that the parsed source was kept
        // along with the script's name.
        EXPECT_EQ(system->GetScriptSource().GetStatementCount(), 1);
        EXPECT_EQ(state->nCallDepth, 1);
        EXPECT_EQ(Tag("<Return>"), kLineJumped) << bad;
        EXPECT_STREQ(state->szScript, "sub.txt");
        EXPECT_EQ(state->nStatement, n);
    }
    EXPECT_TRUE(boxes.empty());
    // The archive is local to this test while the system belongs to the fixture, so the pointer is
    // withdrawn before the archive goes away.
    system->SetScriptArchive(nullptr);
}

// Return with nothing to go back to acts as a TitleReturn tag, including the command name that
// callers read afterwards. A negative depth counts as empty here, although JumpR refuses one.
TEST_F(CallStack, ReturnWithAnEmptyStackGoesToTheTitle) {
    Load("<Return>");
    EXPECT_EQ(system->StepLine(*state), kLineSystem);
    EXPECT_EQ(system->GetCommandNameText(), "TitleReturn");
    state->nCallDepth = -3;
    EXPECT_EQ(Tag("<Return>"), kLineSystem);
}

TEST_F(CallStack, ReturnWithACorruptDepthTouchesNothing) {
    Load("<KW>");
    state->nCallDepth = 101;
    EXPECT_EQ(Tag("<Return>"), kLineFailed);
    EXPECT_EQ(state->nCallDepth, 101);
    state->nCallDepth = -1;
    EXPECT_EQ(Tag("<JumpR x>"), kLineFailed);
    EXPECT_EQ(state->nCallDepth, -1);
}

// Clearing wipes the names and positions as well as the depth, so no old return point stays behind
// in state.
TEST_F(CallStack, JumpClearEmptiesEveryEntry) {
    Load("[a]<KW>");
    Tag("<JumpR a>");
    Tag("<JumpR a>");
    EXPECT_EQ(Tag("<JumpClear>"), kLineExecute);
    EXPECT_EQ(state->nCallDepth, 0);
    for (int i = 0; i < kCallStackEntries; ++i) {
        EXPECT_EQ(state->szCallScript[i][0], '\0');
        EXPECT_EQ(state->nCallStatement[i], 0);
    }
}

TEST_F(ScriptFixture, JumpMovesToTheFirstDefinitionOfALabel) {
    Load("<KW>[L]<KW>[L]<KW>[M]");
    EXPECT_EQ(Tag("<Jump L>"), kLineJumped);
    EXPECT_EQ(state->nStatement, 1);
    EXPECT_EQ(Tag("<Jump M>"), kLineJumped);
    EXPECT_EQ(state->nStatement, 3);  // a label at the end names the index past the last statement
    EXPECT_EQ(Tag("<Jump nowhere>"), kLineJumped);
    EXPECT_EQ(state->nStatement, 3);
    // Label names are case-sensitive, and here the result 0 does report the missing label, which
    // the Jump tag's code does not.
    EXPECT_EQ(system->JumpToLabel(*state, "l"), 0);
}

TEST_F(ScriptFixture, NamesOfThirtyTwoBytesAreRefusedBeforeTheArchive) {
    Load("<KW>");
    const std::string longName(32, 's');
    EXPECT_EQ(system->LoadScript(*state, longName), 0);
    EXPECT_STREQ(state->szScript, "test.txt");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Sj("スクリプトサイズが取得できませんでした"));
}

}  // namespace
