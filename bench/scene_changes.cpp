// The frames of the scene changes the demo makes, as the game runs them: a
// new game started, then frame after frame of the task list (both phases and
// the frame's end) while the script loads pictures and starts a transition
// or the weather. The time reported is the longest frame's own work
// among the first frames of the change, without the pacing's sleep and
// without presenting; "frame_fraction" is that time divided by the 33 ms
// frame and "longest_frame" its number after the start. The pictures are
// smooth, with a little noise, so that they shrink in the archive about as
// much as the demo's do. Run it with SDL_AUDIODRIVER=dummy where there is no
// sound device.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/data/system_data.h"
#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/system/files.h"
#include "host/system/system.h"
#include "host/text/sj_literal.h"
#include "host/window/fake_window_backend.h"
#include "host/window/message_box.h"
#include "platform/app/tov_app.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/lookup_tables.h"
#include "platform/files/archive.h"
#include "platform/files/archive_builder.h"
#include "resources/resources.h"
#include "screens/screens.h"
#include "sound/sound_channel.h"
#include "game_bench_support.h"
#include "support/bmp_writer.h"
#include "support/sound_writer.h"
#include "text/text_renderer.h"

namespace {

using benchsupport::BenchApp;

constexpr double kFrameSeconds = 1.0 / 30.0;
constexpr int kFrames = 12;

// Gradients with a few bits of noise, the alpha of a character a soft
// ellipse: LZSS finds runs in them as in drawn pictures.
std::vector<uint8_t> Picture(int w, int h, uint32_t seed, bool alpha) {
    testsupport::BmpPicture p = testsupport::MakeTestPicture(w, h, seed, alpha);
    uint32_t noise = seed * 2654435761u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const size_t at = static_cast<size_t>(y) * w + x;
            const int n = static_cast<int>((noise >> 29) & 3);
            p.bgr[at * 3 + 0] = static_cast<uint8_t>((x * 255 / w + n) & 0xFF);
            p.bgr[at * 3 + 1] = static_cast<uint8_t>((y * 255 / h + seed * 40) & 0xFF);
            p.bgr[at * 3 + 2] = static_cast<uint8_t>(((x + y) * 128 / (w + h) + seed * 20) & 0xFF);
            if (alpha) {
                const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
                const double d = dx * dx + dy * dy;
                p.alpha[at] = d >= 1 ? 0 : d < 0.8 ? 255 : static_cast<uint8_t>((1 - d) * 1275);
            }
        }
    return alpha ? testsupport::WriteBmp32(p) : testsupport::WriteBmp24(p);
}

// Runs body inside an application whose archives hold the pictures and the
// story; the title is up, as before the click that starts a new game.
void InApp(const std::string& story, const std::function<void(BenchApp&, const std::filesystem::path&)>& body) {
    benchsupport::InGameApp("tov-bench-scene-changes",
                            {{"start_base_A.bmp", Picture(800, 600, 1, false)},
                             {"TITLE_PARTS.BMP", Picture(1600, 864, 2, true)},
                             {"WIN_PARTS.BMP", Picture(800, 266, 3, true)},
                             {u8"場所選択パーツ.bmp"_sj, Picture(326, 230, 4, true)},
                             {"M_FRAME_A.BMP", Picture(800, 171, 5, true)},
                             {"bg_a.bmp", Picture(800, 600, 6, false)},
                             {"bg_b.bmp", Picture(800, 600, 7, false)},
                             {"chara.bmp", Picture(300, 500, 8, true)},
                             {"yuki.bmp", Picture(16, 16, 9, false)},
                             {"mask_window.bmp", Picture(800, 600, 10, false)},
                             {"ov_sepia.bmp", Picture(800, 600, 11, false)}},
                            story, body);
}

