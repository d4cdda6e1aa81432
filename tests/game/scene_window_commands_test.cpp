// The scene's side of the window, choice and sound commands: where "WinPos"
// puts a window and its text, the drawing order "WinSetPry" gives the three
// windows, the frame "WinType" records, the refusals of out-of-range script
// arguments, the call stack of a pick and the volumes from the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "game/scene_fixture.h"
#include "support/cp932.h"

namespace {

class SceneWindowCommands : public ::testing::Test, public testsupport::SceneFixture {
protected:
    void SetUp() override { SetUpScene(kPixelFormat8888); }
    void TearDown() override { TearDownScene(); }
};

TEST_F(SceneWindowCommands, WinPosMovesTheFrameAndItsTextTogether) {
    struct Case {
        const char* line;
        int32_t x, y, given;
    } cases[] = {{"<WinPos Def,300>", 0, 300, 0}, {"<WinPos 10,20>", 10, 20, 1}, {"<WinPos 10,Def>", 10, 429, 0},
                 {"<WinPos Def,Def>", 0, 429, 0}};
    for (const Case& c : cases) {
        RunLine(c.line);
        EXPECT_EQ(state->windowLayers[0].nX, c.x) << c.line;
        EXPECT_EQ(state->windowLayers[0].nY, c.y) << c.line;
        EXPECT_EQ(state->windowLayers[3].nX, c.x + 114) << c.line;
        EXPECT_EQ(state->windowLayers[3].nY, c.y + 53) << c.line;
        EXPECT_EQ(state->nWindowPosGiven, c.given) << c.line;
    }
}

TEST_F(SceneWindowCommands, WinSetPryDrawsTheLargerValueFirstAndEachTextOverItsFrame) {
    RunLine("<WinSetPry 0,1,2>");
    auto at = [&](int layer) {
        return std::find(std::begin(state->nWindowOrder), std::end(state->nWindowOrder), layer) -
               std::begin(state->nWindowOrder);
    };
    EXPECT_LT(at(2), at(5));  // window 2's frame, then its text
    EXPECT_LT(at(5), at(1));  // then window 1
    EXPECT_LT(at(1), at(4));
    EXPECT_LT(at(4), at(0));  // window 0 last
    EXPECT_LT(at(0), at(3));
}

TEST_F(SceneWindowCommands, PositionsAndPrioritiesWrapAtThe32BitEnds) {
    RunLine("<WinPos 2147483647,2147483647>");
    EXPECT_EQ(state->windowLayers[3].nX, INT32_MIN + 113);
    EXPECT_EQ(state->windowLayers[3].nY, INT32_MIN + 52);
    RunLine("<WinSetPry 2147483647,0,1>");
    // 2147483647 x 10 wraps to -10.
    EXPECT_EQ(state->windowLayers[0].nPriority, -9);
    EXPECT_EQ(state->windowLayers[3].nPriority, -10);
    EXPECT_EQ(state->windowLayers[2].nPriority, 11);
}

// The frame goes into its slot's record, so that a save rebuilds the frame
// the window shows.
TEST_F(SceneWindowCommands, WinTypeRecordsTheFramePictureInItsSlot) {
    state->nCurrentWindow = 1;
    state->windowLayers[1].nSlot = 5;
    ASSERT_EQ(scene->GetSlots().SetBlank(5, 2, 8, 8, 1, 2, 3), 1);
    RunLine(testsupport::Sj("<WinType ノベル>"));
    const PictureSlot* slot = scene->GetSlots().GetSlot(5);
    EXPECT_STREQ(slot->szName, "M_FRAME_C.BMP");
    EXPECT_EQ(slot->nRefCount, 2);
    EXPECT_EQ(state->nNovelWindow, 1);
    EXPECT_EQ(state->windowLayers[4].nX, 128);
    EXPECT_EQ(state->windowLayers[4].nY, 252);
    RunLine("<WinType adv>");
    EXPECT_STREQ(slot->szName, "M_FRAME_A.BMP");
    EXPECT_EQ(state->windowLayers[1].nY, 429);

    // Without a slot: the type and the places change, nothing is loaded.
    state->windowLayers[1].nSlot = -1;
    logs.clear();
    RunLine("<WinType novel>");
    EXPECT_EQ(state->nNovelWindow, 1);
    EXPECT_STREQ(state->windowLayers[1].szFile, "M_FRAME_C.BMP");
    EXPECT_EQ(state->windowLayers[1].nY, 0);
    EXPECT_EQ(logs.size(), 1u);
    EXPECT_STREQ(slot->szName, "M_FRAME_A.BMP");
}

TEST_F(SceneWindowCommands, OutOfRangeArgumentsChangeNothingAndLogOnce) {
    const std::string name32(32, 'n');
    const std::string lines[] = {
        "<SltPlaceAdd 4,red.bmp,green.bmp,L,s.txt>",
        "<SltPlaceAdd -1,red.bmp,green.bmp,L,s.txt>",
        "<SltPlaceAddR 0," + name32 + ",green.bmp,L,s.txt>",
        "<SltPlaceAdd 0,red.bmp," + name32 + ",L,s.txt>",
        "<SltPlaceAdd 0,red.bmp,green.bmp," + name32 + ",s.txt>",
        "<SltPlaceAdd 0,red.bmp,green.bmp,L," + name32 + ">",
        "<SltPlaceDel 4>",
        "<SltPlaceDel -2>",
        "<SltPlaceRun " + name32 + ">",
        "<WinImage " + name32 + ">",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        auto before = std::make_unique<GameState>(*state);
        logs.clear();
        RunLine(line);
        // The interpreter's own note of the window picture is not the scene's.
        std::memcpy(before->frames, state->frames, sizeof state->frames);
        EXPECT_EQ(std::memcmp(before.get(), state, sizeof *state), 0);
        EXPECT_EQ(logs.size(), 1u);
    }
}

TEST_F(SceneWindowCommands, SltPlaceDelClearsOnlyItsPlace) {
    for (int i = 0; i < 4; ++i) RunLine("<SltPlaceAdd " + std::to_string(i) + ",red.bmp,green.bmp,L,s.txt>");
    EXPECT_EQ(state->places[2].bWithReturn, 0);
    RunLine("<SltPlaceAddR 2,red.bmp,green.bmp,L,s.txt>");
    EXPECT_EQ(state->places[2].bWithReturn, 1);
    // The character stands centred on x 200 with its foot on the bottom.
    EXPECT_EQ(state->current.layers[3].nX, 180);
    EXPECT_EQ(state->current.layers[3].nY, 560);
    RunLine("<SltPlaceDel 2>");
    EXPECT_EQ(state->places[2].bUsed, 0);
    EXPECT_EQ(state->places[2].szCharacter[0], 0);
    EXPECT_EQ(state->current.layers[3].nSlot, -1);
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(state->places[i].bUsed, 1) << i;
        EXPECT_STREQ(state->places[i].szPlace, "green.bmp") << i;
        EXPECT_NE(state->current.layers[i + 1].nSlot, -1) << i;
    }
    RunLine("<SltPlaceDel ALL>");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(state->places[i].bUsed, 0) << i;
    EXPECT_EQ(state->nPlaceCount, 0);
}

