// The scene's lifecycle: the layout of a new game and its slot references,
// start and stop on a task list, and the rebuilding of a loaded state,
// including states whose indices lie out of range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "game/scene_fixture.h"
#include "game/script/script_text.h"
#include "host/display/ddraw.h"
#include "host/system/large_blocks.h"
#include "host/timer/clock.h"
#include "platform/app/task.h"
#include "support/cp932.h"

namespace {

using testsupport::Rgb;
using testsupport::Sj;
using testsupport::SolidPicture;

class SceneLifecycle : public ::testing::Test, public testsupport::SceneFixture {
protected:
    void SetUp() override {
        SetUpScene(kPixelFormat8888);
        testsupport::ArchiveWriter w;
        w.SetKey("SCRIPTKEY");
        w.Add("s.txt", Sj("あ<KW>\r\n#"));
        ASSERT_TRUE(w.WriteTo(temp.File("script.arc")));
        scripts.SetKey("SCRIPTKEY");
        ASSERT_EQ(scripts.Open(temp.File("script.arc")), 1);
        system->SetScriptArchive(&scripts);
        system->GetSystemData().GetReadFlagTable().Build({{"s.txt", 1}});
        scene->SetTaskList(&tasks);
    }
    void TearDown() override {
        tasks.RemoveAllTasks();
        TearDownScene();
    }
    int32_t Refs(int32_t slot) { return scene->GetSlots().GetSlot(slot)->nRefCount; }

    host::FakeClock clock{5000};
    CArchive scripts;
    CTaskList tasks;
    // Outlive the scene, which stops them when it goes.
    CRainEffect rain;
    CSnowEffect snow;
    CLeafEffect leaves;
};

TEST_F(SceneLifecycle, ANewGameLaysOutTheWindowsAndEveryLayerHoldsItsOwnReference) {
    ASSERT_EQ(scene->NewGame("s.txt"), 1);
    // Both blocks' backgrounds show slot 7 now: two references; slot 6 is free.
    EXPECT_EQ(state->shown.layers[0].nSlot, 7);
    EXPECT_EQ(state->current.layers[0].nSlot, 7);
    EXPECT_EQ(Refs(7), 2);
    EXPECT_EQ(Refs(6), 0);
    struct Layer {
        int index;
        int32_t slot, shown, inUse, x, y;
    } layers[] = {{0, 0, 0, 1, 0, 429}, {1, 1, 0, 1, 0, 429},   {2, 2, 0, 1, 0, 429}, {3, 3, 1, 1, 114, 482},
                  {4, 4, 0, 0, 114, 482}, {5, 5, 0, 0, 114, 482}, {6, 9, 0, 1, 0, 0},   {7, 10, 0, 1, 60, 450}};
    for (const Layer& l : layers) {
        const LayerRecord& r = state->windowLayers[l.index];
        EXPECT_EQ(r.nSlot, l.slot) << l.index;
        EXPECT_EQ(r.nShown, l.shown) << l.index;
        EXPECT_EQ(r.nInUse, l.inUse) << l.index;
        EXPECT_EQ(r.nX, l.x) << l.index;
        EXPECT_EQ(r.nY, l.y) << l.index;
        EXPECT_EQ(r.nBlitMode, 2) << l.index;
    }
    EXPECT_EQ(state->windowLayers[7].nPriority, 0);
    EXPECT_EQ(scene->GetPageWait(), 0);
    const CDirectDrawSurface* area = scene->GetSlots().GetSurface(3);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->GetWidth(), 800);
    EXPECT_EQ(scene->GetSlots().GetSurface(9)->GetWidth(), 480);
    // A second new game leaves the counts as they were.
    ASSERT_EQ(scene->NewGame("s.txt"), 1);
    EXPECT_EQ(Refs(7), 2);
    EXPECT_EQ(Refs(6), 0);
}

