#include "host/window/window.h"

#include <cstring>
#include <deque>
#include <map>

#include "host/text/encoding.h"
#include "host/timer/clock.h"
#include "host/window/fake_window_backend.h"
#include "host/window/menu_bar.h"
#include "host/window/sdl_window_backend.h"

namespace host {

class Window {};  // handles are ids; nothing is ever read through them

namespace {

struct WindowData {
    std::string className;
    WNDPROC proc = nullptr;
    std::string title;  // CP932
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0;              // nominal outer top-left
    int clientW = 0, clientH = 0;  // the client area, which the layer keeps exact
    bool visible = false;
    bool paintPending = false;
    HMENU menu = nullptr;
    std::map<std::string, void*> props;
    bool native = false;
    // The native window is on screen. A window that is shown waits for the
    // first moment that can show something of the game's or take input (the
    // first look at the queue, a present, a raise...) and goes on screen then,
    // at the place and size it has by that time: sized and moved while it is
    // off screen, it would only cost round trips to the display server, and
    // resized on screen, a new frame buffer.
    bool nativeMapped = false;
    // The menu bar is drawn again at the next look at the queue or present;
    // what changes within a frame shows as one.
    bool menuRedrawPending = false;
    bool fullscreen = false;
    int fullscreenMenuRows = 0;
};

struct State {
    std::map<std::string, WNDCLASSA> classes;
    std::map<uintptr_t, WindowData> windows;
    uintptr_t nextId = 0x1000;
    std::deque<MSG> queue;
    bool quitPosted = false;
    int quitCode = 0;
    HWND capture = nullptr;
    int lastMouseX = -100000, lastMouseY = -100000;
    int modalDepth = 0;
    int ownedBoxDepth = 0;
    bool announcedFocusLoss = false;
    std::unique_ptr<WindowBackend> backend;
    std::function<void(HWND)> menuRedraw;
    std::function<void(HWND, bool)> renderReset;
    std::function<void(HWND)> nativeDestroy;
    std::function<void()> pump;
    std::function<void(HWND)> paint;
    std::function<void(HWND)> destroying;
};

State& S() {
    static State s;
    return s;
}

WindowData* Find(HWND w) {
    auto it = S().windows.find(reinterpret_cast<uintptr_t>(w));
    return it == S().windows.end() ? nullptr : &it->second;
}

int CaptionHeight(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION ? kMenuBarHeight : 0; }
int BarHeight(const WindowData& d) { return d.menu && !d.fullscreen ? kMenuBarHeight : 0; }

void ApplyNativeGeometry(WindowData& d) {
    if (!d.native || d.fullscreen || !d.nativeMapped) return;
    WindowBackend& b = GetWindowBackend();
    b.SetPosition(d.x, d.y + CaptionHeight(d.style));
    b.SetSize(d.clientW, d.clientH + BarHeight(d));
}

void MapIfShown(WindowData& d) {
    if (!d.native || !d.visible || d.nativeMapped) return;
    d.nativeMapped = true;
    ApplyNativeGeometry(d);
    GetWindowBackend().Show(true);
    d.menuRedrawPending = true;  // what the window holds is drawn into it at once
}

void FlushMenuRedraws() {
    for (auto& [id, d] : S().windows) {
        if (!d.menuRedrawPending) continue;
        d.menuRedrawPending = false;
        if (S().menuRedraw) S().menuRedraw(reinterpret_cast<HWND>(id));
    }
}

void PumpBackend() {
    if (!S().backend) return;
    for (auto& [id, d] : S().windows) MapIfShown(d);
    std::vector<NativeEvent> events;
    S().backend->Poll(events);
    HWND target = nullptr;
    for (auto& [id, d] : S().windows)
        if (d.native) target = reinterpret_cast<HWND>(id);
    if (target)
        for (const NativeEvent& e : events) TranslateNativeEvent(target, e);
    FlushMenuRedraws();
}

bool Matches(const MSG& m, HWND window, UINT first, UINT last) {
    if (window && m.hwnd != window) return false;
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

// Finds the next message to hand out: a posted quit first, then the queue in
// order, then a paint when nothing else waits.
bool NextMessage(MSG* out, HWND window, UINT first, UINT last, bool remove) {
    State& s = S();
    if (s.quitPosted && Matches(MSG{nullptr, WM_QUIT, 0, 0, 0, {}}, nullptr, first, last)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, TimeMs(), {}};
        if (remove) s.quitPosted = false;
        return true;
    }
    for (auto it = s.queue.begin(); it != s.queue.end();) {
        if (!Find(it->hwnd)) {
            it = s.queue.erase(it);  // queued for a window that is gone
            continue;
        }
        if (Matches(*it, window, first, last)) {
            *out = *it;
            if (remove) s.queue.erase(it);
            return true;
        }
        ++it;
    }
    for (auto& [id, d] : s.windows) {
        HWND h = reinterpret_cast<HWND>(id);
        MSG paint{h, WM_PAINT, 0, 0, TimeMs(), {}};
        if (d.paintPending && Matches(paint, window, first, last)) {
            *out = paint;
            return true;  // stays pending until validated
        }
    }
    return false;
}

LPARAM KeyLParam(const NativeEvent& e, bool up) {
    uint32_t lp = 1u | (static_cast<uint32_t>(e.scancode & 0xFF) << 16);
    if (e.extended) lp |= 1u << 24;
    if (e.alt) lp |= 1u << 29;
    if (e.repeat || up) lp |= 1u << 30;
    if (up) lp |= 1u << 31;
    return static_cast<LPARAM>(lp);
}

WPARAM MouseKeys(const NativeEvent& e) {
    WPARAM w = e.buttons & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
    if (e.shift) w |= MK_SHIFT;
    if (e.ctrl) w |= MK_CONTROL;
    return w;
}

}  // namespace

void SetWindowBackend(std::unique_ptr<WindowBackend> backend) { S().backend = std::move(backend); }

WindowBackend& GetWindowBackend() {
    if (!S().backend) S().backend = MakeSdlWindowBackend();
    return *S().backend;
}

bool RegisterClass(const WNDCLASSA& wc) {
    if (!wc.lpszClassName || !wc.lpfnWndProc) return false;
    auto [it, inserted] = S().classes.emplace(wc.lpszClassName, wc);
    return inserted;
}

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND, HMENU menu, HINSTANCE instance, void* param) {
    State& s = S();
    auto cls = s.classes.find(className ? className : "");
    if (cls == s.classes.end()) return nullptr;
    uintptr_t id = s.nextId++;
    WindowData& d = s.windows[id];
    d.className = cls->first;
    d.proc = cls->second.lpfnWndProc;
    d.title = title ? title : "";
    d.style = style;
    d.exStyle = exStyle;
    d.x = x;
    d.y = y;
    d.menu = menu;
    d.clientW = width;
    d.clientH = height - CaptionHeight(style) - BarHeight(d);
    HWND h = reinterpret_cast<HWND>(id);

    std::string utf8 = Cp932ToUtf8Lossy(d.title);
    if (!GetWindowBackend().CreateNative(utf8, d.clientW, d.clientH + BarHeight(d))) {
        s.windows.erase(id);
        return nullptr;
    }
    d.native = true;

    CREATESTRUCTA cs{param, instance, menu, nullptr, height, width, y, x, static_cast<LONG>(style), title,
                     className, exStyle};
    if (d.proc(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0 ||
        (Find(h) && Find(h)->proc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)) {
        DestroyWindow(h);
        return nullptr;
    }
    return h;
}

bool DestroyWindow(HWND window) {
    WindowData* d = Find(window);
    if (!d) return false;
    if (auto hook = S().destroying) hook(window);
    d = Find(window);
    if (!d) return true;
    WNDPROC proc = d->proc;
    proc(window, WM_DESTROY, 0, 0);
    if (Find(window)) proc(window, WM_NCDESTROY, 0, 0);
    d = Find(window);
    if (!d) return true;
    if (d->native) {
        if (auto hook = S().nativeDestroy) hook(window);  // a copy: the hook may clear itself
        GetWindowBackend().DestroyNative();
    }
    if (S().capture == window) ReleaseCapture();
    S().windows.erase(reinterpret_cast<uintptr_t>(window));
    return true;
}

bool IsWindow(HWND window) { return Find(window) != nullptr; }

bool SetProp(HWND window, const char* name, void* value) {
    WindowData* d = Find(window);
    if (!d || !name) return false;
    d->props[name] = value;
    return true;
}

void* GetProp(HWND window, const char* name) {
    WindowData* d = Find(window);
    if (!d || !name) return nullptr;
    auto it = d->props.find(name);
    return it == d->props.end() ? nullptr : it->second;
}

void* RemoveProp(HWND window, const char* name) {
    WindowData* d = Find(window);
    if (!d || !name) return nullptr;
    auto it = d->props.find(name);
    if (it == d->props.end()) return nullptr;
    void* v = it->second;
    d->props.erase(it);
    return v;
}

bool ShowWindow(HWND window, int command) {
    WindowData* d = Find(window);
    if (!d) return false;
    bool was = d->visible;
    if (command == SW_MINIMIZE) {
        MapIfShown(*d);
        if (d->native) GetWindowBackend().Minimize();
        return was;
    }
    d->visible = command != SW_HIDE;
    if (!d->visible && d->nativeMapped) {
        GetWindowBackend().Show(false);
        d->nativeMapped = false;
    }
    if (d->visible) d->paintPending = true;
    return was;
}

bool IsWindowVisible(HWND window) {
    WindowData* d = Find(window);
    return d && d->visible;
}

bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint) {
    WindowData* d = Find(window);
    if (!d) return false;
    if (d->fullscreen) return true;  // the emulated screen has no place to move to
    d->x = x;
    d->y = y;
    d->clientW = width < 0 ? 0 : width;
    int ch = height - CaptionHeight(d->style) - BarHeight(*d);
    d->clientH = ch < 0 ? 0 : ch;
    ApplyNativeGeometry(*d);
    if (repaint) d->paintPending = true;
    return true;
}

