// The save/load screen and the backlog as they draw a frame, in layout 8888
// on the host's fonts, inside a game application on the fake window: the
// page of five slots with thumbnails, dates and three-line texts, a save
// (header, thumbnail, scramble, write), and the backlog's page of five
// entries. Each frame's budget is 33 ms; the goal is 4 ms.

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "game/data/system_data.h"
#include "game_bench_support.h"
#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/system/files.h"
#include "host/text/sj_literal.h"
#include "host/window/fake_window_backend.h"
#include "host/window/message_box.h"
#include "platform/app/tov_app.h"
#include "platform/draw/direct_draw_manager.h"
#include "resources/resources.h"
#include "screens/screens.h"
#include "text/history.h"
#include "text/message_page.h"
#include "text/text_renderer.h"

namespace {

using benchsupport::BenchApp;

// Runs body inside an application with the game data under a fresh folder.
void InApp(const std::function<void(BenchApp&)>& body) {
    // The fake window backend and the message-box hook go in before the app exists. The hook
    // answers IDOK to each box, so no box can stop a run waiting for a click.
    host::UseFakeWindowBackend();
    host::SetMessageBoxHook([](const host::MessageBoxCall&) { return IDOK; });
    CTOVApp::SetAppInfo(nullptr, nullptr, "", SW_SHOW, IDI_APP_ICON, IDS_WINDOW_TITLE, IDS_WINDOW_CLASS);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tov-bench-screens";
    // Clears what an interrupted run may have left; remove_all does not fail when the folder is
    // absent.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    BenchApp app;
    // The body is only stored here and nothing in this function calls it directly, so it has to be
    // set before Init. Whatever it captures by reference must live until Init returns.
    app.body = [&] {
        CGameSystem* system = app.GetGameSystem();
        CSystemData& data = system->GetSystemData();
        // The state buffers come first and are freed last, so body can use GetState and the save
        // header throughout.
        data.AllocStateBuffers();
        data.SetDefaults(data.GetSettings(), 0);
        system->SetInstallFolder(dir.string() + "/");
        system->SetBaseFolder(1);
        app.GetTextRenderer()->Init();
        for (CDirectDrawSurface* s : {app.GetWorkSurface1(), app.GetWorkSurface2()})
            s->Create(800, 600, DDSCAPS_SYSTEMMEMORY);
        body(app);
        // Tasks go while the state buffers still exist; freeing the buffers first would leave a
        // task that reads the state with nothing behind it.
        app.GetTaskList()->RemoveAllTasks();
        data.FreeStateBuffers();
    };
    app.Init(800, 600, DDSCAPS_SYSTEMMEMORY, 0);
    GetDirectDrawManager()->ClearSurfaceList();
    // An empty hook replaces the IDOK answer, so it does not carry over into later code in the
    // process.
    host::SetMessageBoxHook({});
    std::filesystem::remove_all(dir);
}

// Three full lines of text, as a long page gives them.
void FillHeader(SaveHeader& h) {
    // 25 two-byte characters, so 50 bytes a line; three lines and two line breaks make 154 bytes.
    const std::string line = u8"吾輩は猫である。名前はまだ無い。どこで生れたかとん"_sj;
    const std::string text = line + "\r\n" + line + "\r\n" + line;
    std::memset(&h, 0, sizeof h);
    h.nDate[0] = 2026, h.nDate[1] = 12, h.nDate[2] = 16, h.nDate[3] = 15, h.nDate[4] = 45;
    // Copies at most one byte less than the field. The memset above left the last byte zero, so
    // the text stays terminated even if it were cut.
    std::strncpy(h.szMessage, text.c_str(), sizeof h.szMessage - 1);
    // The product is cut to a byte: i = 36 gives 252, i = 37 gives 259, stored as 3. Because 7 is
    // odd, the pattern runs through all 256 values before it repeats.
    for (size_t i = 0; i < sizeof h.thumbnail; ++i) h.thumbnail[i] = static_cast<uint8_t>(i * 7);
}

void BM_SaveLoadPageOfFiveSlots8888(benchmark::State& state) {
    InApp([&](BenchApp& app) {
        CSystemData& data = app.GetGameSystem()->GetSystemData();
        // SetBaseFolder and this folder come before any slot is written, as the slot files go
        // under it.
        host::CreateFolder(app.GetGameSystem()->MakePath("save\\"));
        for (int slot = 1; slot <= 5; ++slot) {
            // The one header inside CSystemData is refilled for each slot and written out at once.
            // All this happens before the timed loop, so writing the five files is not counted.
            FillHeader(*data.GetSaveHeader());
            data.WriteSaveFile(CSaveLoadScreen::GetSlotPath(slot), *data.GetState(), *data.GetSaveHeader(), nullptr);
        }
        CSaveLoadScreen* screen = app.GetSaveLoadScreen();
        // InApp creates only the two work surfaces, so the page picture gets its 800 x 600 here,
        // before the first DrawPage.
        screen->GetPagePicture()->Create(800, 600, DDSCAPS_SYSTEMMEMORY);
        for (auto _ : state) {
            screen->DrawPage(0);
            screen->DrawButtons(app.GetDraw()->GetBackBuffer());
            benchmark::ClobberMemory();
        }
    });
}

void BM_SaveIntoASlot8888(benchmark::State& state) {
    InApp([&](BenchApp& app) {
        CSystemData& data = app.GetGameSystem()->GetSystemData();
        host::CreateFolder(app.GetGameSystem()->MakePath("save\\"));
        const std::string path = CSaveLoadScreen::GetSlotPath(1);
        for (auto _ : state) {
            // Filling the header is inside the timed loop, so it counts as part of a save. Each
            // pass writes the same slot: the first creates the file and later ones replace it.
            CSaveLoadScreen::FillSaveHeader(*data.GetSaveHeader());
            data.SaveGame(path, app.GetDraw()->GetBackBuffer());
            benchmark::ClobberMemory();
        }
    });
}

void BM_BacklogPageOfFiveEntries8888(benchmark::State& state) {
    InApp([&](BenchApp& app) {
        CHistory* log = app.GetGameSystem()->GetHistory();
        const std::string line = u8"吾輩は猫である。名前はまだ無い。"_sj;
        for (int k = 0; k < 10; ++k) {
            HistoryEntry& e = log->HeadEntry();
            // Zeroing the entry also sets nCharCount to 0, so the first AppendText below starts at
            // the beginning of the page.
            std::memset(&e, 0, sizeof e);
            e.style.nFontWidth = e.style.nFontHeight = 13;
            std::strcpy(e.page.szSpeaker, u8"灯里"_sj);
            std::strcpy(e.page.szVoice[0], "v_akari_001.ogg");
            // Four rows with a break after the first three only, so no empty fifth row follows.
            // Sixteen characters at 13 pixels come to 208, well inside the rectangle's 480, so the
            // breaks come from the text and not from wrapping.
            for (int row = 0; row < 4; ++row)
                app.GetGameSystem()->AppendText(e.page, e.page.nCharCount, e.style,
                                                (line + (row < 3 ? "\n" : "")).c_str(), RECT{0, 0, 480, 600});
            // Advance comes after the entry is complete; the next pass then fills what HeadEntry
            // returns. Ten entries are twice what one page shows.
            log->Advance();
        }
        log->Open(nullptr, nullptr);
        for (auto _ : state) {
            // A press marks the page dirty; the drawing handler lays it out again.
            log->WndProc(nullptr, WM_LBUTTONDOWN, 0, 0);
            log->DrawProc();
            benchmark::ClobberMemory();
        }
        // Closed inside the body, before InApp removes the tasks and frees the state.
        log->Close();
    });
}

}  // namespace

BENCHMARK(BM_SaveLoadPageOfFiveSlots8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveIntoASlot8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BacklogPageOfFiveEntries8888)->Unit(benchmark::kMillisecond);
