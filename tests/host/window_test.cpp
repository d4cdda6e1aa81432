#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/display/presenter.h"
#include "host/text/sj_literal.h"
#include "host/window/box_layout.h"
#include "host/window/box_paint.h"
#include "host/window/fake_window_backend.h"
#include "host/window/message_box.h"
#include "host/window/sdl_window_backend.h"
#include "host/window/window.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace {

std::vector<UINT> g_sent;

LRESULT RecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    g_sent.push_back(m);
    return host::DefWindowProc(w, m, wp, lp);
}

class WindowQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = host::UseFakeWindowBackend();
        g_sent.clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "test";
        ASSERT_TRUE(host::RegisterClass(wc));
        hwnd = host::CreateWindowEx(0, "test", "t", WS_CAPTION, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
    }
    std::vector<MSG> Drain() {
        std::vector<MSG> out;
        MSG m;
        while (host::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_PAINT) {
                host::ValidateRect(m.hwnd, nullptr);
                continue;
            }
            out.push_back(m);
        }
        return out;
    }
    void Inject(host::NativeEvent e) { fake->pending.push_back(e); }
    host::FakeWindowBackend* fake = nullptr;
    HWND hwnd = nullptr;
};

TEST_F(WindowQueueTest, CreationAndDestructionSendTheirMessagesSynchronously) {
    EXPECT_EQ(g_sent, (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    g_sent.clear();
    host::PostMessage(hwnd, WM_USER, 0, 0);
    EXPECT_TRUE(host::DestroyWindow(hwnd));
    EXPECT_EQ(g_sent, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(host::IsWindow(hwnd));
    EXPECT_TRUE(Drain().empty());  // what was queued for it is dropped
    EXPECT_FALSE(host::DestroyWindow(hwnd));
    EXPECT_FALSE(host::ShowWindow(hwnd, SW_SHOW));
}

TEST_F(WindowQueueTest, MergesMovesAndRepeatsButKeepsOrder) {
    using E = host::NativeEvent;
    Inject({E::MouseMove, 1, 1});
    Inject({E::MouseMove, 5, 6});
    E key{E::KeyDown};
    key.vk = VK_RETURN;
    Inject(key);
    key.repeat = true;
    Inject(key);
    Inject(key);
    Inject({E::MouseMove, 7, 8});
    E down{E::ButtonDown, 9, 9};
    down.button = 1;
    Inject(down);
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(msgs[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(msgs[0].lParam, MAKELPARAM(5, 6));
    EXPECT_EQ(msgs[1].message, WM_KEYDOWN);
    EXPECT_EQ(msgs[1].lParam & 0xFFFF, 3);  // the repeats merged into the pending press
    // The button at a new place brings its own move, which replaces the last one.
    EXPECT_EQ(msgs[2].message, WM_MOUSEMOVE);
    EXPECT_EQ(msgs[2].lParam, MAKELPARAM(9, 9));
    EXPECT_EQ(msgs[3].message, WM_LBUTTONDOWN);
}

TEST_F(WindowQueueTest, QuitComesFirstAndPaintOnlyWhenNothingElseWaits) {
    host::InvalidateRect(hwnd, nullptr, false);
    host::PostMessage(hwnd, WM_USER, 1, 0);
    host::PostQuitMessage(0);
    MSG m;
    ASSERT_TRUE(host::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(host::GetMessage(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(host::GetMessage(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(host::GetMessage(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, WM_PAINT);
    host::DispatchMessage(&m);  // the default procedure validates
    EXPECT_FALSE(host::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(WindowQueueTest, KeysCloseAndWheelBecomeTheirWindowsMessages) {
    using E = host::NativeEvent;
    E f4{E::KeyDown};
    f4.vk = VK_F4;
    f4.alt = true;
    Inject(f4);
    f4.type = E::KeyUp;
    Inject(f4);
    E up{E::KeyUp};
    up.vk = VK_F4;
    Inject(up);
    Inject({E::CloseRequest});
    E wheel{E::Wheel, 3, 4};
    wheel.wheel = -1;
    Inject(wheel);
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 5u);
    EXPECT_EQ(msgs[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(msgs[1].message, WM_SYSKEYUP);  // Alt+F4 never reaches the F4 toggle
    EXPECT_EQ(msgs[2].message, WM_KEYUP);
    EXPECT_EQ(msgs[3].message, WM_SYSCOMMAND);
    EXPECT_EQ(msgs[3].wParam, SC_CLOSE);
    EXPECT_EQ(msgs[4].message, WM_MOUSEWHEEL);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(msgs[4].wParam)), -120);
}

TEST_F(WindowQueueTest, CapturedDragPastTheEdgeGivesNegativeCoordinates) {
    host::SetCapture(hwnd);
    EXPECT_TRUE(fake->captured);
    host::NativeEvent e{host::NativeEvent::MouseMove, -15, -3};
    Inject(e);
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(msgs[0].lParam), -15);
    EXPECT_EQ(GET_Y_LPARAM(msgs[0].lParam), -3);
    host::ReleaseCapture();
    EXPECT_FALSE(fake->captured);
    EXPECT_EQ(host::GetCapture(), nullptr);
}

TEST_F(WindowQueueTest, FocusEventsOfOurOwnBoxesAreDropped) {
    using E = host::NativeEvent;
    Inject({E::FocusGained});  // the first focus at start-up announces nothing
    EXPECT_TRUE(Drain().empty());
    host::NoteOwnModalStarting();
    host::TranslateNativeEvent(hwnd, {E::FocusLost});
    Inject({E::FocusGained});
    host::NoteOwnModalEnded();
    EXPECT_TRUE(Drain().empty());
    Inject({E::FocusLost});
    Inject({E::FocusGained});
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(msgs[0].wParam, 0u);
    EXPECT_EQ(msgs[1].message, WM_ACTIVATEAPP);
    EXPECT_EQ(msgs[1].wParam, 1u);
    EXPECT_EQ(msgs[2].message, WM_ACTIVATE) << "the window's activation follows the application's return";
    EXPECT_EQ(msgs[2].wParam, 1u);
}

TEST_F(WindowQueueTest, CloseButtonRoadEndsInDestroyThroughTheDefaultProcedure) {
    g_sent.clear();
    host::PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    MSG m;
    ASSERT_EQ(host::GetMessage(&m, nullptr, 0, 0), 1);
    host::DispatchMessage(&m);
    EXPECT_EQ(g_sent, (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(host::IsWindow(hwnd));
}

TEST_F(WindowQueueTest, NominalFrameKeepsTheClientExact) {
    host::ShowWindow(hwnd, SW_SHOW);
    Drain();  // on screen
    host::Menu menu;
    RECT r{0, 0, 800, 600};
    host::AdjustWindowRectEx(&r, WS_CAPTION, true, 0);
    EXPECT_EQ(r.top, -2 * host::GetSystemMetrics(SM_CYMENU));
    host::SetMenu(hwnd, &menu);
    host::MoveWindow(hwnd, 10, 20, r.right - r.left, r.bottom - r.top, true);
    RECT c;
    host::GetClientRect(hwnd, &c);
    EXPECT_EQ(c.right, 800);
    EXPECT_EQ(c.bottom, 600);
    EXPECT_EQ(fake->width, 800);
    EXPECT_EQ(fake->height, 600 + host::kMenuBarHeight);
    // Over the bar, a move that is not captured is not the client's.
    Inject({host::NativeEvent::MouseMove, 5, 5});
    Inject({host::NativeEvent::MouseMove, 5, host::kMenuBarHeight + 7});
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].lParam, MAKELPARAM(5, 7));
}

// Off screen the native window takes no place or size; shown, it goes on
// screen at the first look at the queue, once, where and as large as the
// window is by then, and follows every change while it is there.
TEST_F(WindowQueueTest, AShownWindowGoesOnScreenOnceWithItsLastPlaceAndSize) {
    host::Menu menu;
    fake->calls.clear();
    host::MoveWindow(hwnd, 0, 0, 800, 620, true);
    host::MoveWindow(hwnd, 112, 82, 800, 620, true);
    host::ShowWindow(hwnd, SW_SHOW);
    EXPECT_TRUE(host::IsWindowVisible(hwnd));
    host::SetMenu(hwnd, &menu);
    EXPECT_TRUE(fake->calls.empty());
    Drain();
    const std::vector<std::string> mapped{"place 112,102", "size 800x620", "show"};
    EXPECT_EQ(fake->calls, mapped);
    Drain();
    EXPECT_EQ(fake->calls, mapped) << "only once";
    host::MoveWindow(hwnd, 100, 50, 800, 640, true);
    EXPECT_EQ(std::vector<std::string>(fake->calls.begin() + 3, fake->calls.end()),
              (std::vector<std::string>{"place 100,70", "size 800x620"}));
    // Hidden, it waits again; a raise needs it on screen first.
    fake->calls.clear();
    host::ShowWindow(hwnd, SW_HIDE);
    host::MoveWindow(hwnd, 10, 10, 800, 640, true);
    host::ShowWindow(hwnd, SW_SHOW);
    host::SetForegroundWindow(hwnd);
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"hide", "place 10,30", "size 800x620", "show", "raise"}));
    // So does a pointer warp.
    fake->calls.clear();
    host::ShowWindow(hwnd, SW_HIDE);
    host::ShowWindow(hwnd, SW_SHOW);
    EXPECT_TRUE(host::SetCursorPos(50, 90));
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"hide", "place 10,30", "size 800x620", "show"}));
    ASSERT_EQ(fake->warps.size(), 1u);
    // And a box of ours, which stands over it; what the window holds is
    // drawn into it at once.
    fake->calls.clear();
    int redraws = 0;
    host::SetMenuRedrawHook([&](HWND w) { redraws += w == hwnd; });
    host::ShowWindow(hwnd, SW_HIDE);
    host::ShowWindow(hwnd, SW_SHOW);
    host::PrepareWindowsForBox();
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"hide", "place 10,30", "size 800x620", "show"}));
    EXPECT_EQ(redraws, 1);
    host::PrepareWindowsForBox();
    EXPECT_EQ(fake->calls.size(), 4u) << "only once";
    host::SetMenuRedrawHook(nullptr);
}

// Menu changes made between two looks at the queue are drawn once, at the
// second; a present in between takes the redraw with it.
TEST_F(WindowQueueTest, MenuRedrawsOfAFrameComeAsOne) {
    int redraws = 0;
    host::SetMenuRedrawHook([&](HWND) { ++redraws; });
    Drain();
    EXPECT_EQ(redraws, 0) << "nothing changed";
    host::Menu menu;
    menu.items.push_back({100, "A", false, {}});
    host::SetMenu(hwnd, &menu);
    host::EnableMenuItem(&menu, 100, MF_GRAYED);
    host::DrawMenuBar(hwnd);
    host::DrawMenuBar(hwnd);
    EXPECT_EQ(redraws, 0);
    Drain();
    EXPECT_EQ(redraws, 1);
    Drain();
    EXPECT_EQ(redraws, 1);
    host::DrawMenuBar(hwnd);
    EXPECT_TRUE(host::TakeMenuRedraw(hwnd));
    EXPECT_FALSE(host::TakeMenuRedraw(hwnd));
    Drain();
    EXPECT_EQ(redraws, 1) << "the present drew it";
    // Hovering the bar is drawn at the end of the look that took the move.
    Inject({host::NativeEvent::MouseMove, 5, 5});
    Drain();
    EXPECT_EQ(redraws, 2);
    // Full screen's bar rows, and the window going on screen, are drawn too.
    host::SetFullscreenMenuRows(hwnd, 0);
    Drain();
    EXPECT_EQ(redraws, 3);
    host::ShowWindow(hwnd, SW_SHOW);
    Drain();
    EXPECT_EQ(redraws, 4);
    host::SetMenuRedrawHook(nullptr);
}

// The flush after a click: keys go, and a release goes only with the press
// queued before it, so the mouse never misses the release of a press it saw.
TEST_F(WindowQueueTest, FlushRemovesKeysAndWholeClicksOnly) {
    struct Case {
        const char* name;
        std::vector<UINT> queued;
        std::vector<UINT> left;
    };
    const UINT D = WM_LBUTTONDOWN, U = WM_LBUTTONUP, K = WM_KEYDOWN, M = WM_MOUSEMOVE, R = WM_KEYUP;
    const Case cases[] = {
        {"a release whose press was handed out", {U}, {U}},
        {"a whole click", {D, U}, {}},
        {"a press still held", {D}, {D}},
        {"a quick double click after a handed-out press", {U, D, U, D, U}, {U}},
        {"a click with a move and keys between", {D, M, K, U, R}, {M, R}},
        {"a press held after a whole click", {D, U, D}, {D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drain();
        for (UINT m : c.queued) host::PostMessage(hwnd, m, 0, m == R ? LPARAM(0xC0000001) : 0);
        host::RemoveMessages(WM_KEYDOWN);
        host::RemoveClicks(WM_LBUTTONDOWN, WM_LBUTTONUP);
        std::vector<UINT> left;
        for (const MSG& m : Drain()) left.push_back(m.message);
        EXPECT_EQ(left, c.left);
    }
}

TEST_F(WindowQueueTest, FlushTakesWhatTheHostReceivedDuringTheFrame) {
    host::NativeEvent key{host::NativeEvent::KeyDown};
    key.vk = VK_RETURN;
    Inject(key);
    Inject({host::NativeEvent::ButtonDown, 5, 5, 1});
    Inject({host::NativeEvent::ButtonUp, 5, 5, 1});
    host::RemoveMessages(WM_KEYDOWN);
    host::RemoveClicks(WM_LBUTTONDOWN, WM_LBUTTONUP);
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, WM_MOUSEMOVE);
}

// The scene moves the pointer with the nominal metrics: window top-left,
// caption and menu bar above the client, in full screen too; the backend then
// gets the client point, and whether it is shown letterboxed (where the
// renderer's scale and offset place it) or below the bar.
TEST_F(WindowQueueTest, CursorWarpLandsOnTheClientPoint) {
    host::Menu menu;
    host::SetMenu(hwnd, &menu);
    host::MoveWindow(hwnd, 100, 50, 800, 640, false);
    const int menuRows = host::GetSystemMetrics(SM_CYMENU);
    struct Case {
        const char* what;
        bool fullscreen;
        int barHeight;
    } cases[] = {{"windowed", false, menuRows}, {"full screen", true, 0}, {"windowed again", false, menuRows}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(host::SetEmulatedFullscreen(hwnd, c.fullscreen));
        RECT w;
        ASSERT_TRUE(host::GetWindowRect(hwnd, &w));
        fake->warps.clear();
        fake->warpModes.clear();
        ASSERT_TRUE(host::SetCursorPos(w.left + 70, w.top + 2 * menuRows + 421));
        ASSERT_EQ(fake->warps.size(), 1u);
        EXPECT_EQ(fake->warps[0].x, 70);
        EXPECT_EQ(fake->warps[0].y, 421);
        EXPECT_EQ(fake->warpModes[0].fullscreen, c.fullscreen);
        EXPECT_EQ(fake->warpModes[0].barHeight, c.barHeight);
    }
    host::DestroyWindow(hwnd);
    EXPECT_FALSE(host::SetCursorPos(10, 10));
    EXPECT_EQ(fake->warps.size(), 1u);
}

// In full screen the warp's window pixel must be one that the renderer maps
// back onto the client pixel aimed at, whatever the letterbox's scale and
// offset; a guess a pixel or two off is put right.
TEST(FullscreenWarp, TheWindowPixelMapsBackOntoTheClientPixel) {
    struct Case {
        float scale, offset;
    } cases[] = {{1.0f, 0}, {1.28f, 0}, {1.6f, 32}, {1.8f, 240}, {2.5f, 3}, {0.8f, 0}, {0.64f, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        auto toClient = [&](int w) { return (static_cast<float>(w) - c.offset) / c.scale; };
        int worst = 0;
        for (int client = 0; client < 600; ++client) {
            for (int miss : {0, -2, 2}) {
                const int guess = static_cast<int>(static_cast<float>(client) * c.scale + c.offset) + miss;
                const int w = host::WindowPixelFor(client, guess, toClient);
                const int got = static_cast<int>(std::floor(toClient(w)));
                worst = std::max(worst, std::abs(got - client));
            }
        }
        // Shown smaller than it is, some client pixels have no window pixel.
        EXPECT_EQ(worst, c.scale >= 1 ? 0 : 1);
    }
}

// The session bus address is set only where libdbus would otherwise fork to
// search for a dbus-launch that is not there; a bus or a launcher that can be
// found keeps the variable unset, and a set variable is never touched.
TEST(SessionBus, AutolaunchIsSkippedOnlyWhereNoBusCanBeHad) {
    if (std::filesystem::exists("/usr/bin/dbus-launch")) GTEST_SKIP() << "dbus-launch is installed here";
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto oldBus = saved("DBUS_SESSION_BUS_ADDRESS"), oldRun = saved("XDG_RUNTIME_DIR"), oldPath = saved("PATH");
    testsupport::TempDir run, bin;
    struct Case {
        const char* preset;  // null: unset
        bool busSocket;
        bool launcher;
        const char* expect;  // null: still unset
    } cases[] = {
        {nullptr, false, false, "disabled:"},
        {nullptr, true, false, nullptr},
        {nullptr, false, true, nullptr},
        {"unix:path=/nowhere", false, false, "unix:path=/nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset ? c.preset : "unset") + (c.busSocket ? " bus" : "") +
                     (c.launcher ? " launcher" : ""));
        std::filesystem::remove(run.File("bus"));
        std::filesystem::remove(bin.File("dbus-launch"));
        if (c.busSocket) std::ofstream(run.File("bus")) << "";
        if (c.launcher) {
            std::ofstream(bin.File("dbus-launch")) << "#!/bin/sh\n";
            std::filesystem::permissions(bin.File("dbus-launch"), std::filesystem::perms::owner_all);
        }
        if (c.preset)
            setenv("DBUS_SESSION_BUS_ADDRESS", c.preset, 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_RUNTIME_DIR", run.Path().c_str(), 1);
        setenv("PATH", ("/nonexistent::" + bin.Path()).c_str(), 1);
        host::SkipHopelessBusLaunch();
        const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (c.expect)
            EXPECT_STREQ(now, c.expect);
        else
            EXPECT_EQ(now, nullptr) << now;
    }
    auto restore = [](const char* name, const std::optional<std::string>& v) {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    };
    restore("DBUS_SESSION_BUS_ADDRESS", oldBus);
    restore("XDG_RUNTIME_DIR", oldRun);
    restore("PATH", oldPath);
}

// A box owned by the window disables it: what came before the box is the
// window's, what came while it was open (but the pointer's moves) is dropped.
TEST_F(WindowQueueTest, InputThatArrivesWhileAnOwnedBoxIsOpenIsDropped) {
    using E = host::NativeEvent;
    host::NativeEvent key{E::KeyDown};
    key.vk = VK_RETURN;
    struct Case {
        const char* what;
        HWND owner;
        std::vector<UINT> after;  // the messages handed out after the box
    } cases[] = {
        {"owned", hwnd, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE}},
        {"without an owner", nullptr,
         {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEWHEEL, WM_KEYDOWN,
          WM_SYSCOMMAND}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Inject({E::ButtonDown, 5, 5, 1});
        {
            testsupport::BoxesAndLogs recorded;
            recorded.ask = [&](const host::MessageBoxCall&) {
                Inject({E::MouseMove, 30, 40});
                Inject({E::ButtonDown, 30, 40, 1});
                Inject({E::ButtonUp, 30, 40, 1});
                Inject({E::Wheel, 30, 40, 0, -1});
                Inject(key);
                Inject({E::CloseRequest});
                return IDOK;
            };
            EXPECT_EQ(host::MessageBox(c.owner, "?", "q", MB_OKCANCEL), IDOK);
        }
        std::vector<UINT> got;
        for (const MSG& m : Drain()) got.push_back(m.message);
        EXPECT_EQ(got, c.after);
        Inject({E::ButtonUp, 30, 40, 1});
        ASSERT_EQ(Drain().size(), 1u) << "input after the box is the window's again";
    }
}

// A window of the real backend, on SDL's own video driver (its dummy one in
// the tests); null when it cannot be made.
HWND MakeSdlWindow(const char* className, int width, int height) {
    host::SetWindowBackend(host::MakeSdlWindowBackend());
    WNDCLASSA wc{};
    wc.lpfnWndProc = host::DefWindowProc;
    wc.lpszClassName = className;
    if (!host::RegisterClass(wc)) return nullptr;
    return host::CreateWindowEx(0, className, "t", WS_CAPTION, 0, 0, width, height, nullptr, nullptr, nullptr,
                                nullptr);
}

// The real backend's events as SDL queues them, each key event with the
// modifier keys as they were just after it: the batch read at once must not
// give every event the state the last one left.
TEST(SdlWindowEvents, EachEventKeepsTheModifierKeysOfItsOwnMoment) {
    HWND w = MakeSdlWindow("sdl", 400, 420);
    ASSERT_NE(w, nullptr);
    MSG m;
    while (host::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) host::ValidateRect(m.hwnd, nullptr);
    auto key = [](Uint32 type, SDL_Keycode sym, Uint16 mod) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    };
    auto click = [](Uint32 type, int x) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = 50;
        SDL_PushEvent(&e);
    };
    // Alt+Enter let go with Return first, then Alt; Ctrl held over one click only.
    key(SDL_KEYDOWN, SDLK_LALT, KMOD_LALT);
    key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
    key(SDL_KEYUP, SDLK_RETURN, KMOD_LALT);
    key(SDL_KEYUP, SDLK_LALT, KMOD_NONE);
    key(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL);
    click(SDL_MOUSEBUTTONDOWN, 10);
    key(SDL_KEYUP, SDLK_LCTRL, KMOD_NONE);
    click(SDL_MOUSEBUTTONUP, 10);
    key(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    SDL_PushEvent(&wheel);
    key(SDL_KEYUP, SDLK_LSHIFT, KMOD_NONE);
    key(SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE);
    key(SDL_KEYUP, SDLK_RETURN, KMOD_NONE);
    struct Got {
        UINT message;
        WPARAM wParam;
        bool operator==(const Got&) const = default;
    };
    std::vector<Got> got;
    while (host::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_PAINT) host::ValidateRect(m.hwnd, nullptr);
        else if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP || m.message == WM_MOUSEWHEEL)
            got.push_back({m.message, m.wParam & (MK_SHIFT | MK_CONTROL)});
        else if (m.message != WM_MOUSEMOVE)
            got.push_back({m.message, m.wParam});
    }
    host::UseFakeWindowBackend();
    const std::vector<Got> want = {
        {WM_SYSKEYDOWN, VK_MENU},   {WM_SYSKEYDOWN, VK_RETURN}, {WM_SYSKEYUP, VK_RETURN}, {WM_SYSKEYUP, VK_MENU},
        {WM_KEYDOWN, VK_CONTROL},   {WM_LBUTTONDOWN, MK_CONTROL}, {WM_KEYUP, VK_CONTROL},
        {WM_LBUTTONUP, 0},          {WM_KEYDOWN, VK_SHIFT},     {WM_MOUSEWHEEL, MK_SHIFT}, {WM_KEYUP, VK_SHIFT},
        {WM_KEYDOWN, VK_RETURN},    {WM_KEYUP, VK_RETURN}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].message, want[i].message) << i;
        EXPECT_EQ(got[i].wParam, want[i].wParam) << i;
    }
}