// The pages and the frame are written whole by the first frames after a new
// game: they lie on blocks laid out for that (mappings of their own, on
// large pages where the kernel gives them), not on small pages faulted in
// one by one as that frame draws. The work surfaces, which only effects
// use, stay on small pages that cost nothing until drawn on.
TEST_F(SceneLifecycle, ANewGamesPagesAndFrameLieOnBlocksWrittenWholeAndItsWorkSurfacesOnSmallPages) {
    // Blocks of freed surfaces are handed out again whatever their layout:
    // what earlier tests left of a screen's size (with the two rows more
    // that every surface has) is held meanwhile.
    constexpr size_t kScreenBytes = 800 * 4 * (600 + 2);
    std::vector<uint8_t*> held;
    for (int i = 0; i < 16; ++i) held.push_back(host::TakePixels(kScreenBytes, host::BlockUse::Sparse));
    ASSERT_EQ(scene->NewGame("s.txt"), 1);
    for (uint8_t* bits : held) host::GivePixels(bits, kScreenBytes);
    const auto onOwnBlock = [](CDirectDrawSurface* s) {
        const uint8_t* bits = s->Lock();
        s->Unlock();
        return bits && reinterpret_cast<uintptr_t>(bits) % host::kLargePageBytes == 0;
    };
    EXPECT_TRUE(onOwnBlock(scene->GetPageSurface(0)));
    EXPECT_TRUE(onOwnBlock(scene->GetPageSurface(1)));
    EXPECT_TRUE(onOwnBlock(scene->GetFrameSurface()));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(onOwnBlock(scene->GetWorkSurface(i))) << "work " << i;
}

// Every layer at priority 100: the background first, then the character
// slots in turn; the frames, the text areas, the name plate and the choices
// last, which lie at 100, 100, 0 and -1.
TEST_F(SceneLifecycle, ANewGameDrawsTheBackgroundFirstThenEachCharacterSlotInTurn) {
    ASSERT_EQ(scene->NewGame("s.txt"), 1);
    for (const LayerBlock* block : {&state->current, &state->shown})
        for (int i = 0; i < kSceneLayers; ++i) EXPECT_EQ(block->nOrder[i], i);
    const int32_t windows[kWindowLayers] = {0, 1, 2, 3, 4, 5, 7, 6};
    for (int i = 0; i < kWindowLayers; ++i) EXPECT_EQ(state->nWindowOrder[i], windows[i]) << i;

    // Two characters laid over the background with no picture line to sort
    // them: slot 1 over slot 0 over the background.
    LayerRecord& first = state->current.layers[1];
    LayerRecord& second = state->current.layers[2];
    ASSERT_EQ(scene->SetLayerImage(first, "red.bmp", &pictures), 1);
    ASSERT_EQ(scene->SetLayerImage(second, "green.bmp", &pictures), 1);
    CGameMain::SetLayerPos(first, 10, 10);
    CGameMain::SetLayerPos(second, 30, 10);
    CDirectDrawSurface* page = scene->GetPageSurface(0);
    scene->ComposePage(page, state->current);
    EXPECT_EQ(At(*page, 5, 5), (testsupport::Rgb{0, 0, 0})) << "the background";
    EXPECT_EQ(At(*page, 20, 20), (testsupport::Rgb{255, 0, 0}));
    EXPECT_EQ(At(*page, 40, 20), (testsupport::Rgb{0, 255, 0})) << "slot 1 over slot 0";
}

// A state whose order names a layer twice, as the zeroed order of a story
// saved before its first picture line does, is drawn by the priorities.
TEST_F(SceneLifecycle, ARestoredOrderThatRepeatsALayerIsSortedAndAPermutationKept) {
    ASSERT_EQ(scene->NewGame("s.txt"), 1);
    scene->GetSlots().CopyRecords(state->slots);
    std::memset(state->current.nOrder, 0, sizeof state->current.nOrder);
    std::memset(state->nWindowOrder, 0, sizeof state->nWindowOrder);
    ASSERT_EQ(scene->RestoreScene(*state), 1);
    for (const LayerBlock* block : {&state->current, &state->shown})
        for (int i = 0; i < kSceneLayers; ++i) EXPECT_EQ(block->nOrder[i], i);
    EXPECT_EQ(state->nWindowOrder[7], 6);

    const int32_t kept[kSceneLayers] = {0, 3, 1, 2, 5, 4};
    std::memcpy(state->current.nOrder, kept, sizeof kept);
    ASSERT_EQ(scene->RestoreScene(*state), 1);
    for (int i = 0; i < kSceneLayers; ++i) EXPECT_EQ(state->shown.nOrder[i], kept[i]);
}

