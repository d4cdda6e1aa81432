#include "host/window/sdl_window_backend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/system/large_blocks.h"

namespace host {
namespace {

WPARAM VirtualKey(SDL_Keycode k, bool* extended) {
    *extended = false;
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<WPARAM>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<WPARAM>('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + static_cast<WPARAM>(k - SDLK_F1);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return VK_NUMPAD0 + 1 + static_cast<WPARAM>(k - SDLK_KP_1);
    switch (k) {
        case SDLK_KP_0: return VK_NUMPAD0;
        case SDLK_RETURN: return VK_RETURN;
        case SDLK_KP_ENTER: *extended = true; return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_TAB: return VK_TAB;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_LCTRL: return VK_CONTROL;
        case SDLK_RCTRL: *extended = true; return VK_CONTROL;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LALT: return VK_MENU;
        case SDLK_RALT: *extended = true; return VK_MENU;
        case SDLK_PAUSE: return VK_PAUSE;
        case SDLK_UP: *extended = true; return VK_UP;
        case SDLK_DOWN: *extended = true; return VK_DOWN;
        case SDLK_LEFT: *extended = true; return VK_LEFT;
        case SDLK_RIGHT: *extended = true; return VK_RIGHT;
        case SDLK_PAGEUP: *extended = true; return VK_PRIOR;
        case SDLK_PAGEDOWN: *extended = true; return VK_NEXT;
        case SDLK_HOME: *extended = true; return VK_HOME;
        case SDLK_END: *extended = true; return VK_END;
        case SDLK_INSERT: *extended = true; return VK_INSERT;
        case SDLK_DELETE: *extended = true; return VK_DELETE;
        default: return 0;
    }
}

uint32_t Buttons(uint32_t sdlState) {
    uint32_t b = 0;
    if (sdlState & SDL_BUTTON_LMASK) b |= MK_LBUTTON;
    if (sdlState & SDL_BUTTON_RMASK) b |= MK_RBUTTON;
    if (sdlState & SDL_BUTTON_MMASK) b |= MK_MBUTTON;
    return b;
}

void Modifiers(NativeEvent& e, Uint16 m) {
    e.alt = (m & KMOD_ALT) != 0;
    e.shift = (m & KMOD_SHIFT) != 0;
    e.ctrl = (m & KMOD_CTRL) != 0;
}

// SDL's video start asks for the D-Bus session bus (screen-saver inhibition,
// input methods). When DBUS_SESSION_BUS_ADDRESS is unset, libdbus tries
// $XDG_RUNTIME_DIR/bus and then forks a child that looks for dbus-launch in
// /usr/bin and along PATH, one failed exec a folder. Where neither exists no
// bus can be had anyway and SDL goes on without one (the screen saver is
// still held off through the X server); an address of no transport libdbus
// knows ends the attempt at once, without the child.
bool g_environmentPrepared = false;

bool ExecutableAt(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

bool SessionBusReachable() {
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        struct stat st{};
        if (::stat((std::string(run) + "/bus").c_str(), &st) == 0) return true;
    }
    if (ExecutableAt("/usr/bin/dbus-launch")) return true;
    // execvp's search: an empty entry is the current folder.
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/bin:/usr/bin";
    for (size_t start = 0;;) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (ExecutableAt((dir.empty() ? std::string(".") : dir) + "/dbus-launch")) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// Set by whatever talked to the display since the backend's last full look
// at it: the answers may have been read off the connection already.
std::atomic<bool> g_displayTouched{false};

// A look at SDL's queue costs four reads of the display connection and
// SDL's bookkeeping, 30 times a second on a page that only waits; SDL's own
// timed work (the screen saver, focus changes it holds back, a mode
// switch's settling) wants a look now and then even when nothing arrives.
constexpr Uint64 kQuietLookMs = 100;

class SdlWindowBackend : public WindowBackend {
public:
    ~SdlWindowBackend() override { DestroyNative(); }

    bool CreateNative(const std::string& title, int width, int height) override {
        if (m_window) return false;  // the game has one window
        if (!StartSdlVideo()) return false;
        m_mods = SDL_GetModState();
        m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    width > 0 ? width : 1, height > 0 ? height : 1, SDL_WINDOW_HIDDEN);
        if (!m_window) return false;
        SDL_DisableScreenSaver();
        SDL_StopTextInput();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        m_display = SDL_GetWindowWMInfo(m_window, &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.display
                                                                                         : nullptr;
        return true;
    }
    void DestroyNative() override {
        if (m_window) SDL_DestroyWindow(m_window);
        m_window = nullptr;
        m_display = nullptr;
    }
    void* NativeHandle() override { return m_window; }
    void SetTitle(const std::string& title) override {
        NoteDisplayTouched();
        if (m_window) SDL_SetWindowTitle(m_window, title.c_str());
    }
    void SetIcon(const uint32_t* argb, int width, int height) override {
        NoteDisplayTouched();
        if (!m_window || !argb) return;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32,
                                                            width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (s) {
            SDL_SetWindowIcon(m_window, s);
            SDL_FreeSurface(s);
        }
    }
    void SetSize(int width, int height) override {
        NoteDisplayTouched();
        if (!m_window) return;
        SDL_SetWindowSize(m_window, width > 0 ? width : 1, height > 0 ? height : 1);
        SettleSize();
    }
    // The display server answers each resize with a configure event. SDL
    // reads it at its next look at the queue, and one that reports an
    // earlier size (the window is sized twice while it starts) sets that
    // size back for a moment and throws away the window's frame buffer,
    // which the next present makes again: 2 MB of fresh shared memory.
    // Taking the answers in now, while the sizes agree, leaves the buffer be.
    void SettleSize() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(m_window, &info) || info.subsystem != SDL_SYSWM_X11) return;
        XSync(info.info.x11.display, False);
        SDL_PumpEvents();
    }
    void SetPosition(int x, int y) override {
        NoteDisplayTouched();
        if (m_window) SDL_SetWindowPosition(m_window, x, y);
    }
    void Show(bool show) override {
        NoteDisplayTouched();
        if (!m_window) return;
        if (show)
            SDL_ShowWindow(m_window);
        else
            SDL_HideWindow(m_window);
    }
    void Minimize() override {
        NoteDisplayTouched();
        if (m_window) SDL_MinimizeWindow(m_window);
    }
    void Raise() override {
        NoteDisplayTouched();
        if (m_window) SDL_RaiseWindow(m_window);
    }
    void Capture(bool on) override {
        NoteDisplayTouched();
        SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
    }
    void WarpMouse(int cx, int cy, bool fullscreen, int barHeight) override {
        NoteDisplayTouched();
        if (!m_window) return;
        int wx = cx, wy = cy + barHeight;
        if (fullscreen) {
            // The letterboxed picture: the renderer knows where the client
            // lies. Aiming at the client pixel's centre makes the pointer's
            // position, which the renderer maps back, that same pixel at
            // any scale.
            SDL_Renderer* r = SDL_GetRenderer(m_window);
            if (!r) return;
            SDL_RenderLogicalToWindow(r, static_cast<float>(cx) + 0.5f, static_cast<float>(cy) + 0.5f, &wx, &wy);
            // Truncation on the way there and back can still land one pixel
            // off; the renderer's own inverse settles it.
            wx = WindowPixelFor(cx, wx, [r](int w) {
                float lx = 0, ly = 0;
                SDL_RenderWindowToLogical(r, w, 0, &lx, &ly);
                return lx;
            });
            wy = WindowPixelFor(cy, wy, [r](int w) {
                float lx = 0, ly = 0;
                SDL_RenderWindowToLogical(r, 0, w, &lx, &ly);
                return ly;
            });
        }
        SDL_WarpMouseInWindow(m_window, wx, wy);
    }
    void SetTextInput(bool on) override {
        NoteDisplayTouched();
        if (on)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    void ScreenSize(int* width, int* height) override {
        SDL_Rect r{0, 0, 1024, 768};
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetDisplayBounds(m_window ? SDL_GetWindowDisplayIndex(m_window) : 0, &r);
        *width = r.w;
        *height = r.h;
    }
    bool SetFullscreen(bool on) override {
        NoteDisplayTouched();
        if (!m_window) return false;
        if (!on && m_manualFullscreen) {
            // The window gets its frame back; the layer then restores its
            // place and size.
            SDL_SetWindowBordered(m_window, SDL_TRUE);
            m_manualFullscreen = false;
            return true;
        }
        if (on && !HasWindowManager()) {
            // Nobody would honour a full-screen request: cover the display
            // with the borderless window, as desktop full screen does.
            SDL_Rect bounds;
            if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(m_window), &bounds) != 0) return false;
            SDL_SetWindowBordered(m_window, SDL_FALSE);
            SDL_SetWindowPosition(m_window, bounds.x, bounds.y);
            SDL_SetWindowSize(m_window, bounds.w, bounds.h);
            m_manualFullscreen = true;
            return true;
        }
        return SDL_SetWindowFullscreen(m_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
    }

    bool HasWindowManager() { return SdlWindowHasManager(m_window); }

    // SDL_GetModState tells the keys as the whole queue leaves them, not as
    // they were when an event still waiting in it happened: Return let go
    // just before Alt would lose its Alt. A key event carries its own state;
    // a mouse event gets the state the key events before it left.
    void Poll(std::vector<NativeEvent>& out) override {
        if (!m_window) return;
        if (NothingToLookAt()) return;
        m_lastLook = SDL_GetTicks64();
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            NativeEvent e{};
            switch (ev.type) {
                case SDL_MOUSEMOTION:
                    e.type = NativeEvent::MouseMove;
                    e.x = ev.motion.x;
                    e.y = ev.motion.y;
                    e.buttons = Buttons(ev.motion.state);
                    Modifiers(e, m_mods);
                    out.push_back(e);
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    e.type = ev.type == SDL_MOUSEBUTTONDOWN ? NativeEvent::ButtonDown : NativeEvent::ButtonUp;
                    e.x = ev.button.x;
                    e.y = ev.button.y;
                    e.button = ev.button.button == SDL_BUTTON_LEFT    ? 1
                             : ev.button.button == SDL_BUTTON_MIDDLE ? 2
                             : ev.button.button == SDL_BUTTON_RIGHT  ? 3
                                                                     : 0;
                    e.buttons = Buttons(SDL_GetMouseState(nullptr, nullptr));
                    Modifiers(e, m_mods);
                    out.push_back(e);
                    break;
                case SDL_MOUSEWHEEL: {
                    e.type = NativeEvent::Wheel;
                    int dy = ev.wheel.y;
                    if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
                    e.wheel = dy;
                    SDL_GetMouseState(&e.x, &e.y);
                    e.buttons = Buttons(SDL_GetMouseState(nullptr, nullptr));
                    Modifiers(e, m_mods);
                    if (dy != 0) out.push_back(e);
                    break;
                }
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    e.type = ev.type == SDL_KEYDOWN ? NativeEvent::KeyDown : NativeEvent::KeyUp;
                    e.vk = VirtualKey(ev.key.keysym.sym, &e.extended);
                    e.scancode = static_cast<int>(ev.key.keysym.scancode);
                    e.repeat = ev.key.repeat != 0;
                    m_mods = ev.key.keysym.mod;
                    Modifiers(e, m_mods);
                    if (e.vk == VK_MENU) e.alt = ev.type == SDL_KEYDOWN;
                    if (e.vk) out.push_back(e);
                    break;
                case SDL_WINDOWEVENT:
                    switch (ev.window.event) {
                        case SDL_WINDOWEVENT_CLOSE:
                            e.type = NativeEvent::CloseRequest;
                            out.push_back(e);
                            break;
                        case SDL_WINDOWEVENT_FOCUS_GAINED:
                            e.type = NativeEvent::FocusGained;
                            out.push_back(e);
                            break;
                        case SDL_WINDOWEVENT_FOCUS_LOST:
                            e.type = NativeEvent::FocusLost;
                            out.push_back(e);
                            break;
                        case SDL_WINDOWEVENT_EXPOSED:
                            e.type = NativeEvent::Exposed;
                            out.push_back(e);
                            break;
                        default:
                            break;
                    }
                    break;
                case SDL_RENDER_TARGETS_RESET:
                case SDL_RENDER_DEVICE_RESET:
                    e.type = ev.type == SDL_RENDER_DEVICE_RESET ? NativeEvent::RenderDeviceReset
                                                                : NativeEvent::RenderTargetsReset;
                    out.push_back(e);
                    break;
                default:
                    break;  // SDL_QUIT included: only the window's close request asks to end
            }
        }
    }
    void DropPendingFocusEvents() override {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
        SDL_PumpEvents();
        std::vector<SDL_Event> keep;
        SDL_Event ev;
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1) {
            if (ev.window.event != SDL_WINDOWEVENT_FOCUS_GAINED && ev.window.event != SDL_WINDOWEVENT_FOCUS_LOST)
                keep.push_back(ev);
        }
        for (SDL_Event& k : keep) SDL_PushEvent(&k);
    }
    void DropPendingInput() override {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
        m_mods = SDL_GetModState();  // no key event is left to tell it
        SDL_FlushEvent(SDL_MOUSEBUTTONDOWN);
        SDL_FlushEvent(SDL_MOUSEBUTTONUP);
        SDL_FlushEvent(SDL_MOUSEWHEEL);
        std::vector<SDL_Event> keep;
        SDL_Event ev;
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1)
            if (ev.window.event != SDL_WINDOWEVENT_CLOSE) keep.push_back(ev);
        for (SDL_Event& k : keep) SDL_PushEvent(&k);
    }

    // True when SDL's look could find nothing: no event in its queue or in
    // Xlib's, none on the connection, no text input (the input method talks
    // over another connection), the display untouched since the last look
    // (so Xlib holds back no request a look would send), and that look
    // recent. Xlib's own flush reads the connection twice: not called here.
    bool NothingToLookAt() {
        if (!m_display || g_displayTouched.exchange(false) || SDL_IsTextInputActive()) return false;
        if (SDL_GetTicks64() - m_lastLook >= kQuietLookMs) return false;
        if (XEventsQueued(m_display, QueuedAlready) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return false;
        pollfd p{ConnectionNumber(m_display), POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

    SDL_Window* m_window = nullptr;
    Display* m_display = nullptr;  // X11's connection, or null on another window system
    Uint64 m_lastLook = 0;
    bool m_manualFullscreen = false;
    Uint16 m_mods = 0;  // the modifier keys as the key events read so far left them
};

}  // namespace

int WindowPixelFor(int client, int guess, const std::function<float(int)>& toClient) {
    auto off = [&](int w) { return static_cast<int>(std::floor(toClient(w))) - client; };
    int best = guess;
    for (int step = 0; step < 4; ++step) {
        const int d = off(best);
        if (d == 0) return best;
        const int next = best + (d < 0 ? 1 : -1);
        // Stepping past the pixel: none maps onto it; keep the nearer side.
        if ((off(next) < 0) != (d < 0)) {
            const float here = std::fabs(toClient(best) - (static_cast<float>(client) + 0.5f));
            const float there = std::fabs(toClient(next) - (static_cast<float>(client) + 0.5f));
            return off(next) == 0 || there < here ? next : best;
        }
        best = next;
    }
    return best;
}

void SkipHopelessBusLaunch() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") || SessionBusReachable()) return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

bool StartSdlVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    RouteSdlLargeBlocks();
    // Ctrl+C and SIGTERM keep their default action: end without a question.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Leaving full screen when the focus goes is the game's own act.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (!g_environmentPrepared) SkipHopelessBusLaunch();
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool SdlWindowHasManager(void* sdlWindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    Display* d = info.info.x11.display;
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                    &after, &data) == Success &&
                 type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return found;
}

void NoteDisplayTouched() { g_displayTouched.store(true, std::memory_order_relaxed); }

void PrepareWindowSystemEnvironment() {
    SkipHopelessBusLaunch();
    g_environmentPrepared = true;
    ::setenv("XCOMPOSEFILE", "/dev/null", 1);
}

std::unique_ptr<WindowBackend> MakeSdlWindowBackend() { return std::make_unique<SdlWindowBackend>(); }

void* SdlWindowOf(WindowBackend& backend) { return backend.NativeHandle(); }

}  // namespace host