bool GetWindowRect(HWND window, RECT* rect) {
    WindowData* d = Find(window);
    if (!d || !rect) return false;
    *rect = RECT{d->x, d->y, d->x + d->clientW, d->y + CaptionHeight(d->style) + BarHeight(*d) + d->clientH};
    return true;
}

bool GetClientRect(HWND window, RECT* rect) {
    WindowData* d = Find(window);
    if (!d || !rect) return false;
    *rect = RECT{0, 0, d->clientW, d->clientH};
    return true;
}

bool AdjustWindowRectEx(RECT* rect, DWORD style, bool hasMenu, DWORD) {
    if (!rect) return false;
    rect->top -= CaptionHeight(style) + (hasMenu ? kMenuBarHeight : 0);
    return true;
}

DWORD GetWindowStyle(HWND window) {
    WindowData* d = Find(window);
    return d ? d->style : 0;
}

DWORD GetWindowExStyle(HWND window) {
    WindowData* d = Find(window);
    return d ? d->exStyle : 0;
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
        case SM_CYSCREEN: {
            for (auto& [id, d] : S().windows)
                if (d.fullscreen) return index == SM_CXSCREEN ? d.clientW : d.clientH;
            int w = 0, h = 0;
            GetWindowBackend().ScreenSize(&w, &h);
            return index == SM_CXSCREEN ? w : h;
        }
        case SM_CYMENU:
        case SM_CYCAPTION:
            return kMenuBarHeight;
        default:
            return 0;  // borders, edges and frames: the nominal model has none
    }
}