TEST_F(SceneLifecycle, StartListsTheSceneAndStopEndsIt) {
    ASSERT_EQ(scene->NewGame("s.txt"), 1);
    EXPECT_EQ(scene->IsActive(), 0);
    ASSERT_EQ(scene->Start(), 1);
    EXPECT_EQ(scene->IsActive(), 1);
    EXPECT_EQ(scene->GetWaitLink().IsBlocked(), 0);
    tasks.RunPhase(0);
    tasks.RunPhase(1);  // the script runs to its click wait
    EXPECT_EQ(scene->GetPageWait(), 1);
    ASSERT_EQ(scene->Stop(), 1);
    EXPECT_EQ(scene->IsActive(), 0);
    EXPECT_EQ(scene->GetWaitLink().IsBlocked(), 1);
    EXPECT_EQ(scene->GetPageWait(), 0);
    EXPECT_EQ(scene->GetPageSurface(0)->HasPixels(), false) << "the reset freed the pictures";
    // Starting again lists it once.
    scene->Start();
    scene->Start();
    int listed = 0;
    for (CTask* t = tasks.GetHead(); t; t = t->m_pNext) listed += t == scene.get();
    EXPECT_EQ(listed, 1);
}

TEST_F(SceneLifecycle, ARestoredStateWaitsForAClickAndKeepsItsColourBackground) {
    ASSERT_EQ(scene->NewGame("s.txt"), 1);
    LayerRecord& bg = state->current.layers[0];
    std::memset(bg.szFile, 0, sizeof bg.szFile);
    bg.color[0] = 10;
    bg.color[1] = 200;
    bg.color[2] = 30;
    bg.nBlitMode = 2;
    bg.nInUse = 1;
    bg.nRate = 100;
    // A window moved by the script comes back to its default place.
    state->windowLayers[0].nX = 55;
    state->windowLayers[0].nY = 66;
    scene->GetSlots().CopyRecords(state->slots);
    ASSERT_EQ(scene->RestoreScene(*state), 1);
    EXPECT_EQ(scene->GetPageWait(), 1);
    EXPECT_EQ(state->shown.layers[0].nBlitMode, 0);
    EXPECT_EQ(At(*scene->GetPageSurface(0), 400, 100), (testsupport::Rgb{10, 200, 30}));
    EXPECT_EQ(state->windowLayers[0].nX, 0);
    EXPECT_EQ(state->windowLayers[0].nY, 429);
    EXPECT_EQ(std::string(state->windowLayers[0].szFile), "M_FRAME_A.BMP");
}

class SceneFrameRestore : public SceneLifecycle {
protected:
    void SetUp() override {
        extraPictures.emplace_back("M_FRAME_A.BMP",
                                   testsupport::WriteBmp24(SolidPicture(kPageW, 40, {0, 200, 100}, 255)));
        extraPictures.emplace_back("other.bmp", testsupport::WriteBmp24(SolidPicture(kPageW, 40, {90, 0, 0}, 255)));
        SceneLifecycle::SetUp();
    }
    Rgb Frame() { return At(*scene->GetSlots().GetSurface(state->windowLayers[0].nSlot), 5, 5); }
};

