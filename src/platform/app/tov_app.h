// The engine's application object: owns the display task, the task list, a
// sound manager and the main window; brings them up in order in Init and then
// runs the virtual Run, which the game replaces with its frame loop.
#pragma once

#include <cstddef>
#include <string>

#include "host/window/win_types.h"
#include "platform/app/message_target.h"
#include "platform/app/mouse.h"
#include "platform/app/task.h"
#include "platform/app/tov_window.h"
#include "platform/draw/display_task.h"
#include "sound/sound_manager.h"

class CTOVApp : public CMessageTarget {
public:
    CTOVApp();
    ~CTOVApp() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual int Run();
    // Open, then Run, then Close.
    virtual int Init(int width, int height, uint32_t backBufferCaps, int gdi);
    // Brings the window, the display and the sound up and makes this the
    // application; false when the start failed (its box shown). Close takes
    // the window down. A caller that drives the frames itself, rather than
    // Run, stands between the two.
    bool Open(int width, int height, uint32_t backBufferCaps, int gdi);
    void Close();
    // The blocks of a whole screen written ahead on a thread of their own
    // while the window starts (see host::ReadyPictureMemoryAhead).
    static constexpr size_t kScreenBlocksAtStart = 8;

    static void SetAppInfo(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showCommand,
                           UINT iconId, UINT titleId, UINT classNameId);
    static const char* GetWindowTitle();
    static const char* GetWindowClassName();
    // The start-up folder in game form (CP932, "\" separators), ending in "\".
    static const char* GetCurrentDir();
    static HINSTANCE GetInstance();
    static HICON GetIcon();
    static const char* GetCommandLine();
    static int GetShowCommand();
    // Sets the window's icon from the icon resource loaded by SetAppInfo.
    static void ApplyIcon(HWND window);

    int GetScreenSize(int* width, int* height) const;
    CDraw* GetDraw() { return &m_Draw; }
    CTaskList* GetTaskList() { return &m_TaskList; }
    CMouse* GetMouse();
    CSoundManager* GetSoundManager() { return &m_SoundManager; }
    CTOVWindow* GetWindow() { return &m_Window; }
    HWND GetWindowHandle() const { return m_Window.GetHandle(); }

    int PumpMessage();
    // Whether the start-up failed and ended the program (for its exit status).
    bool StartUpFailed() const { return m_bStartUpFailed; }

protected:
    bool m_bStartUpFailed = false;
    CDraw m_Draw;
    int m_nScreenWidth;
    int m_nScreenHeight;
    CTaskList m_TaskList;
    CSoundManager m_SoundManager;
    CTOVWindow m_Window;
};

// The one application object, null until CTOVApp::Open sets it.
CTOVApp* GetApp();
// The main window's handle, or null when there is none (owner of the game's boxes).
HWND GetAppWindow();
// Tests that build their own application clear it between cases.
void SetAppForTest(CTOVApp* app);

// The start-up folder's form: "\" appended unless the last character is one.
std::string WithTrailingBackslash(const std::string& cp932Folder);
