// A new game and a load as the click on the title or on a save slot runs
// them, inside a game application on the fake window in layout 8888: the
// scene's reset (the title's background built again), the window parts, the
// slot table rebuilt from the state, both pages composed, the windows drawn.
// The fixture story shows a background, a character with alpha, music and
// the first page, as the measuring scene does. The first frame after the
// click has 50 ms; the goal is a few ms of work in it. Run it with
// SDL_AUDIODRIVER=dummy where there is no sound device.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/data/system_data.h"
#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/system/files.h"
#include "host/system/system.h"
#include "host/text/sj_literal.h"
#include "host/window/fake_window_backend.h"
#include "host/window/message_box.h"
#include "platform/app/tov_app.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/files/archive.h"
#include "platform/files/archive_builder.h"
#include "resources/resources.h"
#include "screens/screens.h"
#include "game_bench_support.h"
#include "support/bmp_writer.h"
#include "text/text_renderer.h"

namespace {

using benchsupport::BenchApp;

// A BMP of noise from the tests' writer: 32 bits with alpha, or 24 bits.
std::vector<uint8_t> Picture(int w, int h, uint32_t seed, bool alpha) {
    const testsupport::BmpPicture p = testsupport::MakeTestPicture(w, h, seed, alpha);
    return alpha ? testsupport::WriteBmp32(p) : testsupport::WriteBmp24(p);
}

// Runs body inside an application whose archives hold the fixture story.
void InApp(const std::function<void(BenchApp&)>& body) {
    benchsupport::InGameApp("tov-bench-scene-start",
                            {{"start_base_A.bmp", Picture(800, 600, 1, false)},
                             {"TITLE_PARTS.BMP", Picture(1600, 864, 2, true)},
                             {"WIN_PARTS.BMP", Picture(800, 266, 3, true)},
                             {u8"場所選択パーツ.bmp"_sj, Picture(326, 230, 4, true)},
                             {"M_FRAME_A.BMP", Picture(800, 171, 5, true)},
                             {"bg.bmp", Picture(800, 600, 6, false)},
                             {"chara.bmp", Picture(300, 500, 7, true)}},
                            "<BgSet bg>\r\n<ChrSet 0,chara>\r\n<UpDate Cross,0>\r\n"
                            "first page\r\n<KW>\r\nsecond page\r\n<KW>\r\n#\r\n",
                            [&](BenchApp& app, const std::filesystem::path&) { body(app); });
}

// The background, the character and the two layouts the scene sets at
// "UpDate", then the state is current and shown.
void ShowFirstPage(BenchApp& app) {
    CGameMain* scene = app.GetGameMain();
    GameState& state = *app.GetGameSystem()->GetSystemData().GetState();
    scene->SetLayerImage(state.current.layers[0], "bg.bmp", app.GetPictureArchive());
    scene->SetLayerImage(state.current.layers[1], "chara.bmp", app.GetPictureArchive());
    state.current.layers[1].nX = 250;
    state.current.layers[1].nY = 100;
    CGameMain::SortLayers(state.current);
}

void BM_NewGame8888(benchmark::State& state) {
    InApp([&](BenchApp& app) {
        CGameMain* scene = app.GetGameMain();
        for (auto _ : state) {
            scene->NewGame("main.txt");
            scene->Start();
            benchmark::ClobberMemory();
        }
    });
}

void BM_LoadGame8888(benchmark::State& state) {
    InApp([&](BenchApp& app) {
        CGameMain* scene = app.GetGameMain();
        CSystemData& data = app.GetGameSystem()->GetSystemData();
        scene->NewGame("main.txt");
        scene->Start();
        ShowFirstPage(app);
        host::CreateFolder(app.GetGameSystem()->MakePath("save\\"));
        const std::string path = CSaveLoadScreen::GetSlotPath(1);
        CSaveLoadScreen::FillSaveHeader(*data.GetSaveHeader());
        if (!data.SaveGame(path, app.GetDraw()->GetBackBuffer())) {
            state.SkipWithError("save failed");
            return;
        }
        for (auto _ : state) {
            if (!data.LoadGame(path)) state.SkipWithError("load failed");
            scene->Start();
            benchmark::ClobberMemory();
        }
    });
}

}  // namespace

BENCHMARK(BM_NewGame8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGame8888)->Unit(benchmark::kMillisecond);