// The current window's frame is its type's picture after a load, also when the
// save had another picture in its slot or drew on that slot in an earlier
// step of the restore (a text area, a tinted character sharing it).
TEST_F(SceneFrameRestore, TheCurrentWindowsFrameIsItsOwnPictureAfterALoad) {
    struct Case {
        const char* what;
        void (*change)(GameState& s, CGameMain& scene);
    } cases[] = {
        {"as saved", [](GameState&, CGameMain&) {}},
        {"another picture in the slot", [](GameState& s, CGameMain& scene) {
             scene.GetSlots().SetPicture(s.windowLayers[0].nSlot, 1, "other.bmp", scene.GetPictureArchive());
         }},
        {"a text area on the frame's slot", [](GameState& s, CGameMain&) { s.windowLayers[4].nSlot = 0; }},
        {"a tinted character on the frame's slot", [](GameState& s, CGameMain&) {
             s.current.layers[2].nSlot = 0;
             s.current.layers[2].tint[0] = 200;
             s.current.layers[2].tint[1] = 255;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(scene->NewGame("s.txt"), 1);
        ASSERT_EQ(state->windowLayers[0].nSlot, 0);
        EXPECT_EQ(Frame(), (Rgb{0, 200, 100}));
        c.change(*state, *scene);
        scene->GetSlots().CopyRecords(state->slots);
        ASSERT_EQ(scene->RestoreScene(*state), 1);
        EXPECT_EQ(Frame(), (Rgb{0, 200, 100}));
        EXPECT_EQ(std::string(scene->GetSlots().GetSlot(0)->szName), "M_FRAME_A.BMP");
    }
}

TEST_F(SceneLifecycle, OutOfRangeIndicesOfALoadedStateAreBroughtIntoRange) {
    ASSERT_EQ(scene->NewGame("s.txt"), 1);
    scene->GetSlots().CopyRecords(state->slots);
    state->nCurrentWindow = 7;
    state->nSelectionMode = 9;
    state->nHoveredPlace = 40;
    state->current.layers[2].nSlot = 1000;
    state->windowLayers[5].nSlot = -7;
    state->current.nOrder[0] = 99;
    state->nWindowOrder[3] = -2;
    std::memset(state->szWeatherMask, 'M', sizeof state->szWeatherMask);  // no terminator
    ASSERT_EQ(scene->RestoreScene(*state), 1);
    EXPECT_EQ(state->nCurrentWindow, 0);
    EXPECT_EQ(state->nSelectionMode, 0);
    EXPECT_EQ(state->nHoveredPlace, -1);
    EXPECT_EQ(state->current.layers[2].nSlot, -1);
    EXPECT_EQ(state->windowLayers[5].nSlot, -1);
    for (int32_t i : state->shown.nOrder) EXPECT_TRUE(i >= 0 && i < 6);
    for (int32_t i : state->nWindowOrder) EXPECT_TRUE(i >= 0 && i < 8);
}

TEST_F(SceneLifecycle, ARestoredMaskChoiceCanBePickedAgain) {
    ASSERT_EQ(scene->NewGame("s.txt"), 1);
    scene->GetSlots().CopyRecords(state->slots);
    CopyToField(state->szMaskPicture, "mask.bmp");  // blue all over
    state->nSelectionMode = 2;
    ChoiceEntry& c = state->maskChoices[3];
    c.nKind = 1;
    CopyToField(c.szLabel, "L");
    auto* rgb = reinterpret_cast<uint8_t*>(c.szText) + kMaskColorOffset;
    rgb[0] = 0;
    rgb[1] = 0;
    rgb[2] = 255;
    ASSERT_EQ(scene->RestoreScene(*state), 1);
    EXPECT_EQ(state->nMaskChoiceCount, 1);
    EXPECT_EQ(scene->GetSelect().MaskHitTest(5, 5), 3);
}

TEST_F(SceneLifecycle, WeatherComesBackWithItsOwnIntervalUnlessTheRecordHasOne) {
    scene->SetWeather(&rain, &snow, &leaves);
    ASSERT_EQ(scene->NewGame("s.txt"), 1);
    scene->GetSlots().CopyRecords(state->slots);
    state->rain.nOn = state->snow.nOn = state->leaves.nOn = 1;
    state->rain.nCount = state->snow.nCount = 7;
    state->rain.nUpdateInterval = 0;
    state->snow.nUpdateInterval = 50;
    state->leaves.nUpdateInterval = -3;
    ASSERT_EQ(scene->RestoreScene(*state), 1);
    EXPECT_EQ(rain.GetUpdateInterval(), 64);
    EXPECT_EQ(snow.GetUpdateInterval(), 50);
    EXPECT_EQ(leaves.GetUpdateInterval(), 32);
    for (int running : {rain.IsRunning(), snow.IsRunning(), leaves.IsRunning()}) EXPECT_EQ(running, 1);
    for (int count : {rain.GetCount(), snow.GetCount(), leaves.GetCount()}) EXPECT_EQ(count, 120);
    scene->ResetScene();
    for (int running : {rain.IsRunning(), snow.IsRunning(), leaves.IsRunning()}) EXPECT_EQ(running, 0);
}

TEST_F(SceneLifecycle, WeatherComesBackWithTheCameraDirectionAndWindOfItsRecord) {
    scene->SetWeather(&rain, &snow, &leaves);
    ASSERT_EQ(scene->NewGame("s.txt"), 1);
    scene->GetSlots().CopyRecords(state->slots);
    auto record = [](WeatherRecord& r, int k) {
        r.nOn = 1;
        r.nCamera[0] = k;
        r.nCamera[1] = 2 * k;
        r.nCamera[2] = -3;
        r.nDirection[0] = 0;
        r.nDirection[1] = 90 * k;
        r.nDirection[2] = 0;
        r.nWind[0] = k;
        r.nWind[1] = 0;
        r.nWind[2] = -k;
    };
    record(state->rain, 1);
    record(state->snow, 2);
    record(state->leaves, 3);
    ASSERT_EQ(scene->RestoreScene(*state), 1);
    struct Case {
        const char* what;
        CVector3 camera, direction, wind;
        int k;
    } cases[] = {
        {"rain", rain.GetCameraPosition(), rain.GetCameraDirection(), CVector3(), 1},
        {"snow", snow.GetCameraPosition(), snow.GetCameraDirection(), snow.GetWind(), 2},
        {"leaves", leaves.GetCameraPosition(), leaves.GetCameraDirection(), leaves.GetWind(), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.camera.x, c.k);
        EXPECT_EQ(c.camera.y, 2 * c.k);
        EXPECT_EQ(c.camera.z, -3);
        EXPECT_FLOAT_EQ(c.direction.y, 90 * c.k * 0.017453292519943295f);
        // Rain has no wind.
        if (c.k == 1) continue;
        EXPECT_EQ(c.wind.x, c.k);
        EXPECT_EQ(c.wind.z, -c.k);
    }
}

TEST_F(SceneLifecycle, TheResetLeavesTheMusicAtItsSettingAndStopsEverySound) {
    SystemSettings& s = system->GetSystemData().GetSettings();
    s.nBgmAttenuation = 10;
    s.nSeAttenuation = 20;
    s.nVoiceAttenuation[3] = 30;
    s.nLowerBgmDuringVoice = 1;
    s.nBgmVoiceLevel = 5;
    ASSERT_EQ(scene->NewGame("s.txt"), 1);
    system->GetSoundChannel(0)->Play(2, "bgm.ogg", 1);
    system->GetSoundChannel(kFirstVoiceChannel)->Play(2, "v.ogg", 0);
    scene->Start();
    tasks.RunPhase(1);
    // -700 + ((-700 + 7000) / -100) x 5 = -700 - 315
    EXPECT_EQ(system->GetChannelBuffer(0)->GetVolume(), -1015);
    EXPECT_EQ(CGameMain::IsBgmLowered(), 1);
    scene->ResetScene();
    EXPECT_EQ(CGameMain::IsBgmLowered(), 0);
    EXPECT_EQ(system->GetChannelBuffer(0)->IsPlaying(), 0);
    EXPECT_EQ(system->GetChannelBuffer(0)->GetVolume(), -700);
    EXPECT_EQ(system->GetChannelBuffer(3)->GetVolume(), -1400);
    EXPECT_EQ(system->GetChannelBuffer(8)->GetVolume(), -2100);
}

}  // namespace
