// The game application brought up on the fake window with archives of small
// solid pictures, driven frame by frame from a test body: no install, no
// frame loop of its own. Message boxes, log lines and the clock are fakes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "game/game_app.h"
#include "game/game_system.h"
#include "host/audio/audio.h"
#include "host/system/system.h"
#include "host/timer/clock.h"
#include "host/window/fake_window_backend.h"
#include "host/window/message_box.h"
#include "platform/app/mouse.h"
#include "platform/app/tov_app.h"
#include "platform/app/tov_window.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/display_task.h"
#include "platform/files/archive.h"
#include "resources/main_menu.h"
#include "resources/resources.h"
#include "screens/extra_data.h"
#include "sound/sound_channel.h"
#include "support/cp932.h"
#include "support/archive_writer.h"
#include "support/bmp_writer.h"
#include "support/colour.h"
#include "support/draw_fixture.h"
#include "support/pictures.h"
#include "support/sound_writer.h"
#include "support/tasks.h"
#include "support/temp_dir.h"
#include "text/text_renderer.h"

namespace testsupport {

// A parts picture whose every pixel names its own place: red and green the
// low bytes of x and y, blue 128 plus their high bits (never the key green).
// A look drawn from the wrong source row or column then reads back as that
// place. With alpha >= 0 an alpha block of that value.
inline std::vector<uint8_t> Coordinates(int w, int h, int alpha = -1) {
    BmpPicture p;
    p.width = w;
    p.height = h;
    p.bgr.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p.Pixel(x, y);
            px[0] = static_cast<uint8_t>(128 + (x >> 8) + 8 * (y >> 8));
            px[1] = static_cast<uint8_t>(y & 0xFF);
            px[2] = static_cast<uint8_t>(x & 0xFF);
        }
    if (alpha >= 0) p.alpha.assign(static_cast<size_t>(w) * h, static_cast<uint8_t>(alpha));
    return WriteBmp24(p);
}
struct Place {
    int x, y;
    bool operator==(const Place&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Place& p) { return os << "(" << p.x << ", " << p.y << ")"; }
// The place a pixel of Coordinates came from; (-1, -1) for any other colour.
inline Place PlaceOf(const Rgb& c) {
    if (c.b < 128) return {-1, -1};
    return {c.r + 256 * ((c.b - 128) & 7), c.g + 256 * ((c.b - 128) >> 3)};
}

class ScreenApp : public CGameApp {
public:
    int Run() override {
        if (body) body();
        return 0;
    }
    std::function<void()> body;
};

class ScreenAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = host::UseFakeWindowBackend();
        host::SetMessageBoxHook([this](const host::MessageBoxCall& c) {
            boxes.push_back(c);
            return answer;
        });
        host::SetDiagHook([this](std::string_view line) { logs.emplace_back(line); });
        host::SetDiagEcho(false);
        CTOVApp::SetAppInfo(nullptr, nullptr, "", SW_SHOW, IDI_APP_ICON, IDS_WINDOW_TITLE, IDS_WINDOW_CLASS);
    }
    void TearDown() override {
        host::SetMessageBoxHook({});
        host::SetDiagHook({});
        host::SetDiagEcho(true);
        SetAppForTest(nullptr);
    }

    // Runs body inside the application, with the archives open, the tables,
    // variables and settings loaded and the glyph renderer ready.
    void RunWith(std::function<void()> body) {
        pictures.SetKey("PICT");
        scripts.SetKey("SCRIPT");
        scripts.Add("name.csv", "r,g,b,name\r\n");
        ASSERT_TRUE(pictures.WriteTo(temp.File("pict.arc")));
        ASSERT_TRUE(scripts.WriteTo(temp.File("script.arc")));
        for (auto [w, file] : {std::pair{&bgm, "bgm.arc"}, std::pair{&se, "se.arc"}, std::pair{&voices, "voice.arc"}}) {
            w->SetKey("SOUND");
            ASSERT_TRUE(w->WriteTo(temp.File(file)));
        }
        ScreenApp game;
        bool ran = false;
        game.body = [&] {
            ran = true;
            app = &game;
            CArchive* p = game.GetPictureArchive();
            p->SetKey("PICT");
            ASSERT_EQ(p->Open(temp.File("pict.arc")), 1);
            GetDirectDrawManager()->SetArchive(p);
            CArchive* s = game.GetScriptArchive();
            s->SetKey("SCRIPT");
            ASSERT_EQ(s->Open(temp.File("script.arc")), 1);
            for (auto [a, file] : {std::pair{game.GetBgmArchive(), "bgm.arc"}, std::pair{game.GetSeArchive(), "se.arc"},
                                   std::pair{game.GetVoiceArchive(), "voice.arc"}}) {
                a->SetKey("SOUND");
                ASSERT_EQ(a->Open(temp.File(file)), 1);
            }
            CGameSystem* system = game.GetGameSystem();
            system->SetScriptArchive(s);
            // Bound as the game binds them once its archives are open.
            for (int i = 0; i < 11; ++i) {
                CSoundChannel* c = system->GetSoundChannel(i);
                if (i <= 1) {
                    c->SetArchive(game.GetBgmArchive());
                } else if (i <= 4) {
                    c->SetArchive(game.GetSeArchive());
                    c->SetFallbackArchive(game.GetVoiceArchive());
                } else {
                    c->SetArchive(game.GetVoiceArchive());
                }
            }
            ASSERT_EQ(system->GetSystemData().AllocStateBuffers(), 1);
            system->GetSystemData().SetDefaults(system->GetSystemData().GetSettings(), 0);
            ASSERT_EQ(system->LoadVariableCsv("num.csv"), 1);
            if (s->Find("extra_cg.csv")) {
                ASSERT_EQ(game.GetExtraData()->Load(s), 1);
            }
            game.GetWindow()->SetMenu(LoadMainMenu());
            game.GetTextRenderer()->Init();
            game.GetTaskList()->AddTask(game.GetDraw(), kPriorityDraw);
            boxes.clear();
            body();
            game.GetTaskList()->RemoveAllTasks();
            game.GetExtraData()->Clear();
            system->GetSystemData().FreeStateBuffers();
            app = nullptr;
        };
        game.Init(800, 600, DDSCAPS_SYSTEMMEMORY, gdiMode);
        GetDirectDrawManager()->ClearSurfaceList();
        // The application starts once per test: a second call would pass
        // without running anything.
        EXPECT_TRUE(ran) << "the application did not run the test's body";
    }

    // One frame of the application's loop, then the clock moves on.
    void Frame(uint32_t ms = 33) {
        app->GetTaskList()->RunPhase(0);
        app->GetTaskList()->RunPhase(1);
        app->GetTaskList()->EndFrame();
        clock.Advance(ms);
    }
    void Frames(int n, uint32_t ms = 33) {
        for (int i = 0; i < n; ++i) Frame(ms);
    }
    LRESULT Send(UINT message, int x, int y) {
        g_Mouse.SetPosition(x, y);
        return app->GetWindow()->GetTargetList()->Dispatch(app->GetWindowHandle(), message, 0, MAKELPARAM(x, y));
    }
    void MoveTo(int x, int y) { Send(WM_MOUSEMOVE, x, y); }
    LRESULT Click(int x, int y) {
        MoveTo(x, y);
        Send(WM_LBUTTONDOWN, x, y);
        return Send(WM_LBUTTONUP, x, y);
    }
    // Two seconds of tone under each name: long enough to be playing still at
    // the end of a test, since the null output mixes only when asked.
    static void AddSounds(ArchiveWriter& archive, std::initializer_list<const char*> names) {
        const std::vector<uint8_t> wave = PcmWave(Tone(2 * 22050, 1, 22050, 440), 22050, 1);
        for (const char* n : names) archive.Add(n, wave);
    }
    CDirectDrawSurface* Back() { return app->GetDraw()->GetBackBuffer(); }
    Rgb At(int x, int y) {
        const uint32_t v = GetRaw(*Back(), x, y);
        return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
    }
    int32_t Variable(const char* name) { return app->GetGameSystem()->GetVariables().GetValue(name); }
    host::MenuItem* MenuItem(UINT id) { return host::FindMenuItem(host::GetMenu(app->GetWindowHandle()), id); }

    // Before the application, whose sound manager opens it.
    host::NullAudio audio;
    TempDir temp;
    ArchiveWriter bgm, se, voices;
    ArchiveWriter pictures;
    ArchiveWriter scripts;
    host::FakeClock clock{1000};
    ScreenApp* app = nullptr;
    // The window layer's fake: where the layer warped the pointer, and more.
    host::FakeWindowBackend* fake = nullptr;
    int answer = IDOK;
    // 0 draws through DirectDraw, whose movies play through DirectShow.
    int gdiMode = 1;
    std::vector<host::MessageBoxCall> boxes;
    std::vector<std::string> logs;
};

}  // namespace testsupport
