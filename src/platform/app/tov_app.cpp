#include "platform/app/tov_app.h"

#include "host/graphics/font.h"
#include "host/graphics/menu_text.h"
#include "host/system/files.h"
#include "host/system/large_blocks.h"
#include "host/window/message_box.h"
#include "host/window/window.h"
#include "host/text/encoding.h"
#include "platform/app/error_log.h"
#include "platform/draw/dib.h"
#include "platform/draw/lookup_tables.h"
#include "resources/resources.h"

namespace {

struct AppInfo {
    HINSTANCE instance = nullptr;
    HINSTANCE previous = nullptr;
    std::string commandLine;
    int showCommand = 0;
    UINT iconId = 0;
    char title[256] = {};
    char className[256] = {};
    // No fixed buffer: a Linux working folder can be longer than 259 bytes.
    std::string startupFolder;
    CTOVApp* app = nullptr;
};

AppInfo& Info() {
    static AppInfo info;
    return info;
}

}  // namespace

std::string WithTrailingBackslash(const std::string& folder) {
    return host::Cp932EndsWithChar(folder, '\\') ? folder : folder + '\\';
}

CTOVApp* GetApp() { return Info().app; }

HWND GetAppWindow() { return Info().app ? Info().app->GetWindowHandle() : nullptr; }

void SetAppForTest(CTOVApp* app) { Info().app = app; }

CTOVApp::CTOVApp() : m_nScreenWidth(0), m_nScreenHeight(0) {
    // The blend tables are constant data that the compiler built with
    // CDIB::InitBlendTables: they exist before any picture is drawn.
    m_strName = "CTOVApp";
}

CTOVApp::~CTOVApp() {
    if (Info().app == this) Info().app = nullptr;
    host::EndReadyPictureMemory();  // an app that ended before its start did
    host::EndPreparingFonts();
}

void CTOVApp::SetAppInfo(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showCommand,
                         UINT iconId, UINT titleId, UINT classNameId) {
    AppInfo& i = Info();
    i.instance = instance;
    i.previous = previous;
    i.commandLine = commandLine ? commandLine : "";
    i.showCommand = showCommand;
    i.iconId = iconId;
    LoadResourceString(titleId, i.title, sizeof i.title);
    LoadResourceString(classNameId, i.className, sizeof i.className);
}

const char* CTOVApp::GetWindowTitle() { return Info().title; }
const char* CTOVApp::GetWindowClassName() { return Info().className; }
const char* CTOVApp::GetCurrentDir() { return Info().startupFolder.c_str(); }
HINSTANCE CTOVApp::GetInstance() { return Info().instance; }
HICON CTOVApp::GetIcon() { return const_cast<ResourceIcon*>(LoadResourceIcon(Info().iconId)); }
const char* CTOVApp::GetCommandLine() { return Info().commandLine.c_str(); }
int CTOVApp::GetShowCommand() { return Info().showCommand; }

void CTOVApp::ApplyIcon(HWND window) {
    if (const ResourceIcon* icon = LoadResourceIcon(Info().iconId))
        host::SetWindowIcon(window, icon->argb, icon->width, icon->height);
}

int CTOVApp::GetScreenSize(int* width, int* height) const {
    if (width) *width = m_nScreenWidth;
    if (height) *height = m_nScreenHeight;
    return 0;
}

CMouse* CTOVApp::GetMouse() { return &g_Mouse; }

LRESULT CTOVApp::WndProc(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_DESTROY) host::PostQuitMessage(0);
    return 0;
}

int CTOVApp::PumpMessage() {
    MSG msg;
    if (!host::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) return 1;
    if (host::GetMessage(&msg, nullptr, 0, 0) == 0) return 0;
    host::TranslateMessage(&msg);
    host::DispatchMessage(&msg);
    return 1;
}

int CTOVApp::Run() {
    for (;;) {
        MSG msg;
        if (host::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (host::GetMessage(&msg, nullptr, 0, 0) == 0) return 0;
            host::TranslateMessage(&msg);
            host::DispatchMessage(&msg);
        }
    }
}

int CTOVApp::Init(int width, int height, uint32_t backBufferCaps, int gdi) {
    if (!Open(width, height, backBufferCaps, gdi)) return 0;
    Run();
    Close();
    return 0;
}

bool CTOVApp::Open(int width, int height, uint32_t backBufferCaps, int gdi) {
    std::string cwd;
    if (!host::GetCurrentFolder(cwd)) {
        // A folder without a CP932 name cannot be handed to the game's paths;
        // never go on with an empty or cut folder.
        host::MessageBox(nullptr, "The current folder's name cannot be represented in CP932.", "err", MB_OK);
        m_bStartUpFailed = true;
        return false;
    }
    Info().startupFolder = WithTrailingBackslash(cwd);
    // The blocks of a whole screen that a start takes before its first page
    // shows: the back buffer, the presenter's copy and the renderer's texture
    // of the window, the first pictures' file buffers, pictures and surfaces.
    if (width > 0 && height > 0) {
        const size_t screenBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        host::ReadyPictureMemoryAhead(screenBytes, kScreenBlocksAtStart);
    }

    // The circle transition's maps wait for its first run: 3 MB and their
    // page faults are not worth a start-up that may never show one.
    g_LookupTables.BuildDeferred(width, height);
    m_nScreenWidth = width;
    m_nScreenHeight = height;

    g_ErrorLog.Printf("CreateWindow");
    if (!m_Window.Create()) {
        host::MessageBox(nullptr, "Create Window error.", "err", MB_OK);
        m_bStartUpFailed = true;
        return false;
    }
    g_ErrorLog.Printf("CreateWindow done");
    // The window system's start, which sets the locale for a moment, is over.
    host::PrepareFontsInBackground({host::MenuBarFace()});
    Info().app = this;
    m_Window.GetTargetList()->Register(this, 1);

    g_ErrorLog.Printf("CDraw Initializing");
    m_Draw.Init(m_Window.GetHandle(), width, height, 0, backBufferCaps, gdi);
    g_ErrorLog.Printf("CDraw Initalized");
    m_Window.GetTargetList()->Register(m_Draw.GetBackBuffer(), 1);

    m_SoundManager.Init(m_Window.GetHandle());
    m_Window.GetTargetList()->Register(&m_SoundManager, 1);
    g_Mouse.Register();

    m_Window.SetClientSize(width, height);
    m_Window.Center();
    m_Window.Show(SW_SHOW);
    return true;
}

void CTOVApp::Close() { m_Window.Destroy(); }