bool SetWindowText(HWND window, const char* cp932) {
    WindowData* d = Find(window);
    if (!d) return false;
    d->title = cp932 ? cp932 : "";
    if (d->native) GetWindowBackend().SetTitle(Cp932ToUtf8Lossy(d->title));
    return true;
}

bool SetWindowIcon(HWND window, const uint32_t* argb, int width, int height) {
    WindowData* d = Find(window);
    if (!d || !d->native) return false;
    GetWindowBackend().SetIcon(argb, width, height);
    return true;
}

bool SetForegroundWindow(HWND window) {
    WindowData* d = Find(window);
    if (!d || !d->native) return false;
    MapIfShown(*d);
    GetWindowBackend().Raise();
    return true;
}

bool CloseWindow(HWND window) {
    WindowData* d = Find(window);
    if (!d || !d->native) return false;
    MapIfShown(*d);
    GetWindowBackend().Minimize();
    return true;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_PAINT:
            ValidateRect(window, nullptr);
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(window, WM_CLOSE, 0, 0);
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        default:
            return 0;
    }
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowData* d = Find(window);
    if (!d) return 0;
    return d->proc(window, message, wParam, lParam);
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Find(window)) return false;
    State& s = S();
    MSG m{window, message, wParam, lParam, TimeMs(), {}};
    if (message == WM_MOUSEMOVE && !s.queue.empty() && s.queue.back().message == WM_MOUSEMOVE &&
        s.queue.back().hwnd == window) {
        s.queue.back() = m;
        return true;
    }
    const bool repeat = (static_cast<uint32_t>(lParam) >> 30) & 1;
    if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && repeat) {
        for (MSG& q : s.queue) {
            if (q.hwnd == window && q.message == message && q.wParam == wParam) {
                uint32_t lp = static_cast<uint32_t>(q.lParam);
                uint32_t count = (lp & 0xFFFF) + 1;
                q.lParam = static_cast<LPARAM>((lp & 0xFFFF0000u) | (count > 0xFFFF ? 0xFFFF : count));
                return true;
            }
        }
    }
    s.queue.push_back(m);
    return true;
}

