// The everyday blitters on an 800 x 600 picture, beside pixman doing the same
// work (SRC for Blt, OVER with an a8 mask for InnerAlphaBlt) and beside a
// memcpy of the destination size; the table at the end gives the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/system/system.h"
#include "host/display/ddraw.h"
#include "platform/draw/direct_draw_surface.h"
#include "blit_bench_support.h"

#ifdef TOV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using benchsupport::DirectDrawObject;
using benchsupport::kH;
using benchsupport::kW;
using benchsupport::SetMmx;
#ifdef TOV_HAVE_PIXMAN
using benchsupport::Wrap;
#endif

// A character-like picture: an opaque disc with a soft edge on a clear
// ground, and a quarter of its pixels pure green for the keyed copy.
struct Pictures {
    explicit Pictures(PixelFormat format) {
        dst.CreateWith(DirectDrawObject(), kW, kH, DDSCAPS_SYSTEMMEMORY, format);
        src.CreateWith(DirectDrawObject(), kW, kH, DDSCAPS_SYSTEMMEMORY, format);
        // The noise must go in before the loop below, which overwrites a quarter of src with the
        // key colour. Different seeds keep the two surfaces from starting out equal.
        benchsupport::FillNoise(dst, 1);
        benchsupport::FillNoise(src, 2);
        const int bpp = BytesPerPixel(format);
        CAlphaPlane* a = src.GetAlphaPlane();
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const double r = std::hypot(x - kW / 2.0, y - kH / 2.0);
                // The edge falls by 16 levels per pixel of radius: r = 240 gives 320, clamped to
                // 255; r = 250 gives 160; from r = 260 outwards the alpha is 0.
                const double v = std::clamp((260.0 - r) * 16.0, 0.0, 255.0);
                a->GetRow(y)[x] = static_cast<uint8_t>(v);
                if (((x / 16) + (y / 16)) % 4 == 0) {
                    // Full green in the surface's own layout: five bits at 555, six at 565, a
                    // whole byte otherwise. Written low byte first below, 0x07E0 becomes E0 07,
                    // and a 32-bit pixel gets a zero top byte.
                    const uint32_t key = format == 555 ? 0x03E0 : format == 565 ? 0x07E0 : 0x00FF00;
                    uint8_t* px = src.Lock() + static_cast<size_t>(y) * src.GetPitch() + static_cast<size_t>(x) * bpp;
                    for (int k = 0; k < bpp; ++k) px[k] = static_cast<uint8_t>(key >> (8 * k));
                }
            }
        }
    }
    CDirectDrawSurface dst, src;
};

// One pair of surfaces per format, built on first use and then shared. Nothing refills dst
// afterwards, so a benchmark starts from whatever the one before it left there.
Pictures& PicturesFor(PixelFormat format) {
    static std::map<PixelFormat, std::unique_ptr<Pictures>> all;
    auto& p = all[format];
    if (!p) p = std::make_unique<Pictures>(format);
    return *p;
}

// RegisterAll passes mode 0 for the plain copy and 1 for the keyed copy; AlphaBench uses 2.
void BltBench(benchmark::State& state, PixelFormat format, int mode) {
    Pictures& p = PicturesFor(format);
    for (auto _ : state) {
        p.dst.Blt(0, 0, kW, kH, &p.src, 0, 0, mode);
        benchmark::ClobberMemory();
    }
}

// avx2 false: the rows the blit takes on a processor without AVX2.
void AlphaBench(benchmark::State& state, PixelFormat format, int mmx, bool avx2) {
    Pictures& p = PicturesFor(format);
    SetMmx(mmx);
    // Passing true does not force AVX2 on: it sets -1, the same value that ends the override
    // below. Both overrides outlast this call unless undone, and would then colour the benchmarks
    // that follow.
    host::SetAvx2Override(avx2 ? -1 : 0);
    for (auto _ : state) {
        p.dst.Blt(0, 0, kW, kH, &p.src, 0, 0, 2);
        benchmark::ClobberMemory();
    }
    host::SetAvx2Override(-1);
    SetMmx(-1);
}