// Each iteration starts the story again and times its first frames one by
// one; the iteration's time is the longest of them. before runs ahead of
// each start, untimed.
void RunStory(benchmark::State& state, const std::string& story, const std::function<void()>& before = {}) {
    InApp(story, [&](BenchApp& app, const std::filesystem::path&) {
        CGameMain* scene = app.GetGameMain();
        CTaskList* tasks = app.GetTaskList();
        int longestAt = 0;
        for (auto _ : state) {
            if (before) before();
            scene->NewGame("main.txt");
            scene->Start();
            double longest = 0;
            for (int f = 1; f <= kFrames; ++f) {
                const auto t0 = std::chrono::steady_clock::now();
                tasks->RunPhase(0);
                tasks->RunPhase(1);
                tasks->EndFrame();
                const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (s > longest) {
                    longest = s;
                    longestAt = f;
                }
            }
            state.SetIterationTime(longest);
        }
        state.counters["longest_frame"] = longestAt;
        state.counters["frame_fraction"] = benchmark::Counter(
            kFrameSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    });
}

// The story's first picture and the cross-fade to it.
void BM_CrossFadeIn(benchmark::State& state) {
    RunStory(state, "<BgSet bg_a.bmp>\r\n<UpDate Cross,1000>\r\nfirst page\r\n<KW>\r\n#\r\n");
}

// A new background and a character, then the game's first circle, which
// builds the circle's tables.
void BM_CircleIn(benchmark::State& state) {
    RunStory(state,
             "<BgSet bg_a.bmp>\r\n<UpDate Normal>\r\n<BgSet bg_b.bmp>\r\n<ChrSet 0,chara.bmp>\r\n"
             "<ChrSetXY 0,220,40>\r\n<UpDate Circle,Inside,800>\r\nfirst page\r\n<KW>\r\n#\r\n",
             [] { g_LookupTables.BuildDeferred(800, 600); });
}

// The overlay, a new background through a cross-fade, then the snow behind
// its window mask.
void BM_SnowIn(benchmark::State& state) {
    RunStory(state,
             "<MirelEffect ON,ov_sepia.bmp>\r\n<BgSet bg_b.bmp>\r\n<UpDate Cross,0>\r\n"
             "<WeatherMask mask_window.bmp>\r\n<WorldSize 800,600,800>\r\n<CameraPosition 0,0,-6>\r\n"
             "<CameraDirection 0,0,0>\r\n<Snow ON,yuki.bmp>\r\n<SnowPow 200>\r\nfirst page\r\n<KW>\r\n#\r\n");
}

// The first page of a new game, as the click on the title starts it.
void BM_NewGameFirstFrames(benchmark::State& state) {
    RunStory(state, "<BgSet bg_a.bmp>\r\n<ChrSet 0,chara.bmp>\r\n<UpDate Cross,0>\r\nfirst page\r\n<KW>\r\n#\r\n");
}

// A story that starts its music at once and plays a movie later: the
// movie's libraries are mapped on their own thread from the new game on,
// while the first frame starts the run's first streamed sound. The time is
// that first frame's; "longest_ms" is the longest of the first frames.
// Only a run's first iteration meets the first start of a streamed sound,
// so the benchmark makes one: run the program several times for figures.
void BM_FirstStreamBesideAMovie(benchmark::State& state) {
    const std::string story =
        "<SndPlay bgm01,music.ogg,loop>\r\n<BgSet bg_a.bmp>\r\n<UpDate Cross,0>\r\nfirst page\r\n<KW>\r\n"
        "<MoviePlay op.mkv>\r\n#\r\n";
    const std::string bgm = (std::filesystem::temp_directory_path() / "tov-bench-first-stream.arc").string();
    const std::vector<int16_t> tone = testsupport::Tone(44100 * 4, 2, 44100, 440);
    if (!benchsupport::WriteArchive(bgm, "BGM", {{"music.ogg", testsupport::OggFile(tone, 44100, 2)}})) {
        state.SkipWithError("no music archive");
        return;
    }
    InApp(story, [&](BenchApp& app, const std::filesystem::path&) {
        CArchive* music = app.GetBgmArchive();
        music->SetKey("BGM");
        if (music->Open(bgm) != 1) {
            state.SkipWithError("music archive unreadable");
            return;
        }
        CSoundChannel* channel = app.GetGameSystem()->GetSoundChannel(0);
        channel->SetArchive(music);
        CGameMain* scene = app.GetGameMain();
        CTaskList* tasks = app.GetTaskList();
        for (auto _ : state) {
            scene->NewGame("main.txt");
            scene->Start();
            double first = 0, longest = 0;
            for (int f = 1; f <= kFrames; ++f) {
                const auto t0 = std::chrono::steady_clock::now();
                tasks->RunPhase(0);
                tasks->RunPhase(1);
                tasks->EndFrame();
                const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (f == 1) first = s;
                longest = std::max(longest, s);
            }
            if (!channel->GetBuffer()->IsPlaying()) state.SkipWithError("the music did not start");
            state.SetIterationTime(first);
            state.counters["longest_ms"] = longest * 1000;
        }
        channel->Stop();
    });
    std::filesystem::remove(bgm);
}

BENCHMARK(BM_CrossFadeIn)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CircleIn)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnowIn)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewGameFirstFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStreamBesideAMovie)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