void PostQuitMessage(int code) {
    S().quitPosted = true;
    S().quitCode = code;
}

bool PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
    PumpBackend();
    if (auto hook = S().pump) hook();
    return NextMessage(msg, window, first, last, (remove & PM_REMOVE) != 0);
}

int GetMessage(MSG* msg, HWND window, UINT first, UINT last) {
    for (;;) {
        if (NextMessage(msg, window, first, last, true)) return msg->message == WM_QUIT ? 0 : 1;
        PumpBackend();
        if (auto hook = S().pump) hook();
        if (NextMessage(msg, window, first, last, true)) return msg->message == WM_QUIT ? 0 : 1;
        SleepMs(1);
    }
}

bool TranslateMessage(const MSG*) { return false; }  // the game reads no WM_CHAR

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    WindowData* d = Find(msg->hwnd);
    if (!d) return 0;
    const LRESULT r = d->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT && Find(msg->hwnd))
        if (auto hook = S().paint) hook(msg->hwnd);
    return r;
}

void RemoveMessages(UINT message) {
    PumpBackend();
    auto& q = S().queue;
    for (auto it = q.begin(); it != q.end();) it = it->message == message ? q.erase(it) : it + 1;
}

void RemoveClicks(UINT down, UINT up) {
    PumpBackend();
    auto& q = S().queue;
    for (auto it = q.begin(); it != q.end();) {
        if (it->message != down) {
            ++it;
            continue;
        }
        auto release = it + 1;
        while (release != q.end() && !(release->message == up && release->hwnd == it->hwnd)) ++release;
        if (release == q.end()) break;  // the button is still down
        q.erase(release);
        it = q.erase(it);
    }
}

bool InvalidateRect(HWND window, const RECT*, bool) {
    WindowData* d = Find(window);
    if (!d) return false;
    d->paintPending = true;
    return true;
}

bool ValidateRect(HWND window, const RECT*) {
    WindowData* d = Find(window);
    if (!d) return false;
    d->paintPending = false;
    return true;
}

