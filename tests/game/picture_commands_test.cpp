// The scene's side of the picture commands: script lines in, layer records out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/script/script_text.h"
#include "scene_fixture.h"

namespace {

// What one layer record should hold after a row's lines. The members are filled by position, so
// their order must match the braces in the rows. hasSlot only tells whether nSlot is 0 or more,
// because the slot's number is not part of the expectation. tint keeps the command's order with
// alpha first, so "128,1,2,3" is stored as {128, 1, 2, 3}.
struct LayerExpect {
    const char* file;
    bool hasSlot;
    int32_t x, y, priority, rate;
    int32_t tintOn;
    uint8_t tint[4];
    uint8_t color[3];
    int32_t blitMode;
    int32_t inUse;
};

class PictureCommands : public ::testing::Test, public testsupport::SceneFixture {
protected:
    void SetUp() override { SetUpScene(kPixelFormatGdi); }
    void TearDown() override { TearDownScene(); }
    // Empties the slots along with the game state between rows. The layers hold slot numbers, so
    // clearing just one side would leave records naming freed slots, or slots still counted that
    // no layer names.
    void Fresh() {
        scene->GetSlots().ClearAll();
        system->ResetGameState(*state);
    }
    void RunAll(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) RunLine(line);
    }
    // Layer 0 is the background and character n lies on layer n + 1: "<ChrSet 4,red.bmp>" fills
    // layer 5.
    LayerRecord& Layer(int i) { return state->current.layers[i]; }
};

