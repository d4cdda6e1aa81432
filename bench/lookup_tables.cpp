// Building the lookup tables at the game's size: what start-up builds (the
// sine tables that the blitters and the weather read), and the circle
// transition's two maps and ramp table, which its first run builds. Each
// iteration of the maps frees them first, so their 3 MB come back from the
// system as fresh pages, as they do in the game.
#include <benchmark/benchmark.h>

#include "platform/draw/lookup_tables.h"

namespace {

void BM_StartupTables(benchmark::State& st) {
    CLookupTables t;
    for (auto _ : st) benchmark::DoNotOptimize(t.BuildDeferred(800, 600));
}
BENCHMARK(BM_StartupTables)->Unit(benchmark::kMicrosecond);

void BM_CircleMaps(benchmark::State& st) {
    CLookupTables t;
    for (auto _ : st) {
        st.PauseTiming();
        t.BuildDeferred(800, 600);
        st.ResumeTiming();
        benchmark::DoNotOptimize(t.EnsureCircleMaps());
    }
}
BENCHMARK(BM_CircleMaps)->Unit(benchmark::kMillisecond);

}  // namespace
