// A scene bound to a game system with a live state and a picture archive of
// small solid pictures, drawing in a chosen pixel format, with the game
// stood up around it (see GameStage).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/system/system.h"
#include "host/window/message_box.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/lookup_tables.h"
#include "platform/files/archive.h"
#include "support/archive_writer.h"
#include "support/bmp_writer.h"
#include "support/colour.h"
#include "support/cp932.h"
#include "support/draw_fixture.h"
#include "support/pictures.h"
#include "support/game_stage.h"
#include "support/temp_dir.h"
#include "text/message_page.h"

namespace testsupport {

class SceneFixture : public GameStage {
public:
    // The pictures every scene test may use.
    static constexpr int kPageW = 200;
    static constexpr int kPageH = 150;

    void SetUpScene(PixelFormat format) {
        StandUp(format, false);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(g_LookupTables.Build(8, 8), 0);

        PictureFiles files{{"bg.bmp", SolidBmp(kPageW, kPageH, {0, 0, 255})},
                           {"red.bmp", SolidBmp(40, 40, {255, 0, 0})},
                           {"green.bmp", SolidBmp(40, 40, {0, 255, 0})},
                           // White, opaque in its left half and clear in its right half.
                           {"half.bmp", SolidBmp(40, 40, {255, 255, 255}, 255, 20)},
                           {"opaque.bmp", SolidBmp(100, 100, {255, 0, 0}, 255)},
                           {"grey.bmp", SolidBmp(kPageW, kPageH, {128, 128, 128})},
                           {"mask.bmp", SolidBmp(20, 20, {0, 0, 255})},
                           {"big.bmp", SolidBmp(100, 100, {0, 255, 0})}};
        files.insert(files.end(), extraPictures.begin(), extraPictures.end());
        OpenPictures(files, &pictures);
        logs.clear();

        system = std::make_unique<CGameSystem>();
        BindChannelsToTestSounds(*system, sounds, soundFolder.File("sound.arc"));
        ASSERT_EQ(system->GetSystemData().AllocStateBuffers(), 1);
        state = system->GetSystemData().GetState();
        system->ResetGameState(*state);
        scene = std::make_unique<CGameMain>();
        scene->Bind(system.get(), &pictures);
        system->GetSystemData().SetScene(scene.get());
    }
    void TearDownScene() {
        ForgetTasks();
        scene.reset();
        system.reset();
        TakeDown();
    }

    // A new game on the script (UTF-8 here, CP932 in its archive), the scene
    // started in the task list.
    void StartGame(const std::string& utf8, CArchive& scripts, CTaskList& tasks, int kwCount = 8) {
        ArchiveWriter w;
        w.SetKey("SCRIPTKEY");
        w.Add("s.txt", testsupport::Sj(utf8));
        ASSERT_TRUE(w.WriteTo(temp.File("script.arc")));
        scripts.SetKey("SCRIPTKEY");
        ASSERT_EQ(scripts.Open(temp.File("script.arc")), 1);
        system->SetScriptArchive(&scripts);
        system->GetSystemData().GetReadFlagTable().Build({{"s.txt", kwCount}});
        scene->SetTaskList(&tasks);
        ASSERT_EQ(scene->NewGame("s.txt"), 1);
        ASSERT_EQ(scene->Start(), 1);
    }

    // Runs one script statement through the interpreter and the scene.
    LineResult RunLine(std::string_view statement) {
        const LineResult r = system->ExecuteTagLine(*state, statement.data(), statement.size());
        scene->ExecuteCommand(*state);
        return r;
    }

    // A surface of the page's size in the format in force.
    std::unique_ptr<CDirectDrawSurface> MakePage(int w = kPageW, int h = kPageH) {
        auto page = std::make_unique<CDirectDrawSurface>();
        EXPECT_EQ(page->Create(w, h, DDSCAPS_SYSTEMMEMORY), 0);
        return page;
    }
    // The colour at (x, y) as 8-bit channels (GDI mode and 888/8888 alike).
    static Rgb At(CDirectDrawSurface& s, int x, int y) { return RgbAt(s, x, y); }

    // Pictures a test adds to the archive before SetUpScene.
    PictureFiles extraPictures;
    // The scene's own pictures, and the sounds its channels play in a folder
    // of their own, beside the one the tests write their files in.
    CArchive pictures;
    TempDir soundFolder;
    CArchive sounds;
    // A scene of the test's on a game system of its own, beside the
    // application's (a test may make a fresh scene).
    std::unique_ptr<CGameSystem> system;
    std::unique_ptr<CGameMain> scene;
    GameState* state = nullptr;
};

}  // namespace testsupport