void MemcpyBench(benchmark::State& state, PixelFormat format) {
    Pictures& p = PicturesFor(format);
    const size_t n = static_cast<size_t>(p.dst.GetPitch()) * kH;
    uint8_t* d = p.dst.Lock();
    const uint8_t* s = p.src.Lock();
    for (auto _ : state) {
        std::memcpy(d, s, n);
        benchmark::ClobberMemory();
    }
}

#ifdef TOV_HAVE_PIXMAN
void PixmanBench(benchmark::State& state, PixelFormat format, bool masked) {
    Pictures& p = PicturesFor(format);
    pixman_image_t* d = Wrap(p.dst);
    pixman_image_t* s = Wrap(p.src);
    // The alpha plane serves in place as an a8 image with rows kW bytes apart. pixman needs
    // strides in whole 32-bit words, which 800 satisfies. The unmasked run creates this image too
    // but passes null instead.
    pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, kW, kH,
                                                 reinterpret_cast<uint32_t*>(p.src.GetAlphaPlane()->GetBuffer()), kW);
    for (auto _ : state) {
        pixman_image_composite32(masked ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, s, masked ? m : nullptr, d, 0, 0, 0, 0, 0, 0,
                                 kW, kH);
        benchmark::ClobberMemory();
    }
    // Frees pixman's image objects only; the pixel memory belongs to the surfaces and stays.
    pixman_image_unref(m);
    pixman_image_unref(s);
    pixman_image_unref(d);
}
#endif

std::vector<benchsupport::RatioRow>& Table() {
    static std::vector<benchsupport::RatioRow> t;
    return t;
}

void RegisterAll() {
    for (PixelFormat f : {kPixelFormat8888, kPixelFormat565, kPixelFormatGdi}) {
        const std::string n = benchsupport::FormatName(f);
        const std::string mem = "memcpy/" + n;
        benchmark::RegisterBenchmark(mem.c_str(), MemcpyBench, f)->Unit(benchmark::kMicrosecond);
        // These stay empty in a build without pixman; RatioReporter then finds no time under the
        // name and prints 0 for pixman's time and ratio.
        std::string pixSrc, pixOver;
#ifdef TOV_HAVE_PIXMAN
        pixSrc = "pixman_src/" + n;
        pixOver = "pixman_over_a8/" + n;
        benchmark::RegisterBenchmark(pixSrc.c_str(), PixmanBench, f, false)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(pixOver.c_str(), PixmanBench, f, true)->Unit(benchmark::kMicrosecond);
#endif
        // RatioReporter looks times up by exact benchmark name, so the registered string and the
        // one in the row must be the same.
        const std::string copy = "Blt_copy/" + n, key = "Blt_key/" + n;
        benchmark::RegisterBenchmark(copy.c_str(), BltBench, f, 0)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(key.c_str(), BltBench, f, 1)->Unit(benchmark::kMicrosecond);
        Table().push_back({"Blt copy " + n, copy, pixSrc, mem});
        Table().push_back({"Blt key " + n, key, pixSrc, mem});
        for (int mmx : {1, 0}) {
            const std::string a = "InnerAlphaBlt/" + n + (mmx ? "/mmx" : "/plain");
            benchmark::RegisterBenchmark(a.c_str(), AlphaBench, f, mmx, true)->Unit(benchmark::kMicrosecond);
            Table().push_back({"InnerAlphaBlt " + n + (mmx ? " mmx" : " plain"), a, pixOver, mem});
        }
        const std::string a = "InnerAlphaBlt/" + n + "/mmx_no_avx2";
        benchmark::RegisterBenchmark(a.c_str(), AlphaBench, f, 1, false)->Unit(benchmark::kMicrosecond);
        Table().push_back({"InnerAlphaBlt " + n + " mmx, no AVX2", a, pixOver, mem});
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Registration has to precede the run. The reporter keeps a reference to Table() and reads the
    // rows only when it prints the closing table.
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter(Table());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