// A window just mapped is first drawn by its first whole frame, which brings
// the menu bar with it: a menu change before that frame draws nothing (it
// would show the empty texture) but readies the frame buffer the frame draws
// into, one after it draws at once. A renderer
// reset starts the same again.
TEST(SdlPresenter, AWindowIsFirstDrawnByItsFirstWholeFrameWithTheBar) {
    constexpr int kW = 64, kH = 48;
    HWND w = MakeSdlWindow("sdl-present", kW, kH + host::kMenuBarHeight);
    ASSERT_NE(w, nullptr);
    host::Presenter& p = host::GetPresenter();
    // The presenter counts what it drew over the whole run of the program.
    const int before = p.GetRenderCount();
    p.Open(w, kW, kH, host::PresentFormat::Xrgb8888);
    if (!p.NeedsWholeFrame()) GTEST_SKIP() << "no renderer on this video driver";
    host::Menu menu{{host::MenuItem{1, "File", false, {}}}};
    host::SetMenu(w, &menu);
    host::ShowWindow(w, SW_SHOW);
    const auto pump = [] {
        MSG m;
        while (host::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message == WM_PAINT) host::ValidateRect(m.hwnd, nullptr);
    };
    pump();
    EXPECT_EQ(p.GetRenderCount(), before + 0) << "drawn before the first frame";
    // Meanwhile the window's frame buffer was made at the window's size and
    // its pages brought in, so that the first frame does not fault them in.
    const void* ahead = p.FrameBufferFaultedAheadForTest();
    EXPECT_NE(ahead, nullptr);
    // A frame of rows of two colours, whole.
    std::vector<uint32_t> frame(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) frame[y * kW + x] = (y / 4) % 2 ? 0x00C03010u : 0x002050E0u;
    const auto* bits = reinterpret_cast<const uint8_t*>(frame.data());
    p.Present(bits, kW * 4, kW, kH, RECT{0, 0, kW, kH});
    EXPECT_EQ(p.GetRenderCount(), before + 1);
    // What the window shows: the bar over its top rows, the frame below.
    SDL_Surface* shown = SDL_GetWindowSurface(static_cast<SDL_Window*>(host::WindowNativeHandle(w)));
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->h, kH + host::kMenuBarHeight);
    EXPECT_EQ(shown->pixels, ahead) << "the first frame drew into another buffer";
    EXPECT_EQ(p.FrameBufferFaultedAheadBytesForTest(), static_cast<size_t>(shown->pitch) * shown->h);
    const auto pixel = [&](int x, int y) {
        const auto* row = static_cast<const uint8_t*>(shown->pixels) + static_cast<ptrdiff_t>(y) * shown->pitch;
        uint32_t v = 0;
        std::memcpy(&v, row + x * shown->format->BytesPerPixel, sizeof v);
        Uint8 r = 0, g = 0, b = 0;
        SDL_GetRGB(v, shown->format, &r, &g, &b);
        return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    };
    for (int y : {0, 5, 13, kH - 1})
        EXPECT_EQ(pixel(kW / 2, host::kMenuBarHeight + y), frame[y * kW + kW / 2]) << "row " << y;
    EXPECT_NE(pixel(kW - 2, 2), frame[kW - 2]) << "the bar is drawn over the top";
    host::DrawMenuBar(w);
    pump();
    EXPECT_EQ(p.GetRenderCount(), before + 2) << "a change after the first frame shows at once";
    p.OnRenderReset(false);
    host::DrawMenuBar(w);
    pump();
    EXPECT_EQ(p.GetRenderCount(), before + 2) << "drawn after a reset before a whole frame came";
    p.Present(bits, kW * 4, kW, kH, RECT{0, 0, kW / 2, kH});
    EXPECT_TRUE(p.NeedsWholeFrame()) << "a part is no whole frame";
    p.Present(bits, kW * 4, kW, kH, RECT{0, 0, kW, kH});
    EXPECT_FALSE(p.NeedsWholeFrame());
    p.Close();
    EXPECT_EQ(p.FrameBufferFaultedAheadForTest(), nullptr) << "a closed presenter keeps the buffer it faulted in";
    host::DestroyWindow(w);
    host::UseFakeWindowBackend();
}


