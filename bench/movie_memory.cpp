// What a movie leaves behind: the resident size and the count of mapped
// shared libraries before a movie, while it plays and once it is closed,
// for the movie file that TOV_BENCH_MOVIE names (the demo's Movie/op.mkv).
// It plays as the game plays it: decoded frame by frame into a frame buffer
// of the display's layout, its sound mixed into the device, to its end; once
// alone, once while a compressed sound's converter holds the decoders (a
// looping effect across the movie), once with the decoders loaded ahead for
// the sounds, as a game whose archives hold compressed sounds has them. The goal: back within 5 MiB of before
// once the movie is over; "close_ms" is what the movie's end costs the game's
// thread, "unload_ms" until the libraries are closed on their own thread and
// their pages given back. This program must not link FFmpeg itself, or its
// libraries would be mapped from the start.
#include <benchmark/benchmark.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/audio/audio.h"
#include "host/codec/acm.h"
#include "host/codec/ffmpeg_log.h"
#include "host/movie/movie.h"

namespace {

double ResidentMiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

int MappedLibraries() {
    std::ifstream f("/proc/self/maps");
    std::set<std::string> names;
    std::string line;
    while (std::getline(f, line)) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) names.insert(line.substr(slash));
    }
    return static_cast<int>(names.size());
}

// Returns how long the movie's close took on the calling thread; unloadMs:
// until the libraries' closing on its own thread was over as well.
double PlayToTheEnd(const std::string& path, host::NullAudio& output, double* unloadMs = nullptr) {
    std::unique_ptr<host::Movie> movie = host::OpenMovie(path);
    if (!movie) return 0;
    std::vector<uint8_t> frame(static_cast<size_t>(movie->Width()) * movie->Height() * 4);
    movie->Run();
    // 10 ms of sound a step: the sound's clock drives the frames.
    for (int step = 0; step < 100 * 600; ++step) {
        if (!movie->Update(frame.data(), movie->Width() * 4, movie->Width(), movie->Height(),
                           host::PresentFormat::Xrgb8888))
            break;
        output.Render(441);
    }
    std::vector<uint8_t>().swap(frame);
    const auto start = std::chrono::steady_clock::now();
    movie.reset();
    const double closeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    host::WaitForFfmpegUnload();
    if (unloadMs)
        *unloadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return closeMs;
}

// An IMA ADPCM converter that has converted a block: it holds the decoders.
struct HeldConverter {
    host::HACMSTREAM stream = nullptr;
    HeldConverter() {
        struct {
            host::WaveFormatEx format;
            uint16_t samplesPerBlock;
        } source{{0x11, 1, 22050, 11100, 512, 4, 2}, 1017};
        host::WaveFormatEx pcm{};
        host::AcmFormatSuggest(&source.format, &pcm, sizeof pcm, host::kAcmFormatSuggestWFormatTag);
        if (host::AcmStreamOpen(&stream, &source.format, &pcm, host::kAcmStreamOpenNonRealtime) != host::kAcmOk) {
            stream = nullptr;
            return;
        }
        std::vector<uint8_t> block(512), out(1017 * 2 + 64);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);
        block[2] = block[3] = 0;  // the block's first step index and its reserved byte
        host::AcmStreamHeader h;
        h.pbSrc = block.data();
        h.cbSrcLength = static_cast<uint32_t>(block.size());
        h.pbDst = out.data();
        h.cbDstLength = static_cast<uint32_t>(out.size());
        host::AcmStreamPrepareHeader(stream, &h, 0);
        host::AcmStreamConvert(stream, &h, 0);
        host::AcmStreamUnprepareHeader(stream, &h, 0);
    }
    ~HeldConverter() {
        if (stream) host::AcmStreamClose(stream, 0);
    }
};

void BM_MemoryAfterAMovie(benchmark::State& state) {
    const char* path = std::getenv("TOV_BENCH_MOVIE");
    if (!path) {
        state.SkipWithError("TOV_BENCH_MOVIE names no movie");
        return;
    }
    host::NullAudio output;
    host::AudioDevice* device = nullptr;
    host::DirectSoundCreate(&device);
    double before = 0, afterFirst = 0, afterSecond = 0, closeMs = 0, unloadMs = 0;
    int libsBefore = 0, libsPlaying = 0, libsAfter = 0;
    std::unique_ptr<HeldConverter> sound;
    host::UnloadIdleFfmpeg();
    if (state.range(0) == 2) {
        host::PrefetchSoundDecoders();
        host::WaitForFfmpegPrefetch();
    }
    if (state.range(0) == 1) {
        sound = std::make_unique<HeldConverter>();
        if (!sound->stream) {
            state.SkipWithError("no IMA ADPCM converter");
            return;
        }
    }
    for (auto _ : state) {
        before = ResidentMiB();
        libsBefore = MappedLibraries();
        {
            std::unique_ptr<host::Movie> movie = host::OpenMovie(path);
            libsPlaying = MappedLibraries();
        }
        closeMs = PlayToTheEnd(path, output, &unloadMs);
        afterFirst = ResidentMiB();
        libsAfter = MappedLibraries();
        // A second movie: nothing grows from one to the next.
        PlayToTheEnd(path, output);
        afterSecond = ResidentMiB();
        if (std::getenv("TOV_BENCH_MAPS")) {
            // Resident kB by mapping, to see what a movie left.
            std::ifstream smaps("/proc/self/smaps");
            std::map<std::string, long> kb;
            std::string line, name;
            while (std::getline(smaps, line)) {
                if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17) {
                    const size_t at = line.find_first_of("/[");
                    name = at == std::string::npos ? "[anon]" : line.substr(at);
                } else if (line.rfind("Rss:", 0) == 0) {
                    kb[name] += std::strtol(line.c_str() + 4, nullptr, 10);
                }
            }
            for (const auto& [n, k] : kb)
                if (k >= 64) std::fprintf(stderr, "%6ld kB %s\n", k, n.c_str());
        }
    }
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_after_first_MiB"] = afterFirst;
    state.counters["rss_after_second_MiB"] = afterSecond;
    state.counters["libs_before"] = libsBefore;
    state.counters["libs_playing"] = libsPlaying;
    state.counters["libs_after"] = libsAfter;
    state.counters["close_ms"] = closeMs;
    state.counters["unload_ms"] = unloadMs;
    state.counters["ffmpeg_loaded_after"] = host::FfmpegLoaded() ? 1 : 0;
    sound.reset();
    if (device) device->Release();
}
BENCHMARK(BM_MemoryAfterAMovie)->ArgName("sound_held")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