TEST_F(PictureCommands, EachCommandFillsItsLayer) {
    struct Row {
        std::vector<std::string> lines;
        int layer;
        LayerExpect e;
    };
    // Leaving out the last argument of ChrSetXY puts the rate back to 100 after the 50 of the line
    // before, and "def" does the same for BgSetRate. 300 is stored as 300 - 256 = 44. A layer that
    // got nothing but a tint reads rate 0, unlike those given a picture or a position. A tint with
    // alpha 0 stores its four bytes but leaves nTintOn at 0. ChrDel clears the name and the slot
    // but keeps nInUse at 1.
    const Row rows[] = {
        {{"<BgSet bg.bmp>"}, 0, {"bg.bmp", true, 0, 0, 100, 100, 0, {0, 0, 0, 0}, {0, 0, 0}, 0, 1}},
        {{"<bgset bg.bmp>"}, 0, {"bg.bmp", true, 0, 0, 100, 100, 0, {0, 0, 0, 0}, {0, 0, 0}, 0, 1}},
        {{"<ChrSet 0,half.bmp>"}, 1, {"half.bmp", true, 0, 0, 100, 100, 0, {0, 0, 0, 0}, {0, 0, 0}, 2, 1}},
        {{"<ChrSet 4,red.bmp>"}, 5, {"red.bmp", true, 0, 0, 100, 100, 0, {0, 0, 0, 0}, {0, 0, 0}, 0, 1}},
        // A missing picture is still the layer's: it has a slot without pixels.
        {{"<ChrSet 3,missing.bmp>"}, 4, {"missing.bmp", true, 0, 0, 100, 100, 0, {0, 0, 0, 0}, {0, 0, 0}, 0, 1}},
        // Colour bytes keep the low 8 bits.
        {{"<BgSetColor 10,20,300>"}, 0, {"", true, 0, 0, 100, 100, 0, {0, 0, 0, 0}, {10, 20, 44}, 2, 1}},
        {{"<ChrSetXY 1,30,40,50>", "<ChrSetXY 1,-3,4>"}, 2,
         {"", false, -3, 4, 100, 100, 0, {0, 0, 0, 0}, {0, 0, 0}, 0, 0}},
        {{"<ChrSetXY 2,7,8,150>"}, 3, {"", false, 7, 8, 100, 150, 0, {0, 0, 0, 0}, {0, 0, 0}, 0, 0}},
        {{"<BgSet bg.bmp>", "<BgSetRate 50>"}, 0, {"bg.bmp", true, 0, 0, 100, 50, 0, {0, 0, 0, 0}, {0, 0, 0}, 0, 1}},
        {{"<BgSetRate 50>", "<BgSetRate def>"}, 0, {"", false, 0, 0, 100, 100, 0, {0, 0, 0, 0}, {0, 0, 0}, 0, 0}},
        // The picture is loaded again (natural size, a fresh slot), then tinted.
        {{"<ChrSet 0,red.bmp>", "<ChrSetXY 0,5,6,50>", "<ChrSetARGB 0,128,1,2,3>"}, 1,
         {"red.bmp", true, 5, 6, 100, 100, 1, {128, 1, 2, 3}, {255, 255, 255}, 0, 1}},
        {{"<ChrSet 0,red.bmp>", "<ChrSetARGB 0,0,9,9,9>"}, 1,
         {"red.bmp", true, 0, 0, 100, 100, 0, {0, 9, 9, 9}, {255, 255, 255}, 0, 1}},
        // A colour background keeps its colour through a tint.
        {{"<BgSetColor 10,20,30>", "<BgSetARGB -1,255,0,0,0>"}, 0,
         {"", true, 0, 0, 100, 100, 1, {255, 0, 0, 0}, {10, 20, 30}, 2, 1}},
        // Without a picture only the tint is stored.
        {{"<ChrSetARGB 2,255,1,1,1>"}, 3, {"", false, 0, 0, 100, 0, 1, {255, 1, 1, 1}, {0, 0, 0}, 0, 0}},
        {{"<ChrSet 1,red.bmp>", "<ChrDel 1>"}, 2, {"", false, 0, 0, 100, 100, 0, {0, 0, 0, 0}, {255, 255, 255}, 0, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lines.back());
        Fresh();
        RunAll(r.lines);
        const LayerRecord& l = Layer(r.layer);
        const LayerExpect& e = r.e;
        EXPECT_EQ(FieldText(l.szFile), e.file);
        EXPECT_EQ(l.nSlot >= 0, e.hasSlot);
        EXPECT_EQ(l.nX, e.x);
        EXPECT_EQ(l.nY, e.y);
        EXPECT_EQ(l.nPriority, e.priority);
        EXPECT_EQ(l.nRate, e.rate);
        EXPECT_EQ(l.nTintOn, e.tintOn);
        EXPECT_EQ(0, std::memcmp(l.tint, e.tint, 4));
        EXPECT_EQ(0, std::memcmp(l.color, e.color, 3));
        EXPECT_EQ(l.nBlitMode, e.blitMode);
        EXPECT_EQ(l.nInUse, e.inUse);
        EXPECT_EQ(l.nShown, 0);
        // A layer holds its slot exactly once, also after the picture was loaded again for a tint.
        if (e.hasSlot) {
            EXPECT_EQ(scene->GetSlots().GetSlot(l.nSlot)->nRefCount, 1);
        }
    }
}

TEST_F(PictureCommands, ATintedColourBackgroundIsRebuiltFromItsBlank) {
    RunLine("<BgSetColor 10,20,30>");
    RunLine("<BgSetARGB -1,255,200,0,0>");
    // An alpha of 0 takes the tint away. The pixels hold 200,0,0 by then, so 10,20,30 can only
    // come back from a blank filled again with the recorded colour.
    RunLine("<BgSetARGB -1,0,0,0,0>");
    // The number is read from the layer after the commands, since a rebuild need not land in the
    // same slot.
    const PictureSlot* slot = scene->GetSlots().GetSlot(Layer(0).nSlot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->nWidth, 800);
    EXPECT_EQ(slot->nHeight, 600);
    // (799, 599) is the last pixel of the 800 x 600 blank, so the fill has to reach its far
    // corner.
    EXPECT_EQ(At(*scene->GetSlots().GetSurface(Layer(0).nSlot), 799, 599), (testsupport::Rgb{10, 20, 30}));
    // Alpha 255 covers the base colour entirely, which makes the result the tint itself.
    RunLine("<BgSetARGB -1,255,200,0,0>");
    EXPECT_EQ(At(*scene->GetSlots().GetSurface(Layer(0).nSlot), 0, 0), (testsupport::Rgb{200, 0, 0}));
    // Only one slot is in use however often the tint changes.
    int used = 0;
    // The sum of the counts stands for the number of slots in use: the background's adds 1, and a
    // slot left behind by an earlier tint would make it 2.
    for (int i = 0; i < kSlotCount; ++i) used += scene->GetSlots().GetSlot(i)->nRefCount;
    EXPECT_EQ(used, 1);
}

// The place in ChrSetPry's list, counted from 1, becomes the priority of the character named
// there. Characters left out get -1, and the background stays at 100. SortLayers then orders the
// layers from high priority to low, equal ones by layer number.
TEST_F(PictureCommands, DrawingPriorities) {
    struct Row {
        const char* line;
        int32_t priorities[6];
        int32_t order[6];
    };
    // For "2,0", character 2 (layer 3) gets 1 and character 0 (layer 1) gets 2, so the order is 0
    // (100), 1 (2), 3 (1), then 2, 4 and 5 with -1. In "7,1,4" the 7 uses up priority 1, leaving 2
    // for layer 2 and 3 for layer 5.
    const Row rows[] = {
        {"<ChrSetPry 2,0>", {100, 2, -1, 1, -1, -1}, {0, 1, 3, 2, 4, 5}},
        // A value that names no slot gives its place to none; the next still counts from it.
        {"<ChrSetPry 7,1,4>", {100, -1, 2, -1, -1, 3}, {0, 5, 2, 1, 3, 4}},
        {"<ChrSetPry 0,1,2,3,4>", {100, 1, 2, 3, 4, 5}, {0, 5, 4, 3, 2, 1}},
        {"<ChrSetPry>", {100, -1, -1, -1, -1, -1}, {0, 1, 2, 3, 4, 5}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        Fresh();
        RunLine(r.line);
        CGameMain::SortLayers(state->current);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(Layer(i).nPriority, r.priorities[i]) << "layer " << i;
            EXPECT_EQ(state->current.nOrder[i], r.order[i]) << "entry " << i;
        }
    }
}

TEST_F(PictureCommands, DeletingAllLeavesTheLayersInUseWithoutPictures) {
    RunAll({"<BgSet bg.bmp>", "<ChrSet 0,red.bmp>", "<ChrSet 3,green.bmp>", "<ChrDel ALL>"});
    EXPECT_GE(Layer(0).nSlot, 0);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(Layer(i).nSlot, -1);
        EXPECT_EQ(Layer(i).szFile[0], '\0');
    }
    // Layers 1 and 4 had pictures and stay in use, so nInUse alone does not tell that a layer has
    // a slot; nSlot does.
    EXPECT_EQ(Layer(1).nInUse, 1);
    EXPECT_EQ(Layer(4).nInUse, 1);
    int used = 0;
    for (int i = 0; i < kSlotCount; ++i) used += scene->GetSlots().GetSlot(i)->nRefCount;
    // The background's slot is the one left: "ALL" covers the characters alone and gives back
    // their references.
    EXPECT_EQ(used, 1);
}

