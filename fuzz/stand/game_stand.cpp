#include "stand/game_stand.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "game/game_app.h"
#include "game/game_system.h"
#include "host/audio/audio.h"
#include "host/display/ddraw.h"
#include "host/system/system.h"
#include "host/window/fake_window_backend.h"
#include "host/window/message_box.h"
#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_manager.h"
#include "resources/resources.h"
#include "text/glyph_source.h"
#include "text/text_renderer.h"

// The font library's start keeps parts of its configuration where the leak
// checker cannot see them until its end at exit: the checks a fuzz target
// runs between inputs would take them for leaks. (Not a word of it at each
// check.)
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace stand {

namespace {

class DotGlyphs : public CGlyphSource {
public:
    HFONT CreateFont(const LOGFONTA&) override { return reinterpret_cast<HFONT>(uintptr_t{1}); }
    void DeleteFont(HFONT) override {}
    void TextOut(HDC dc, HFONT, int x, int y, const char*, int, COLORREF color) override {
        if (x >= 0 && y >= 0 && x < dc->Width() && y < dc->Height())
            host::WritePixel(dc->Layout(), dc->PixelAt(x, y),
                             host::Rgb8{GetRValue(color), GetGValue(color), GetBValue(color)});
    }
};

struct Stand {
    // Before the application, whose sound manager opens it and whose
    // renderer may draw with the dots.
    host::NullAudio audio;
    DotGlyphs dots;
    std::unique_ptr<CGameApp> game;
};

// Made by the first call and let go by the exit handler that call registers,
// which runs before the globals made ahead of it are destroyed.
Stand* g_pStand = nullptr;

void TakeDown() {
    if (!g_pStand) return;
    ForgetTasks();
    g_pStand->game->GetGameSystem()->GetSystemData().FreeStateBuffers();
    g_pStand->game->Close();
    delete g_pStand;
    g_pStand = nullptr;
    GetDirectDrawManager()->ClearSurfaceList();
}

}  // namespace

CGameApp& Game() {
    if (g_pStand) return *g_pStand->game;
    host::SetDiagEcho(false);
    host::SetMessageBoxHook([](const host::MessageBoxCall&) { return IDOK; });
    CTOVApp::SetAppInfo(nullptr, nullptr, "", SW_SHOW, IDI_APP_ICON, IDS_WINDOW_TITLE, IDS_WINDOW_CLASS);
    host::UseFakeWindowBackend();
    g_pStand = new Stand;
    g_pStand->game = std::make_unique<CGameApp>();
    if (!g_pStand->game->Open(800, 600, DDSCAPS_SYSTEMMEMORY, 0)) std::abort();
    GetDirectDrawManager()->SetPixelFormat(kPixelFormat8888);
    g_pStand->game->GetTextRenderer()->Init();
    std::atexit(TakeDown);
    return *g_pStand->game;
}

void UseDotGlyphs() { Game().GetTextRenderer()->SetGlyphSource(&g_pStand->dots); }

void Release(CTask& task, CMessageTarget& target) {
    CGameApp& game = Game();
    if (game.GetTaskList()->HasTask(&task)) game.GetTaskList()->RemoveTask(&task);
    // The list lets a removed target go at the end of its next dispatch.
    target.SetRemoved(1);
    game.GetWindow()->GetTargetList()->Dispatch(game.GetWindowHandle(), WM_NULL, 0, 0);
}

void ForgetTasks() {
    if (!g_pStand) return;
    CTaskList* tasks = g_pStand->game->GetTaskList();
    tasks->GetHead()->m_pNext = tasks->GetTail();
    tasks->GetTail()->m_pPrev = tasks->GetHead();
}

}  // namespace stand
