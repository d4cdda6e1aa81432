// The frames that first need FFmpeg: the first sound that needs a decoder
// (an IMA ADPCM wave, as the demo's steps) with nothing of FFmpeg loaded
// (ahead:0), or with the decoders loaded ahead, as a game whose sound
// archives hold compressed sounds has them from its start (1), and the
// frame that starts a movie (the file that TOV_BENCH_MOVIE names, the
// demo's Movie/op.mkv): the player opens it and shows its first picture,
// with nothing loaded before (loaded:0), with the decoders a sound loaded
// (1), or with the libraries that a script playing a movie loads ahead (2).
// Most of the first two is the loading and relocating of the libraries, so
// this program must not link FFmpeg itself. "frame_fraction" is the time divided by the
// 33 ms frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "host/audio/audio.h"
#include "host/codec/ffmpeg_log.h"
#include "host/movie/movie.h"
#include "sound/acm.h"
#include "sound/riff_wave.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 30.0;

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// One second of mono IMA ADPCM at 22050 Hz in blocks of 256 bytes: each
// block's header a bounded step, its nibbles noise.
std::vector<uint8_t> AdpcmWave() {
    constexpr uint16_t kBlock = 256, kSamplesPerBlock = 505;
    constexpr int kBlocks = 44;
    std::mt19937 gen(7);
    std::vector<uint8_t> data;
    for (int i = 0; i < kBlocks; ++i) {
        Put16(data, static_cast<uint16_t>(gen() & 0x3FFF));
        data.push_back(static_cast<uint8_t>(gen() % 89));
        data.push_back(0);
        for (int j = 4; j < kBlock; ++j) data.push_back(static_cast<uint8_t>(gen()));
    }
    std::vector<uint8_t> f;
    for (char c : {'R', 'I', 'F', 'F'}) f.push_back(static_cast<uint8_t>(c));
    Put32(f, static_cast<uint32_t>(4 + 8 + 20 + 8 + data.size()));
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) f.push_back(static_cast<uint8_t>(c));
    Put32(f, 20);
    Put16(f, 0x11);
    Put16(f, 1);
    Put32(f, 22050);
    Put32(f, 22050u * kBlock / kSamplesPerBlock);
    Put16(f, kBlock);
    Put16(f, 4);
    Put16(f, 2);
    Put16(f, kSamplesPerBlock);
    for (char c : {'d', 'a', 't', 'a'}) f.push_back(static_cast<uint8_t>(c));
    Put32(f, static_cast<uint32_t>(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

void FrameFraction(benchmark::State& s) {
    s.counters["frame_fraction"] =
        benchmark::Counter(kFrameSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Opens the converter and converts the whole sound, as a static buffer does.
bool ConvertOnce(const RiffWave& w) {
    CAcm acm;
    if (acm.OpenAcm(w.Format(), w.samples, w.sampleBytes) != 0) return false;
    std::vector<uint8_t> out(acm.GetConvertedSize());
    return acm.ConvertAll(out.data()) == 0;
}

void BM_FirstCompressedSound(benchmark::State& state) {
    const std::vector<uint8_t> file = AdpcmWave();
    RiffWave w;
    if (ReadRiffWave(file.data(), static_cast<uint32_t>(file.size()), &w) != kRiffWaveOk) {
        state.SkipWithError("the wave does not read");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        host::UnloadIdleFfmpeg();
        if (state.range(0)) {
            host::PrefetchSoundDecoders();
            host::WaitForFfmpegPrefetch();
        }
        state.ResumeTiming();
        if (!ConvertOnce(w)) {
            state.SkipWithError("the converter did not convert");
            return;
        }
    }
    FrameFraction(state);
}
BENCHMARK(BM_FirstCompressedSound)->ArgName("ahead")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MovieStart(benchmark::State& state) {
    const char* path = std::getenv("TOV_BENCH_MOVIE");
    if (!path) {
        state.SkipWithError("TOV_BENCH_MOVIE names no movie");
        return;
    }
    const std::vector<uint8_t> file = AdpcmWave();
    RiffWave w;
    ReadRiffWave(file.data(), static_cast<uint32_t>(file.size()), &w);
    host::NullAudio output;
    host::AudioDevice* device = nullptr;
    host::DirectSoundCreate(&device);
    std::vector<uint8_t> frame;
    for (auto _ : state) {
        state.PauseTiming();
        host::UnloadIdleFfmpeg();
        if (state.range(0) == 1) ConvertOnce(w);
        if (state.range(0) == 2) {
            host::PrefetchMovieLibraries();
            host::WaitForFfmpegPrefetch();
        }
        state.ResumeTiming();
        std::unique_ptr<host::Movie> movie = host::OpenMovie(path);
        if (!movie) {
            state.SkipWithError("the movie did not open");
            break;
        }
        frame.resize(static_cast<size_t>(movie->Width()) * movie->Height() * 4);
        movie->Run();
        movie->Update(frame.data(), movie->Width() * 4, movie->Width(), movie->Height(),
                      host::PresentFormat::Xrgb8888);
        state.PauseTiming();
        movie.reset();
        state.ResumeTiming();
    }
    if (device) device->Release();
    FrameFraction(state);
}
BENCHMARK(BM_MovieStart)->ArgName("loaded")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
