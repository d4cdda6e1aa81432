// The parts of the exit after OK in the exit question, each on its own: the
// game's shut-down (the settings record and the read-text flags written
// whole, the state reset and its buffers freed), the sound device closed
// while music plays, and the movie libraries unloaded after a movie with the
// wait for their closing. Together they should stay well inside the 0.3 s
// the player waits at most. Run it with SDL_AUDIODRIVER=dummy (or disk)
// where there is no sound device; TOV_BENCH_NO_MOVIE=1 leaves the libraries
// out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/data/system_data.h"
#include "game/game_app.h"
#include "game/game_system.h"
#include "game_bench_support.h"
#include "host/audio/audio.h"
#include "host/codec/ffmpeg_api.h"
#include "host/codec/ffmpeg_log.h"

namespace {

using benchsupport::BenchApp;

void BM_ShutdownWritesTheDataFiles(benchmark::State& state) {
    benchsupport::InGameApp("tov-bench-shutdown", {}, "first page\r\n<KW>\r\n#\r\n",
                            [&](BenchApp& app, const std::filesystem::path& dir) {
                                CSystemData& data = app.GetGameSystem()->GetSystemData();
                                for (auto _ : state) {
                                    state.PauseTiming();
                                    data.AllocStateBuffers();
                                    data.SetDefaults(data.GetSettings(), 0);
                                    state.ResumeTiming();
                                    app.Shutdown();
                                }
                                const auto size = std::filesystem::file_size(dir / "sys" / "system.dat");
                                state.counters["system_dat_bytes"] = static_cast<double>(size);
                            });
}
BENCHMARK(BM_ShutdownWritesTheDataFiles)->Unit(benchmark::kMillisecond)->Iterations(20);

// A second of a looping 44.1 kHz stereo tone, playing when the device goes.
void BM_SoundDeviceCloses(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        host::AudioDevice* device = nullptr;
        if (host::DirectSoundCreate(&device) != host::kDsOk) {
            state.SkipWithError("no sound output (set SDL_AUDIODRIVER=dummy)");
            return;
        }
        host::WaveFormatEx f{1, 2, 44100, 44100 * 4, 4, 16, 0};
        host::BufferDesc d;
        d.dwFlags = 0x80E0;
        d.dwBufferBytes = 44100 * 4;
        d.lpwfxFormat = &f;
        host::SoundBuffer* b = nullptr;
        device->CreateSoundBuffer(d, &b);
        void *p1, *p2;
        uint32_t n1, n2;
        b->Lock(0, d.dwBufferBytes, &p1, &n1, &p2, &n2, 0);
        for (uint32_t i = 0; i < n1 / 2; ++i) static_cast<int16_t*>(p1)[i] = static_cast<int16_t>((i % 100) * 300 - 15000);
        b->Unlock(p1, n1, p2, n2);
        b->Play(0, 0, host::kDsbplayLooping);
        // Let the device's thread run a few periods, as it has by the exit.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
        while (std::chrono::steady_clock::now() < until) {
        }
        state.ResumeTiming();
        b->Stop();
        b->Release();
        device->Release();
    }
}
BENCHMARK(BM_SoundDeviceCloses)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// The libraries a movie loaded, unloaded when it ends, and the wait for the
// closing thread that the program's end joins.
void BM_MovieLibrariesGo(benchmark::State& state) {
    const char* off = std::getenv("TOV_BENCH_NO_MOVIE");
    if (off && std::strcmp(off, "1") == 0) {
        state.SkipWithError("left out");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!host::AcquireFfmpeg()) {
            state.SkipWithError("the movie libraries are missing");
            return;
        }
        state.ResumeTiming();
        host::ReleaseFfmpeg(true);
        host::WaitForFfmpegUnload();
    }
}
BENCHMARK(BM_MovieLibrariesGo)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