// The box's pieces measured with a font of 8 pixels a byte (16 a Japanese
// character) and a cell of 16 rows: every figure below is worked by hand.
int EightAByte(std::string_view s) { return static_cast<int>(s.size()) * 8; }

TEST(BoxLayout, IconTextAndOneSizeOfButtonsCentredBelow) {
    using host::BoxRect;
    // The exit question: 17 characters (272 pixels) beside the icon.
    const host::BoxLayout q = host::LayOutBox(u8"ゲームを終了します、宜しいですか？"_sj.str(), host::BoxIcon::Information,
                                              {"OK", u8"キャンセル"_sj.str()}, 16, EightAByte);
    EXPECT_EQ(q.icon, (BoxRect{20, 20, 52, 52}));
    EXPECT_EQ(q.textLeft, 64);  // 52 + 12
    EXPECT_EQ(q.textTop, 28);   // one line of 16 centred on the icon's 32
    EXPECT_EQ(q.lines, (std::vector<std::string>{u8"ゲームを終了します、宜しいですか？"_sj.str()}));
    EXPECT_EQ(q.stripTop, 72);  // the icon's bottom + 20
    EXPECT_EQ(q.width, 356);    // 64 + 272 + 20
    EXPECT_EQ(q.height, 120);   // 72 + 11 + 26 + 11
    // "キャンセル" (80) + 2 × 12 is wider than 88: both buttons take 104;
    // the row of 104 + 10 + 104 starts at (356 - 218) / 2.
    EXPECT_EQ(q.buttons, (std::vector<BoxRect>{{69, 83, 173, 109}, {183, 83, 287, 109}}));
    EXPECT_FALSE(q.framed);
    EXPECT_EQ(q.body, (BoxRect{0, 0, 356, 120}));

    // Two lines, no icon, one OK of the least width, in a frame of its own
    // with a title bar: the least box width wins.
    const host::BoxLayout m = host::LayOutBox("ab\ncdef", host::BoxIcon::NoIcon, {"OK"}, 16, EightAByte, true, "Title");
    EXPECT_TRUE(m.icon.Empty());
    EXPECT_EQ(m.lines, (std::vector<std::string>{"ab", "cdef"}));
    EXPECT_EQ(m.lineStep, 20);
    EXPECT_EQ(m.textLeft, 21);  // 20 + the frame
    EXPECT_EQ(m.textTop, 47);   // 20 + the frame + the title bar's 26
    EXPECT_EQ(m.stripTop, 103); // 20 + 2 × 20 - 4 + 20 + 27
    EXPECT_EQ(m.width, 222);    // 220 + 2
    EXPECT_EQ(m.height, 152);   // 76 + 48 + 2 + 26
    EXPECT_EQ(m.title, (BoxRect{1, 1, 221, 27}));
    EXPECT_EQ(m.titleText, "Title");
    EXPECT_EQ(m.body, (BoxRect{1, 27, 221, 151}));
    EXPECT_EQ(m.buttons, (std::vector<BoxRect>{{67, 114, 155, 140}}));  // (220 - 88) / 2 + 1, 76 + 11 + 27

    // A long title widens the box: 30 bytes (240) + 2 × 20.
    EXPECT_EQ(host::LayOutBox("a", host::BoxIcon::NoIcon, {"OK"}, 16, EightAByte, true, std::string(30, 'T')).width,
              282);
    // So does a long label: both buttons take its 160 + 2 × 12, the row
    // 184 + 10 + 184 between margins of 20.
    const host::BoxLayout wide =
        host::LayOutBox("a", host::BoxIcon::NoIcon, {"OK", std::string(20, 'L')}, 16, EightAByte);
    EXPECT_EQ(wide.width, 418);
    EXPECT_EQ(wide.buttons, (std::vector<BoxRect>{{20, 67, 204, 93}, {214, 67, 398, 93}}));
    // Framed, the icon moves with the text; an empty text takes no rows.
    const host::BoxLayout framedIcon =
        host::LayOutBox("", host::BoxIcon::Error, {"OK"}, 16, EightAByte, true, "T");
    EXPECT_EQ(framedIcon.icon, (BoxRect{21, 47, 53, 79}));
    EXPECT_TRUE(framedIcon.lines.empty());
    EXPECT_EQ(framedIcon.textTop, 63);  // 20 + 16 + 27: no rows centred on the icon
    const host::BoxLayout empty = host::LayOutBox("", host::BoxIcon::NoIcon, {"OK"}, 16, EightAByte);
    EXPECT_EQ(empty.stripTop, 40);
    EXPECT_EQ(empty.height, 88);
}

