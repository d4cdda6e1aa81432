#include "host/window/box_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "host/text/encoding.h"
#include "host/window/box_layout.h"
#include "host/window/box_paint.h"
#include "host/window/sdl_window_backend.h"
#include "host/window/window.h"

namespace host {
namespace {

bool ShowsNothing(const char* driver) {
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

// The video driver, started when it is not yet; null (and why) when there
// is none to show a box on.
bool VideoForBox(std::string* why) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        // A headless run asks for a driver that shows nothing: no need to
        // start it only to find that out.
        if (ShowsNothing(std::getenv("SDL_VIDEODRIVER"))) {
            *why = std::string("no display (video driver ") + std::getenv("SDL_VIDEODRIVER") + ")";
            return false;
        }
        if (!StartSdlVideo()) {
            const char* e = SDL_GetError();
            *why = e && *e ? e : "the video driver did not start";
            return false;
        }
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || ShowsNothing(driver)) {
        *why = std::string("no display (video driver ") + (driver ? driver : "none") + ")";
        return false;
    }
    return true;
}

Uint32 WindowIdOf(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT: return e.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return e.key.windowID;
        case SDL_TEXTEDITING: return e.edit.windowID;
        case SDL_TEXTINPUT: return e.text.windowID;
        case SDL_MOUSEMOTION: return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return e.button.windowID;
        case SDL_MOUSEWHEEL: return e.wheel.windowID;
        default: return 0;
    }
}

bool IsInput(const SDL_Event& e) {
    return (e.type >= SDL_KEYDOWN && e.type <= SDL_TEXTINPUT) || e.type == SDL_MOUSEBUTTONDOWN ||
           e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEWHEEL ||
           (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

BoxKey KeyOf(SDL_Keycode k) {
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return BoxKey::Enter;
        case SDLK_ESCAPE: return BoxKey::Escape;
        case SDLK_SPACE: return BoxKey::Space;
        case SDLK_LEFT: return BoxKey::Left;
        case SDLK_RIGHT: return BoxKey::Right;
        case SDLK_UP: return BoxKey::Up;
        case SDLK_DOWN: return BoxKey::Down;
        case SDLK_TAB: return BoxKey::Tab;
        default: return BoxKey::Other;
    }
}

// Marks the box as a dialog for window managers (SDL makes every window a
// normal one); set before it is mapped, as the managers read it then.
void MarkAsDialog(SDL_Window* box) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(box, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* d = info.info.x11.display;
    Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(d, info.info.x11.window, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dialog), 1);
}

// The X11 connection SDL talks to the display through, or null on another
// window system.
Display* X11DisplayOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