// A full slot table leaves the map without a picture: the places still count
// and their characters are still put away.
TEST_F(SceneWindowCommands, PlacesCountWithoutAMapToDrawInto) {
    RunLine("<SltPlaceAdd 1,red.bmp,green.bmp,L,s.txt>");
    RunLine("<SltPlaceAdd 3,red.bmp,green.bmp,L,s.txt>");
    EXPECT_EQ(scene->LoadPlaceImages(nullptr, *state, 1), 2);
    EXPECT_EQ(state->nPlaceCount, 2);
    EXPECT_EQ(state->current.layers[2].nPriority, -1);
    EXPECT_EQ(state->current.layers[4].nPriority, -1);
}

TEST_F(SceneWindowCommands, APickWithReturnKeepsTheStackWithinItsDepth) {
    state->nCallDepth = 99;
    boxes.clear();
    EXPECT_EQ(scene->Jump(*state, "", "L", 1), 0);
    EXPECT_EQ(state->nCallDepth, 99);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, testsupport::Sj("JumpRのスタック数がオーバーしました。"));
    // A script that cannot be loaded leaves no return point behind.
    state->nCallDepth = 3;
    EXPECT_EQ(scene->Jump(*state, "missing.txt", "L", 1), 0);
    EXPECT_EQ(state->nCallDepth, 3);
    // A missing label keeps it, as "JumpR" does.
    EXPECT_EQ(scene->Jump(*state, "", "nowhere", 1), 0);
    EXPECT_EQ(state->nCallDepth, 4);
    // The return point keeps nothing of an older, longer name in its field:
    // the save file holds the field whole.
    std::memset(state->szCallScript[4], 'x', sizeof state->szCallScript[4]);
    std::strcpy(state->szScript, "s.txt");
    EXPECT_EQ(scene->Jump(*state, "", "nowhere", 1), 0);
    const char* field = state->szCallScript[4];
    EXPECT_STREQ(field, "s.txt");
    for (size_t i = std::strlen(field); i < sizeof state->szCallScript[4]; ++i) EXPECT_EQ(field[i], 0) << i;
}

