// A scene bound to a game system with a live state and a picture archive of
// small solid pictures, drawing in a chosen pixel format; message boxes and
// log lines are recorded.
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
#include "support/sound_stage.h"
#include "support/temp_dir.h"
#include "text/message_page.h"

namespace testsupport {

class SceneFixture {
public:
    // The pictures every scene test may use.
    static constexpr int kPageW = 200;
    static constexpr int kPageH = 150;

    void SetUpScene(PixelFormat format) {
        host::SetMessageBoxHook([this](const host::MessageBoxCall& call) {
            boxes.push_back(call);
            return IDOK;
        });
        host::SetDiagHook([this](std::string_view line) { logs.emplace_back(line); });
        host::SetDiagEcho(false);
        ASSERT_EQ(g_LookupTables.Build(8, 8), 0);
        GetDirectDrawManager()->Init(nullptr, 0, 0);
        GetDirectDrawManager()->SetPixelFormat(format);

        ArchiveWriter w;
        w.SetKey("PICTKEY");
        w.Add("bg.bmp", WriteBmp24(SolidPicture(kPageW, kPageH, {0, 0, 255})));
        w.Add("red.bmp", WriteBmp24(SolidPicture(40, 40, {255, 0, 0})));
        w.Add("green.bmp", WriteBmp24(SolidPicture(40, 40, {0, 255, 0})));
        // White, opaque in its left half and clear in its right half.
        w.Add("half.bmp", WriteBmp24(SolidPicture(40, 40, {255, 255, 255}, 255, 20)));
        w.Add("opaque.bmp", WriteBmp24(SolidPicture(100, 100, {255, 0, 0}, 255)));
        w.Add("grey.bmp", WriteBmp24(SolidPicture(kPageW, kPageH, {128, 128, 128})));
        w.Add("mask.bmp", WriteBmp24(SolidPicture(20, 20, {0, 0, 255})));
        w.Add("big.bmp", WriteBmp24(SolidPicture(100, 100, {0, 255, 0})));
        for (const auto& [name, bytes] : extraPictures) w.Add(name, bytes);
        ASSERT_TRUE(w.WriteTo(temp.File("pict.arc")));
        pictures.SetKey("PICTKEY");
        ASSERT_EQ(pictures.Open(temp.File("pict.arc")), 1);
        logs.clear();

        system = std::make_unique<CGameSystem>();
        sound.BindGameChannels(*system);
        ASSERT_EQ(system->GetSystemData().AllocStateBuffers(), 1);
        state = system->GetSystemData().GetState();
        system->ResetGameState(*state);
        scene = std::make_unique<CGameMain>();
        scene->Bind(system.get(), &pictures);
        system->GetSystemData().SetScene(scene.get());
    }
    void TearDownScene() {
        scene.reset();
        system.reset();
        GetDirectDrawManager()->ClearSurfaceList();
        GetDirectDrawManager()->SetPixelFormat(kPixelFormatGdi);
        host::SetMessageBoxHook({});
        host::SetDiagHook({});
        host::SetDiagEcho(true);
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
    static Rgb At(CDirectDrawSurface& s, int x, int y) {
        const uint32_t v = GetRaw(s, x, y);
        return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
    }

    // Before the game system, whose channels hold its buffers.
    // Pictures a test adds to the archive before SetUpScene.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> extraPictures;
    SoundStage sound;
    TempDir temp;
    CArchive pictures;
    std::unique_ptr<CGameSystem> system;
    std::unique_ptr<CGameMain> scene;
    GameState* state = nullptr;
    std::vector<host::MessageBoxCall> boxes;
    std::vector<std::string> logs;
};

}  // namespace testsupport
