// The scene's page composition and a whole save, beside the 33 ms frame.
// ComposePage: six 800 x 600 layers with alpha (background and five
// characters), alone, with the overlay's screen blend, with one character
// zoomed, and with both; in layout 8888 and GDI mode. SaveGame: the masked
// composition with one highlight, the windows, the thumbnail, the scrambled
// body and the write through a temporary file. "frame_fraction" is the time
// per call divided by 33.3 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/system/files.h"
#include "host/system/system.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/lookup_tables.h"
#include "platform/files/archive.h"
#include "platform/files/archive_builder.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 30.0;

// Stores v lowest byte first, whatever the host's byte order, as BMP header fields need. Put32(b,
// 10, 54) writes 54, 0, 0, 0. The vector must already reach at + 3, because nothing grows here.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 32-bit BMP (blue, green, red, alpha) of noise with an alpha ramp.
std::vector<uint8_t> Picture(int w, int h, uint32_t seed, bool alpha) {
    std::mt19937 gen(seed);
    // The 54 bytes are the 14-byte file header and the 40-byte info header. At four bytes a pixel
    // a row needs no padding, so 800 x 600 gives 1,920,054 bytes.
    std::vector<uint8_t> b(54 + size_t{4} * w * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(w));
    Put32(b, 22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = 32;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b[54 + (static_cast<size_t>(y) * w + x) * 4];
            const uint32_t r = gen();
            p[0] = static_cast<uint8_t>(r);
            p[1] = static_cast<uint8_t>(r >> 8);
            p[2] = static_cast<uint8_t>(r >> 16);
            // The ramp runs along the diagonals and wraps: x = 200, y = 100 gives 300 % 256 = 44.
            // A layer so mixes transparent, partial and opaque pixels.
            p[3] = alpha ? static_cast<uint8_t>((x + y) % 256) : 255;
        }
    }
    return b;
}

// Builds a scene that can be composed and saved: pictures are packed into an archive on disk, and
// the scene reads its layers from there. The scene is bound to pointers to system and pictures, so
// both must outlive it; state is borrowed from system and is not freed here.
struct World {
    std::filesystem::path folder;
    CArchive pictures;
    std::unique_ptr<CGameSystem> system;
    std::unique_ptr<CGameMain> scene;
    std::unique_ptr<CDirectDrawSurface> page;
    GameState* state = nullptr;

    explicit World(PixelFormat format) {
        host::SetDiagEcho(false);
        g_LookupTables.Build(800, 600);
        GetDirectDrawManager()->Init(nullptr, 0, 0);
        GetDirectDrawManager()->SetPixelFormat(format);
        // The process id keeps two runs at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("tov_bench_scene_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        CArchiveBuilder b;
        for (int i = 0; i < 6; ++i) b.Add("layer" + std::to_string(i) + ".bmp", Picture(800, 600, i + 1, true));
        b.Add("overlay.bmp", Picture(800, 600, 9, false));
        b.Add("mask.bmp", Picture(400, 300, 10, false));
        const std::string arc = (folder / "pict.arc").string();
        std::vector<uint8_t> file;
        b.Build(file);
        host::WriteWholeHostFile(arc, file.data(), file.size());
        pictures.Open(arc);

        system = std::make_unique<CGameSystem>();
        system->GetSystemData().AllocStateBuffers();
        state = system->GetSystemData().GetState();
        system->ResetGameState(*state);
        scene = std::make_unique<CGameMain>();
        scene->Bind(system.get(), &pictures);
        system->GetSystemData().SetScene(scene.get());
        for (int i = 0; i < 6; ++i) scene->SetLayerImage(state->current.layers[i], "layer" + std::to_string(i) + ".bmp", &pictures);
        CGameMain::SortLayers(state->current);
        const std::string csv = "layer1.bmp,mask.bmp\r\n";
        system->ParseHighlightCsv(reinterpret_cast<const uint8_t*>(csv.data()), csv.size());
        page = std::make_unique<CDirectDrawSurface>();
        page->Create(800, 600, DDSCAPS_SYSTEMMEMORY);
    }
    // The explicit resets make page, scene and system go before the folder is deleted; left to the
    // members' own destruction, they would still be alive at that point.
    ~World() {
        page.reset();
        scene.reset();
        system.reset();
        std::filesystem::remove_all(folder);
    }
};

void FrameFraction(benchmark::State& s) {
    // The inverted rate is time / (iterations x kFrameSeconds), so 10 ms a call reports 0.3. The
    // library takes CPU time here, so waiting on the disk does not count.
    s.counters["frame_fraction"] =
        benchmark::Counter(kFrameSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: layout (0 = GDI mode), overlay on, a zoomed character.
void BM_ComposePage(benchmark::State& s) {
    World world(static_cast<PixelFormat>(s.range(0)));
    LayerBlock& block = world.state->current;
    block.nOverlayOn = static_cast<int32_t>(s.range(1));
    // The name is set even with the overlay off, so that nOverlayOn alone separates the two cases.
    std::strcpy(block.szOverlay, "overlay.bmp");
    block.layers[3].nRate = s.range(2) ? 150 : 100;
    for (auto _ : s) {
        world.scene->ComposePage(world.page.get(), block);
        // Makes the compiler treat the page's pixels as read, so the drawing can't be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    FrameFraction(s);
}
BENCHMARK(BM_ComposePage)
    ->ArgNames({"layout", "overlay", "zoom"})
    ->ArgsProduct({{8888, 0}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_SaveGame(benchmark::State& s) {
    World world(static_cast<PixelFormat>(s.range(0)));
    // Every iteration saves to this same path, and the file goes with the world's folder.
    const std::string path = (world.folder / "File1.sav").string();
    for (auto _ : s) {
        if (!world.system->GetSystemData().SaveGame(path, nullptr)) s.SkipWithError("save failed");
    }
    FrameFraction(s);
}
BENCHMARK(BM_SaveGame)->ArgName("layout")->Arg(8888)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
