// The main window and its message queue, standing in for USER32: window
// classes and procedures, properties, a FIFO queue fed from the backend's
// events with Windows' merging, capture, the cursor, menus and the nominal
// frame metrics. Only the window thread calls these.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/window/win_types.h"

namespace host {

// An event of the native window system, already in the layer's terms.
struct NativeEvent {
    enum Type {
        MouseMove,
        ButtonDown,
        ButtonUp,
        Wheel,
        KeyDown,
        KeyUp,
        CloseRequest,
        FocusGained,
        FocusLost,
        Exposed,
        RenderTargetsReset,  // the renderer's textures were lost
        RenderDeviceReset,   // the renderer itself was lost
    };
    Type type;
    int x = 0, y = 0;        // window coordinates, menu bar included
    int button = 0;          // 1 left, 2 middle, 3 right
    int wheel = 0;           // notches, positive away from the player
    WPARAM vk = 0;           // virtual-key code
    int scancode = 0;
    bool repeat = false;
    bool extended = false;
    bool alt = false, shift = false, ctrl = false;
    uint32_t buttons = 0;    // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON held
};

// What the layer needs from the native window system. The SDL backend is the
// real one; tests use the fake, which records calls and takes injected events.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual bool CreateNative(const std::string& utf8Title, int width, int height) = 0;
    virtual void DestroyNative() = 0;
    virtual void* NativeHandle() = 0;
    virtual void SetTitle(const std::string& utf8Title) = 0;
    virtual void SetIcon(const uint32_t* argb, int width, int height) = 0;
    virtual void SetSize(int width, int height) = 0;   // the native window: bar + client
    virtual void SetPosition(int x, int y) = 0;
    virtual void Show(bool show) = 0;
    virtual void Minimize() = 0;
    virtual void Raise() = 0;
    virtual void Capture(bool on) = 0;
    // Moves the pointer to a client point: windowed, the client lies below
    // a bar of barHeight rows; in full screen it is shown letterboxed.
    virtual void WarpMouse(int clientX, int clientY, bool fullscreen, int barHeight) = 0;
    virtual void SetTextInput(bool on) = 0;
    virtual void ScreenSize(int* width, int* height) = 0;
    // Desktop full screen on or off; false when the switch failed.
    virtual bool SetFullscreen(bool on) = 0;
    virtual void Poll(std::vector<NativeEvent>& out) = 0;
    // Our own modal boxes and display switches take the focus away; the
    // focus events they cause are dropped.
    virtual void DropPendingFocusEvents() = 0;
    // Drops the buttons, wheel turns, keys and close requests waiting; the
    // pointer's moves stay.
    virtual void DropPendingInput() = 0;
};

void SetWindowBackend(std::unique_ptr<WindowBackend> backend);
WindowBackend& GetWindowBackend();

// The height of the menu bar, which the layer draws above the client area.
constexpr int kMenuBarHeight = 20;

bool RegisterClass(const WNDCLASSA& wc);
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
bool SetProp(HWND window, const char* name, void* value);
void* GetProp(HWND window, const char* name);
void* RemoveProp(HWND window, const char* name);
// A shown window's native window goes on screen at the first look at the
// queue, the first present into it, or whatever else needs it there (a raise,
// capture, a pointer warp, full screen, minimising), with the place and size
// the window has then.
bool ShowWindow(HWND window, int command);
bool IsWindowVisible(HWND window);
bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint);
bool GetWindowRect(HWND window, RECT* rect);
bool GetClientRect(HWND window, RECT* rect);
bool AdjustWindowRectEx(RECT* rect, DWORD style, bool hasMenu, DWORD exStyle);
DWORD GetWindowStyle(HWND window);
DWORD GetWindowExStyle(HWND window);
int GetSystemMetrics(int index);
bool SetWindowText(HWND window, const char* cp932);
bool SetWindowIcon(HWND window, const uint32_t* argb, int width, int height);
bool SetForegroundWindow(HWND window);
bool CloseWindow(HWND window);  // minimises, as on Windows

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int code);
bool PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
int GetMessage(MSG* msg, HWND window, UINT first, UINT last);
bool TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// Both take what the native window system received first, as PeekMessage
// would, so input that arrived during the frame is removed too.
// Removes every queued message of this type (WM_KEYDOWN, WM_LBUTTONUP...).
void RemoveMessages(UINT message);
// Removes every queued press together with the release queued after it. A
// release whose press was already handed out stays, and so does a press
// still held.
void RemoveClicks(UINT down, UINT up);
bool InvalidateRect(HWND window, const RECT* rect, bool erase);
bool ValidateRect(HWND window, const RECT* rect);
// Sends WM_PAINT at once when the window has a paint pending; what draws on
// the window besides it (the paint hook) paints after it.
bool UpdateWindow(HWND window);
// The screen point of a client point, in the nominal model: the client lies
// below the window's top-left by its caption and its menu bar's rows.
bool ClientToScreen(HWND window, POINT* point);