bool UpdateWindow(HWND window) {
    WindowData* d = Find(window);
    if (!d) return false;
    if (!d->paintPending) return true;
    d->proc(window, WM_PAINT, 0, 0);
    if (Find(window))
        if (auto hook = S().paint) hook(window);
    return true;
}

bool ClientToScreen(HWND window, POINT* point) {
    WindowData* d = Find(window);
    if (!d || !point) return false;
    point->x += d->x;
    point->y += d->y + CaptionHeight(d->style) + (d->menu ? kMenuBarHeight : 0);
    return true;
}

void SetMessagePumpHook(std::function<void()> hook) { S().pump = std::move(hook); }
void SetPaintHook(std::function<void(HWND)> hook) { S().paint = std::move(hook); }
void SetWindowDestroyingHook(std::function<void(HWND)> hook) { S().destroying = std::move(hook); }

HWND SetCapture(HWND window) {
    HWND prev = S().capture;
    if (!Find(window)) return prev;
    S().capture = window;
    MapIfShown(*Find(window));
    if (Find(window)->native) GetWindowBackend().Capture(true);
    return prev;
}

bool ReleaseCapture() {
    HWND prev = S().capture;
    S().capture = nullptr;
    if (prev && S().backend) S().backend->Capture(false);
    return true;
}

HWND GetCapture() { return S().capture; }

bool SetCursorPos(int x, int y) {
    for (auto& [id, d] : S().windows) {
        if (!d.native) continue;
        MapIfShown(d);
        const int cx = x - d.x;
        const int cy = y - d.y - CaptionHeight(d.style) - (d.menu ? kMenuBarHeight : 0);
        GetWindowBackend().WarpMouse(cx, cy, d.fullscreen, BarHeight(d));
        return true;
    }
    return false;
}

void SetTextInputEnabled(HWND window, bool on) {
    WindowData* d = Find(window);
    if (d && d->native) GetWindowBackend().SetTextInput(on);
}

HMENU SetMenu(HWND window, HMENU menu) {
    WindowData* d = Find(window);
    if (!d) return nullptr;
    HMENU prev = d->menu;
    d->menu = menu;
    ApplyNativeGeometry(*d);
    DrawMenuBar(window);
    return prev;
}

HMENU GetMenu(HWND window) {
    WindowData* d = Find(window);
    return d ? d->menu : nullptr;
}

namespace {
MenuItem* FindIn(std::vector<MenuItem>& items, UINT id) {
    for (MenuItem& i : items) {
        if (i.id == id && i.children.empty()) return &i;
        if (MenuItem* c = FindIn(i.children, id)) return c;
    }
    return nullptr;
}
}  // namespace

MenuItem* FindMenuItem(HMENU menu, UINT id) { return menu ? FindIn(menu->items, id) : nullptr; }

bool EnableMenuItem(HMENU menu, UINT id, UINT flags) {
    MenuItem* i = FindMenuItem(menu, id);
    if (!i) return false;
    bool was = i->grayed;
    i->grayed = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
    return was;
}

bool DrawMenuBar(HWND window) {
    WindowData* d = Find(window);
    if (!d) return false;
    GetMenuBar().Layout(d->menu, d->clientW);
    d->menuRedrawPending = true;
    return true;
}

bool TakeMenuRedraw(HWND window) {
    WindowData* d = Find(window);
    if (!d || !d->menuRedrawPending) return false;
    d->menuRedrawPending = false;
    return true;
}

bool PrepareNativeForDrawing(HWND window) {
    WindowData* d = Find(window);
    if (!d || !d->native) return false;
    MapIfShown(*d);
    return d->nativeMapped;
}

void SetMenuRedrawHook(std::function<void(HWND)> hook) { S().menuRedraw = std::move(hook); }

void SetRenderResetHook(std::function<void(HWND, bool)> hook) { S().renderReset = std::move(hook); }

void SetNativeDestroyHook(std::function<void(HWND)> hook) { S().nativeDestroy = std::move(hook); }