TEST(BoxLayout, TextBreaksAtLineFeedsAndBeforeWhatWouldPassTheWidth) {
    struct Case {
        const char* what;
        std::string text;
        int maxWidth;
        std::vector<std::string> lines;
    } cases[] = {
        {"line feeds, with and without CR; the last adds nothing", "a\r\n\r\nb\n", 100, {"a", "", "b"}},
        {"after the space that keeps the line within", "aaa bbb ccc", 60, {"aaa bbb", "ccc"}},
        {"a word that would pass goes down whole", "aaaa bbbb", 56, {"aaaa", "bbbb"}},
        {"a path breaks after a slash", "/ab/cdefgh", 48, {"/ab/", "cdefgh"}},
        {"a word longer than the line is cut", "abcdefghij", 32, {"abcd", "efgh", "ij"}},
        {"Japanese breaks anywhere", u8"あいうえお。"_sj.str(), 64, {u8"あいうえ"_sj.str(), u8"お。"_sj.str()}},
        {"closing punctuation hangs on its line", u8"あいうえお。」"_sj.str(), 80, {u8"あいうえお。」"_sj.str()}},
        {"a character wider than the line stands alone", u8"あい"_sj.str(), 8, {u8"あ"_sj.str(), u8"い"_sj.str()}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::WrapBoxText(c.text, c.maxWidth, EightAByte), c.lines) << c.what;

    // Balanced: 40 characters (640 pixels) need two lines of at most 560;
    // the least width that keeps two is 320, twenty characters a line.
    std::string forty;
    for (int i = 0; i < 20; ++i) forty += u8"あい"_sj.str();
    const std::vector<std::string> halves{forty.substr(0, 40), forty.substr(40)};
    EXPECT_EQ(host::WrapBoxText(forty, 560, EightAByte).size(), 2u);
    EXPECT_EQ(host::WrapBoxText(forty, 560, EightAByte)[1].size(), 10u) << "the greedy break leaves five";
    EXPECT_EQ(host::BalanceBoxText(forty, 560, EightAByte), halves);
    EXPECT_EQ(host::LayOutBox(forty, host::BoxIcon::NoIcon, {"OK"}, 16, EightAByte).lines, halves);
    EXPECT_EQ(host::BalanceBoxText("ab\ncdef", 560, EightAByte), (std::vector<std::string>{"ab", "cdef"}))
        << "lines that fit stay as they are";
}

TEST(BoxLayout, TheBoxIsCentredOnItsAnchorAndKeptOnTheScreen) {
    struct Case {
        const char* what;
        host::BoxRect anchor, screen;
        int width, height;
        LONG x, y;
    } cases[] = {
        // (800 - 313) / 2 = 243 right of 240, (620 - 148) / 2 = 236 below 212.
        {"on the game's window", {240, 212, 1040, 832}, {0, 0, 1280, 1024}, 313, 148, 483, 448},
        {"on the screen", {0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 447, 132, 416, 446},
        // 1000 + 250 and 900 + 260 would pass the right and bottom edges.
        {"pushed back from the right and the bottom", {1000, 900, 1800, 1520}, {0, 0, 1280, 1024}, 300, 100, 980,
         924},
        {"pushed back from the left and the top", {-400, -300, 0, 0}, {0, 0, 1280, 1024}, 300, 100, 0, 0},
        // Wider than the anchor by 201 and taller by 1: 101 and 1 left and above.
        {"larger than its anchor", {100, 100, 200, 150}, {-500, -500, 1500, 1500}, 301, 51, -1, 99},
        {"larger than the screen: its top-left shows", {0, 0, 200, 100}, {0, 0, 200, 100}, 300, 150, 0, 0},
    };
    for (const Case& c : cases) {
        const POINT p = host::CentreBox(c.anchor, c.screen, c.width, c.height);
        EXPECT_EQ(p.x, c.x) << c.what;
        EXPECT_EQ(p.y, c.y) << c.what;
    }
}

// What the player does to the exit question (OK at 69-173, キャンセル at
// 183-287, both rows 83-109) and what it answers.
TEST(BoxAnswering, KeysAnswerWhenLetGoAndClicksOnTheButtonTheyPressed) {
    using K = host::BoxKey;
    struct Step {
        enum { Down, Up, ShiftDown, Repeat, Press, Release, Move, Close } kind;
        K key = K::Other;
        int x = 0, y = 0;
    };
    auto down = [](K k) { return Step{Step::Down, k}; };
    auto up = [](K k) { return Step{Step::Up, k}; };
    auto key = [](K k) { return std::vector<Step>{{Step::Down, k}, {Step::Up, k}}; };
    auto cat = [](std::initializer_list<std::vector<Step>> parts) {
        std::vector<Step> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* what;
        UINT type;
        std::vector<Step> steps;
        int answer;  // 0: not answered
        int focus;
    } cases[] = {
        {"Enter takes the default", MB_OKCANCEL, key(K::Enter), IDOK, 0},
        {"Escape cancels", MB_OKCANCEL, key(K::Escape), IDCANCEL, 0},
        {"Escape on an OK box is OK", MB_OK, key(K::Escape), IDOK, 0},
        {"the close box cancels", MB_OKCANCEL, {{Step::Close}}, IDCANCEL, 0},
        {"Right, Enter", MB_OKCANCEL, cat({key(K::Right), key(K::Enter)}), IDCANCEL, 1},
        {"Right, Left, Enter", MB_OKCANCEL, cat({key(K::Right), key(K::Left), key(K::Enter)}), IDOK, 0},
        {"Right twice comes round", MB_OKCANCEL, cat({key(K::Right), key(K::Right), key(K::Enter)}), IDOK, 0},
        {"Left comes round", MB_OKCANCEL, cat({key(K::Left), key(K::Enter)}), IDCANCEL, 1},
        {"Down and Up", MB_OKCANCEL, cat({key(K::Down), key(K::Down), key(K::Up), key(K::Space)}), IDCANCEL, 1},
        {"Tab, Space", MB_OKCANCEL, cat({key(K::Tab), key(K::Space)}), IDCANCEL, 1},
        {"Shift+Tab", MB_OKCANCEL, {{Step::ShiftDown, K::Tab}, up(K::Tab), down(K::Enter), up(K::Enter)}, IDCANCEL,
         1},
        {"Escape with the focus on Cancel", MB_OKCANCEL, cat({key(K::Right), key(K::Escape)}), IDCANCEL, 1},
        {"the release of a key pressed before the box", MB_OKCANCEL, {up(K::Enter), up(K::Escape)}, 0, 0},
        {"a key held since before the box", MB_OKCANCEL, {{Step::Repeat, K::Enter}, up(K::Enter)}, 0, 0},
        {"a focus move lets Enter go", MB_OKCANCEL, {down(K::Enter), down(K::Right), up(K::Enter)}, 0, 1},
        {"another key's release", MB_OKCANCEL, {down(K::Enter), up(K::Space)}, 0, 0},
        {"the release of a key the box does not answer to", MB_OKCANCEL, {down(K::Other), up(K::Other)}, 0, 0},
        {"a click on Cancel", MB_OKCANCEL, {{Step::Press, K::Other, 184, 83}, {Step::Release, K::Other, 286, 108}},
         IDCANCEL, 1},
        {"a click on OK", MB_OKCANCEL, {{Step::Press, K::Other, 69, 108}, {Step::Release, K::Other, 172, 83}}, IDOK,
         0},
        {"a click on OK with the focus on Cancel", MB_OKCANCEL,
         cat({key(K::Right), {{Step::Press, K::Other, 100, 90}, {Step::Release, K::Other, 100, 90}}}), IDOK, 0},
        {"pressed on Cancel, let go on OK", MB_OKCANCEL,
         {{Step::Press, K::Other, 200, 90}, {Step::Release, K::Other, 100, 90}}, 0, 1},
        {"pressed beside, let go on OK", MB_OKCANCEL,
         {{Step::Press, K::Other, 178, 90}, {Step::Release, K::Other, 100, 90}}, 0, 0},
        {"let go just off Cancel", MB_OKCANCEL,
         {{Step::Press, K::Other, 200, 90}, {Step::Release, K::Other, 287, 90}}, 0, 1},
    };
    const std::vector<host::BoxRect> rects{{69, 83, 173, 109}, {183, 83, 287, 109}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto buttons = host::BoxButtonsOf(c.type);
        host::BoxAnswering a(buttons, host::BoxDismissAnswer(c.type),
                             std::vector<host::BoxRect>(rects.begin(), rects.begin() + buttons.size()));
        for (const Step& s : c.steps) {
            switch (s.kind) {
                case Step::Down: a.KeyDown(s.key, false, false); break;
                case Step::ShiftDown: a.KeyDown(s.key, true, false); break;
                case Step::Repeat: a.KeyDown(s.key, false, true); break;
                case Step::Up: a.KeyUp(s.key); break;
                case Step::Press: a.ButtonDown(s.x, s.y); break;
                case Step::Release: a.ButtonUp(s.x, s.y); break;
                case Step::Move: a.PointerMove(s.x, s.y); break;
                case Step::Close: a.CloseRequest(); break;
            }
        }
        EXPECT_EQ(a.Answered(), c.answer != 0);
        EXPECT_EQ(a.Answer(), c.answer);
        EXPECT_EQ(a.Focus(), c.focus);
    }
    // What shows pressed: the focused button while Enter or Space is held,
    // the pressed one while the pointer stays on it.
    host::BoxAnswering a(host::BoxButtonsOf(MB_OKCANCEL), IDCANCEL, rects);
    EXPECT_EQ(a.Pressed(), -1);
    a.ButtonDown(100, 90);
    EXPECT_EQ(a.Pressed(), 0);
    a.ButtonUp(300, 90);
    EXPECT_EQ(a.Pressed(), -1);
    a.KeyDown(K::Space, false, false);
    EXPECT_EQ(a.Pressed(), 0);
    a.KeyDown(K::Right, false, false);
    EXPECT_EQ(a.Pressed(), -1);
    a.ButtonDown(190, 100);
    EXPECT_EQ(a.Pressed(), 1);
    a.PointerMove(100, 100);
    EXPECT_EQ(a.Pressed(), -1);
    EXPECT_EQ(a.Hover(), 0);
    a.PointerMove(190, 100);
    EXPECT_EQ(a.Pressed(), 1);
    EXPECT_FALSE(a.Answered());
    // Once answered, nothing changes the answer.
    a.ButtonUp(190, 100);
    a.KeyDown(K::Enter, false, false);
    a.KeyUp(K::Enter);
    a.CloseRequest();
    EXPECT_EQ(a.Answer(), IDCANCEL);
}

// The box's picture: the text in the font's ink at the layout's place, each
// button drawn on its rectangle, the focused one framed in the accent.
TEST(BoxPaint, TheTextAndTheButtonsStandWhereTheLayoutPutsThem) {
    HFONT font = host::CreateBoxFont();
    if (!font) GTEST_SKIP() << "no Japanese face installed";
    const auto measure = [font](std::string_view s) {
        return host::GetTextExtent(font, s.data(), static_cast<int>(s.size())).cx;
    };
    const auto buttons = host::BoxButtonsOf(MB_OKCANCEL);
    const std::string text = u8"ゲームを終了します、宜しいですか？"_sj.str();
    const host::BoxLayout l = host::LayOutBox(text, host::BoxIcon::Information, {buttons[0].label, buttons[1].label},
                                              host::BoxFontCellHeight(), measure, true, u8"『ぬるめら』"_sj);
    host::BoxAnswering state(buttons, IDCANCEL, l.buttons);
    state.PointerMove(l.buttons[1].left + 1, l.buttons[1].top + 1);
    std::vector<uint32_t> px(static_cast<size_t>(l.width) * l.height, 0xABCDEF);
    host::PaintBox(px.data(), l.width, l, host::BoxIcon::Information, buttons, state, font);
    const int textWidth = measure(text);
    host::DeleteFont(font);
    const auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * l.width + x]; };
    using C = host::BoxColours;

    int inkInText = 0, inkInButtons[2] = {0, 0}, inkElsewhere = 0, unpainted = 0;
    const host::BoxRect textRect{l.textLeft, l.textTop, l.textLeft + textWidth,
                                 l.textTop + host::BoxFontCellHeight()};
    for (int y = 0; y < l.height; ++y) {
        for (int x = 0; x < l.width; ++x) {
            unpainted += at(x, y) == 0xABCDEF;
            if (at(x, y) != C::kText) continue;
            if (textRect.Contains(x, y))
                ++inkInText;
            else if (l.buttons[0].Contains(x, y) || l.buttons[1].Contains(x, y))
                ++inkInButtons[l.buttons[1].Contains(x, y)];
            else
                ++inkElsewhere;
        }
    }
    EXPECT_EQ(unpainted, 0);
    EXPECT_GT(inkInText, 200) << "the question's 17 characters";
    EXPECT_GT(inkInButtons[0], 20) << "OK";
    EXPECT_GT(inkInButtons[1], 50) << "キャンセル";
    EXPECT_EQ(inkElsewhere, 0);
    // The frame and the title bar in the accent, the panel and the strip.
    EXPECT_EQ(at(0, l.height / 2), C::kAccent);
    EXPECT_EQ(at(l.width - 1, l.height - 1), C::kAccent);
    EXPECT_EQ(at(l.width - 3, l.title.top + 2), C::kAccent);
    EXPECT_EQ(at(l.width - 3, l.textTop), C::kPanel);
    EXPECT_EQ(at(l.width - 3, l.stripTop), C::kStripEdge);
    EXPECT_EQ(at(l.width - 3, l.stripTop + 2), C::kStrip);
    // OK has the focus: two rows of the accent; Cancel is hovered: one.
    const host::BoxRect ok = l.buttons[0], cancel = l.buttons[1];
    EXPECT_EQ(ok.Width(), cancel.Width());
    for (int d : {0, 1}) {
        EXPECT_EQ(at(ok.left + 5, ok.top + d), C::kAccent);
        EXPECT_EQ(at(ok.left + d, ok.top + 5), C::kAccent);
        EXPECT_EQ(at(ok.right - 1 - d, ok.bottom - 6), C::kAccent);
    }
    EXPECT_EQ(at(ok.left + 3, ok.top + 3), C::kFace);
    EXPECT_EQ(at(cancel.left + 5, cancel.top), C::kAccent);
    EXPECT_EQ(at(cancel.left + 5, cancel.top + 1), C::kHoverFace);
    EXPECT_EQ(at(ok.left - 1, ok.top + 5), C::kStrip) << "nothing drawn beside a button";
}

// Where nothing can be shown (SDL's dummy driver of headless runs) a box
// neither waits nor fails silently: it says on standard error what it would
// have asked and why it could not, and answers as its dismissal would.
TEST(MessageBoxHeadless, AnswersAtOnceAndLogsTheQuestion) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    host::SetMessageBoxHook(nullptr);
    struct Case {
        UINT type;
        int answer;
    } cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL | MB_ICONINFORMATION, IDCANCEL}, {MB_ICONERROR, IDOK}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(host::MessageBox(nullptr, u8"ロードしますか？"_sj, "Q", c.type), c.answer);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[Q] ロードしますか？ (no message box: no display"), std::string::npos) << err;
    }
    // With the video started on that driver, and the window of the real backend.
    HWND w = MakeSdlWindow("headless", 320, 240);
    ASSERT_NE(w, nullptr);
    host::ShowWindow(w, SW_SHOW);
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::MessageBox(w, "?", nullptr, MB_OKCANCEL), IDCANCEL);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[Error] ? (no message box: no display (video driver dummy))"), std::string::npos) << err;
    host::DestroyWindow(w);
    host::UseFakeWindowBackend();
}

}  // namespace
