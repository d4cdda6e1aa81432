// A long headless run of the whole game on the fake window and the null audio
// output, with seeded random input: clicks, the right button, the wheel, keys,
// Ctrl held, drags on the settings screen's sliders, saves and loads into
// slots through the save screen, returns to the title. It watches the resident
// memory and fails when it grows after the warm-up, when a save or a load
// fails, or when the game ends before its frames are done.
//
// The resident size swings by tens of megabytes from one moment to the next
// (pictures loaded for a screen and dropped, the sanitizer's quarantine of
// freed blocks filling and emptying), so growth is the rise of the typical
// size: the median of the last third of the samples after the warm-up over
// that of the first third. A leak lifts the one above the other; a swing
// does not.
//
//   torvelun-soak [--frames N] [--seed S] [--warmup SECONDS] [--max-growth MB]
//
// The install comes from TORVELUN_INSTALL_INFO as for the game. A frame is
// one pass of the game's loop; the clock is the fake one, so the game's own
// time runs as fast as the machine allows.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/audio/audio.h"
#include "host/text/sj_literal.h"
#include "host/timer/clock.h"
#include "host/window/fake_window_backend.h"
#include "host/window/message_box.h"
#include "host/window/window.h"
#include "platform/app/tov_app.h"
#include "resources/main_menu.h"
#include "screens/screens.h"

namespace {

constexpr int kBar = 20;  // the menu bar's rows above the client

long Median(std::vector<long> v) {
    if (v.empty()) return -1;
    std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

long ResidentKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

struct Options {
    uint64_t frames = 100000;
    uint64_t seed = 0;
    bool seeded = false;
    double warmup = 60.0;
    long maxGrowthMb = 16;
};

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (a == "--frames") o.frames = std::strtoull(v, nullptr, 10);
        else if (a == "--seed") o.seed = std::strtoull(v, nullptr, 10), o.seeded = true;
        else if (a == "--warmup") o.warmup = std::strtod(v, nullptr);
        else if (a == "--max-growth") o.maxGrowthMb = std::strtol(v, nullptr, 10);
        else return false;
    }
    return o.frames > 0;
}

struct Step {
    uint64_t frame;  // the frame at which it is sent
    host::NativeEvent event;
    UINT command = 0;  // a menu command instead of the event
};

class Player {
public:
    Player(uint64_t seed, host::FakeWindowBackend* window) : m_Random(seed), m_pWindow(window) {}

    // Called once per frame of the game's loop.
    void Frame(uint64_t frame) {
        m_nFrame = frame;
        while (!m_Steps.empty() && m_Steps.front().frame <= frame) {
            Step s = m_Steps.front();
            m_Steps.pop_front();
            if (std::getenv("SOAK_TRACE"))
                std::printf("soak: frame %llu, %s: %s %d %d %d %d\n", static_cast<unsigned long long>(frame), Place(),
                            s.command ? "command" : "event", s.command ? static_cast<int>(s.command) : s.event.type,
                            s.event.x, s.event.y - kBar, static_cast<int>(s.event.vk) + s.event.button * 1000);
            if (s.command) {
                if (HWND w = GetAppWindow()) host::PostMessage(w, WM_COMMAND, s.command, 0);
            } else {
                m_pWindow->pending.push_back(s.event);
            }
        }
        if (!m_Steps.empty() || !GetApp() || !GetAppWindow()) return;
        // A pause between the player's acts, mostly short.
        if (Chance(0.5)) return;
        if (m_pWindow->fullscreen) {
            Key(VK_F4);
            return;
        }
        Act();
    }

    static const char* Where() { return Place(); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_Random) < p; }
    int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_Random); }

    int loads = 0, titles = 0;