TEST_F(PictureCommands, ViewOverlayAndReversal) {
    const LayerBlock& b = state->current;
    RunLine("<BgSetXY 5,-7>");
    EXPECT_EQ(b.nViewX, 5);
    EXPECT_EQ(b.nViewY, -7);
    EXPECT_EQ(RunLine("<MirelEffect on,grey.bmp>"), kLineEffect);
    EXPECT_EQ(b.nOverlayOn, 1);
    EXPECT_EQ(FieldText(b.szOverlay), "grey.bmp");
    // OFF empties the stored name even though the line itself names a picture.
    RunLine("<MirelEffect OFF,grey.bmp>");
    EXPECT_EQ(b.nOverlayOn, 0);
    EXPECT_EQ(b.szOverlay[0], '\0');
    RunLine("<Reversal ON>");
    EXPECT_EQ(b.nReversalOn, 1);
    RunLine("<Reversal no>");
    EXPECT_EQ(b.nReversalOn, 0);
    // The shown block is the last "UpDate"'s: commands never touch it.
    EXPECT_EQ(state->shown.nViewX, 0);
}

TEST_F(PictureCommands, RefusedCommandsChangeNothing) {
    // The background, a tinted character and the overlay are filled first, so that a line wrongly
    // accepted shows as a difference from the copies taken next.
    RunAll({"<BgSet bg.bmp>", "<ChrSet 0,red.bmp>", "<ChrSetARGB 0,255,0,0,255>", "<MirelEffect ON,grey.bmp>"});
    const GameState before = *state;
    PictureSlot slotsBefore[kSlotCount];
    scene->GetSlots().CopyRecords(slotsBefore);
    const SystemSettings settingsBefore = system->GetSystemData().GetSettings();
    // 28 letters and ".bmp" make 32 bytes, which leaves no room for the ending zero in a 32-byte
    // name.
    const std::string long32(28, 'n');
    const std::vector<std::string> refused = {
        "<ChrSet 5,red.bmp>", "<ChrSet -1,red.bmp>", "<ChrSetXY 5,1,2>", "<ChrSetXY -1,1,2>",
        "<ChrDel 5>", "<ChrSetARGB 5,1,2,3,4>", "<BgSetARGB -2,1,2,3,4>", "<NoSuchCommand 1>",
        "<BgSet " + long32 + ".bmp>", "<ChrSet 0," + long32 + ".bmp>", "<MirelEffect ON," + long32 + ".bmp>",
    };
    // Lines logged by the setup must not count towards the three expected below. The layers out of
    // range and the unknown command are refused without a log line.
    logs.clear();
    for (const std::string& line : refused) {
        SCOPED_TRACE(line);
        RunLine(line);
        EXPECT_EQ(0, std::memcmp(&before, state, sizeof before));
        PictureSlot slots[kSlotCount];
        scene->GetSlots().CopyRecords(slots);
        EXPECT_EQ(0, std::memcmp(slots, slotsBefore, sizeof slots));
        EXPECT_EQ(0, std::memcmp(&settingsBefore, &system->GetSystemData().GetSettings(), sizeof settingsBefore));
    }
    // Each overlong name is one log line.
    EXPECT_EQ(logs.size(), 3u);
    // The records compared above hold no pixels, so this reads the picture itself, still under its
    // full blue tint.
    EXPECT_EQ(At(*scene->GetSlots().GetSurface(Layer(1).nSlot), 0, 0), (testsupport::Rgb{0, 0, 255}));
}

