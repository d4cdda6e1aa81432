// Movie files as an install may hold them, through the movie glue: the input
// is written to a file in a temporary folder, opened as the players open it,
// and played for a few frames on a test clock, its sound mixed into a device
// and drawn out of it, the frames scaled into a small buffer of each layout;
// then a seek, and a seek to the end. Nothing on the way may read or write
// out of bounds, overflow, or wait.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/audio/audio.h"
#include "host/codec/ffmpeg_log.h"
#include "host/movie/movie.h"
#include "host/system/system.h"
#include "host/timer/clock.h"

namespace {

struct World {
    std::string path;
    host::NullAudio output;
    host::AudioDevice* device = nullptr;
    host::FakeClock clock{1000};

    World() {
        host::SetDiagEcho(false);
        // Loading and unloading the libraries for each input would be all the
        // fuzzer measured.
        host::HoldFfmpeg();
        host::SetMediaLogSink([](std::string_view) {});
        host::DirectSoundCreate(&device);
        static const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("torvelun-fuzz-movie-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        path = (dir / "movie.mkv").string();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World;
    {
        // A plain write: the game's own writes sync the folder, which would
        // be most of the time spent on an input.
        std::ofstream f(world->path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!f) std::abort();
    }
    std::unique_ptr<host::Movie> movie = host::OpenMovie(world->path);
    if (!movie) return 0;
    if (movie->Width() <= 0 || movie->Height() <= 0 || movie->Width() > 4096 || movie->Height() > 4096) std::abort();
    constexpr host::PresentFormat kLayouts[] = {host::PresentFormat::Xrgb8888, host::PresentFormat::Bgr24,
                                                host::PresentFormat::Rgb565, host::PresentFormat::Rgb555};
    constexpr int kW = 40, kH = 30;
    std::vector<uint8_t> frame(kW * 4 * kH);
    movie->Run();
    for (int step = 0; step < 8; ++step) {
        world->clock.Advance(100);
        movie->Update(frame.data(), kW * 4, kW, kH, kLayouts[step % 4]);
        world->output.Render(4410);
        if (movie->Time() < 0) std::abort();
    }
    movie->Pause();
    movie->Seek(movie->Time() / 2);
    movie->Run();
    world->clock.Advance(50);
    movie->Update(frame.data(), kW * 4, kW, kH, host::PresentFormat::Xrgb8888);
    movie->Seek(movie->Duration());
    if (movie->Update(frame.data(), kW * 4, kW, kH, host::PresentFormat::Xrgb8888)) std::abort();
    return 0;
}
