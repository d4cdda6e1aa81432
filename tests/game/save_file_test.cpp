// Save files: the body scrambler, the thumbnail, a save written and read back,
// the new-game reset, and saves that must be refused without changing anything.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "game/script/script_text.h"
#include "platform/files/scramble_keys.h"
#include "scene_fixture.h"
#include "support/cp932.h"
#include "text/text_renderer.h"

namespace {

using testsupport::Rgb;
using testsupport::Sj;

// Scramble's first argument picks the direction: 0 scrambles and 1 undoes it. The cases go from a
// fixed vector, through long runs and odd lengths, to input that must be left alone, so a failure
// in the first block points at the arithmetic and not at the edges.
TEST(SaveScrambler, KnownVectors) {
    // Each key byte advances by its position plus one every time it is used.
    std::vector<uint8_t> data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The input holds each byte's own index, so the expected values can be checked by hand. Byte 0
    // gives the first key byte, 104. Byte 8 starts the second round, where that key byte has grown
    // by one: 8 + 104 + 1 = 113. Byte 9 uses the second key byte, 98, which has grown by two: 9 +
    // 98 + 2 = 109.
    CSystemData::Scramble(0, kDefaultSaveKey, data.data(), data.size());
    EXPECT_EQ(data, (std::vector<uint8_t>{104, 99, 115, 113, 119, 125, 125, 107, 113, 109}));

    // Many rounds: the key bytes wrap modulo 256.
    std::vector<uint8_t> zeros(4000, 0);
    // Over zeros the output is the key stream itself. The letter z is 122, so index 3999, in round
    // 499 at position 7, holds 122 + 499 * 8 = 4114, which is 18 modulo 256.
    CSystemData::Scramble(0, "zzzzzzzz", zeros.data(), zeros.size());
    for (size_t i : {0u, 7u, 8u, 15u, 2000u, 3999u}) {
        const size_t j = i % 8, round = i / 8;
        EXPECT_EQ(zeros[i], static_cast<uint8_t>(122 + round * (j + 1))) << i;
    }
    CSystemData::Scramble(1, "zzzzzzzz", zeros.data(), zeros.size());
    EXPECT_EQ(zeros, std::vector<uint8_t>(4000, 0));

    // Keys of other lengths and bodies that end inside a round.
    for (const char* key : {"abcde", "hbqnsxwd"}) {
        // The round length follows the key, not a fixed eight. 1003 bytes are 200 rounds of five
        // and three bytes more, or 125 rounds of eight and three more, so both keys stop in
        // mid-round.
        const size_t n = std::strlen(key);
        std::vector<uint8_t> plain(1003), scrambled;
        for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
        scrambled = plain;
        CSystemData::Scramble(0, key, scrambled.data(), scrambled.size());
        for (size_t i = 0; i < plain.size(); ++i) {
            const size_t j = i % n;
            // This is the scrambler's rule in closed form: the plain byte, plus the key byte for
            // its position, plus the growth that key byte has had after i / n full rounds. The
            // cast does the wrap modulo 256.
            ASSERT_EQ(scrambled[i], static_cast<uint8_t>(plain[i] + key[j] + (i / n) * (j + 1))) << key << " " << i;
        }
        CSystemData::Scramble(1, key, scrambled.data(), scrambled.size());
        EXPECT_EQ(scrambled, plain) << key;
    }

    // With no key bytes, or no data, nothing is done.
    std::vector<uint8_t> kept = {1, 2, 3};
    // The return value 0 means that nothing was done. An empty key must be caught before it is
    // used as a round length, because taking an index modulo zero is undefined.
    EXPECT_EQ(CSystemData::Scramble(0, "", kept.data(), kept.size()), 0);
    EXPECT_EQ(kept, (std::vector<uint8_t>{1, 2, 3}));
    // A null pointer is refused even though the size says 16 bytes.
    EXPECT_EQ(CSystemData::Scramble(0, kDefaultSaveKey, nullptr, 16), 0);

    // Unscrambling from any other start does not give the body back.
    std::vector<uint8_t> body(64, 0x5A), copy = body;
    // The key position counts from the pointer passed in, not from the start of the body. Starting
    // one byte late pairs the second byte with the first key byte: 90 + 98 comes back minus 104,
    // which is 84 and not 90. Whoever edits a body must therefore process it from its first byte.
    CSystemData::Scramble(0, kDefaultSaveKey, body.data(), body.size());
    CSystemData::Scramble(1, kDefaultSaveKey, body.data() + 1, body.size() - 1);
    EXPECT_NE(std::vector<uint8_t>(body.begin() + 1, body.end()), std::vector<uint8_t>(copy.begin() + 1, copy.end()));
}

// Fixture for the save tests, run once for each pixel format. It gives them a scene, an archive
// with two scripts, three variables and a file path in a temporary folder. Tests usually call
// PlayALittle, save to path, then alter the file with WriteFile or the Patch helpers and load it
// again.
class SaveFiles : public ::testing::TestWithParam<PixelFormat>, public testsupport::SceneFixture {
protected:
    void SetUp() override {
        SetUpScene(GetParam());
        testsupport::ArchiveWriter w;
        w.SetKey("SCRKEY");
        // The script has two <KW> lines and a label near the end. Those two and the single one in
        // s2.txt are the counts given to the read flag table below.
        const std::string s1 = testsupport::CrLf({"<BgSet bg.bmp>", "one", "<KW>", "two", "<KW>", "[end]", "three"});
        CScriptSource parsed;
        parsed.Parse(s1);
        // The statement counts and the label are taken from the parser and not written as numbers,
        // so the range tests follow the parser if it starts to split lines differently.
        s1Statements = parsed.GetStatementCount();
        s1EndLabel = parsed.GetLabels().Find("end");
        // The tests put the game at statements 4 and 6 of this script. As the end position itself
        // counts as in range, at least six statements are needed for both to be valid.
        ASSERT_GT(s1Statements, 5);
        w.Add("s1.txt", s1);
        const std::string s2 = testsupport::CrLf({"x", "<KW>"});
        parsed.Parse(s2);
        s2Statements = parsed.GetStatementCount();
        w.Add("s2.txt", s2);
        ASSERT_TRUE(w.WriteTo(temp.File("script.arc")));
        // The reader needs the same key as the writer above, and the archive must be complete on
        // disk before it is opened.
        scripts.SetKey("SCRKEY");
        ASSERT_EQ(scripts.Open(temp.File("script.arc")), 1);
        system->SetScriptArchive(&scripts);
        // The order matters: s1.txt comes first, and the loading test expects script index 0 for
        // it.
        system->GetSystemData().GetReadFlagTable().Build({{"s1.txt", 2}, {"s2.txt", 1}});
        CVariableTable& vars = system->GetVariables();
        // The third argument is the starting value, which a new-game reset restores. The names
        // matter as well: the prefix decides whether a load overwrites the variable, and the first
        // number is its place among the values stored in the save.
        vars.Define(0, "G_total", 0, 0, 1000);
        vars.Define(1, "local", 0, -50, 50);
        vars.Define(2, "g_other", 0, 0, 1000);
        vars.SetCount(3);
        path = temp.File("File1.sav");
    }
    void TearDown() override { TearDownScene(); }
    CSystemData& Data() { return system->GetSystemData(); }

