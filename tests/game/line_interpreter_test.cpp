/*
 * Checks how one statement becomes a line code, a command name and arguments, and what running it
 * leaves on the message page. Tag hands a single statement to the interpreter, while Load and
 * StepLine walk a script, moving nStatement on by one each time. Expected texts are written in
 * UTF-8, converted with Sj on the way in and with Utf8 on the way out, because the interpreter
 * works on CP932 bytes. Several limits are therefore counted in bytes and must not split a
 * two-byte character.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/script/script_text.h"
#include "script_fixture.h"
#include "support/cp932.h"

namespace {

using testsupport::ScriptFixture;
using testsupport::Sj;

struct TagCase {
    const char* statement;  // UTF-8
    // For the If rows the code follows from undefined variables reading as -1: a>=1 fails, while
    // b<2 holds and jumps. The missing label L does not alter that.
    LineResult code;
    const char* command;    // UTF-8
    // A speaker line gives its name as the only argument. A name that is just "・", or that begins
    // and ends with it, becomes "・・・"; "・謎" stays as written. Without a closing bracket the rest
    // of the line is the name.
    std::vector<std::string> args;
};

class TagParse : public ScriptFixture, public ::testing::WithParamInterface<TagCase> {};

TEST_P(TagParse, GivesCommandArgumentsAndCode) {
    const TagCase& c = GetParam();
    const std::string statement = Sj(c.statement);
    EXPECT_EQ(Tag(statement), c.code) << c.statement;
    EXPECT_EQ(testsupport::Utf8(system->GetCommandNameText()), c.command) << c.statement;
    // The count is asserted first so that the loop reads only arguments the tag really produced.
    ASSERT_EQ(system->GetArgumentCount(), static_cast<int32_t>(c.args.size())) << c.statement;
    for (size_t i = 0; i < c.args.size(); ++i)
        EXPECT_EQ(testsupport::Utf8(system->GetArgumentText(static_cast<int32_t>(i))), c.args[i]) << c.statement;
}

// The command ends at the first space, so "<Kw >" has one empty argument and "< KW>" an empty
// command. Known commands match in any letter case, but the name is kept as written. Arguments
// split at commas and lose their ASCII spaces, not full-width ones. A parenthesis opening an
// argument is dropped and shields ">" up to its partner; in "(a,b>c)" the comma ends that shield,
// so the tag stops after b.
const TagCase kTagCases[] = {
    {"<KW>", kLineWaitClick, "KW", {}},
    {"<kw>", kLineWaitClick, "kw", {}},
    {"<Kw >", kLineWaitClick, "Kw", {""}},
    {"<KWX>", kLineNext, "KWX", {}},
    {"<K>", kLineNext, "K", {}},
    {"< KW>", kLineNext, "", {"KW"}},
    {"<UpDate Cross,500>", kLineEffect, "UpDate", {"Cross", "500"}},
    {"<Mov a , 5>", kLineExecute, "Mov", {"a", "5"}},
    {"<Mov a,5>", kLineExecute, "Mov", {"a", "5"}},
    {"<If L, (a>=1)>", kLineNext, "If", {"L", "a>=1"}},
    {"<If L,(a >= 1) , |,(b<2)>", kLineJumped, "If", {"L", "a>=1", "|", "b<2"}},
    {"<BgSet a,,b>", kLinePicture, "BgSet", {"a", "", "b"}},
    {"<BgSet ,>", kLinePicture, "BgSet", {"", ""}},
    {"<BgSet a,(b)c>", kLinePicture, "BgSet", {"a", "bc"}},
    {"<BgSet a(b)>", kLinePicture, "BgSet", {"a(b)"}},
    {"<BgSet ((a>b),c>", kLinePicture, "BgSet", {"(a>b", "c"}},
    {"<BgSet (a,b>c)>", kLinePicture, "BgSet", {"a", "b"}},
    {"<SceneSet 第一話　始まり>", kLineExecute, "SceneSet", {"第一話　始まり"}},
    {"</WinFontColor>", kLineExecute, "/WinFontColor", {}},
    {"<RenderSet x>", kLineRenderSet, "RenderSet", {"x"}},
    {"<SltPlaceRun>", kLinePlaceChoice, "SltPlaceRun", {}},
    {"<TitleReturn>", kLineSystem, "TitleReturn", {}},
    // Refused tags leave the parsed command cleared.
    {"<KW", kLineFailed, "", {}},
    {"<BgSet a,b", kLineFailed, "", {}},
    {"<BgSet (a>", kLineFailed, "", {}},
    // A speaker line inside the interpreter.
    {"【太郎】", kLineSpeakerParsed, "名前", {"太郎"}},
    {"【・・・】", kLineSpeakerParsed, "名前", {"・・・"}},
    {"【・】", kLineSpeakerParsed, "名前", {"・・・"}},
    {"【・謎の声・】", kLineSpeakerParsed, "名前", {"・・・"}},
    {"【・謎】", kLineSpeakerParsed, "名前", {"・謎"}},
    {"【】", kLineSpeakerParsed, "名前", {""}},
    {"【途中", kLineSpeakerParsed, "名前", {"途中"}},
    // Not a tag line at all.
    {"あ<KW>", kLineNext, "", {}},
    {"KW", kLineNext, "", {}},
};

INSTANTIATE_TEST_SUITE_P(Tags, TagParse, ::testing::ValuesIn(kTagCases));

// Names and arguments may have 259 bytes, and a tag 40 arguments. One more refuses the whole tag
// and clears what was parsed, including the valid "x" before the overlong argument.
TEST_F(ScriptFixture, TagLimitsRefuseWithoutCutting) {
    const std::string name259(259, 'n'), arg259(259, 'a');
    EXPECT_EQ(Tag("<" + name259 + ">"), kLineNext);
    EXPECT_EQ(system->GetCommandNameText(), name259);
    EXPECT_EQ(Tag("<" + name259 + "n>"), kLineFailed);
    EXPECT_EQ(system->GetCommandNameText(), "");

    EXPECT_EQ(Tag("<BgSet " + arg259 + ">"), kLinePicture);
    EXPECT_EQ(system->GetArgumentText(0), arg259);
    EXPECT_EQ(Tag("<BgSet x," + arg259 + "a>"), kLineFailed);
    EXPECT_EQ(system->GetArgumentCount(), 0);
    EXPECT_EQ(system->GetArgumentText(0), "");

    // The arguments are the numbers 0 to 39, so the text of the last one also proves its position.
    std::string forty = "<BgSet 0", fortyOne;
    for (int i = 1; i < 40; ++i) forty += "," + std::to_string(i);
    fortyOne = forty + ",40>";
    forty += ">";
    EXPECT_EQ(Tag(forty), kLinePicture);
    EXPECT_EQ(system->GetArgumentCount(), 40);
    EXPECT_EQ(system->GetArgumentText(39), "39");
    EXPECT_EQ(Tag(fortyOne), kLineFailed);
    EXPECT_EQ(system->GetArgumentCount(), 0);

    // A speaker name counts as an argument.
    std::string longName = Sj("【") + std::string(260, 'x') + Sj("】");
    EXPECT_EQ(Tag(longName), kLineFailed);
    EXPECT_FALSE(logs.empty());
}

TEST_F(ScriptFixture, ArgumentCopiesStayInTheCallersBuffer) {
    Tag("<BgSet a,b>");
    char buffer[kCommandBufferSize];
    // The filler makes a missing terminator or an untouched buffer visible. The return value 1
    // does not mean that the argument exists: indexes 40 and -1 give it too, with an empty string.
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(system->GetArgument(buffer, 1), 1);
    EXPECT_STREQ(buffer, "b");
    EXPECT_EQ(system->GetArgument(buffer, 40), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(system->GetArgument(buffer, -1), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(system->GetCommandName(buffer), 1);
    EXPECT_STREQ(buffer, "BgSet");
}

// The colour is the index of the name in szSpeakerNames, or -1 if it is not listed. The unlisted
// third name has to replace the 5 left by the second, because all four lines write to the same
// page.
TEST_F(ScriptFixture, SpeakerLineSetsPageSpeakerAndColour) {
    SystemSettings& settings = system->GetSystemData().GetSettings();
    CopyToField(settings.szSpeakerNames[3], Sj("太郎"));
    CopyToField(settings.szSpeakerNames[5], Sj("・"));
    Load(Sj("【太郎】\r\n【・】\r\n【花子】\r\n【】"));
    MessagePage& page = state->pages[0];

    EXPECT_EQ(system->StepLine(*state), kLineSpeaker);
    EXPECT_EQ(std::string(page.szSpeaker), Sj("太郎"));
    EXPECT_EQ(page.nSpeakerColor, 3);
    // Shown as "・・・", coloured by the name as written.
    EXPECT_EQ(system->StepLine(*state), kLineSpeaker);
    EXPECT_EQ(std::string(page.szSpeaker), Sj("・・・"));
    EXPECT_EQ(page.nSpeakerColor, 5);
    EXPECT_EQ(system->StepLine(*state), kLineSpeaker);
    EXPECT_EQ(page.nSpeakerColor, -1);
    EXPECT_EQ(system->StepLine(*state), kLineSpeaker);
    EXPECT_EQ(page.nSpeakerColor, -1);
    EXPECT_EQ(system->GetArgumentCount(), 1);
}

TEST_F(ScriptFixture, LongSpeakerIsCutAtAWholeCharacterOnThePage) {
    // 15 two-byte characters and one more: 32 bytes, the field keeps 30.
    std::string name;
    for (int i = 0; i < 16; ++i) name += Sj("あ");
    CopyToField(system->GetSystemData().GetSettings().szSpeakerNames[0], name);
    Tag(Sj("【") + name + Sj("】"));
    const MessagePage& page = state->pages[0];
    EXPECT_EQ(std::string(page.szSpeaker), name.substr(0, 30));
    // Only the page's copy is shortened. The argument keeps all 32 bytes, and the colour is still
    // found.
    EXPECT_EQ(system->GetArgumentText(0), name);
    EXPECT_EQ(page.nSpeakerColor, 0);
}

// A line of three spaces is message text and adds to the page, taking the count from 3 to 6. The
// statement beginning with "#" raises the flag given to SetSceneFlags and is itself stepped over,
// which leaves nStatement at 4.
TEST_F(ScriptFixture, StepLineClassifiesAndAdvances) {
    int scriptEnd = 0;
    system->SetSceneFlags(&scriptEnd, nullptr);
    Load(Sj("あいう<KW>\r\n   \r\n#後\r\n"));
    // "あいう", "<KW>", "   ", "#後", "".
    EXPECT_EQ(system->StepLine(*state), kLineExecute);
    EXPECT_EQ(state->pages[0].nCharCount, 3);
    EXPECT_EQ(state->nStatement, 1);
    EXPECT_EQ(system->StepLine(*state), kLineWaitClick);
    EXPECT_EQ(system->StepLine(*state), kLineExecute);
    EXPECT_EQ(state->pages[0].nCharCount, 6);
    EXPECT_EQ(scriptEnd, 0);
    EXPECT_EQ(system->StepLine(*state), kLineEndMark);
    EXPECT_EQ(scriptEnd, 1);
    EXPECT_EQ(system->GetCommandNameText(), "");
    EXPECT_EQ(state->nStatement, 4);
}

// Running off the end returns the same code as ordinary text and keeps counting, from 1 to 4 in
// three steps, so a caller needs IsPastEnd to notice it. A negative position is handled the same
// way.
TEST_F(ScriptFixture, PastTheLastStatementIsEmptyTextAndFlagged) {
    Load("<KW>");
    EXPECT_FALSE(system->IsPastEnd(*state));
    EXPECT_EQ(system->StepLine(*state), kLineWaitClick);
    EXPECT_TRUE(system->IsPastEnd(*state));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(system->StepLine(*state), kLineExecute);
    EXPECT_EQ(state->nStatement, 4);
    EXPECT_EQ(state->pages[0].nCharCount, 0);
    state->nStatement = -5;
    EXPECT_TRUE(system->IsPastEnd(*state));
    EXPECT_EQ(system->StepLine(*state), kLineExecute);
}

TEST_F(ScriptFixture, OverlongStatementIsCutAtAWholeCharacter) {
    // A tag of 600 bytes loses its ">" in the 511-byte copy and is refused.
    Define({{"a", 0, 0, 100}});
    std::string tag = "<Mov a," + std::string(600, '1') + ">";
    Load(tag);
    EXPECT_EQ(system->StepLine(*state), kLineFailed);
    // Had the shortened tag been run, the long number would have been clamped and stored as 100.
    EXPECT_EQ(Value("a"), 0);
    // Message text: 300 two-byte characters keep 255 of them (510 bytes).
    std::string text;
    for (int i = 0; i < 300; ++i) text += Sj("あ");
    Load(text);
    EXPECT_EQ(system->StepLine(*state), kLineExecute);
    // The 300 characters take 600 bytes. The limit of 511 falls in the middle of the 256th, which
    // is dropped whole.
    EXPECT_EQ(state->pages[0].nCharCount, 255);
    EXPECT_EQ(std::string(state->pages[0].cells[254].text), Sj("あ"));
    EXPECT_FALSE(logs.empty());
}

TEST_F(ScriptFixture, CurrentWindowOutOfRangeWritesNothing) {
    // The bracket begins a new statement without a line break, so this is two steps: one would
    // write text, the other a speaker. Both return their usual codes although no page receives
    // anything.
    Load(Sj("text【名】"));
    state->nCurrentWindow = 7;
    EXPECT_EQ(system->StepLine(*state), kLineExecute);
    EXPECT_EQ(system->StepLine(*state), kLineSpeaker);
    for (const MessagePage& page : state->pages) {
        EXPECT_EQ(page.nCharCount, 0);
        EXPECT_EQ(page.szSpeaker[0], '\0');
    }
}

// In CP932 the second byte of a character can have the value of an ASCII letter. Folding byte by
// byte would make different characters equal, so trail bytes are compared exactly, and folding
// resumes with the "x" that follows.
TEST_F(ScriptFixture, KeywordsFoldOnlyAsciiLetters) {
    EXPECT_TRUE(EqualsWord("LoOp", "loop"));
    EXPECT_FALSE(EqualsWord("loop ", "loop"));
    // Katakana "ア" (0x83 0x41) and "ヂ" (0x83 0x61) differ only in a trail byte's case.
    EXPECT_FALSE(EqualsWord("\x83\x41", "\x83\x61"));
    EXPECT_TRUE(EqualsWord("\x83\x41x", "\x83\x41X"));
    EXPECT_EQ(Tag("<\x83\x41>"), kLineNext);
}

}  // namespace
