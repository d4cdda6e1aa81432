// The place selection and the mask choices on small pictures: the places
// drawn into the map, the hovered place's frame and character, the pick that
// leaves the picked place on the map, and a mask choice picked by its colour.
#include <gtest/gtest.h>

#include <string>

#include "game/scene_fixture.h"
#include "host/timer/clock.h"
#include "platform/app/mouse.h"
#include "support/cp932.h"

namespace {

using testsupport::Rgb;
using testsupport::Sj;
using testsupport::SolidPicture;

constexpr Rgb kMap{10, 20, 30};
constexpr Rgb kPlace0{200, 0, 0};
constexpr Rgb kPlace2{0, 200, 0};
constexpr Rgb kCharacter{250, 250, 0};
constexpr Rgb kFrameLook{0, 0, 200};
constexpr Rgb kHeldLook{0, 200, 200};

// Top half one colour, bottom half another.
testsupport::BmpPicture TwoRows(int w, int h, Rgb top, Rgb bottom) {
    testsupport::BmpPicture p = SolidPicture(w, h, top, 255);
    for (int y = h / 2; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p.bgr[(static_cast<size_t>(y) * w + x) * 3];
            px[0] = static_cast<uint8_t>(bottom.b);
            px[1] = static_cast<uint8_t>(bottom.g);
            px[2] = static_cast<uint8_t>(bottom.r);
        }
    return p;
}

// The place frames: the hovered look above, the pressed look below, each a
// 3-pixel border; the pressed one is clear inside, so the place shows through.
testsupport::BmpPicture PlaceFrames() {
    testsupport::BmpPicture p = TwoRows(326, 230, kFrameLook, kHeldLook);
    for (int y = 115 + 3; y < 230 - 3; ++y)
        for (int x = 3; x < 326 - 3; ++x) p.alpha[static_cast<size_t>(y) * 326 + x] = 0;
    return p;
}

class ScenePlaceSelection : public ::testing::Test, public testsupport::SceneFixture {
protected:
    void SetUp() override {
        SetUpScene(kPixelFormat8888);
        system->GetSystemData().GetSettings() = SystemSettings{};
        testsupport::ArchiveWriter w;
        w.SetKey("PLACEKEY");
        w.Add("map.bmp", WriteBmp24(SolidPicture(800, 600, kMap)));
        w.Add("place0.bmp", WriteBmp24(SolidPicture(320, 109, kPlace0)));
        w.Add("place2.bmp", WriteBmp24(SolidPicture(320, 109, kPlace2)));
        w.Add("chr.bmp", WriteBmp24(SolidPicture(40, 80, kCharacter, 255)));
        w.Add(Sj("場所選択パーツ.bmp"), WriteBmp24(PlaceFrames()));
        // Red above, blue below.
        w.Add("mask.bmp", WriteBmp24(TwoRows(40, 40, {255, 0, 0}, {0, 0, 255})));
        ASSERT_TRUE(w.WriteTo(temp.File("places.arc")));
        places.SetKey("PLACEKEY");
        ASSERT_EQ(places.Open(temp.File("places.arc")), 1);
        scene->Bind(system.get(), &places);
        scene->SetTaskList(&tasks);
    }
    void TearDown() override {
        tasks.RemoveAllTasks();
        TearDownScene();
    }
    void NewGame(const std::string& utf8) { StartGame(utf8, scripts, tasks); }
    // A frame of the scene after one of the application's, half a second
    // on: long enough for the place selection's fades.
    void Frame() {
        clock.Advance(kPlaceSelectionFadeMs);
        app->GetTaskList()->RunPhase(0);
        scene->EventProc();
    }
    CDirectDrawSurface& Map() { return *scene->GetSlots().GetSurface(state->current.layers[0].nSlot); }