private:
    void Push(uint64_t after, host::NativeEvent e) {
        const uint64_t at = (m_Steps.empty() ? m_nFrame : m_Steps.back().frame) + after;
        m_Steps.push_back({at, e});
    }
    void Command(UINT id) { m_Steps.push_back({m_nFrame, {}, id}); }
    host::NativeEvent At(host::NativeEvent::Type t, int x, int y) {
        host::NativeEvent e{};
        e.type = t;
        e.x = x;
        e.y = y + kBar;
        return e;
    }
    void Click(int x, int y, int button = 1) {
        m_nX = x, m_nY = y;
        Push(1, At(host::NativeEvent::MouseMove, x, y));
        auto down = At(host::NativeEvent::ButtonDown, x, y);
        down.button = button;
        down.buttons = button == 1 ? MK_LBUTTON : MK_RBUTTON;
        Push(Between(1, 3), down);
        auto up = At(host::NativeEvent::ButtonUp, x, y);
        up.button = button;
        Push(Between(1, 4), up);
    }
    void Drag(int x0, int y0, int x1, int y1) {
        Push(1, At(host::NativeEvent::MouseMove, x0, y0));
        auto down = At(host::NativeEvent::ButtonDown, x0, y0);
        down.button = 1;
        down.buttons = MK_LBUTTON;
        Push(1, down);
        for (int i = 1; i <= 6; ++i) {
            auto move = At(host::NativeEvent::MouseMove, x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6);
            move.buttons = MK_LBUTTON;
            Push(1, move);
        }
        auto up = At(host::NativeEvent::ButtonUp, x1, y1);
        up.button = 1;
        Push(1, up);
    }
    void Wheel(int notches) {
        auto e = At(host::NativeEvent::Wheel, m_nX, m_nY);
        e.wheel = notches;
        Push(1, e);
    }
    void Key(WPARAM vk, int hold = 1) {
        host::NativeEvent down{};
        down.type = host::NativeEvent::KeyDown;
        down.vk = vk;
        down.ctrl = vk == VK_CONTROL;
        Push(1, down);
        host::NativeEvent up = down;
        up.type = host::NativeEvent::KeyUp;
        up.ctrl = false;
        Push(hold, up);
    }

    // Where the game is, for the log.
    static const char* Place() {
        CGameApp* app = GetGameApp();
        if (!app) return "-";
        CTaskList* tasks = app->GetTaskList();
        if (tasks->HasTask(app->GetSaveLoadScreen())) return "save/load screen";
        if (tasks->HasTask(app->GetSystemScreen())) return "settings";
        if (app->GetGameSystem()->GetHistory() && tasks->HasTask(app->GetGameSystem()->GetHistory())) return "backlog";
        if (app->GetGameMain()->IsActive()) return "story";
        if (tasks->HasTask(app->GetTitleScreen())) {
            static char title[64];
            std::snprintf(title, sizeof title, "title (state %d%s)", app->GetTitleScreen()->GetState(),
                          app->GetTitleScreen()->m_WaitLink.IsBlocked() ? ", waiting" : "");
            return title;
        }
        return "elsewhere";
    }

    void Act() {
        CGameApp* app = GetGameApp();
        CTaskList* tasks = app->GetTaskList();
        if (tasks->HasTask(app->GetSaveLoadScreen())) return OnSaveScreen();
        if (tasks->HasTask(app->GetSystemScreen())) return OnSystemScreen();
        if (!app->GetGameMain()->IsActive() && tasks->HasTask(app->GetTitleScreen())) return OnTitle();
        if (app->GetGameMain()->IsActive()) return OnScene();
        Anything();
    }

    void Anything() {
        const int r = Between(0, 9);
        if (r < 5) Click(Between(0, 799), Between(0, 599), Chance(0.8) ? 1 : 3);
        else if (r < 7) Key(Pick({VK_RETURN, VK_ESCAPE, VK_SPACE, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT}));
        else Wheel(Chance(0.5) ? 1 : -1);
    }

    WPARAM Pick(std::initializer_list<WPARAM> keys) {
        return keys.begin()[Between(0, static_cast<int>(keys.size()) - 1)];
    }

    void OnTitle() {
        const int r = Between(0, 9);
        // The bands: new game most often, then load and settings; extras and
        // exit (whose question is refused) now and then.
        static constexpr int kItems[] = {0, 0, 0, 0, 1, 1, 2, 3, 4, 5};
        if (r < 7) Click(Between(45, 270), 262 + 50 * kItems[Between(0, 9)] + Between(0, 40));
        else if (r < 9) Key(Pick({VK_RETURN, VK_UP, VK_DOWN}));
        else Anything();
    }

    void OnScene() {
        const int r = Between(0, 99);
        if (r < 40) {
            Click(Between(20, 780), Between(300, 590));  // on through the pages and choices
        } else if (r < 50) {
            Wheel(-1);
        } else if (r < 53) {
            Wheel(1);  // the backlog; a click or the wheel closes it again
        } else if (r < 60) {
            Key(Pick({VK_RETURN, VK_UP, VK_DOWN, VK_SPACE, VK_F7, VK_F8, VK_PRIOR, VK_ESCAPE}));
        } else if (r < 64) {
            Key(VK_CONTROL, Between(5, 120));  // skips while held
        } else if (r < 70) {
            Click(Between(20, 780), Between(20, 580), 3);  // the button bar
        } else if (r < 84) {
            // The bar's buttons: save and load most, then the backlog, the
            // settings, close, title; exit (refused) rarely.
            static constexpr int kButtons[] = {0, 0, 0, 1, 1, 1, 2, 3, 4, 5, 6};
            Click(Between(20, 780), 500, 3);
            Click(45 + kButtons[Between(0, 10)] * 104 + Between(0, 78), Between(395, 433));
        } else if (r < 88) {
            Key(VK_F5);
        } else if (r < 90) {
            Command(Pick({IDM_SAVE, IDM_LOAD, IDM_SYSTEM, IDM_RETURN_TO_TITLE}));
        } else if (r < 93) {
            Click(Between(706, 798), Pick({505, 540, 573}));  // the hide, auto and skip icons
        } else {
            Anything();
        }
    }

    void OnSaveScreen() {
        const int r = Between(0, 9);
        if (r < 6) {
            Click(Between(120, 690), 64 + 95 * Between(0, 4) + Between(6, 86));  // a slot
        } else if (r < 8) {
            Click(Between(8, 80), 95 + 40 * Between(0, 9) + Between(4, 30));  // a page's tab
        } else if (r < 9) {
            Chance(0.5) ? Click(Between(696, 792), Between(548, 596)) : Click(400, 300, 3);  // back
        } else {
            Anything();
        }
    }

    void OnSystemScreen() {
        const int r = Between(0, 9);
        if (r < 3) {
            static constexpr int kTops[] = {91, 116, 176, 201, 226, 251, 276, 301};
            const int top = kTops[Between(0, 7)];
            Drag(Between(580, 700), top + 10, Between(560, 720), top + 10 + Between(-30, 30));
        } else if (r < 4) {
            Drag(Between(164, 284), 127, Between(150, 300), 127);
        } else if (r < 7) {
            static constexpr int kRows[] = {189, 209, 284, 304, 324, 399, 419, 494, 514, 534};
            Click(Between(150, 300), kRows[Between(0, 9)] + Between(2, 16));
        } else if (r < 9) {
            // Back most, title now and then, exit (refused) rarely.
            static constexpr int kRows[] = {494, 494, 494, 514, 534};
            Click(Between(490, 640), kRows[Between(0, 4)] + Between(2, 16));
        } else {
            Chance(0.5) ? Click(400, 300, 3) : Anything();
        }
    }

    std::mt19937_64 m_Random;
    host::FakeWindowBackend* m_pWindow;
    std::deque<Step> m_Steps;
    uint64_t m_nFrame = 0;
    int m_nX = 400, m_nY = 300;
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: torvelun-soak [--frames N] [--seed S] [--warmup SECONDS] [--max-growth MB]\n");
        return 2;
    }
    if (!o.seeded) o.seed = std::random_device{}();
    std::printf("soak: seed %llu, %llu frames\n", static_cast<unsigned long long>(o.seed),
                static_cast<unsigned long long>(o.frames));
    std::fflush(stdout);

    host::FakeWindowBackend* window = host::UseFakeWindowBackend();
    host::NullAudio audio;
    host::FakeClock clock(1000);
    Player player(o.seed, window);

    const std::string exitQuestion = u8"ゲームを終了します、宜しいですか？"_sj;
    const std::string loadQuestion = u8"ロードしますか？"_sj;
    const std::string titleQuestion = u8"タイトルに戻ります、宜しいですか？"_sj;
    const std::string overwriteQuestion = u8"上書きしますか？"_sj;
    bool ending = false;
    uint64_t frame = 0;
    int failures = 0, boxes = 0, overwrites = 0;
    host::SetMessageBoxHook([&](const host::MessageBoxCall& c) {
        ++boxes;
        if (c.text == exitQuestion) return ending ? IDOK : IDCANCEL;
        if (c.caption == "ERROR") {
            std::printf("soak: frame %llu: error box: %s\n", static_cast<unsigned long long>(frame), c.text.c_str());
            ++failures;
            return IDOK;
        }
        const bool yes = player.Chance(0.7);
        if (yes && c.text == loadQuestion) ++player.loads;
        if (yes && c.text == titleQuestion) ++player.titles;
        if (yes && c.text == overwriteQuestion) ++overwrites;
        return yes ? IDOK : IDCANCEL;
    });

    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const std::thread::id mainThread = std::this_thread::get_id();
    std::string saveFolder;
    uint64_t waitingSince = 0;
    long last = 0;
    std::vector<long> samples;  // after the warm-up, every 100 frames
    double warmAt = 0;
    bool done = false;
    clock.onSleep = [&](uint32_t ms) {
        if (std::this_thread::get_id() != mainThread) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return;
        }
        clock.Advance(ms);
        // The output plays as the game's time goes.
        if (host::NullAudio::Current()) audio.Render(static_cast<int>(ms) * 441 / 10);
        // Each pass of the loop sleeps once on this thread: in the frame
        // clock's wait when the pass was early, else in the loop's own pause.
        ++frame;
        if (saveFolder.empty() && GetApp()) saveFolder = GetGameApp()->GetInstallFolder() + "save";
        if (frame % 100 == 0) {
            const double t = seconds();
            if (t >= o.warmup) {
                if (samples.empty()) warmAt = t;
                samples.push_back(ResidentKb());
            }
        }
        if (frame % 1000 == 0) {
            last = ResidentKb();
            const double t = seconds();
            std::printf("soak: frame %llu at %.0f s: VmRSS %ld kB, %s\n", static_cast<unsigned long long>(frame), t, last,
                        Player::Where());
            std::fflush(stdout);
        }
        if (frame == o.frames && !done) {
            done = true;
            ending = true;
            if (HWND w = GetAppWindow()) host::PostMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
            return;
        }
        if (!done) player.Frame(frame);
        // A title that waits for longer than its logo ever takes has lost the
        // fade or pause it waited on: the game no longer answers.
        CGameApp* app = GetApp() ? GetGameApp() : nullptr;
        const bool titleWaits = app && !app->GetGameMain()->IsActive() &&
                                app->GetTaskList()->HasTask(app->GetTitleScreen()) &&
                                app->GetTitleScreen()->m_WaitLink.IsBlocked() &&
                                !app->GetTaskList()->HasTask(app->GetSaveLoadScreen()) &&
                                !app->GetTaskList()->HasTask(app->GetSystemScreen());
        waitingSince = titleWaits ? (waitingSince ? waitingSince : frame) : 0;
        if (!done && waitingSince && frame - waitingSince == 5000) {
            std::printf("soak: FAIL: frame %llu: the game stopped answering: %s since frame %llu\n",
                        static_cast<unsigned long long>(frame), Player::Where(),
                        static_cast<unsigned long long>(waitingSince));
            ++failures;
        }
        if (frame > o.frames + 100000) {
            std::printf("soak: the game did not end after the close request\n");
            std::exit(1);
        }
    };

    const int status = GameMain("");
    host::SetMessageBoxHook(nullptr);
    clock.onSleep = nullptr;

    int slots = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(saveFolder, error))
        if (entry.path().extension() == ".sav") ++slots;
    std::printf("soak: %llu frames in %.0f s, %d boxes; %d slots saved, %d overwrites, %d loads and %d returns to "
                "the title confirmed\n",
                static_cast<unsigned long long>(frame), seconds(), boxes, slots, overwrites, player.loads,
                player.titles);
    long growth = 0;
    const bool measured = samples.size() >= 3;
    if (measured) {
        const size_t third = samples.size() / 3;
        const long first = Median({samples.begin(), samples.begin() + static_cast<ptrdiff_t>(third)});
        const long later = Median({samples.end() - static_cast<ptrdiff_t>(third), samples.end()});
        growth = later - first;
        std::printf("soak: VmRSS after the warm-up (from %.0f s, %zu samples): lowest %ld kB, highest %ld kB, last %ld "
                    "kB; median of the first third %ld kB, of the last third %ld kB (growth %ld kB)\n",
                    warmAt, samples.size(), *std::min_element(samples.begin(), samples.end()),
                    *std::max_element(samples.begin(), samples.end()), samples.back(), first, later, growth);
    } else
        std::printf("soak: the run ended before the warm-up of %.0f s; last VmRSS %ld kB\n", o.warmup, last);
    bool ok = true;
    if (!done) {
        std::printf("soak: FAIL: the game ended at frame %llu, before its %llu frames\n",
                    static_cast<unsigned long long>(frame), static_cast<unsigned long long>(o.frames));
        ok = false;
    }
    if (status != 0) {
        std::printf("soak: FAIL: the game ended with status %d\n", status);
        ok = false;
    }
    if (failures) {
        std::printf("soak: FAIL: %d failures\n", failures);
        ok = false;
    }
    if (measured && growth > o.maxGrowthMb * 1024) {
        std::printf("soak: FAIL: resident memory grew by %ld kB after the warm-up (at most %ld MB)\n", growth,
                    o.maxGrowthMb);
        ok = false;
    }
    std::printf(ok ? "soak: passed (seed %llu)\n" : "soak: failed (seed %llu)\n",
                static_cast<unsigned long long>(o.seed));
    return ok ? 0 : 1;
}