TEST_F(SceneWindowCommands, VolumesComeFromSettingsStepsClampedToTheirRange) {
    struct Case {
        int32_t step, volume;
    } cases[] = {{0, 0}, {50, -3500}, {100, -7000}, {-5, 0}, {150, -7000}, {INT32_MAX, -7000}, {INT32_MIN, 0}};
    SystemSettings& s = system->GetSystemData().GetSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        s.nBgmAttenuation = s.nSeAttenuation = c.step;
        for (int32_t& v : s.nVoiceAttenuation) v = c.step;
        scene->ApplyVolumes();
        for (int i = 0; i < kChannelCount; ++i) {
            EXPECT_EQ(system->GetSoundChannel(i)->GetVolume(), c.volume) << i;
            EXPECT_EQ(system->GetChannelBuffer(i)->GetVolume(), c.volume) << i;
        }
        // A volume no step gives marks what the commands leave alone.
        constexpr int32_t kMark = -1234;
        for (int i = 0; i < kChannelCount; ++i) system->GetChannelBuffer(i)->SetVolume(kMark);
        scene->RefreshSettings();
        for (int i = 0; i < kChannelCount; ++i) EXPECT_EQ(system->GetChannelBuffer(i)->GetVolume(), c.volume) << i;
        // A sound started without a fade is set from the settings again;
        // a fade leaves the volume to the fade: it starts at the fades'
        // silence level, or, for a channel at or below it, plays at once.
        system->GetChannelBuffer(2)->SetVolume(kMark);
        RunLine("<SndPlay se01,a.wav>");
        EXPECT_EQ(system->GetChannelBuffer(2)->GetVolume(), c.volume);
        system->GetChannelBuffer(6)->SetVolume(kMark);
        RunLine("<SndPlay voice02,a.ogg,,,FADE,500>");
        EXPECT_EQ(system->GetChannelBuffer(6)->GetVolume(), c.volume > -5000 ? -5000 : kMark);
        system->GetSoundChannel(6)->Stop();  // the next case starts with no fade running
    }
}

// Each channel takes its own group's step and mute switch: music 0-1, sound
// effects 2-4, and each voice channel 5-10 its own step. Every group gets a
// different step so a channel read from the wrong group shows.
TEST_F(SceneWindowCommands, EachChannelTakesItsOwnGroupsStepAndMute) {
    SystemSettings& s = system->GetSystemData().GetSettings();
    s.nBgmAttenuation = 10;
    s.nSeAttenuation = 20;
    for (int k = 0; k < 6; ++k) s.nVoiceAttenuation[k] = 30 + 5 * k;
    auto volume = [](int i) { return i <= 1 ? -700 : i <= 4 ? -1400 : -(30 + 5 * (i - 5)) * 70; };
    struct Case {
        int32_t bgm, se, voice;
    } cases[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "muted bgm " << c.bgm << " se " << c.se << " voice " << c.voice);
        s.nBgmMuted = c.bgm;
        s.nSeMuted = c.se;
        s.nVoiceMuted = c.voice;
        auto muted = [&](int i) { return i <= 1 ? c.bgm : i <= 4 ? c.se : c.voice; };
        for (int i = 0; i < kChannelCount; ++i) system->GetChannelBuffer(i)->SetMute(!muted(i));
        scene->ApplyVolumes();
        for (int i = 0; i < kChannelCount; ++i) {
            EXPECT_EQ(system->GetSoundChannel(i)->GetVolume(), volume(i)) << i;
            EXPECT_EQ(system->GetChannelBuffer(i)->GetVolume(), volume(i)) << i;
            EXPECT_EQ(system->GetChannelBuffer(i)->IsMuted() != 0, muted(i) != 0) << i;
        }
        for (int i = 0; i < kChannelCount; ++i) {
            system->GetChannelBuffer(i)->SetMute(!muted(i));
            system->GetChannelBuffer(i)->SetVolume(-1234);
        }
        scene->RefreshSettings();
        for (int i = 0; i < kChannelCount; ++i) {
            EXPECT_EQ(system->GetChannelBuffer(i)->GetVolume(), volume(i)) << i;
            EXPECT_EQ(system->GetChannelBuffer(i)->IsMuted() != 0, muted(i) != 0) << i;
        }
    }
    // A sound started without a fade takes its own channel's step.
    for (const char* name : {"bgm02", "se03", "voice06"}) {
        const int ch = CGameSystem::FindChannel(name);
        ASSERT_GE(ch, 0) << name;
        system->GetChannelBuffer(ch)->SetVolume(-1234);
        RunLine(std::string("<SndPlay ") + name + ",a.wav>");
        EXPECT_EQ(system->GetChannelBuffer(ch)->GetVolume(), volume(ch)) << name;
    }
}