void SetFullscreenMenuRows(HWND window, int rows) {
    if (WindowData* d = Find(window)) {
        d->fullscreenMenuRows = rows;
        if (rows == 0) GetMenuBar().Close();
        d->menuRedrawPending = true;
    }
}

int GetFullscreenMenuRows(HWND window) {
    WindowData* d = Find(window);
    return d ? d->fullscreenMenuRows : 0;
}

void* WindowNativeHandle(HWND window) {
    WindowData* d = Find(window);
    return d && d->native && S().backend ? S().backend->NativeHandle() : nullptr;
}

HWND NativeWindow() {
    for (auto& [id, d] : S().windows)
        if (d.native) return reinterpret_cast<HWND>(id);
    return nullptr;
}

void PrepareWindowsForBox() {
    for (auto& [id, d] : S().windows) MapIfShown(d);
    FlushMenuRedraws();
}

bool ServiceWindowsUnderBox(bool redraw) {
    if (redraw)
        for (auto& [id, d] : S().windows)
            if (d.nativeMapped) d.menuRedrawPending = true;
    FlushMenuRedraws();
    auto hook = S().pump;  // a copy: the hook may clear itself
    if (hook) hook();
    return static_cast<bool>(hook);
}

void NoteOwnModalStarting() { ++S().modalDepth; }

void NoteOwnedBoxOpening(HWND owner) {
    if (!Find(owner)) return;
    // What arrived before the box was the enabled window's.
    PumpBackend();
    ++S().ownedBoxDepth;
}

void NoteOwnedBoxClosed(HWND owner, bool dropInput) {
    if (!Find(owner) || S().ownedBoxDepth == 0) return;
    if (--S().ownedBoxDepth == 0 && dropInput && S().backend) S().backend->DropPendingInput();
}

void NoteOwnModalEnded() {
    if (S().modalDepth > 0) --S().modalDepth;
    if (S().modalDepth == 0 && S().backend) S().backend->DropPendingFocusEvents();
}

