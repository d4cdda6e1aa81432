/*
 * Runs script tags for choices, message windows and sound through the fixture's Tag, and checks
 * both the line result that comes back and what the tag leaves in the GameState. Tags of one test
 * act on the same state in turn, so later expectations build on earlier tags. Refusal tests copy
 * the whole state first and compare it byte by byte afterwards, which catches a tag that writes
 * before it has checked all its arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/script/script_text.h"
#include "script_fixture.h"
#include "support/cp932.h"
#include "text/text_renderer.h"

namespace {

using testsupport::ScriptFixture;
using testsupport::Sj;

class Choices : public ScriptFixture {};

// The last argument is the text; a label comes before it when there are three arguments, and a
// script file after the label when there are four. The first argument picks the entry, so entry 4
// can be filled while 2 and 3 are not.
TEST_F(Choices, TextChoiceFieldsByTheArgumentsPresent) {
    EXPECT_EQ(Tag(Sj("<SltAdd 0,はい>")), kLineExecute);
    EXPECT_EQ(Tag(Sj("<SltAdd 1,lab,いいえ>")), kLineExecute);
    EXPECT_EQ(Tag(Sj("<SltAddR 4,lab2,other.txt,戻る>")), kLineExecute);
    const ChoiceEntry* c = state->choices;
    EXPECT_EQ(std::string(c[0].szText), Sj("はい"));
    EXPECT_EQ(c[0].szLabel[0], '\0');
    EXPECT_EQ(c[0].nDisabled, 1);
    EXPECT_EQ(c[1].nIndex, 1);
    EXPECT_STREQ(c[1].szLabel, "lab");
    EXPECT_EQ(std::string(c[1].szText), Sj("いいえ"));
    EXPECT_EQ(c[1].szScript[0], '\0');
    EXPECT_EQ(c[1].nDisabled, 0);
    EXPECT_EQ(c[1].nWithReturn, 0);
    EXPECT_EQ(c[4].nIndex, 4);
    EXPECT_STREQ(c[4].szLabel, "lab2");
    EXPECT_STREQ(c[4].szScript, "other.txt");
    EXPECT_EQ(c[4].nWithReturn, 1);
    EXPECT_EQ(c[4].nKind, 0);
    // Re-adding clears what the entry held.
    Tag("<SltAdd 4,x>");
    EXPECT_EQ(c[4].szScript[0], '\0');
    EXPECT_EQ(c[4].nWithReturn, 0);

    EXPECT_EQ(Tag("<SltDel 1>"), kLineExecute);
    EXPECT_EQ(c[1].szLabel[0], '\0');
    EXPECT_EQ(c[0].nDisabled, 1);
    EXPECT_EQ(Tag("<SltDel ALL>"), kLineExecute);
    for (int i = 0; i < kTextChoices; ++i) EXPECT_EQ(c[i].szText[0], '\0');
    EXPECT_EQ(Tag("<SltRun>"), kLineChoice);
    EXPECT_EQ(state->bChoiceRun, 1);
}

// Text choices take indices 0 to 4 and mask choices 0 to 15. Labels and file names hold at most 31
// bytes, and a longer one is refused, not cut.
TEST_F(Choices, OutOfRangeAndOverlongNamesChangeNothing) {
    const GameState before = *state;
    const std::string name32(32, 'n');
    for (std::string tag : {"<SltAdd 5,a>", "<SltAdd -1,a>", "<SltAddR 9,a,b>", "<SltDel 5>", "<SltMaskAdd 16,a,1,2,3>",
                            "<SltMaskAdd -1,a,1,2,3>", "<SltMaskDel 16>"}) {
        EXPECT_EQ(Tag(tag), kLineFailed) << tag;
    }
    EXPECT_EQ(Tag("<SltAdd 0," + name32 + ",text>"), kLineFailed);
    // The label is good and only the script name is too long, so both must be checked before the
    // entry is touched.
    EXPECT_EQ(Tag("<SltAdd 0,lab," + name32 + ",text>"), kLineFailed);
    EXPECT_EQ(Tag("<SltMaskAdd 0," + name32 + ",1,2,3>"), kLineFailed);
    EXPECT_EQ(Tag("<SltMaskSet " + name32 + ">"), kLineFailed);
    EXPECT_EQ(std::memcmp(&before, state, sizeof(GameState)), 0);
    // 31 bytes fit.
    EXPECT_EQ(Tag("<SltAdd 0," + name32.substr(1) + ",text>"), kLineExecute);
}

TEST_F(Choices, LongTextIsCutAtAWholeCharacter) {
    std::string text;
    for (int i = 0; i < 80; ++i) text += Sj("あ");  // 160 bytes
    Tag("<SltAdd 2,lab,x" + text + ">");
    // The field keeps up to 149 bytes: x and 74 two-byte characters fill it exactly. Without the
    // x, a 75th character would end at byte 150, so 74 characters, 148 bytes, are kept.
    EXPECT_EQ(std::strlen(state->choices[2].szText), 149u);
    EXPECT_EQ(std::string(state->choices[2].szText), ("x" + text).substr(0, 149));
    Tag("<SltAdd 2,lab," + text + ">");
    EXPECT_EQ(std::strlen(state->choices[2].szText), 148u);
}

TEST_F(Choices, MaskChoiceKeepsItsColourInsideTheTextField) {
    // The colour arguments may name variables, and each is cut to its low byte: g holds 300, which
    // gives 44, and -1 gives 255.
    Define({{"g", 300, 0, 1000}});
    EXPECT_EQ(Tag("<SltMaskAdd 15,door,255,g,-1>"), kLineExecute);
    const ChoiceEntry& e = state->maskChoices[15];
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&e);
    EXPECT_EQ(e.nKind, 1);
    EXPECT_EQ(e.nIndex, 15);
    EXPECT_STREQ(e.szLabel, "door");
    // These offsets count from the start of ChoiceEntry, so a change to its layout can move the
    // colour and break these lines.
    EXPECT_EQ(bytes[148], 255);
    EXPECT_EQ(bytes[149], 300 & 0xFF);
    EXPECT_EQ(bytes[150], 0xFF);
    EXPECT_EQ(e.nWithReturn, 0);
    EXPECT_EQ(Tag("<SltMaskSet mask.bmp>"), kLineExecute);
    EXPECT_STREQ(state->szMaskPicture, "mask.bmp");
    Tag("<SltMaskAdd 3,x,1,1,1>");
    EXPECT_EQ(Tag("<SltMaskDel all>"), kLineExecute);
    for (const ChoiceEntry& m : state->maskChoices) EXPECT_EQ(m.nKind, 0);
    EXPECT_EQ(Tag("<SltMaskRun>"), kLineMaskChoice);
    EXPECT_EQ(state->bChoiceRun, 1);
}

class WindowText : public ScriptFixture {};

TEST_F(WindowText, StyleCommandsChangeTheCurrentWindow) {
    EXPECT_EQ(Tag("<WinCurrent 2>"), kLineExecute);
    EXPECT_EQ(state->nCurrentWindow, 2);
    // 258 does not fit in a byte and keeps its low eight bits, 2.
    Tag("<WinFontColor 1,2,258>");
    const MessageStyle& s = state->styles[2];
    EXPECT_EQ(s.red, 1);
    EXPECT_EQ(s.green, 2);
    EXPECT_EQ(s.blue, 2);
    Tag("</WinFontColor>");
    EXPECT_EQ(s.red, 255);
    EXPECT_EQ(s.blue, 255);
    // Sizes are offsets from 22, so -4 gives 18; window 0 keeps its 22 since window 2 is current.
    Tag("<WinFontSize -4,-4>");
    EXPECT_EQ(s.nFontWidth, 18);
    EXPECT_EQ(s.nFontHeight, 18);
    EXPECT_EQ(state->styles[0].nFontWidth, 22);

    for (const char* bad : {"<WinCurrent 3>", "<WinCurrent -1>"}) EXPECT_EQ(Tag(bad), kLineFailed);
    EXPECT_EQ(state->nCurrentWindow, 2);
}

// The result is 22 plus the argument, held between 0 and the renderer's largest cell. 134 and 210
// give 156 and 232, the limits themselves, so nothing is logged; 135 and 211 go one past and are.
// Each case starts again from 22, whatever size the case before left.
TEST_F(WindowText, FontSizesAreHeldToWhatTheGlyphRendererDraws) {
    const int w = CTextRenderer::kMaxCellWidth, h = CTextRenderer::kMaxCellHeight;
    // Adding 22 to 2147483647 does not fit in int32_t, so the sum has to be made in a wider type
    // or the argument limited first.
    struct Case {
        const char* tag;
        int32_t width, height;
        bool logged;
    } cases[] = {
        {"<WinFontSize 0,0>", 22, 22, false},
        {"<WinFontSize -22,-22>", 0, 0, false},
        {"<WinFontSize 134,210>", w, h, false},
        {"<WinFontSize 135,0>", w, 22, true},
        {"<WinFontSize 0,211>", 22, h, true},
        {"<WinFontSize -23,-2147483648>", 0, 0, true},
        {"<WinFontSize 2147483625,2147483625>", w, h, true},  // a + 22 is past INT32_MAX
        {"<WinFontSize 2147483647,0>", w, 22, true},
    };
    for (const Case& c : cases) {
        logs.clear();
        EXPECT_EQ(Tag(c.tag), kLineExecute) << c.tag;
        EXPECT_EQ(state->styles[0].nFontWidth, c.width) << c.tag;
        EXPECT_EQ(state->styles[0].nFontHeight, c.height) << c.tag;
        EXPECT_EQ(!logs.empty(), c.logged) << c.tag;
        if (c.logged && !logs.empty()) {
            EXPECT_NE(logs.back().find("WinFontSize"), std::string::npos) << logs.back();
        }
    }
    // The cells the page gets from the style are as large.
    Tag("<WinFontSize 2147483625,2147483625>");
    const RECT bounds{0, 0, 800, 600};
    system->AppendText(state->pages[0], 0, state->styles[0], "ab", bounds);
    // A one-byte character takes half the font width but the full height.
    EXPECT_EQ(state->pages[0].cells[1].nWidth, w / 2);
    EXPECT_EQ(state->pages[0].cells[1].nHeight, h);
}

// The value is read as unsigned 32 bits, so -1 prints as 4294967295. The full flag turns both
// digits and commas into full-width characters.
TEST_F(WindowText, NumbersAsText) {
    struct Case {
        int32_t value;
        int full, comma;
        const char* text;  // UTF-8
    } cases[] = {
        {0, 0, 1, "0"},
        {999, 0, 1, "999"},
        {1000, 0, 1, "1,000"},
        {1234567, 0, 1, "1,234,567"},
        {1234567890, 0, 1, "1,234,567,890"},
        {-1, 0, 0, "4294967295"},
        {-1, 0, 1, "4,294,967,295"},
        {1234, 1, 0, "１２３４"},
        {1234, 1, 1, "１，２３４"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGameSystem::NumberToText(c.value, c.full, c.comma), Sj(c.text)) << c.value;

    Define({{"n", 12345, 0, 99999}});
    // The empty second argument keeps Comma in third place. 12,345 takes six cells, with the comma
    // in cell 2.
    EXPECT_EQ(Tag("<WinNumber n,,Comma>"), kLineExecute);
    EXPECT_EQ(state->pages[0].nCharCount, 6);
    EXPECT_STREQ(state->pages[0].cells[2].text, ",");
    Tag("<WinNumber n,Full>");
    EXPECT_EQ(state->pages[0].nCharCount, 11);
    EXPECT_EQ(std::string(state->pages[0].cells[6].text), Sj("１"));
    // "Comma" counts only in the third place.
    Tag("<WinNumber n,Comma>");
    EXPECT_EQ(state->pages[0].nCharCount, 16);
}

TEST_F(WindowText, RubyEntriesAndTheirLimit) {
    Tag(Sj("<WinRubi 漢字,かんじ>"));
    MessagePage& page = state->pages[0];
    ASSERT_EQ(page.nRubyCount, 1);
    EXPECT_EQ(page.ruby[0].nFirstCell, 0);
    EXPECT_EQ(std::string(page.ruby[0].szRuby), Sj("かんじ"));
    // The base length counts bytes, 4 for two characters, while the page counts cells, 2.
    EXPECT_EQ(page.ruby[0].nBaseLength, 4);
    EXPECT_EQ(page.nCharCount, 2);
    Tag(Sj("<WinRubi a{icon}b{open,x>"));
    EXPECT_EQ(page.ruby[1].nFirstCell, 2);
    // An icon in braces counts as 2, and so does the unclosed one that runs to the end of the
    // argument.
    EXPECT_EQ(page.ruby[1].nBaseLength, 1 + 2 + 1 + 2);
    // A ruby of 16 bytes or more is cut at a whole character.
    Tag(Sj("<WinRubi x,あいうえおかきく>"));
    EXPECT_EQ(std::string(page.ruby[2].szRuby), Sj("あいうえおかき"));

    // With all 16 entries taken, the four letters of the base text still go onto the page and only
    // the ruby is dropped.
    page.nRubyCount = 16;
    const int32_t before = page.nCharCount;
    EXPECT_EQ(Tag("<WinRubi more,r>"), kLineExecute);
    EXPECT_EQ(page.nRubyCount, 16);
    EXPECT_EQ(page.nCharCount, before + 4);
    page.nRubyCount = 40;  // a damaged count adds nothing either
    Tag("<WinRubi more,r>");
    EXPECT_EQ(page.nRubyCount, 40);
}

TEST_F(WindowText, FlagsTitlesFramesAndPages) {
    EXPECT_EQ(Tag("<WinDisplay on>"), kLineExecute);
    EXPECT_EQ(state->nWindowsShown, 1);
    Tag("<WinDisplay OFF>");
    EXPECT_EQ(state->nWindowsShown, 0);
    Tag("<WaitIcon ON>");
    Tag("<SysLock On>");
    EXPECT_EQ(state->nWaitIcon, 1);
    EXPECT_EQ(state->nInputLock, 1);

    Tag("<MessageSpeed ON,FAST>");
    EXPECT_EQ(state->bSpeedOverride, 1);
    EXPECT_EQ(state->nOverrideSpeed, 1);
    // An unknown speed word leaves the earlier speed, 1, in place.
    Tag("<MessageSpeed ON,slowest>");
    EXPECT_EQ(state->nOverrideSpeed, 1);
    Tag("<MessageSpeed ON,nowait>");
    EXPECT_EQ(state->nOverrideSpeed, 0);
    Tag("<MessageSpeed OFF,NORMAL>");
    EXPECT_EQ(state->bSpeedOverride, 0);
    EXPECT_EQ(state->nOverrideSpeed, 0);

    std::string title;
    for (int i = 0; i < 20; ++i) title += Sj("章");
    EXPECT_EQ(Tag("<SceneSet " + title + ">"), kLineExecute);
    EXPECT_EQ(std::string(state->szSceneTitle), title.substr(0, 30));

    EXPECT_EQ(Tag("<WinFrame ON>"), kLineSystem);
    EXPECT_EQ(state->frames[0].nShown, 1);
    // The picture name is cut to 31 bytes here, where SltMaskSet refuses a longer one.
    EXPECT_EQ(Tag("<WinImage " + std::string(40, 'w') + ">"), kLineWindowImage);
    EXPECT_EQ(std::string(state->frames[0].szPicture), std::string(31, 'w'));
    EXPECT_EQ(system->GetArgumentText(0).size(), 40u);  // the scene still gets it whole
    // The three arguments go to frames 0 to 2 as low bytes: 258 gives 2 and -1 gives 255.
    EXPECT_EQ(Tag("<WinSetPry 3,258,-1>"), kLineSystem);
    EXPECT_EQ(state->frames[0].nPriority, 3);
    EXPECT_EQ(state->frames[1].nPriority, 2);
    EXPECT_EQ(state->frames[2].nPriority, 255);

    // WinClear empties the five cells written before it, the line break included, and leaves the
    // speaker colour at -1.
    Load(Sj("本文<CR>続き<WinClear>"));
    RunAll();
    EXPECT_EQ(state->pages[0].nCharCount, 0);
    EXPECT_EQ(state->pages[0].nSpeakerColor, -1);
    Load(Sj("本文<CR>"));
    RunAll();
    EXPECT_EQ(state->pages[0].nCharCount, 3);
    EXPECT_STREQ(state->pages[0].cells[2].text, "\n");
    EXPECT_EQ(state->pages[0].cells[2].nWidth, 0);
}

// Windows run from 0 to 2, so 3 must be caught before it serves as an index. The copy is taken
// after the damage, so the bad number itself must also stay as it is.
TEST_F(WindowText, DamagedCurrentWindowRefusesWindowCommands) {
    state->nCurrentWindow = 3;
    const GameState before = *state;
    for (const char* tag : {"<WinFontColor 1,2,3>", "<CR>", "<WinNumber 5>", "<WinRubi a,b>", "<WinClear>",
                            "<WinFrame ON>", "<WinImage x>", "<WinFontSize 1,1>"})
        EXPECT_EQ(Tag(tag), kLineFailed) << tag;
    EXPECT_EQ(std::memcmp(&before, state, sizeof(GameState)), 0);
}

class Sound : public ScriptFixture {};

// nLoop follows the latest play, while nLooping stays set until a stop. Channel names match in
// either letter case, so bgm01 reaches the record that BGM01 filled.
TEST_F(Sound, PlayStopAndLoadKeepTheChannelRecords) {
    EXPECT_EQ(Tag("<SndPlay BGM01,song.ogg,LOOP>"), kLineSound);
    const ChannelRecord& bgm = state->channels[0];
    EXPECT_STREQ(bgm.szFile, "song.ogg");
    EXPECT_EQ(bgm.nLoop, 1);
    EXPECT_EQ(bgm.nLooping, 1);
    CSoundChannel* channel = system->GetSoundChannel(0);
    EXPECT_EQ(channel->GetFileName(), "song.ogg");
    EXPECT_EQ(channel->GetLoop(), 1);
    EXPECT_EQ(channel->GetCreateFlags(), 2);
    EXPECT_EQ(system->GetChannelBuffer(0)->IsPlaying(), 1);
    // A play without loop keeps the looping flag; only a stop clears it.
    Tag("<SndPlay bgm01,other.ogg>");
    EXPECT_EQ(bgm.nLoop, 0);
    EXPECT_EQ(bgm.nLooping, 1);
    EXPECT_EQ(Tag("<SndStop bgm01,FADE,500>"), kLineSound);
    EXPECT_EQ(bgm.nLooping, 0);
    EXPECT_STREQ(bgm.szFile, "other.ogg");
    // A channel never started.
    EXPECT_EQ(Tag("<SndStop se03>"), kLineSound);
    EXPECT_EQ(state->channels[4].nLooping, 0);

    // SndLoad fills the record and leaves the buffer silent; the play with BUF starts that channel
    // and keeps door.wav as the file name instead of storing BUF.
    EXPECT_EQ(Tag("<SndLoad se01,door.wav>"), kLineExecute);
    EXPECT_STREQ(state->channels[2].szFile, "door.wav");
    EXPECT_EQ(system->GetChannelBuffer(2)->IsPlaying(), 0);
    EXPECT_EQ(Tag("<SndPlay se01,BUF>"), kLineSound);
    EXPECT_STREQ(state->channels[2].szFile, "door.wav");
    EXPECT_EQ(system->GetChannelBuffer(2)->IsPlaying(), 1);
    EXPECT_EQ(Tag("<SndPlay se02,hit.wav,,LEFT,FADES,300>"), kLineSound);
    EXPECT_STREQ(state->channels[3].szFile, "hit.wav");
}

TEST_F(Sound, VoicesGoToThePageAndAreNotPlayedWhileSkipping) {
    int skipping = 1;
    // The system keeps the pointer and reads through it later, so changing the local takes effect
    // at the next tag, and the local must outlive the tags that depend on it.
    system->SetSceneFlags(nullptr, &skipping);
    // The failed result means only that nothing was played: the page still records the voice,
    // while the channel's record and buffer stay as they were. voice03 is page slot 2 and channel
    // 7.
    EXPECT_EQ(Tag("<SndPlay voice03,v001.ogg>"), kLineFailed);
    EXPECT_STREQ(state->pages[0].szVoice[2], "v001.ogg");
    EXPECT_EQ(state->channels[7].szFile[0], '\0');
    EXPECT_EQ(system->GetChannelBuffer(7)->IsPlaying(), 0);
    skipping = 0;
    EXPECT_EQ(Tag("<SndPlay voice03,v002.ogg>"), kLineSound);
    EXPECT_STREQ(state->pages[0].szVoice[2], "v002.ogg");
    EXPECT_STREQ(state->channels[7].szFile, "v002.ogg");
    // Music is played while skipping.
    skipping = 1;
    EXPECT_EQ(Tag("<SndPlay bgm02,m.ogg>"), kLineSound);
}

// The voice01 tag shows that an overlong name does not reach the page's voice slot either,
// although a skipped voice does.
TEST_F(Sound, UnknownChannelsAndLongNamesAreRefused) {
    const GameState before = *state;
    const std::string name32(32, 'f');
    for (std::string tag : {std::string("<SndPlay bgm03,a.ogg>"), std::string("<SndStop voice07>"),
                            std::string("<SndLoad se,a.wav>"), std::string("<SndPlay bgm01,") + name32 + ">",
                            std::string("<SndPlay voice01,") + name32 + ">",
                            std::string("<SndLoad se01,") + name32 + ">"})
        EXPECT_EQ(Tag(tag), kLineFailed) << tag;
    EXPECT_EQ(std::memcmp(&before, state, sizeof(GameState)), 0);
    for (int i = 0; i < kChannelCount; ++i) EXPECT_EQ(system->GetChannelBuffer(i)->IsPlaying(), 0);
    // Channels run from 0 to 10; an index outside that range gives a null pointer.
    EXPECT_EQ(system->GetChannelBuffer(11), nullptr);
    EXPECT_EQ(system->GetChannelBuffer(-1), nullptr);
}

TEST_F(Sound, ChannelNamesMapToTheirIndices) {
    // The order is the channel numbering, with the voices starting at index 5. kChannelCount must
    // not exceed these eleven names, as the loop indexes the array with it.
    const char* names[] = {"bgm01", "bgm02", "se01", "se02", "se03", "voice01",
                           "voice02", "voice03", "voice04", "voice05", "voice06"};
    for (int i = 0; i < kChannelCount; ++i) EXPECT_EQ(CGameSystem::FindChannel(names[i]), i);
    EXPECT_EQ(CGameSystem::FindChannel("VOICE06"), 10);
    // The number needs its leading zero, and an empty name matches no channel.
    EXPECT_EQ(CGameSystem::FindChannel("voice6"), -1);
    EXPECT_EQ(CGameSystem::FindChannel(""), -1);
    system->GetSoundChannel(3)->Play(2, "x", 0);
    system->StopAllChannels();
    EXPECT_EQ(system->GetChannelBuffer(3)->IsPlaying(), 0);
}

}  // namespace
