// One frame of snow, leaves and rain over an 800 x 600 back buffer in layout
// 8888: the camera view, the copy of the start picture, every particle moved
// and projected, and every particle drawn (half the screen under the weather
// mask), at the count a script's "ON" gives (120) and at the largest count a
// script may ask for. The particles have fallen for a while first, so they
// are spread over the box as in play. "frame_fraction" is the time per frame
// divided by the 3 ms goal.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "effects/leaf_effect.h"
#include "effects/rain_effect.h"
#include "effects/snow_effect.h"
#include "game/game_app.h"
#include "host/system/system.h"
#include "host/timer/clock.h"
#include "platform/draw/alpha_plane.h"
#include "platform/files/archive.h"
#include "platform/files/archive_builder.h"
#include "stand/game_stand.h"

namespace {

constexpr double kGoalSeconds = 0.003;
constexpr int kWarmUpFrames = 600;

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 24-bit BMP of one colour.
std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const size_t pitch = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> f(54 + pitch * h, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 2, static_cast<uint32_t>(f.size()));
    Put32(f, 10, 54);
    Put32(f, 14, 40);
    Put32(f, 18, static_cast<uint32_t>(w));
    Put32(f, 22, static_cast<uint32_t>(h));
    f[26] = 1;
    f[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &f[54 + y * pitch + static_cast<size_t>(x) * 3];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return f;
}

// The game's weather effects drawing on its back buffer, the start picture
// the back buffer itself as in play.
struct World {
    std::filesystem::path folder;
    CGameApp& app = stand::Game();
    CArchive pictures;
    CDirectDrawSurface& back = *app.GetDraw()->GetBackBuffer();
    CAlphaPlane mask;
    host::FakeClock clock{1000};

    World() {
        back.FillRect(0, 0, 800, 600, 30, 40, 50);
        mask.Create(800, 600);
        mask.Fill(0);
        mask.FillRect(0, 300, 800, 300, 255);

        CArchiveBuilder b;
        b.SetKey("BENCHKEY");
        b.Add("yuki.bmp", Solid(16, 16, 60, 60, 60));
        for (const LeafPicture& l : kLeafPictures)
            b.Add(l.file, Solid(l.frameWidth * l.frames, l.frameHeight, 200, 80, 40));
        std::vector<uint8_t> file;
        b.Build(file);
        folder = std::filesystem::temp_directory_path() / ("tov_bench_weather_" + std::to_string(host::Rand()));
        std::filesystem::create_directories(folder);
        const std::filesystem::path arc = folder / "pict.arc";
        std::ofstream(arc, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                   static_cast<std::streamsize>(file.size()));
        pictures.SetKey("BENCHKEY");
        pictures.Open(arc.string());
    }
    ~World() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

World& TheWorld() {
    static World w;
    return w;
}

// One update frame of the effect after the warm-up; the clock steps by the
// update interval so that every measured frame moves the particles too.
template <class Effect>
void RunFrames(benchmark::State& state, Effect& effect, uint32_t step) {
    World& w = TheWorld();
    for (int i = 0; i < kWarmUpFrames; ++i) {
        w.clock.Advance(step);
        effect.EventProc();
    }
    for (auto _ : state) {
        w.clock.Advance(step);
        effect.EventProc();
        benchmark::ClobberMemory();
    }
    state.counters["frame_fraction"] =
        benchmark::Counter(kGoalSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    effect.Stop();
    stand::ForgetTasks();
}

void SnowFrame(benchmark::State& state) {
    World& w = TheWorld();
    host::Srand(1);
    CSnowEffect& snow = *w.app.GetSnowEffect();
    snow.SetPictureArchive(&w.pictures);
    snow.Start(static_cast<int>(state.range(0)), &w.back, "yuki.bmp", &w.mask, 0);
    RunFrames(state, snow, 32);
}

void LeafFrame(benchmark::State& state) {
    World& w = TheWorld();
    host::Srand(1);
    CLeafEffect& leaves = *w.app.GetLeafEffect();
    leaves.SetPictureArchive(&w.pictures);
    leaves.Start(static_cast<int>(state.range(0)), &w.back, static_cast<int>(state.range(1)), &w.mask, 0);
    RunFrames(state, leaves, 33);
}

void RainFrame(benchmark::State& state) {
    World& w = TheWorld();
    host::Srand(1);
    CRainEffect& rain = *w.app.GetRainEffect();
    rain.Start(static_cast<int>(state.range(0)), &w.back, &w.mask, 0);
    RunFrames(state, rain, 64);
}

BENCHMARK(SnowFrame)->Arg(120)->Arg(kMaxWeatherParticles)->Unit(benchmark::kMicrosecond);
BENCHMARK(LeafFrame)->Args({120, 0})->Args({120, 1})->Args({kMaxWeatherParticles, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(RainFrame)->Arg(120)->Arg(kMaxWeatherParticles)->Unit(benchmark::kMicrosecond);

}  // namespace
