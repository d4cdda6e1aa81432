// One frame of each transition and screen effect at 800 x 600, in layout 8888
// and in GDI mode, half-way through a run on a frozen clock. The goal is 4 ms
// a frame in 8888: a ninth of the 33 ms frame, leaving room for composition
// and presenting.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>

#include "blit_bench_support.h"
#include "effects/effects.h"
#include "host/timer/clock.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/lookup_tables.h"
#include "stand/game_stand.h"

namespace {

constexpr int W = benchsupport::kW;
constexpr int H = benchsupport::kH;
// An arbitrary start that is not zero; times given to RunFrame are offsets from it.
constexpr uint32_t kStart = 100000;

// The effects run inside the game stood up once, on pictures of their own.
struct Pictures {
    // The surfaces belong to this struct and the effects get plain pointers to them, so it must
    // outlive any effect started on it.
    CDirectDrawSurface back, oldPage, newPage, big;
    explicit Pictures(PixelFormat f) {
        // The game has to stand before the draw manager is touched, and the manager's format is
        // set before any surface is made.
        stand::Game();
        GetDirectDrawManager()->SetPixelFormat(f);
        // A static local, so the tables are built once in the process, however many times a
        // benchmark sets up its pictures.
        static bool tables = g_LookupTables.Build(W, H) == 0;
        (void)tables;
        benchsupport::MakeSurface(back, f, W, H);
        benchsupport::MakeSurface(oldPage, f, W, H);
        benchsupport::MakeSurface(newPage, f, W, H);
        // Twice the screen each way, so a scroll from 0,0 to 800,600 still has a full screen of
        // picture at its end.
        benchsupport::MakeSurface(big, f, 1600, 1200);
        // Different seeds make the pages differ, so a blend has real work on nearly every pixel.
        benchsupport::FillNoise(oldPage, 1);
        benchsupport::FillNoise(newPage, 2);
        benchsupport::FillNoise(big, 3);
    }
};

// Starts the effect at kStart, freezes the clock at kStart + at and times
// its frame.
void RunFrame(benchmark::State& st, const std::function<CEffectBase*(Pictures&)>& start, uint32_t at,
              const std::function<void()>& frame) {
    // The layout comes from the benchmark's argument, so every benchmark that gets here has to be
    // registered with one.
    const PixelFormat f = static_cast<PixelFormat>(st.range(0));
    Pictures p(f);
    // The fake clock is in place before the effect starts, so the start is at kStart; the step
    // forward comes only afterwards.
    host::FakeClock clock(kStart);
    CEffectBase* effect = start(p);
    clock.Set(kStart + at);
    // The clock stands still, so each pass draws the same moment of the effect and the mean is not
    // a mix of cheap and costly frames.
    for (auto _ : st) frame();
    benchmark::DoNotOptimize(effect);
    st.SetLabel(f == 0 ? "gdi" : "8888");
    // Released while the pictures are still alive, since the effect was started with pointers to
    // them. The effect object itself belongs to Frames and is destroyed later.
    stand::Release(*effect, *effect);
}

// Ties one effect class to RunFrame: the effect is created here, started by the caller's function
// once the pictures and the clock exist, and timed through EventProc. E must convert to
// CEffectBase.
template <class E>
void Frames(benchmark::State& st, const std::function<void(E&, Pictures&)>& start, uint32_t at) {
    auto e = std::make_unique<E>();
    RunFrame(
        st,
        [&](Pictures& p) {
            start(*e, p);
            return e.get();
        },
        at, [&] { e->EventProc(); });
}

void BM_Cross(benchmark::State& st) {
    Frames<CCrossEffect>(st, [](auto& e, Pictures& p) { e.Start(1000, &p.back, &p.oldPage, &p.newPage, 0, nullptr); },
                         300);
}
void BM_Cross2(benchmark::State& st) {
    Frames<CCross2Effect>(st, [](auto& e, Pictures& p) { e.Start(1000, &p.back, &p.newPage, 0, nullptr); }, 300);
}
void BM_Scroll(benchmark::State& st) {
    // Half-way between 0,0 and 800,600, an even scroll shows the big picture from about 400,300.
    Frames<CScrollEffect>(st, [](auto& e, Pictures& p) { e.Start(1000, 0, 0, 800, 600, &p.back, &p.big, 0); }, 500);
}
void BM_Scroll2(benchmark::State& st) {
    Frames<CScroll2Effect>(st,
                           [](auto& e, Pictures& p) {
                               // The old page serves as the extra picture on top. Its alpha plane
                               // is made here and set to half, so that neither a fully clear nor a
                               // fully solid shortcut can apply.
                               p.oldPage.GetAlphaPlane()->Create(W, H);
                               p.oldPage.GetAlphaPlane()->Fill(128);
                               e.Start(1000, 0, 0, 800, 600, &p.back, &p.big, 0, 0, 0, &p.oldPage);
                           },
                           500);
}
void BM_AlphaC(benchmark::State& st) {
    Frames<CAlphaCEffect>(st,
                          [](auto& e, Pictures& p) {
                              e.Start(1000, "", 0, 2048, &p.back, &p.oldPage, &p.newPage, 1, 0);
                              // The mask is made after Start and holds one value throughout, so
                              // the frame works from this one and needs no picture file.
                              e.m_Mask.Create(400, 400);
                              e.m_Mask.Fill(255);
                          },
                          500);
}
void BM_ImageCross(benchmark::State& st) {
    Frames<CImageCrossEffect>(st,
                              [](auto& e, Pictures& p) {
                                  e.Start(1024, "", &p.back, &p.oldPage, &p.newPage, 0);
                                  // Each row gets one value, its number modulo 256: row 255 holds
                                  // 255, row 256 holds 0 again and row 599 holds 87. The mask so
                                  // covers every level. The loop writes W bytes in H rows, so it
                                  // relies on Start having made the mask at least that large.
                                  for (int y = 0; y < H; ++y) std::memset(e.m_Mask.GetRow(y), y & 0xFF, W);
                              },
                              700);
}
void BM_ImageCross2(benchmark::State& st) {
    Frames<CImageCross2Effect>(
        st, [](auto& e, Pictures& p) { e.Start(3000, "", &p.back, &p.oldPage, &p.newPage, 0, 0); }, 1500);
}
void BM_Blind(benchmark::State& st) {
    Frames<CBlindEffect>(st, [](auto& e, Pictures& p) { e.Start(660, 0, 0, &p.back, &p.oldPage, &p.newPage, 0); },
                         330);
}
void BM_Waip(benchmark::State& st) {
    // The same class as BM_Blind at the same moment; only the second and third arguments differ.
    Frames<CBlindEffect>(st, [](auto& e, Pictures& p) { e.Start(660, 1, 1, &p.back, &p.oldPage, &p.newPage, 0); },
                         330);
}
void BM_Circle(benchmark::State& st) {
    Frames<CCircleEffect>(st, [](auto& e, Pictures& p) { e.Start(1000, 0, &p.back, &p.oldPage, &p.newPage, 0); },
                          500);
}
void BM_Zoom(benchmark::State& st) {
    Frames<CZoomEffect>(st, [](auto& e, Pictures& p) { e.Start(1000, 512, 2048, &p.back, &p.newPage, 0); }, 500);
}
void BM_ZoomR(benchmark::State& st) {
    Frames<CZoomREffect>(st, [](auto& e, Pictures& p) { e.Start(1000, 512, 2048, &p.back, &p.newPage, 0); }, 500);
}
void BM_Raster(benchmark::State& st) {
    Frames<CRasterEffect>(st, [](auto& e, Pictures& p) { e.Start(3000, &p.back, &p.oldPage, &p.newPage, 2, 0); },
                          500);
}
void BM_RasterCrossing(benchmark::State& st) {
    Frames<CRasterEffect>(st,
                          [](auto& e, Pictures& p) {
                              e.Start(3000, &p.back, &p.oldPage, &p.newPage, 2, 0);
                              // The phase is set by hand after Start, with the clock at the same
                              // 500 as in BM_Raster, so the two benchmarks differ only in the
                              // phase they begin from.
                              e.m_nPhase = 2;
                          },
                          500);
}
void BM_Whirl(benchmark::State& st) {
    Frames<CWhirlEffect>(st, [](auto& e, Pictures& p) { e.Start(1000, &p.back, &p.oldPage, &p.newPage, 0); }, 500);
}
void BM_Water(benchmark::State& st) {
    Frames<CWaterEffect>(st, [](auto& e, Pictures& p) { e.Start(1024, &p.back, &p.oldPage, &p.newPage, 3, 0); },
                         500);
}
void BM_WaterEffect(benchmark::State& st) {
    // Started through StartEffect, which takes no old page: this is the effect on a single
    // picture, beside the transition in BM_Water. Its length is far beyond the 500 sampled.
    Frames<CWaterEffect>(st, [](auto& e, Pictures& p) { e.StartEffect(100000, 200, &p.back, &p.newPage, 0); }, 500);
}
void BM_NoiseC(benchmark::State& st) {
    Frames<CNoiseCEffect>(st,
                          [](auto& e, Pictures& p) { e.Start(1000, &p.back, &p.oldPage, &p.newPage, 0, nullptr); },
                          100);
}
void BM_Pattern(benchmark::State& st) {
    Frames<CPatternEffect>(st,
                           [](auto& e, Pictures& p) {
                               e.Start(1000, "", 10, 100, 100, &p.back, &p.newPage, 0);
                               // The sheet is ten cells of 100 x 100 side by side, hence 1000 x
                               // 100, in the layout under test. Spread evenly over 1000, the
                               // moment 450 falls in the fifth cell. The alpha of 128 makes every
                               // pixel a blend.
                               benchsupport::MakeSurface(e.m_Pattern, p.back.GetPixelFormat(), 1000, 100);
                               e.m_Pattern.GetAlphaPlane()->Create(1000, 100);
                               e.m_Pattern.GetAlphaPlane()->Fill(128);
                           },
                           450);
}
void BM_Shake(benchmark::State& st) {
    // The offset is 0, so the clock stays at the start and the frame timed is the first one.
    Frames<CShakeEffect>(st, [](auto& e, Pictures& p) { e.Start(2, 1000000, &p.back, &p.newPage, 0); }, 0);
}
void BM_Rotate(benchmark::State& st) {
    Frames<CRotateEffect>(st, [](auto& e, Pictures& p) { e.Start(2048, 0, &p.back, &p.newPage, 0); }, 700);
}
void BM_Blur(benchmark::State& st) {
    Frames<CBlurEffect>(st, [](auto& e, Pictures& p) { e.Start(1000, 1024, 2048, &p.back, &p.newPage, 128, 1, 0); },
                        500);
}
void BM_Blur2(benchmark::State& st) {
    Frames<CBlur2Effect>(st, [](auto& e, Pictures& p) { e.Start(1000, &p.back, &p.newPage, 0, 128, 0); }, 500);
}

// Registers each benchmark twice, with 8888 and with 0, which RunFrame reads as the layout; the
// name then ends in layout:8888 or layout:0. A new benchmark should be registered through this
// macro, since RunFrame needs the argument.
#define TRANSITION(f) BENCHMARK(f)->ArgName("layout")->Arg(8888)->Arg(0)->Unit(benchmark::kMillisecond)
TRANSITION(BM_Cross);
TRANSITION(BM_Cross2);
TRANSITION(BM_Scroll);
TRANSITION(BM_Scroll2);
TRANSITION(BM_AlphaC);
TRANSITION(BM_ImageCross);
TRANSITION(BM_ImageCross2);
TRANSITION(BM_Blind);
TRANSITION(BM_Waip);
TRANSITION(BM_Circle);
TRANSITION(BM_Zoom);
TRANSITION(BM_ZoomR);
TRANSITION(BM_Raster);
TRANSITION(BM_RasterCrossing);
TRANSITION(BM_Whirl);
TRANSITION(BM_Water);
TRANSITION(BM_WaterEffect);
TRANSITION(BM_NoiseC);
TRANSITION(BM_Pattern);
TRANSITION(BM_Shake);
TRANSITION(BM_Rotate);
TRANSITION(BM_Blur);
TRANSITION(BM_Blur2);

}  // namespace
