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
#include "support/bmp_writer.h"
#include "text/text_renderer.h"

namespace {

// A BMP of noise from the tests' writer: 32 bits with alpha, or 24 bits.
std::vector<uint8_t> Picture(int w, int h, uint32_t seed, bool alpha) {
    const testsupport::BmpPicture p = testsupport::MakeTestPicture(w, h, seed, alpha);
    return alpha ? testsupport::WriteBmp32(p) : testsupport::WriteBmp24(p);
}

bool WriteArchive(const std::string& path, const std::string& key,
                  const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    CArchiveBuilder b;
    b.SetKey(key);
    b.SetCompressed(true);
    for (const auto& [name, data] : entries)
        if (!b.Add(name, data)) return false;
    std::vector<uint8_t> file;
    return b.Build(file) && host::WriteWholeHostFile(path, file.data(), file.size());
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class BenchApp : public CGameApp {
public:
    int Run() override {
        body();
        return 0;
    }
    std::function<void()> body;
};

// Runs body inside an application whose archives hold the fixture story.
void InApp(const std::function<void(BenchApp&)>& body) {
    host::SetDiagEcho(false);
    host::UseFakeWindowBackend();
    host::SetMessageBoxHook([](const host::MessageBoxCall&) { return IDOK; });
    CTOVApp::SetAppInfo(nullptr, nullptr, "", SW_SHOW, IDI_APP_ICON, IDS_WINDOW_TITLE, IDS_WINDOW_CLASS);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tov-bench-scene-start";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string pict = (dir / "pict.arc").string();
    const std::string script = (dir / "script.arc").string();
    const bool written =
        WriteArchive(pict, "PICT",
                     {{"start_base_A.bmp", Picture(800, 600, 1, false)},
                      {"TITLE_PARTS.BMP", Picture(1600, 864, 2, true)},
                      {"WIN_PARTS.BMP", Picture(800, 266, 3, true)},
                      {u8"場所選択パーツ.bmp"_sj, Picture(326, 230, 4, true)},
                      {"M_FRAME_A.BMP", Picture(800, 171, 5, true)},
                      {"bg.bmp", Picture(800, 600, 6, false)},
                      {"chara.bmp", Picture(300, 500, 7, true)}}) &&
        WriteArchive(script, "SCRIPT",
                     {{"name.csv", Text("r,g,b,name\r\n")},
                      {"main.txt", Text("<BgSet bg>\r\n<ChrSet 0,chara>\r\n<UpDate Cross,0>\r\n"
                                        "first page\r\n<KW>\r\nsecond page\r\n<KW>\r\n#\r\n")}});
    if (!written) return;
    BenchApp app;
    app.body = [&] {
        CGameSystem* system = app.GetGameSystem();
        CSystemData& data = system->GetSystemData();
        CArchive* p = app.GetPictureArchive();
        p->SetKey("PICT");
        CArchive* s = app.GetScriptArchive();
        s->SetKey("SCRIPT");
        if (p->Open(pict) != 1 || s->Open(script) != 1) return;
        GetDirectDrawManager()->SetArchive(p);
        system->SetScriptArchive(s);
        data.AllocStateBuffers();
        data.SetDefaults(data.GetSettings(), 0);
        system->SetInstallFolder(dir.string() + "/");
        system->SetBaseFolder(1);
        app.GetTextRenderer()->Init();
        for (CDirectDrawSurface* w : {app.GetWorkSurface1(), app.GetWorkSurface2()})
            w->Create(800, 600, DDSCAPS_SYSTEMMEMORY);
        // The title is up: its pictures are loaded, as before the click.
        app.GetTitleScreen()->Open();
        body(app);
        app.GetGameMain()->Stop();
        app.GetTaskList()->RemoveAllTasks();
        data.FreeStateBuffers();
    };
    app.Init(800, 600, DDSCAPS_SYSTEMMEMORY, 0);
    GetDirectDrawManager()->ClearSurfaceList();
    host::SetMessageBoxHook({});
    std::filesystem::remove_all(dir);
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