void TranslateNativeEvent(HWND window, const NativeEvent& e) {
    WindowData* d = Find(window);
    if (!d) return;
    State& s = S();
    int cx = e.x, cy = e.y - BarHeight(*d);
    if (d->fullscreen) {
        // The logical mapping gives client points; over the letterbox bars clamp.
        cx = cx < 0 ? 0 : (cx >= d->clientW ? d->clientW - 1 : cx);
        cy = cy < 0 ? 0 : (cy >= d->clientH ? d->clientH - 1 : cy);
    }
    const bool mouse = e.type == NativeEvent::MouseMove || e.type == NativeEvent::ButtonDown ||
                       e.type == NativeEvent::ButtonUp || e.type == NativeEvent::Wheel;
    // The bar's own coordinates: above the client in a window, over the
    // client's top rows in full screen, where the pointer over a letterbox
    // bar counts as at the clamped client edge (as the message says).
    const int barX = d->fullscreen ? cx : e.x, barY = d->fullscreen ? cy : e.y;
    const int barRows = !d->menu ? 0 : d->fullscreen ? d->fullscreenMenuRows : kMenuBarHeight;
    const bool overBar = barY >= 0 && barY < barRows;
    if (d->menu && s.capture != window) {
        MenuBar& bar = GetMenuBar();
        bool used = false;
        if (mouse && (overBar || bar.HoldsPointer())) {
            bar.Layout(d->menu, d->clientW);
            used = bar.HandleMouse(window, e, barX, barY, overBar);
        } else if (e.type == NativeEvent::KeyDown || e.type == NativeEvent::KeyUp) {
            used = bar.HandleKey(e);
        }
        if (used) {
            d->menuRedrawPending = true;
            return;
        }
    }
    switch (e.type) {
        case NativeEvent::MouseMove:
            if (overBar && s.capture != window) return;  // the bar's, not the client's
            PostMessage(window, WM_MOUSEMOVE, MouseKeys(e), MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
            s.lastMouseX = cx;
            s.lastMouseY = cy;
            return;
        case NativeEvent::ButtonDown:
        case NativeEvent::ButtonUp: {
            if (overBar && s.capture != window) return;
            if (cx != s.lastMouseX || cy != s.lastMouseY) {
                NativeEvent move = e;
                move.type = NativeEvent::MouseMove;
                TranslateNativeEvent(window, move);
            }
            const bool down = e.type == NativeEvent::ButtonDown;
            UINT msg = e.button == 1 ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
                     : e.button == 3 ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP)
                     : e.button == 2 ? (down ? WM_MBUTTONDOWN : WM_MBUTTONUP)
                                     : 0;
            if (msg)
                PostMessage(window, msg, MouseKeys(e), MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
            return;
        }
        case NativeEvent::Wheel: {
            WPARAM w = MouseKeys(e) | (static_cast<WPARAM>(static_cast<WORD>(e.wheel * WHEEL_DELTA)) << 16);
            int sx = d->x + cx, sy = d->y + CaptionHeight(d->style) + BarHeight(*d) + cy;
            PostMessage(window, WM_MOUSEWHEEL, w, MAKELPARAM(static_cast<WORD>(sx), static_cast<WORD>(sy)));
            return;
        }
        case NativeEvent::KeyDown:
            PostMessage(window, e.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, e.vk, KeyLParam(e, false));
            return;
        case NativeEvent::KeyUp:
            PostMessage(window, (e.alt || e.vk == VK_MENU) ? WM_SYSKEYUP : WM_KEYUP, e.vk, KeyLParam(e, true));
            return;
        case NativeEvent::CloseRequest:
            PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return;
        case NativeEvent::FocusLost:
            if (s.modalDepth > 0) return;
            s.announcedFocusLoss = true;
            PostMessage(window, WM_ACTIVATEAPP, 0, 0);
            return;
        case NativeEvent::FocusGained:
            if (s.modalDepth > 0 || !s.announcedFocusLoss) return;
            s.announcedFocusLoss = false;
            PostMessage(window, WM_ACTIVATEAPP, 1, 0);
            // The window itself becomes active again too; a movie device repaints on it.
            PostMessage(window, WM_ACTIVATE, 1, 0);
            return;
        case NativeEvent::Exposed:
            d->paintPending = true;
            return;
        case NativeEvent::RenderTargetsReset:
        case NativeEvent::RenderDeviceReset:
            if (s.renderReset) s.renderReset(window, e.type == NativeEvent::RenderDeviceReset);
            d->paintPending = true;
            return;
    }
}

bool SetEmulatedFullscreen(HWND window, bool on) {
    WindowData* d = Find(window);
    if (!d || !d->native) return false;
    if (d->fullscreen == on) return true;
    MapIfShown(*d);
    NoteOwnModalStarting();  // the switch's focus events are not the player's
    bool ok = GetWindowBackend().SetFullscreen(on);
    NoteOwnModalEnded();
    if (!ok) return false;
    d->fullscreen = on;
    ApplyNativeGeometry(*d);
    d->paintPending = true;
    return true;
}

bool IsEmulatedFullscreen(HWND window) {
    WindowData* d = Find(window);
    return d && d->fullscreen;
}

size_t QueuedMessageCount() { return S().queue.size(); }

void ResetWindowStateForTest() {
    State& s = S();
    s.classes.clear();
    s.windows.clear();
    s.queue.clear();
    s.quitPosted = false;
    s.capture = nullptr;
    s.lastMouseX = s.lastMouseY = -100000;
    s.modalDepth = 0;
    s.ownedBoxDepth = 0;
    s.announcedFocusLoss = false;
    s.menuRedraw = nullptr;
    s.renderReset = nullptr;
    s.nativeDestroy = nullptr;
    s.pump = nullptr;
    s.paint = nullptr;
    s.destroying = nullptr;
    GetMenuBar().Layout(nullptr, 0);
}

}  // namespace host
