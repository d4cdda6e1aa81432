// A game application for the benchmarks that run the scene: archives of
// generated pictures and a story in a folder of their own, the title up as
// before the click that starts a new game.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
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
#include "text/text_renderer.h"

namespace benchsupport {

using Entries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

inline bool WriteArchive(const std::string& path, const std::string& key, const Entries& entries) {
    CArchiveBuilder b;
    b.SetKey(key);
    b.SetCompressed(true);
    for (const auto& [name, data] : entries)
        if (!b.Add(name, data)) return false;
    std::vector<uint8_t> file;
    return b.Build(file) && host::WriteWholeHostFile(path, file.data(), file.size());
}

inline std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class BenchApp : public CGameApp {
public:
    int Run() override {
        body();
        return 0;
    }
    std::function<void()> body;
};

// Runs body inside an application whose picture archive holds pictures and
// whose script archive holds the story as main.txt, in the temporary folder
// named folder.
inline void InGameApp(const std::string& folder, const Entries& pictures, const std::string& story,
                      const std::function<void(BenchApp&, const std::filesystem::path&)>& body) {
    host::SetDiagEcho(false);
    host::UseFakeWindowBackend();
    host::SetMessageBoxHook([](const host::MessageBoxCall&) { return IDOK; });
    CTOVApp::SetAppInfo(nullptr, nullptr, "", SW_SHOW, IDI_APP_ICON, IDS_WINDOW_TITLE, IDS_WINDOW_CLASS);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / folder;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string pict = (dir / "pict.arc").string();
    const std::string script = (dir / "script.arc").string();
    if (!WriteArchive(pict, "PICT", pictures) ||
        !WriteArchive(script, "SCRIPT", {{"name.csv", Text("r,g,b,name\r\n")}, {"main.txt", Text(story)}}))
        return;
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
        body(app, dir);
        app.GetGameMain()->Stop();
        app.GetTaskList()->RemoveAllTasks();
        data.FreeStateBuffers();
    };
    app.Init(800, 600, DDSCAPS_SYSTEMMEMORY, 0);
    GetDirectDrawManager()->ClearSurfaceList();
    host::SetMessageBoxHook({});
    std::filesystem::remove_all(dir);
}

}  // namespace benchsupport