TEST_F(PictureCommands, PicturesOnLayersAreMarkedSeen) {
    const CSystemData& data = system->GetSystemData();
    RunLine("<BgSet bg.bmp>");
    // A flag's index is the entry's place in the archive. "GREEN.BMP" finds entry 2 in spite of
    // its case, and a picture the archive lacks marks nothing and gives 0.
    RunLine("<ChrSet 2,GREEN.BMP>");
    RunLine("<ChrSet 2,missing.bmp>");
    EXPECT_EQ(data.GetSeenFlag(0), 1);  // bg.bmp is the archive's first entry
    EXPECT_EQ(data.GetSeenFlag(1), 0);
    EXPECT_EQ(data.GetSeenFlag(2), 1);
    EXPECT_EQ(scene->MarkImageSeen("missing.bmp", 0), 0);

    // Entry numbers beyond the table of 2048 flags write nothing.
    testsupport::ArchiveWriter w;
    // The names are added in order, so "p2047.bmp" is entry 2047, which has the last flag, and
    // "p2049.bmp" is entry 2049, past the table.
    for (int i = 0; i < 2050; ++i) {
        std::string name = "p";
        name += std::to_string(i);
        w.Add(name.append(".bmp"), testsupport::Bytes("x"));
    }
    ASSERT_TRUE(w.WriteTo(temp.File("many.arc")));
    CArchive many;
    ASSERT_EQ(many.Open(temp.File("many.arc")), 1);
    scene->Bind(system.get(), &many);
    const SystemSettings before = data.GetSettings();
    EXPECT_EQ(scene->MarkImageSeen("p2047.bmp", 0), 1);
    EXPECT_EQ(data.GetSeenFlag(2047), 1);
    // The result tells that the entry was found, not that a flag was written.
    EXPECT_EQ(scene->MarkImageSeen("p2049.bmp", 0), 1);
    EXPECT_EQ(0, std::memcmp(before.nSystemVariables, data.GetSettings().nSystemVariables,
                             sizeof before.nSystemVariables));
    // The local archive ends with this test body, before TearDown runs, so the scene goes back to
    // the fixture's archive first.
    scene->Bind(system.get(), &pictures);
}

}  // namespace