    // A running game with something in most parts of the state.
    void PlayALittle() {
        // A failed ASSERT inside this helper returns from the helper alone. The calling test goes
        // on with a half-filled state, so later failures may only be echoes of this one.
        ASSERT_EQ(system->LoadScript(*state, "s1.txt"), 1);
        state->nStatement = 4;
        CopyToField(state->szSceneTitle, Sj("第一話"));
        RECT bounds{0, 0, 480, 120};
        // The text goes through the real layout code, so the page holds proper cells. The
        // read-back test looks for the fifth character in cell 4.
        system->AppendText(state->pages[0], 0, state->styles[0], Sj("こんにちは").c_str(), bounds);
        CopyToField(state->pages[0].szSpeaker, Sj("佐藤"));
        state->pages[0].nSpeakerColor = 3;
        state->nCurrentWindow = 1;
        CopyToField(state->szCallScript[0], "s2.txt");
        state->nCallStatement[0] = 1;
        state->nCallDepth = 1;
        // These commands change the current layers: the background is layer 0 and character 1 is
        // layer 2, which is where the read-back test looks for position 50 and rate 80.
        RunLine("<BgSetColor 10,200,30>");
        RunLine("<ChrSet 1,red.bmp>");
        RunLine("<ChrSetXY 1,50,60,80>");
        // Makes the shown block a byte copy of the current one, so both halves of the saved scene
        // carry real layers. It has to follow the commands above, or the shown block would miss
        // them.
        std::memcpy(&state->shown, &state->current, sizeof state->shown);
        CopyToField(state->channels[0].szFile, "bgm1.ogg");
        state->channels[0].nLooping = 1;
        state->snow.nOn = 1;
        CopyToField(state->snow.szPicture, "yuki.bmp");
        state->nSelectionMode = 3;
        state->nHoveredPlace = 2;
        state->nPlaceCount = 3;
        CopyToField(state->places[2].szLabel, "here");
        state->bSpeedOverride = 1;
        state->nOverrideSpeed = 9;
        // Copies the picture table's records into the state after the picture commands have run,
        // so the slot numbers in the layers and the records in the state describe the same
        // pictures.
        scene->GetSlots().CopyRecords(state->slots);
        system->GetVariables().SetValue("G_total", 500);
        system->GetVariables().SetValue("local", -20);
        system->GetVariables().SetValue("g_other", 7);
    }
    // A file that cannot be opened gives an empty vector and no error. Callers that depend on the
    // content compare its size first.
    std::vector<uint8_t> ReadFile() const {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // The old content is dropped, so a shorter vector leaves a shorter file. The size tests rely
    // on this.
    void WriteFile(const std::vector<uint8_t>& bytes) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Changes the saved file's state as an outside editor would: unscramble,
    // patch, scramble again.
    void PatchState(size_t offset, const void* value, size_t size) {
        // The offset counts from the start of the body. GameState lies there first, so
        // offsetof(GameState, ...) can be passed as it is. The range is not checked against the
        // body's end. Patches add up from call to call until a test writes an untouched copy back.
        std::vector<uint8_t> file = ReadFile();
        ASSERT_EQ(file.size(), kSaveFileSize);
        uint8_t* body = file.data() + sizeof(SaveHeader);
        // The whole body is unscrambled and scrambled again, even for a four-byte patch, because
        // each key byte depends on the distance from the body's first byte.
        CSystemData::Scramble(1, kDefaultSaveKey, body, kSaveBodySize);
        std::memcpy(body + offset, value, size);
        CSystemData::Scramble(0, kDefaultSaveKey, body, kSaveBodySize);
        WriteFile(file);
    }
    // Writes four bytes in the machine's own byte order, the same way the state is stored.
    void PatchInt(size_t offset, int32_t v) { PatchState(offset, &v, 4); }

    CArchive scripts;
    std::string path;
    // These counts are also the highest valid positions: a statement or return point equal to the
    // count stands at the end of its script and loads, while one more is refused.
    int32_t s1Statements = 0;
    int32_t s2Statements = 0;
    int32_t s1EndLabel = 0;
};

// Saves a filled state, checks the raw layout of the file, then reads it into separate objects so
// that the two copies can be compared.
TEST_P(SaveFiles, ASaveReadsBackFieldByField) {
    PlayALittle();
    SaveHeader& header = *Data().GetSaveHeader();
    CopyToField(header.szSceneTitle, Sj("第一話"));
    header.nDate[0] = 2024;
    ASSERT_EQ(Data().SaveGame(path, nullptr), 1);

    // The file: the header plain, then the scrambled body.
    const std::vector<uint8_t> file = ReadFile();
    // The size is a literal on purpose of the check: if a field is added or resized, kSaveFileSize
    // may move with it, but this line fails and shows that existing saves no longer fit.
    ASSERT_EQ(file.size(), 135424u);
    // The live header is compared after the save, so this also covers the thumbnail that SaveGame
    // put into it.
    EXPECT_EQ(0, std::memcmp(file.data(), &header, sizeof header));
    std::vector<uint8_t> body(file.begin() + sizeof(SaveHeader), file.end());
    // First the body must differ from the state, which shows it was scrambled, then one
    // unscrambling pass must give the state back exactly.
    EXPECT_NE(0, std::memcmp(body.data(), state, sizeof *state));
    CSystemData::Scramble(1, kDefaultSaveKey, body.data(), body.size());
    EXPECT_EQ(0, std::memcmp(body.data(), state, sizeof *state));
    int32_t values[3];
    // The variables follow the state directly, as 32-bit numbers in the order of their definition.
    // The G_ values are written too, although a load does not put them back.
    std::memcpy(values, body.data() + sizeof(GameState), sizeof values);
    EXPECT_EQ(values[0], 500);
    EXPECT_EQ(values[1], -20);
    EXPECT_EQ(values[2], 7);

    auto loaded = std::make_unique<GameState>();
    auto loadedHeader = std::make_unique<SaveHeader>();
    // Both variables move away from their saved values before the read. Afterwards local has to
    // return from 33 to -20, while G_total has to stay at 900 and not fall back to 500.
    system->GetVariables().SetValue("G_total", 900);
    system->GetVariables().SetValue("local", 33);
    // The state and header go to the objects passed in, but the variables go straight into the
    // system's live table. The checks at the end of this test depend on that.
    ASSERT_EQ(Data().ReadSaveFile(path, *loaded, *loadedHeader), 1);
    const GameState& a = *state;
    const GameState& b = *loaded;
    EXPECT_EQ(FieldText(b.szScript), "s1.txt");
    EXPECT_EQ(b.nStatement, 4);
    EXPECT_EQ(std::string(FieldText(b.szSceneTitle)), Sj("第一話"));
    EXPECT_EQ(b.pages[0].nCharCount, a.pages[0].nCharCount);
    EXPECT_EQ(std::string(b.pages[0].cells[4].text), Sj("は"));
    EXPECT_EQ(std::string(FieldText(b.pages[0].szSpeaker)), Sj("佐藤"));
    EXPECT_EQ(b.pages[0].nSpeakerColor, 3);
    EXPECT_EQ(b.nCurrentWindow, 1);
    EXPECT_EQ(FieldText(b.szCallScript[0]), "s2.txt");
    EXPECT_EQ(b.nCallStatement[0], 1);
    EXPECT_EQ(b.nCallDepth, 1);
    EXPECT_EQ(b.current.layers[2].nX, 50);
    EXPECT_EQ(b.current.layers[2].nRate, 80);
    EXPECT_EQ(FieldText(b.current.layers[2].szFile), "red.bmp");
    EXPECT_EQ(b.current.layers[0].color[1], 200);
    EXPECT_EQ(0, std::memcmp(&b.shown, &a.shown, sizeof a.shown));
    EXPECT_EQ(FieldText(b.channels[0].szFile), "bgm1.ogg");
    EXPECT_EQ(b.snow.nOn, 1);
    EXPECT_EQ(b.nHoveredPlace, 2);
    EXPECT_EQ(FieldText(b.places[2].szLabel), "here");
    EXPECT_EQ(b.nOverrideSpeed, 9);
    EXPECT_EQ(0, std::memcmp(b.slots, a.slots, sizeof a.slots));
    // The whole-state comparison covers what the single checks above leave out. Those checks
    // remain useful because they name the field that went wrong.
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
    EXPECT_EQ(loadedHeader->nDate[0], 2024);
    EXPECT_EQ(0, std::memcmp(loadedHeader->thumbnail, header.thumbnail, sizeof header.thumbnail));
    // "G_" variables, in any case, keep their values.
    EXPECT_EQ(system->GetVariables().GetValue("G_total"), 900);
    EXPECT_EQ(system->GetVariables().GetValue("g_other"), 7);
    EXPECT_EQ(system->GetVariables().GetValue("local"), -20);
}

// The live game is first moved to another script and another variable value, so values left over
// from before the load cannot pass for loaded ones.
TEST_P(SaveFiles, LoadingPutsTheSavedScriptAndStatementBack) {
    PlayALittle();
    ASSERT_EQ(Data().SaveGame(path, nullptr), 1);
    ASSERT_EQ(system->LoadScript(*state, "s2.txt"), 1);
    system->GetVariables().SetValue("local", 1);
    ASSERT_EQ(Data().LoadGame(path), 1);
    EXPECT_EQ(FieldText(state->szScript), "s1.txt");
    EXPECT_EQ(state->nStatement, 4);
    // A load also has to parse the saved script again: the statement count and the label position
    // must be those of s1.txt, not of the s2.txt that was running.
    EXPECT_EQ(system->GetScriptSource().GetStatementCount(), s1Statements);
    EXPECT_EQ(system->GetScriptSource().GetLabels().Find("end"), s1EndLabel);
    EXPECT_EQ(system->GetVariables().GetValue("local"), -20);
    // The <KW> position and the script index are not among the fields compared after a read. Here
    // they must agree with the loaded statement and with the order of the read flag table.
    EXPECT_EQ(Data().GetKwOrdinal(), Data().CountKwToLine(4));
    EXPECT_EQ(Data().GetScriptIndex(), 0);
}

// Spoils one value at a time in a good save and expects LoadGame to return 0 with the running game
// untouched. This demands that everything is checked before the first live byte changes.
TEST_P(SaveFiles, RefusedSavesChangeNothing) {
    PlayALittle();
    ASSERT_EQ(Data().SaveGame(path, nullptr), 1);
    const std::vector<uint8_t> good = ReadFile();
    // The live game is made to differ from the save in script, variable and header text. If a
    // refused load copied even one of these parts, the comparison would show it.
    ASSERT_EQ(system->LoadScript(*state, "s2.txt"), 1);
    system->GetVariables().SetValue("local", 11);
    CopyToField(Data().GetSaveHeader()->szMessage, "live header");
    const GameState before = *state;
    const SaveHeader headerBefore = *Data().GetSaveHeader();
    const int32_t liveStatements = system->GetScriptSource().GetStatementCount();

    // One bad value: its name for the failure message, its offset in the body, and the number to
    // store there.
    struct Row {
        const char* what;
        size_t offset;
        int32_t value;
    };
    // Start of the second page. PlayALittle types nothing there, so rows using it show that every
    // page is checked and that cells holding no text, such as cell 580, are checked too.
    const size_t page1 = offsetof(GameState, pages) + sizeof(MessagePage);
    // Many values lie just past a range: with three pages, window 3 does not exist, and with eight
    // window layers, order 8 does not. Offsets such as + 8 and + 28 step over four-byte entries,
    // to the third and the eighth. The INT_MAX rows stand for numbers that would overflow as soon
    // as something was added to them.
    const Row rows[] = {
        {"current window", offsetof(GameState, nCurrentWindow), 3},
        {"call depth", offsetof(GameState, nCallDepth), 100},
        {"negative call depth", offsetof(GameState, nCallDepth), -1},
        {"choice count", offsetof(GameState, nChoiceCount), 6},
        {"mask choice count", offsetof(GameState, nMaskChoiceCount), 17},
        {"selection mode", offsetof(GameState, nSelectionMode), 4},
        {"shown layer slot", offsetof(GameState, shown) + offsetof(LayerRecord, nSlot), 100},
        {"current layer slot", offsetof(GameState, current) + 5 * sizeof(LayerRecord) + offsetof(LayerRecord, nSlot),
         -2},
        {"draw order", offsetof(GameState, current) + offsetof(LayerBlock, nOrder) + 8, 6},
        {"window layer slot", offsetof(GameState, windowLayers) + 7 * sizeof(LayerRecord) + offsetof(LayerRecord, nSlot),
         1000},
        {"window order", offsetof(GameState, nWindowOrder) + 28, 8},
        {"character count", page1 + offsetof(MessagePage, nCharCount), 582},
        {"ruby count", page1 + offsetof(MessagePage, nRubyCount), 17},
        {"ruby glyph count", page1 + offsetof(MessagePage, nRubyGlyphCount), 65},
        {"first backlog cell", offsetof(GameState, pages) + offsetof(MessagePage, nFirstBacklogCell), 6},
        {"speaker colour", offsetof(GameState, pages) + offsetof(MessagePage, nSpeakerColor), 40},
        {"hovered place", offsetof(GameState, nHoveredPlace), 4},
        {"place count", offsetof(GameState, nPlaceCount), 5},
        // Values that later code adds to or multiplies with.
        {"slot reference count", offsetof(GameState, slots) + 3 * sizeof(PictureSlot), 0x7FFFFFFF},
        {"cell height", offsetof(GameState, pages) + offsetof(MessageChar, nHeight), 0x7FFFFFFF},
        {"cell x", page1 + 580 * sizeof(MessageChar) + offsetof(MessageChar, nX), INT32_MIN},
        {"ruby glyph width",
         offsetof(GameState, pages) + offsetof(MessagePage, rubyGlyphs) + offsetof(MessageChar, nWidth), 1 << 16},
        {"statement past the script", offsetof(GameState, nStatement), s1Statements + 1},
        {"negative statement", offsetof(GameState, nStatement), -1},
        // Font sizes the glyph renderer cannot draw; the height reaches the
        // typing's sums through every cell the page gets after the load.
        {"font height", offsetof(GameState, styles) + 2 * sizeof(MessageStyle) + offsetof(MessageStyle, nFontHeight),
         0x7FFFFFFF},
        {"font height past the glyph buffers",
         offsetof(GameState, styles) + offsetof(MessageStyle, nFontHeight), CTextRenderer::kMaxCellHeight + 1},
        {"font width past the glyph buffers", offsetof(GameState, styles) + offsetof(MessageStyle, nFontWidth),
         CTextRenderer::kMaxCellWidth + 1},
        {"negative font width", offsetof(GameState, styles) + offsetof(MessageStyle, nFontWidth), -1},
        // A return point must lie inside the script it names (s2.txt).
        {"return point past its script", offsetof(GameState, nCallStatement), s2Statements + 1},
        {"negative return point", offsetof(GameState, nCallStatement), -1},
    };
    // Compares the live state, header, variable and parsed script with the copies taken above. It
    // uses EXPECT, so one call can report several parts that changed, and the trace names the
    // case.
    auto ExpectUnchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(0, std::memcmp(&before, state, sizeof before));
        EXPECT_EQ(0, std::memcmp(&headerBefore, Data().GetSaveHeader(), sizeof headerBefore));
        EXPECT_EQ(system->GetVariables().GetValue("local"), 11);
        EXPECT_EQ(system->GetScriptSource().GetStatementCount(), liveStatements);
        EXPECT_EQ(FieldText(state->szScript), "s2.txt");
    };
    for (const Row& r : rows) {
        // Each row starts again from the good file. Without this, the first bad value would stay
        // in place and every later row would be refused because of it.
        WriteFile(good);
        PatchInt(r.offset, r.value);
        EXPECT_EQ(Data().LoadGame(path), 0) << r.what;
        ExpectUnchanged(r.what);
    }
    // Blank pictures that together would take gigabytes.
    WriteFile(good);
    // The good file is not written back inside this loop, so the patches add up until every slot
    // describes a blank picture of the largest side. The refusal has to come from their total,
    // before pictures are made.
    for (int i = 0; i < kPictureSlots; ++i) {
        PictureSlot slot{};
        slot.nRefCount = 1;
        CopyToField(slot.szName, CPictureSlotTable::BlankName());
        slot.nWidth = slot.nHeight = kMaxBlankSide;
        PatchState(offsetof(GameState, slots) + i * sizeof(PictureSlot), &slot, sizeof slot);
    }
    EXPECT_EQ(Data().LoadGame(path), 0);
    ExpectUnchanged("blank pictures' size");
    // The saved script must load.
    WriteFile(good);
    // Nine bytes are the eight letters and the terminator, so nothing of the old name remains
    // behind the new one.
    PatchState(offsetof(GameState, szScript), "gone.txt", 9);
    EXPECT_EQ(Data().LoadGame(path), 0);
    ExpectUnchanged("missing script");
    // So must the script of a return point.
    WriteFile(good);
    // This offset is the first entry of the call stack, and with a depth of 1 it is the one in
    // use.
    PatchState(offsetof(GameState, szCallScript), "gone.txt", 9);
    EXPECT_EQ(Data().LoadGame(path), 0);
    ExpectUnchanged("missing script of a return point");
    // A save of any other size, or none at all.
    for (long delta : {-1L, 1L, -static_cast<long>(kSaveFileSize)}) {
        std::vector<uint8_t> file = good;
        // The sum is done in a signed type because delta can be negative. When the file grows, the
        // added byte is 0.
        file.resize(static_cast<size_t>(static_cast<long>(file.size()) + delta), 0);
        WriteFile(file);
        EXPECT_EQ(Data().LoadGame(path), 0) << delta;
        ExpectUnchanged("size");
    }
    EXPECT_EQ(Data().LoadGame(temp.File("nothing.sav")), 0);
    ExpectUnchanged("no file");
    // The end of the script is in range, for the statement and a return
    // point alike; so are the largest fonts the renderer draws. Entries past
    // the depth are not return points.
    WriteFile(good);
    // From here on the patches are meant to add up: the file holds several extreme but valid
    // values at once and must still load.
    PatchInt(offsetof(GameState, nStatement), s1Statements);
    PatchInt(offsetof(GameState, nCallStatement), s2Statements);
    // The second call entry gets a negative statement and, below, a script that does not exist.
    // With a depth of 1 just the first entry is in use, so neither may cause a refusal.
    PatchInt(offsetof(GameState, nCallStatement) + 4, -5);
    PatchState(offsetof(GameState, szCallScript) + sizeof state->szCallScript[0], "gone.txt", 9);
    PatchInt(offsetof(GameState, styles) + offsetof(MessageStyle, nFontWidth), CTextRenderer::kMaxCellWidth);
    PatchInt(offsetof(GameState, styles) + offsetof(MessageStyle, nFontHeight), CTextRenderer::kMaxCellHeight);
    // A font height of 0 is allowed, here in the second style, while negative sizes are refused.
    PatchInt(offsetof(GameState, styles) + sizeof(MessageStyle) + offsetof(MessageStyle, nFontHeight), 0);
    EXPECT_EQ(Data().LoadGame(path), 1);
    EXPECT_EQ(state->nStatement, s1Statements);
    EXPECT_EQ(state->nCallStatement[0], s2Statements);
    EXPECT_EQ(state->styles[0].nFontHeight, CTextRenderer::kMaxCellHeight);
    // So is its start.
    PatchInt(offsetof(GameState, nStatement), 0);
    EXPECT_EQ(Data().LoadGame(path), 1);
    EXPECT_EQ(state->nStatement, 0);
}

// The lower end of every signed field that counts, indexes or measures:
// its lowest value loads, the one below it refuses the save whole. A
// negative reference count would free a slot that the layers still show,
// which loads as a black page.
TEST_P(SaveFiles, EachBoundedFieldLoadsAtItsLowestValueAndIsRefusedBelowIt) {
    PlayALittle();
    // Slot 0 must hold a picture in use, otherwise the reference count rows would patch an empty
    // record and prove little.
    ASSERT_GT(scene->GetSlots().GetSlot(0)->nRefCount, 0);
    ASSERT_EQ(Data().SaveGame(path, nullptr), 1);
    const std::vector<uint8_t> good = ReadFile();

    // The pair marks the edge of the range: lowest is the last value accepted, below is one that
    // must be refused.
    struct Row {
        const char* what;
        size_t offset;
        int32_t lowest;
        int32_t below;
    };
    const size_t page0 = offsetof(GameState, pages);
    const size_t page2 = page0 + 2 * sizeof(MessagePage);
    const size_t cell = page0 + 3 * sizeof(MessageChar);
    // Glyph 63 of the third page, far from the text PlayALittle types, so a check that looks at
    // the first entries alone would miss it.
    const size_t glyph = page2 + offsetof(MessagePage, rubyGlyphs) + 63 * sizeof(MessageChar);
    const size_t slot0 = offsetof(GameState, slots) + offsetof(PictureSlot, nRefCount);
    // For layer slots, the speaker colour and the hovered place the lowest value is -1, not 0. The
    // new-game reset writes -1 into the first two itself, so refusing it would refuse ordinary
    // saves. Cell positions and sizes may go down to -32768, and -32769 is the first one refused.
    const Row rows[] = {
        {"statement", offsetof(GameState, nStatement), 0, -1},
        {"current window", offsetof(GameState, nCurrentWindow), 0, -1},
        {"choice count", offsetof(GameState, nChoiceCount), 0, -1},
        {"mask choice count", offsetof(GameState, nMaskChoiceCount), 0, -1},
        {"call depth", offsetof(GameState, nCallDepth), 0, -1},
        {"return point", offsetof(GameState, nCallStatement), 0, -1},
        {"selection mode", offsetof(GameState, nSelectionMode), 0, -1},
        {"shown layer slot", offsetof(GameState, shown) + 2 * sizeof(LayerRecord) + offsetof(LayerRecord, nSlot), -1,
         -2},
        {"current layer slot", offsetof(GameState, current) + offsetof(LayerRecord, nSlot), -1, -2},
        {"layer draw order", offsetof(GameState, shown) + offsetof(LayerBlock, nOrder) + 20, 0, -1},
        {"window layer slot", offsetof(GameState, windowLayers) + 4 * sizeof(LayerRecord) + offsetof(LayerRecord, nSlot),
         -1, -2},
        {"window draw order", offsetof(GameState, nWindowOrder) + 12, 0, -1},
        {"character count", page0 + offsetof(MessagePage, nCharCount), 0, -1},
        {"ruby count", page2 + offsetof(MessagePage, nRubyCount), 0, -1},
        {"ruby glyph count", page2 + offsetof(MessagePage, nRubyGlyphCount), 0, -1},
        {"first backlog cell", page0 + offsetof(MessagePage, nFirstBacklogCell), 0, -1},
        {"speaker colour", page0 + offsetof(MessagePage, nSpeakerColor), -1, -2},
        {"cell x", cell + offsetof(MessageChar, nX), -32768, -32769},
        {"cell y", cell + offsetof(MessageChar, nY), -32768, -32769},
        {"cell width", cell + offsetof(MessageChar, nWidth), -32768, -32769},
        {"cell height", cell + offsetof(MessageChar, nHeight), -32768, -32769},
        {"ruby glyph x", glyph + offsetof(MessageChar, nX), -32768, -32769},
        {"ruby glyph height", glyph + offsetof(MessageChar, nHeight), -32768, -32769},
        {"font width", offsetof(GameState, styles) + sizeof(MessageStyle) + offsetof(MessageStyle, nFontWidth), 0,
         -1},
        {"font height", offsetof(GameState, styles) + offsetof(MessageStyle, nFontHeight), 0, -1},
        {"slot reference count", slot0, 0, -1},
        {"slot reference count at the bottom", slot0 + 99 * sizeof(PictureSlot), 0, INT32_MIN},
        {"hovered place", offsetof(GameState, nHoveredPlace), -1, -2},
        {"place count", offsetof(GameState, nPlaceCount), 0, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        WriteFile(good);
        PatchInt(r.offset, r.lowest);
        // ASSERT ends the test at the first row that does not load. Going on would compare the
        // refusal with a game that was never loaded.
        ASSERT_EQ(Data().LoadGame(path), 1) << r.lowest;

        // Refused whole: the game loaded just before stays as it is.
        const GameState before = *state;
        WriteFile(good);
        PatchInt(r.offset, r.below);
        // The log is emptied after the load that succeeded, so a message found below belongs to
        // the refusal.
        logs.clear();
        EXPECT_EQ(Data().LoadGame(path), 0) << r.below;
        EXPECT_EQ(0, std::memcmp(&before, state, sizeof before));
        EXPECT_FALSE(logs.empty()) << "the refusal is logged";
    }
}

TEST_P(SaveFiles, AReturnPointOfAnotherScriptIsCheckedAgainstThatScript) {
    // Two return points into s1.txt, which is longer than the current s2.txt.
    PlayALittle();
    ASSERT_EQ(system->LoadScript(*state, "s2.txt"), 1);
    // The statement has to be valid in s2.txt, the current script, or the save would be refused
    // for that and not for its return points.
    state->nStatement = 1;
    for (int k = 0; k < 2; ++k) CopyToField(state->szCallScript[k], "s1.txt");
    // The end of s1.txt lies past the end of s2.txt. If return points were measured against the
    // current script, this valid save would be refused.
    state->nCallStatement[0] = s1Statements;
    state->nCallStatement[1] = 0;  // the start of a script is a return point too
    state->nCallDepth = 2;
    // Keeps the test meaningful if the scripts are edited: s1.txt must be longer by at least two
    // statements, so its end is out of range in s2.txt.
    ASSERT_GT(s1Statements, s2Statements + 1);
    ASSERT_EQ(Data().SaveGame(path, nullptr), 1);
    EXPECT_EQ(Data().LoadGame(path), 1);
    EXPECT_EQ(state->nCallDepth, 2);
    // Moves the second return point one past the end of its script. The first stays valid, so the
    // check has to go through every entry up to the depth.
    PatchInt(offsetof(GameState, nCallStatement) + 4, s1Statements + 1);
    logs.clear();
    EXPECT_EQ(Data().LoadGame(path), 0);
    ASSERT_FALSE(logs.empty());
    // Return points are numbered from 0 in the log, so the second one is called 1.
    EXPECT_NE(logs.back().find("return point 1"), std::string::npos) << logs.back();
}

// Fills text fields to their last byte, leaving no terminator, and expects a load to accept the
// save and cut each text by one character.
TEST_P(SaveFiles, UnterminatedTextsComeBackTerminated) {
    PlayALittle();
    ASSERT_EQ(Data().SaveGame(path, nullptr), 1);
    std::vector<uint8_t> file = ReadFile();
    // The header is stored plain at the start of the file, so its texts can be overwritten in
    // place. The file has to be written before PatchState is called, because that reads it from
    // disk again.
    SaveHeader* h = reinterpret_cast<SaveHeader*>(file.data());
    std::memset(h->szSceneTitle, 'T', sizeof h->szSceneTitle);
    std::memset(h->szMessage, 'M', sizeof h->szMessage);
    WriteFile(file);
    // 32 characters fill these fields completely. The text that comes back has 31, because the
    // last byte becomes the terminator.
    const std::string full(32, 'x');
    PatchState(offsetof(GameState, szSceneTitle), full.data(), 32);
    PatchState(offsetof(GameState, current) + offsetof(LayerRecord, szFile), full.data(), 32);
    PatchState(offsetof(GameState, pages) + offsetof(MessagePage, szSpeaker), full.data(), 32);
    PatchState(offsetof(GameState, choices) + offsetof(ChoiceEntry, szText), std::string(150, 'c').data(), 150);
    PatchState(offsetof(GameState, choices) + sizeof(ChoiceEntry) + offsetof(ChoiceEntry, szScript), full.data(), 32);
    PatchState(offsetof(GameState, current) + offsetof(LayerBlock, szOverlay), full.data(), 32);
    ASSERT_EQ(Data().LoadGame(path), 1);
    EXPECT_EQ(FieldText(state->choices[1].szScript), full.substr(0, 31));
    EXPECT_EQ(FieldText(state->current.szOverlay), full.substr(0, 31));
    EXPECT_EQ(FieldText(state->szSceneTitle), full.substr(0, 31));
    EXPECT_EQ(FieldText(state->current.layers[0].szFile), full.substr(0, 31));
    EXPECT_EQ(FieldText(state->pages[0].szSpeaker), full.substr(0, 31));
    // The same rule with other sizes: 150 bytes leave 149 characters, and the header's texts of 40
    // and 260 bytes leave 39 and 259.
    EXPECT_EQ(std::strlen(state->choices[0].szText), 149u);
    EXPECT_EQ(std::strlen(Data().GetSaveHeader()->szSceneTitle), 39u);
    EXPECT_EQ(std::strlen(Data().GetSaveHeader()->szMessage), 259u);

    SaveHeader other;
    // The target is filled with a nonzero byte first, so a terminator found in it was put there by
    // ReadSaveHeader. Reading the header alone has to protect its texts just as a full load does.
    std::memset(&other, 0x11, sizeof other);
    ASSERT_EQ(Data().ReadSaveHeader(path, other), 1);
    EXPECT_EQ(std::strlen(other.szMessage), 259u);
}

// Reads a header successfully, then fails twice with the same object. After each failure the
// fields must be zero, so a list of saves cannot show the previous file's date or picture.
TEST_P(SaveFiles, ReadingAHeaderClearsItFirst) {
    PlayALittle();
    SaveHeader& header = *Data().GetSaveHeader();
    header.nDate[1] = 12;
    ASSERT_EQ(Data().SaveGame(path, nullptr), 1);
    SaveHeader read;
    ASSERT_EQ(Data().ReadSaveHeader(path, read), 1);
    EXPECT_EQ(read.nDate[1], 12);
    EXPECT_EQ(0, std::memcmp(read.thumbnail, header.thumbnail, sizeof read.thumbnail));

    std::vector<uint8_t> file = ReadFile();
    // Removes one byte from the end of the body. The header is still complete, yet the read is
    // refused because the size of the whole file is checked.
    file.pop_back();
    WriteFile(file);
    EXPECT_EQ(Data().ReadSaveHeader(path, read), 0);
    EXPECT_EQ(read.nDate[1], 0);
    EXPECT_EQ(read.thumbnail[100], 0);
    // The failed read before has already cleared the object, so a new value is needed to show that
    // a missing file clears it too.
    read.nDate[1] = 5;
    EXPECT_EQ(Data().ReadSaveHeader(temp.File("none.sav"), read), 0);
    EXPECT_EQ(read.nDate[1], 0);
}

// Makes saving fail in three ways and checks that the earlier file keeps its bytes and that no
// partial file stays behind.
TEST_P(SaveFiles, AFailedWriteKeepsTheOldSave) {
    PlayALittle();
    ASSERT_EQ(Data().SaveGame(path, nullptr), 1);
    const std::vector<uint8_t> old = ReadFile();
    // Changes the state, so a new save that got through in full or in part would differ from the
    // old bytes.
    state->nStatement = 6;

    // Writes beyond 64 KB fail.
    struct sigaction ignore {}, previous {};
    // By default SIGXFSZ ends the process when a write passes the size limit. With the signal
    // ignored, the write call fails with an error and SaveGame can report it.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    // Lowers just the soft limit. The hard limit stays, which lets the process raise the soft one
    // again afterwards. A save needs 135424 bytes and 65536 are allowed, so the failure comes
    // partway through.
    limit.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    // The result is kept and checked after the limit and the signal handler are restored. A check
    // that left the test at this point would leave both in force for the tests that follow.
    const int result = Data().SaveGame(path, nullptr);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(), old);

    // A folder in the file's place, and a missing folder.
    std::filesystem::create_directories(temp.File("File2.sav"));
    // A folder stands where the save should go, so the file cannot take its place, and the folder
    // must survive the attempt.
    EXPECT_EQ(Data().SaveGame(temp.File("File2.sav"), nullptr), 0);
    EXPECT_TRUE(std::filesystem::is_directory(temp.File("File2.sav")));
    EXPECT_EQ(Data().SaveGame(temp.File("no/File3.sav"), nullptr), 0);
    // Nothing is left behind in the folder but the saves.
    size_t files = 0;
    // Counts regular files in the top folder alone, so the File2.sav folder is not included. A
    // partial file left by one of the failed saves would raise the count above three.
    for (const auto& e : std::filesystem::directory_iterator(temp.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, 3u);  // pict.arc, script.arc, File1.sav
}

TEST_P(SaveFiles, ThumbnailOfTheComposedScene) {
    const uint8_t* t = Data().GetSaveHeader()->thumbnail;
    // A uniform scene stays uniform.
    RunLine("<BgSetColor 10,200,30>");
    // The second argument is null, and the thumbnail then shows the composed scene: the background
    // colour set above must appear in all 7500 pixels.
    ASSERT_EQ(Data().SaveGame(path, nullptr), 1);
    for (int i = 0; i < 100 * 75; ++i) {
        // Pixels are stored as blue, green, red, so red is read from the third byte.
        ASSERT_EQ((Rgb{t[3 * i + 2], t[3 * i + 1], t[3 * i]}), (Rgb{10, 200, 30})) << "pixel " << i;
    }
    // The target is larger than the 100 x 75 thumbnail and has its own colour. Pixel (99, 74) is
    // the last one drawn, and (100, 74) must keep the old colour.
    auto target = MakePage(120, 90);
    target->FillRect(0, 0, 120, 90, 1, 2, 3);
    CSystemData::DrawThumbnail(*Data().GetSaveHeader(), target.get());
    EXPECT_EQ(At(*target, 0, 0), (Rgb{10, 200, 30}));
    EXPECT_EQ(At(*target, 99, 74), (Rgb{10, 200, 30}));
    EXPECT_EQ(At(*target, 100, 74), (Rgb{1, 2, 3}));

    // Left half red, right half blue: the 800-to-500 shrink puts the edge
    // between thumbnail columns 49 and 50.
    auto frame = MakePage(800, 600);
    frame->FillRect(0, 0, 400, 600, 255, 0, 0);
    frame->FillRect(400, 0, 400, 600, 0, 0, 255);
    SaveHeader h;
    CSystemData::MakeThumbnail(h, frame.get());
    for (int y : {0, 74}) {
        // Rows follow each other without padding, 100 pixels of three bytes each. The first and
        // the last row are checked.
        const uint8_t* row = h.thumbnail + y * 300;
        // In the 500-pixel picture the colours meet at x = 250. Column 49 averages x from 245 to
        // 249 and is all red, and column 50 starts at 250 and is all blue.
        EXPECT_EQ((Rgb{row[49 * 3 + 2], row[49 * 3 + 1], row[49 * 3]}), (Rgb{255, 0, 0}));
        EXPECT_EQ((Rgb{row[50 * 3 + 2], row[50 * 3 + 1], row[50 * 3]}), (Rgb{0, 0, 255}));
    }
}

// Each thumbnail pixel comes from its own 8 x 8 block of the screen (800 x 600
// to 100 x 75), and each one is drawn back at its own place: a picture whose
// every block names its column and row tells a pixel taken from another row
// or column. Channels in steps of 8 keep the names exact in every format.
TEST_P(SaveFiles, EachThumbnailPixelKeepsItsPlaceThereAndBack) {
    // Red and green count the column and row modulo 32, and blue holds how many times each has
    // wrapped. Column 35, row 70 becomes red 8 * 3 = 24, green 8 * 6 = 48 and blue 8 * (1 + 4 * 2)
    // = 72. Columns give 0 to 3 in blue, so the factor 4 keeps them apart from rows.
    const auto name = [](int tx, int ty) { return Rgb{8 * (tx % 32), 8 * (ty % 32), 8 * (tx / 32 + 4 * (ty / 32))}; };
    auto frame = MakePage(800, 600);
    for (int ty = 0; ty < 75; ++ty)
        for (int tx = 0; tx < 100; ++tx) {
            const Rgb c = name(tx, ty);
            frame->FillRect(8 * tx, 8 * ty, 8, 8, c.r, c.g, c.b);
        }
    SaveHeader h;
    ASSERT_EQ(CSystemData::MakeThumbnail(h, frame.get()), 1);
    int wrong = 0;
    for (int ty = 0; ty < 75; ++ty)
        for (int tx = 0; tx < 100; ++tx) {
            const uint8_t* p = h.thumbnail + 3 * (ty * 100 + tx);  // blue, green, red; rows from the top
            const Rgb got{p[2], p[1], p[0]};
            // The counter limits the output: the first five wrong pixels are reported, and the
            // rest are just counted for the check after the loop.
            if (got != name(tx, ty) && ++wrong <= 5) ADD_FAILURE() << "thumbnail " << tx << "," << ty << ": " << got;
        }
    EXPECT_EQ(wrong, 0);

    // Drawn from the header, at (0, 0) of the target and nowhere else.
    auto target = MakePage(120, 90);
    // The background 1, 2, 3 cannot be mistaken for a thumbnail pixel, because each channel of a
    // name is a multiple of 8.
    target->FillRect(0, 0, 120, 90, 1, 2, 3);
    ASSERT_EQ(CSystemData::DrawThumbnail(h, target.get()), 1);
    wrong = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const Rgb want = x < 100 && y < 75 ? name(x, y) : Rgb{1, 2, 3};
            const Rgb got = At(*target, x, y);
            if (got != want && ++wrong <= 5) ADD_FAILURE() << "drawn " << x << "," << y << ": " << got << ", not " << want;
        }
    EXPECT_EQ(wrong, 0);
}

// With no picture to make it from, the thumbnail is black, whatever the
// header held before.
TEST_P(SaveFiles, AThumbnailOfNothingIsBlack) {
    CDirectDrawSurface empty;
    // The cast gives both list entries one type; a bare nullptr beside a surface pointer would not
    // let the compiler deduce the list.
    for (CDirectDrawSurface* source : {static_cast<CDirectDrawSurface*>(nullptr), &empty}) {
        SaveHeader h;
        std::memset(h.thumbnail, 0x7F, sizeof h.thumbnail);
        // Having no picture is not an error: the call returns 1 and writes black over the 0x7F
        // bytes.
        EXPECT_EQ(CSystemData::MakeThumbnail(h, source), 1);
        EXPECT_EQ(std::vector<uint8_t>(std::begin(h.thumbnail), std::end(h.thumbnail)),
                  std::vector<uint8_t>(sizeof h.thumbnail, 0))
            << (source ? "a picture without pixels" : "none");
    }
}

// A screen already 500 x 375 is not stretched: each thumbnail channel is the
// sum of its 5 x 5 block's 25 values divided by 25, the rest dropped.
TEST_P(SaveFiles, AThumbnailPixelIsItsBlocksAverageTruncated) {
    // Before the & 0xFF the three sums divide by 25 exactly, so it is the wrap at 256 that leaves
    // remainders to drop. In the block at column 51, row 0, the reds add up to 381, and 381 / 25 =
    // 15.24 has to be stored as 15.
    const auto value = [](int x, int y) {
        return Rgb{(x + 2 * y) & 0xFF, (3 * x + 7 * y) & 0xFF, (x * y + x) & 0xFF};
    };
    auto frame = MakePage(500, 375);
    for (int y = 0; y < 375; ++y)
        for (int x = 0; x < 500; ++x) {
            const Rgb c = value(x, y);
            frame->FillRect(x, y, 1, 1, c.r, c.g, c.b);
        }
    SaveHeader h;
    ASSERT_EQ(CSystemData::MakeThumbnail(h, frame.get()), 1);
    int wrong = 0;
    for (int ty = 0; ty < 75; ++ty)
        for (int tx = 0; tx < 100; ++tx) {
            int sum[3] = {};
            for (int v = 0; v < 5; ++v)
                for (int u = 0; u < 5; ++u) {
                    // The expected average is worked out from the formula and not from the frame,
                    // so it does not depend on how the surface stores its pixels.
                    const Rgb c = value(5 * tx + u, 5 * ty + v);
                    sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
                }
            const Rgb want{sum[0] / 25, sum[1] / 25, sum[2] / 25};
            const uint8_t* p = h.thumbnail + 3 * (ty * 100 + tx);
            const Rgb got{p[2], p[1], p[0]};
            if (got != want && ++wrong <= 5) ADD_FAILURE() << tx << "," << ty << ": " << got << ", not " << want;
        }
    EXPECT_EQ(wrong, 0);
}

// The writer keeps its pictures from one save to the next: each file is still
// the one a writer making them afresh would write.
TEST_P(SaveFiles, SavesInARowWriteWhatAFreshWriterWrites) {
    RunLine("<BgSetColor 10,200,30>");
    ASSERT_EQ(Data().SaveGame(path, nullptr), 1);
    const std::vector<uint8_t> first = ReadFile();
    PlayALittle();
    // This follows PlayALittle because that sets the background to the first save's colour again.
    // Without the change, leftovers of the first picture would be harder to see.
    RunLine("<BgSetColor 200,10,30>");
    ASSERT_EQ(Data().SaveGame(path, nullptr), 1);
    const std::vector<uint8_t> second = ReadFile();
    ASSERT_EQ(second.size(), kSaveFileSize);
    // A guard for the test itself: if both headers were equal, a stale picture kept from the first
    // save would go unnoticed.
    ASSERT_NE(std::vector<uint8_t>(first.begin(), first.begin() + sizeof(SaveHeader)),
              std::vector<uint8_t>(second.begin(), second.begin() + sizeof(SaveHeader)))
        << "the two scenes differ in their thumbnails";
    // Dropping the kept pictures makes the next save build new ones. Its bytes must match the
    // second save, which reused those of the first, and the save after it reuses the new ones.
    Data().ReleaseThumbnailPictures();
    ASSERT_EQ(Data().SaveGame(path, nullptr), 1);
    EXPECT_TRUE(ReadFile() == second) << "kept pictures give the bytes of fresh ones";
    ASSERT_EQ(Data().SaveGame(path, nullptr), 1);
    EXPECT_TRUE(ReadFile() == second) << "and so does the save after";
}

// Runs every SaveFiles test in both pixel formats and puts the format's name in the test name.
INSTANTIATE_TEST_SUITE_P(Modes, SaveFiles, ::testing::Values(kPixelFormatGdi, kPixelFormat8888),
                         [](const auto& info) { return testsupport::FormatName(info.param); });

// A smaller fixture for the reset, with a scene in one pixel format. Its test defines its own
// variables and needs no scripts or files.
class NewGame : public ::testing::Test, public testsupport::SceneFixture {
protected:
    void SetUp() override { SetUpScene(kPixelFormatGdi); }
    void TearDown() override { TearDownScene(); }
};

TEST_F(NewGame, TheResetClearsWhatANewGameNeedsAndKeepsTheRest) {
    // Fills the state with a marker first. A byte still 0x5C afterwards was not touched by the
    // reset, and a whole integer left alone reads 0x5C5C5C5C, so cleared and kept fields can be
    // told apart.
    std::memset(state, 0x5C, sizeof *state);
    CVariableTable& vars = system->GetVariables();
    vars.Define(0, "G_keep", 3, 0, 10);
    vars.Define(1, "reset", 4, 0, 10);
    vars.SetCount(2);
    // Both variables get 9, which differs from their starting values of 3 and 4, so keeping and
    // resetting give different results.
    vars.SetValue("G_keep", 9);
    vars.SetValue("reset", 9);
    ASSERT_EQ(system->ResetGameState(*state), 1);
    const GameState& s = *state;
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&s);
    // Checks raw bytes from first up to but not including end. Giving the next field's offset as
    // the end covers all fields between, along with any padding.
    auto Zero = [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i)
            if (raw[i] != 0) return false;
        return true;
    };
    for (int w = 0; w < 3; ++w) {
        EXPECT_EQ(s.pages[w].nSpeakerColor, -1);
        EXPECT_EQ(s.pages[w].nCharCount, 0);
        EXPECT_EQ(s.styles[w].red, 255);
        EXPECT_EQ(s.styles[w].nFontHeight, 22);
        EXPECT_EQ(std::string(FieldText(s.styles[w].szFace)), Sj("ＭＳ ゴシック"));
        EXPECT_EQ(s.frames[w].nShown, 0);
    }
    EXPECT_EQ(s.szScript[0], '\0');
    EXPECT_EQ(s.nStatement, 0);
    EXPECT_EQ(s.nCallDepth, 0);
    EXPECT_TRUE(Zero(offsetof(GameState, choices), offsetof(GameState, szMaskPicture)));
    EXPECT_TRUE(Zero(offsetof(GameState, channels), offsetof(GameState, nSystemIcons)));
    EXPECT_TRUE(Zero(offsetof(GameState, rain), offsetof(GameState, reserved99080)));
    EXPECT_TRUE(Zero(offsetof(GameState, szReserved103980), sizeof(GameState)));
    EXPECT_EQ(s.nWindowPosGiven, 1);
    EXPECT_EQ(s.nWindowsShown, 0);
    // The shown and the current layers must be reset alike: slot -1 for no picture, and priority
    // 100.
    for (const LayerBlock* b : {&s.shown, &s.current}) {
        for (const LayerRecord& l : b->layers) {
            EXPECT_EQ(l.nSlot, -1);
            EXPECT_EQ(l.nPriority, 100);
            EXPECT_EQ(l.nRate, 0);
            EXPECT_EQ(l.nInUse, 0);
        }
        EXPECT_EQ(b->nOverlayOn, 0);
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(s.windowLayers[i].nSlot, -1);
        // Window layer 6 is the exception, with priority -1 where the other seven get 100.
        EXPECT_EQ(s.windowLayers[i].nPriority, i == 6 ? -1 : 100);
        EXPECT_EQ(s.windowLayers[i].nShown, 0);
        // The other fields are left as they were.
        EXPECT_EQ(s.windowLayers[i].szFile[0], 0x5C);
    }
    // Left for the new game to set.
    EXPECT_EQ(s.nSelectionMode, 0x5C5C5C5C);
    EXPECT_EQ(s.szMaskPicture[0], 0x5C);
    EXPECT_EQ(s.slots[0].nRefCount, 0x5C5C5C5C);
    EXPECT_EQ(s.szWeatherMask[0], 0x5C);
    EXPECT_EQ(s.nInputLock, 0x5C5C5C5C);
    EXPECT_EQ(s.reserved99080[0], 0x5C);
    // The G_ variable keeps its 9 through the reset, as it does through a load, while the other
    // returns to the 4 given in its definition.
    EXPECT_EQ(vars.GetValue("G_keep"), 9);
    EXPECT_EQ(vars.GetValue("reset"), 4);
}

}  // namespace