bool OnScreen(SDL_Window* w) {
    const Uint32 f = w ? SDL_GetWindowFlags(w) : 0;
    return (f & SDL_WINDOW_SHOWN) && !(f & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

class BoxWindow {
public:
    BoxWindow(const std::string& text, const std::string& title, UINT type)
        : m_text(text), m_title(title), m_type(type), m_font(CreateBoxFont()), m_icon(BoxIconOf(type)),
          m_buttons(BoxButtonsOf(type)) {}
    ~BoxWindow() {
        if (m_window) SDL_DestroyWindow(m_window);
        DeleteFont(m_font);
    }

    bool Open(const std::string& utf8Title, SDL_Window* game, std::string* why) {
        m_game = OnScreen(game) ? game : nullptr;
        // Whether a window manager frames the box decides its size, asked of
        // the display through a window: the game's, or a hidden one made for it.
        if (m_game) {
            m_managed = SdlWindowHasManager(m_game);
        } else {
            SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
            if (!probe) {
                *why = SDL_GetError();
                return false;
            }
            m_managed = SdlWindowHasManager(probe);
            m_probeId = SDL_GetWindowID(probe);
            SDL_DestroyWindow(probe);
        }
        m_layout = LayOutBox(m_text, m_icon, Labels(), BoxFontCellHeight(),
                             [this](std::string_view s) { return Measure(s); }, !m_managed, m_title);
        m_answering.emplace(m_buttons, BoxDismissAnswer(m_type), m_layout.buttons);

        const int display = m_game ? SDL_GetWindowDisplayIndex(m_game) : 0;
        SDL_Rect s{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &s) != 0)
            SDL_GetDisplayBounds(display < 0 ? 0 : display, &s);
        const BoxRect screen{s.x, s.y, s.x + s.w, s.y + s.h};
        BoxRect anchor = screen;
        if (m_game) {
            int x = 0, y = 0, w = 0, h = 0;
            SDL_GetWindowPosition(m_game, &x, &y);
            SDL_GetWindowSize(m_game, &w, &h);
            anchor = BoxRect{x, y, x + w, y + h};
        }
        const POINT at = CentreBox(anchor, screen, m_layout.width, m_layout.height);
        // A box of the game's stays off the task bar: the game's window stands for it there.
        const Uint32 flags = SDL_WINDOW_HIDDEN | (m_game ? SDL_WINDOW_SKIP_TASKBAR : 0);
        m_window = SDL_CreateWindow(utf8Title.c_str(), at.x, at.y, m_layout.width, m_layout.height, flags);
        if (!m_window) {
            *why = SDL_GetError();
            return false;
        }
        m_id = SDL_GetWindowID(m_window);
        m_display = X11DisplayOf(m_window);
        MarkAsDialog(m_window);
        if (m_game) SDL_SetWindowModalFor(m_window, m_game);
        m_pixels.assign(static_cast<size_t>(m_layout.width) * static_cast<size_t>(m_layout.height), 0);
        m_hadFocus = m_game && SDL_GetKeyboardFocus() == m_game;
        SDL_ShowWindow(m_window);  // returns once the window is mapped
        if (!Paint()) {
            *why = std::string("the box cannot be drawn: ") + SDL_GetError();
            return false;
        }
        SDL_RaiseWindow(m_window);
        // A window manager gives a raised window the focus; without one the
        // box takes it itself.
        if (!m_managed) SDL_SetWindowInputFocus(m_window);
        return true;
    }

    int Run() {
        bool redrawUnder = false, drawnUnder = ServiceWindowsUnderBox(false);
        while (!m_answering->Answered()) {
            SDL_Event e;
            while (!m_answering->Answered() && SDL_PollEvent(&e)) Handle(e, &redrawUnder);
            if (m_answering->Answered()) break;
            if (m_dirty) Paint();
            drawnUnder = ServiceWindowsUnderBox(redrawUnder);
            redrawUnder = false;
            // A movie drawn on the game's window keeps going under the box.
            WaitForDisplay(drawnUnder ? 10 : 250);
        }
        return m_answering->Answer();
    }

    // Closes the box. Whatever came for the other windows until it went goes
    // back to SDL's queue in its order, for the game's own look at it; with
    // dropOwnersInput, but the buttons, wheel turns, keys and close requests,
    // which came while the game's window was disabled. What comes after the
    // box went is the game's.
    void Close(bool dropOwnersInput) {
        if (m_window) SDL_DestroyWindow(m_window);
        m_window = nullptr;
        // Waits until the display has handled everything sent so far: what
        // it sent before the box went is in before the look.
        if (m_display) XSync(m_display, False);
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (WindowIdOf(e) != m_id && (m_probeId == 0 || WindowIdOf(e) != m_probeId)) m_others.push_back(e);
        if (m_hadFocus && !m_managed && OnScreen(m_game)) {
            SDL_SetWindowInputFocus(m_game);
            if (m_display) XSync(m_display, False);  // its focus events come in before the caller drops ours
        }
        for (SDL_Event& o : m_others)
            if (!dropOwnersInput || !IsInput(o)) SDL_PushEvent(&o);
        NoteDisplayTouched();
    }

private:
    // Waits until the display has something for us, or the time is up.
    // SDL's own wait is not used: SDL 2.26 can keep the window it waited on
    // as the one to wake after that window is gone, and the wake-up sent to
    // a window the display no longer knows ends the process (Xlib's default
    // error handler).
    void WaitForDisplay(int ms) {
        if (!m_display) {
            SDL_Delay(10);
            return;
        }
        XFlush(m_display);
        if (XPending(m_display) > 0) return;
        pollfd p{ConnectionNumber(m_display), POLLIN, 0};
        ::poll(&p, 1, ms);
    }

    std::vector<std::string> Labels() const {
        std::vector<std::string> l;
        for (const BoxButton& b : m_buttons) l.push_back(b.label);
        return l;
    }
    int Measure(std::string_view s) const {
        if (!m_font) return static_cast<int>(s.size()) * 8;
        return GetTextExtent(m_font, s.data(), static_cast<int>(s.size())).cx;
    }

    void Handle(const SDL_Event& e, bool* redrawUnder) {
        const Uint32 id = WindowIdOf(e);
        if (m_probeId != 0 && id == m_probeId) return;
        if (id != m_id) {
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) *redrawUnder = true;
            // A click on the game's window brings its question back to the front.
            if (e.type == SDL_MOUSEBUTTONDOWN && m_game && id == SDL_GetWindowID(m_game)) SDL_RaiseWindow(m_window);
            m_others.push_back(e);
            return;
        }
        const int focus = m_answering->Focus(), hover = m_answering->Hover(), pressed = m_answering->Pressed();
        switch (e.type) {
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) m_answering->CloseRequest();
                if (e.window.event == SDL_WINDOWEVENT_LEAVE) m_answering->PointerMove(-1, -1);
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    m_dirty = true;
                break;
            case SDL_KEYDOWN:
                m_answering->KeyDown(KeyOf(e.key.keysym.sym), (e.key.keysym.mod & KMOD_SHIFT) != 0, e.key.repeat != 0);
                break;
            case SDL_KEYUP:
                m_answering->KeyUp(KeyOf(e.key.keysym.sym));
                break;
            case SDL_MOUSEMOTION:
                m_answering->PointerMove(e.motion.x, e.motion.y);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) m_answering->ButtonDown(e.button.x, e.button.y);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT) m_answering->ButtonUp(e.button.x, e.button.y);
                break;
            default:
                break;
        }
        if (focus != m_answering->Focus() || hover != m_answering->Hover() || pressed != m_answering->Pressed())
            m_dirty = true;
    }

    bool Paint() {
        m_dirty = false;
        SDL_Surface* s = SDL_GetWindowSurface(m_window);
        if (!s) return false;
        PaintBox(m_pixels.data(), m_layout.width, m_layout, m_icon, m_buttons, *m_answering, m_font);
        const int w = std::min(s->w, m_layout.width), h = std::min(s->h, m_layout.height);
        if (SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, m_pixels.data(), m_layout.width * 4, s->format->format,
                              s->pixels, s->pitch) != 0)
            return false;
        return SDL_UpdateWindowSurface(m_window) == 0;
    }

    std::string m_text, m_title;  // CP932
    UINT m_type;
    HFONT m_font;
    BoxIcon m_icon;
    std::vector<BoxButton> m_buttons;
    BoxLayout m_layout;
    std::optional<BoxAnswering> m_answering;
    SDL_Window* m_window = nullptr;
    SDL_Window* m_game = nullptr;  // the game's window the box stands on, when on screen
    Uint32 m_id = 0;
    Display* m_display = nullptr;  // X11's connection, or null on another window system
    Uint32 m_probeId = 0;  // the window that asked the display whether a manager runs
    std::vector<uint32_t> m_pixels;
    std::vector<SDL_Event> m_others;
    bool m_dirty = false;
    bool m_hadFocus = false;
    bool m_managed = true;
};

}  // namespace

bool RunBoxWindow(HWND owner, const std::string& text, const std::string& caption, UINT type, int* answer,
                  std::string* why) {
    if (!VideoForBox(why)) return false;
    PrepareWindowsForBox();
    const bool owned = owner && IsWindow(owner);
    HWND game = owned ? owner : NativeWindow();
    BoxWindow box(text, caption, type);
    std::string utf8Caption = Cp932ToUtf8Lossy(caption);
    if (!box.Open(utf8Caption, static_cast<SDL_Window*>(WindowNativeHandle(game)), why)) {
        box.Close(false);
        return false;
    }
    *answer = box.Run();
    box.Close(owned);
    return true;
}

}  // namespace host