// "FADES" holds the script for the duration after it; "FADE" does not wait.
TEST_F(SceneWindowCommands, AFadeThatWaitsHoldsTheScriptForTheDurationAfterIt) {
    RunLine("<SndPlay bgm01,a.ogg,,,FADE,500>");
    EXPECT_EQ(scene->GetTimedWait().nActive, 0);
    struct Case {
        const char* line;
        int32_t ms;
    } cases[] = {{"<SndPlay bgm01,a.ogg,,,FADES,700>", 700}, {"<SndStop se01,FADES,250>", 250},
                 {"<SndPlay voice03,a.ogg,,,FADES,1200>", 1200}};
    for (const Case& c : cases) {
        RunLine(c.line);
        EXPECT_EQ(scene->GetTimedWait().nActive, 1) << c.line;
        EXPECT_EQ(scene->GetTimedWait().nDuration, c.ms) << c.line;
    }
}

// A place added again over an older one keeps nothing of it: the save file
// holds the entry's bytes whole.
TEST_F(SceneWindowCommands, APlaceAddedAgainKeepsNothingOfTheOldEntry) {
    RunLine("<SltPlaceAddR 1,red.bmp,green.bmp,a_long_label_name,a_long_script_name.txt>");
    RunLine("<SltPlaceAdd 1,red.bmp,green.bmp,L,s.txt>");
    const PlaceEntry& e = state->places[1];
    EXPECT_EQ(e.bWithReturn, 0);
    EXPECT_STREQ(e.szScript, "s.txt");
    EXPECT_STREQ(e.szLabel, "L");
    for (size_t i = std::strlen(e.szScript); i < sizeof e.szScript; ++i) EXPECT_EQ(e.szScript[i], 0) << i;
    for (size_t i = std::strlen(e.szLabel); i < sizeof e.szLabel; ++i) EXPECT_EQ(e.szLabel[i], 0) << i;
}

TEST_F(SceneWindowCommands, WinFrameShowsTheFrameAndItsTextAreaAndHidesOnlyTheFrame) {
    for (int w = 0; w < 3; ++w) {
        SCOPED_TRACE(w);
        state->nCurrentWindow = w;
        for (int i = 0; i < 8; ++i) state->windowLayers[i].nShown = 0;
        RunLine("<WinFrame ON>");
        for (int i = 0; i < 8; ++i) EXPECT_EQ(state->windowLayers[i].nShown, i == w || i == 3 + w ? 1 : 0) << i;
        RunLine("<WinFrame OFF>");
        EXPECT_EQ(state->windowLayers[w].nShown, 0);
        EXPECT_EQ(state->windowLayers[3 + w].nShown, 1) << "the text area keeps its state";
    }
}

// After the settings change, each window's text area is cleared and its
// page drawn again, in the layers' order by priority, and the choices layer
// is half transparent again.
TEST_F(SceneWindowCommands, RedrawMessageWindowsRedrawsEachTextAreaInOrder) {
    for (int i = 3; i < 7; ++i) ASSERT_EQ(scene->SetLayerColor(state->windowLayers[i], 60, 30, 9, 9, 9, 255), 1) << i;
    auto area = [&](int layer) { return scene->GetSlots().GetSurface(state->windowLayers[layer].nSlot); };
    CDirectDrawSurface* choices = area(kChoicesLayer);
    ASSERT_NE(choices->GetAlphaPlane()->GetBuffer(), nullptr);
    choices->GetAlphaPlane()->Fill(7);
    for (int w = 0; w < 3; ++w) ClearMessagePage(state->pages[w]);
    // Priorities as a load leaves them, not yet sorted: window 0 at the bottom.
    for (int i = 0; i < 3; ++i) {
        state->windowLayers[i].nPriority = 10 * (2 - i) + 1;
        state->windowLayers[3 + i].nPriority = 10 * (2 - i);
    }
    scene->RedrawMessageWindows(*state);
    for (int layer = 3; layer < 6; ++layer) {
        EXPECT_EQ(At(*area(layer), 30, 15), (testsupport::Rgb{0, 0, 0})) << layer << " drawn again";
        EXPECT_EQ(area(layer)->GetAlphaPlane()->GetRow(15)[30], 0) << layer;
    }
    EXPECT_EQ(At(*choices, 30, 15), (testsupport::Rgb{9, 9, 9})) << "the choices keep their picture";
    EXPECT_EQ(choices->GetAlphaPlane()->GetRow(10)[10], 128);
    auto at = [&](int layer) {
        return std::find(std::begin(state->nWindowOrder), std::end(state->nWindowOrder), layer) -
               std::begin(state->nWindowOrder);
    };
    EXPECT_LT(at(0), at(1)) << "window 0 now lies under window 1";
    EXPECT_LT(at(1), at(2));
}

}  // namespace