    host::FakeClock clock{100000};
    CArchive places;
    CArchive scripts;
    CTaskList tasks;
};

TEST_F(ScenePlaceSelection, ThePlacesGoOntoTheMapAndThePickedOneStaysThere) {
    NewGame(
        "<BgSetColor 1,1,1>\r\n<WinFrame ON>\r\n<SltPlaceAdd 0,chr.bmp,place0.bmp,L0,>\r\n<SltPlaceAddR 2,chr.bmp,place2.bmp,L2,>\r\n"
        "<SltPlaceRun map.bmp>\r\n[L0]\r\n#\r\n[L2]\r\nあ<KW>\r\n#");
    for (int i = 0; i < 6 && state->nSelectionMode != 3; ++i) Frame();
    ASSERT_EQ(state->nSelectionMode, 3);
    EXPECT_EQ(state->nPlaceCount, 2);
    EXPECT_EQ(state->windowLayers[0].nShown, 0);
    EXPECT_EQ(state->bSavedFrameShown, 1);
    EXPECT_EQ(At(Map(), 341 + 5, 73 + 5), kPlace0);
    EXPECT_EQ(At(Map(), 401 + 319, 317 + 108), kPlace2);
    EXPECT_EQ(At(Map(), 371 + 5, 195 + 5), kMap);  // place 1 is not used
    EXPECT_EQ(state->current.layers[1].nPriority, -1);
    EXPECT_EQ(state->current.layers[3].nPriority, -1);

    // Hovering place 2 shows its frame and its character on page 0.
    g_Mouse.SetPosition(401 + 10, 317 + 10);
    Frame();
    EXPECT_EQ(state->nHoveredPlace, 2);
    EXPECT_EQ(state->current.layers[3].nPriority, 100);
    CDirectDrawSurface& page = *scene->GetPageSurface(0);
    EXPECT_EQ(At(page, 398, 314), kFrameLook);
    EXPECT_EQ(At(page, 190, 560), kCharacter);
    EXPECT_EQ(At(page, 338, 70), kMap);  // place 0 has no frame
    // Held, the frame takes its pressed look; the release ends the look.
    scene->WndProc(nullptr, WM_LBUTTONDOWN, 0, 0);
    Frame();
    EXPECT_EQ(At(page, 398, 314), kHeldLook);

    scene->WndProc(nullptr, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(scene->IsLeftButtonHeld(), 0);
    Frame();
    EXPECT_EQ(state->nSelectionMode, 0);
    EXPECT_EQ(state->nCallDepth, 1);
    // The map keeps the scene as picked: the character and the pressed frame.
    EXPECT_EQ(At(Map(), 398, 314), kHeldLook);
    EXPECT_EQ(At(Map(), 398 + 325, 314 + 114), kHeldLook) << "its far corner";
    EXPECT_EQ(At(Map(), 398, 313), kMap) << "above the frame";
    EXPECT_EQ(At(Map(), 397, 314), kMap) << "left of it";
    EXPECT_EQ(At(Map(), 398 + 326, 314 + 114), kMap) << "right of it";
    EXPECT_EQ(At(Map(), 401 + 100, 317 + 50), kPlace2) << "blended: the place shows through the frame";
    EXPECT_EQ(At(Map(), 190, 560), kCharacter);
    EXPECT_EQ(state->windowLayers[0].nShown, 1);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(state->current.layers[i].nSlot, -1) << i;
    EXPECT_EQ(state->current.layers[3].nPriority, state->nSavedPriority[2]);
}

// A pick with no map picture to keep the place in (a full slot table) still
// gives the frame and the characters back.
TEST_F(ScenePlaceSelection, APickWithoutAMapPictureStillRestoresTheScene) {
    NewGame(
        "<BgSetColor 1,1,1>\r\n<WinFrame ON>\r\n<SltPlaceAdd 2,chr.bmp,place2.bmp,L2,>\r\n"
        "<SltPlaceRun map.bmp>\r\n[L2]\r\nあ<KW>\r\n#");
    for (int i = 0; i < 6 && state->nSelectionMode != 3; ++i) Frame();
    ASSERT_EQ(state->nSelectionMode, 3);
    g_Mouse.SetPosition(401 + 10, 317 + 10);
    Frame();
    ASSERT_EQ(state->nHoveredPlace, 2);
    state->current.layers[0].nSlot = -1;
    scene->WndProc(nullptr, WM_LBUTTONUP, 0, 0);
    Frame();
    EXPECT_EQ(state->nSelectionMode, 0);
    EXPECT_EQ(state->windowLayers[0].nShown, 1);
    EXPECT_EQ(state->current.layers[3].nSlot, -1);
    EXPECT_EQ(state->current.layers[3].nPriority, state->nSavedPriority[2]);
}

// No picture line before the selection: the new game's own order must draw
// the characters; a second selection starts with no place hovered.
TEST_F(ScenePlaceSelection, ANewGamesFirstSelectionShowsTheCharacterOfThePlaceUnderTheMouse) {
    NewGame(
        "<SltPlaceAdd 0,chr.bmp,place0.bmp,L0,>\r\n<SltPlaceRun map.bmp>\r\n[L0]\r\n"
        "<SltPlaceAdd 0,chr.bmp,place0.bmp,L1,>\r\n<SltPlaceRun map.bmp>\r\n[L1]\r\nあ<KW>\r\n#");
    g_Mouse.SetPosition(341 + 10, 73 + 10);
    CDirectDrawSurface& page = *scene->GetPageSurface(0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 6 && state->nSelectionMode != 3; ++i) Frame();
        ASSERT_EQ(state->nSelectionMode, 3);
        EXPECT_EQ(state->nHoveredPlace, -1);
        EXPECT_EQ(At(page, 338, 70), kMap) << "no frame before the mouse is looked at";
        Frame();
        EXPECT_EQ(state->nHoveredPlace, 0);
        EXPECT_EQ(At(page, 338, 70), kFrameLook);
        EXPECT_EQ(At(page, 190, 560), kCharacter);
        // The pick runs on into the next selection in the same frame.
        scene->RequestAdvance();
        Frame();
    }
    EXPECT_STREQ(state->places[0].szLabel, "L1");
    EXPECT_EQ(state->nSelectionMode, 0);
}

TEST_F(ScenePlaceSelection, AMaskChoiceIsPickedByTheColourUnderTheMouse) {
    NewGame(
        "<SltMaskAdd 3,LR,255,0,0>\r\n<SltMaskAdd 7,LB,0,0,255>\r\n<SltMaskSet mask.bmp>\r\n<SltMaskRun>\r\n"
        "[LR]\r\n赤<KW>\r\n#\r\n[LB]\r\n青<KW>\r\n#");
    Frame();
    ASSERT_EQ(state->nSelectionMode, 2);
    EXPECT_EQ(state->nMaskChoiceCount, 2);
    // Outside the mask nothing is picked.
    g_Mouse.SetPosition(100, 100);
    scene->RequestAdvance();
    Frame();
    EXPECT_EQ(state->nSelectionMode, 2);
    g_Mouse.SetPosition(10, 30);
    scene->RequestAdvance();
    Frame();
    EXPECT_EQ(state->nSelectionMode, 0);
    Frame();
    EXPECT_EQ(std::string(state->pages[0].cells[0].text), Sj("青"));
}

}  // namespace