// Things that draw on the window besides its own procedure (the movie
// devices) hook in here; each hook has one user.
// Called on each PeekMessage and each turn of GetMessage's wait, and while a
// box of ours is open.
void SetMessagePumpHook(std::function<void()> hook);
// Called after the window's procedure has handled a WM_PAINT, through
// UpdateWindow or DispatchMessage.
void SetPaintHook(std::function<void(HWND)> hook);
// Called first when a window is being destroyed, before WM_DESTROY.
void SetWindowDestroyingHook(std::function<void(HWND)> hook);

HWND SetCapture(HWND window);
bool ReleaseCapture();
HWND GetCapture();
// Moves the pointer to a screen point of the nominal model: the window's
// top-left, its caption and its menu bar's rows lie above the client (in
// full screen too, where the bar is laid over the client instead). False
// without a native window.
bool SetCursorPos(int x, int y);
void SetTextInputEnabled(HWND window, bool on);

// Menus: a model of items with command ids, grayed states and texts.
struct MenuItem {
    UINT id;
    std::string text;  // CP932
    bool grayed;
    std::vector<MenuItem> children;
};
struct Menu {
    std::vector<MenuItem> items;
};
HMENU SetMenu(HWND window, HMENU menu);  // returns the previous menu
HMENU GetMenu(HWND window);
MenuItem* FindMenuItem(HMENU menu, UINT id);
bool EnableMenuItem(HMENU menu, UINT id, UINT flags);  // MF_GRAYED or MF_ENABLED
bool DrawMenuBar(HWND window);

// Emulated full screen: the native window covers the desktop and shows the
// client letterboxed at its own size; the screen metrics then report the
// client's size, pointer positions arrive in client coordinates (clamped to
// the client) and the menu bar is hidden. False when the switch failed.
bool SetEmulatedFullscreen(HWND window, bool on);
bool IsEmulatedFullscreen(HWND window);
// In full screen the game shows the menu bar over the client's top rows while
// the pointer is there; 0 hides it.
void SetFullscreenMenuRows(HWND window, int rows);
int GetFullscreenMenuRows(HWND window);
// Called when the bar or its list must be drawn again (DrawMenuBar, a click,
// a hover, the window going on screen), at the next look at the queue unless
// a present took the redraw before; the presenter sets it.
void SetMenuRedrawHook(std::function<void(HWND)> hook);
// Whether the bar waits to be drawn again, which it no longer does after this.
bool TakeMenuRedraw(HWND window);
// Before drawing into the native window: puts a shown window on screen if it
// is not yet, and answers whether it is.
bool PrepareNativeForDrawing(HWND window);
// Called when the renderer lost its textures (false) or its device (true);
// the presenter sets it.
void SetRenderResetHook(std::function<void(HWND, bool device)> hook);
// Called just before a window's native window goes, whatever road destroys
// it; what draws into it (the presenter) lets go here.
void SetNativeDestroyHook(std::function<void(HWND)> hook);

// The SDL window behind a handle, or null.
void* WindowNativeHandle(HWND window);

// The window that has a native window, or null.
HWND NativeWindow();
// Before a box of ours shows: every shown window goes on screen first, with
// what it holds, so that the box stands over it and can be placed on it.
void PrepareWindowsForBox();
// While a box of ours is open (nothing is dispatched meanwhile): what draws
// on the windows besides their procedures (the movie devices) goes on, and
// with redraw the windows show their last picture again (uncovered). True
// when something draws on them that wants to be called again soon.
bool ServiceWindowsUnderBox(bool redraw);

// Our own modal boxes steal the focus; see WindowBackend::DropPendingFocusEvents.
void NoteOwnModalStarting();
void NoteOwnModalEnded();
// A box of ours that a window owns disables that window while it is open:
// what the window received before the box stays queued, while the buttons,
// wheel turns, keys and close requests that arrive during the box are dropped
// when it closes, so a click made beside a question never acts afterwards.
void NoteOwnedBoxOpening(HWND owner);
// dropInput false: the box has dropped that input itself, as far as it came
// before the box went (what came after is the window's).
void NoteOwnedBoxClosed(HWND owner, bool dropInput = true);

// Turns one native event into the window messages it stands for, queued for
// the window. Backends' events go through here; tests call it directly.
void TranslateNativeEvent(HWND window, const NativeEvent& event);
// The number of messages waiting (WM_PAINT and WM_QUIT not counted).
size_t QueuedMessageCount();
// Forgets every window, class, queued message and menu; for tests.
void ResetWindowStateForTest();

// The environment that the window system's start reads, set once before any
// other thread runs (setenv beside another thread's getenv is unsafe): the
// session bus address (see SkipHopelessBusLaunch), and an empty compose table
// for X's local input method. Opening that method reads the locale's whole
// Compose file, thousands of lines with a key name lookup each (some 15 ms of
// the start); the game takes no text, only keys, and a key that begins a
// compose sequence would only be held back from it.
void PrepareWindowSystemEnvironment();

}  // namespace host
