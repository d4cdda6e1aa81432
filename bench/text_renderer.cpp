// One message page drawn glyph by glyph as the message window draws it: 18
// lines of 24 two-byte characters, each with its shadow (anti-aliased) and
// then the text (anti-aliased and edged), into a text layer in 8888.

#include <benchmark/benchmark.h>

#include <string>

#include "host/display/ddraw.h"
#include "host/text/sj_literal.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/direct_draw_surface.h"
#include "text/text_renderer.h"

namespace {

void DrawPage(benchmark::State& state, int textMode, int shadowMode) {
    CDirectDrawManager* m = GetDirectDrawManager();
    // No window is needed, as drawing goes to a memory surface. The pixel format is set before the
    // layer is created, so that the layer is made in 8888.
    m->Init(nullptr, 0, 0);
    m->SetPixelFormat(kPixelFormat8888);
    CTextRenderer r;
    r.Init();
    CDirectDrawSurface layer;
    layer.Create(800, 600, DDSCAPS_SYSTEMMEMORY);
    const std::string line = u8"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ"_sj;
    const int cell = 22;
    for (auto _ : state) {
        for (int row = 0; row < 18; ++row) {
            // Steps by two bytes, one character at a time. The line has 32 characters (64 bytes),
            // and the limit of 48 bytes stops it after 24.
            for (size_t k = 0; k + 1 < line.size() && k < 48; k += 2) {
                const char ch[3] = {line[k], line[k + 1], 0};
                // The last column starts at 40 + 23 * 22 = 546 and the last row at 20 + 17 * 30 =
                // 530, so every cell and its shadow stay inside 800 x 600.
                const int x = 40 + static_cast<int>(k / 2) * cell;
                const int y = 20 + row * (cell + 8);
                r.SetSize(cell, cell);
                // The shadow goes first, two pixels right and down, so the text drawn next lies
                // over it.
                r.SetMode(shadowMode);
                r.SetColor(0, 0, 0);
                r.SetPos(x + 2, y + 2);
                r.DrawToLayer(&layer, ch);
                r.SetMode(textMode);
                r.SetColor(255, 255, 255);
                r.SetPos(x, y);
                r.DrawToLayer(&layer, ch);
            }
        }
        benchmark::ClobberMemory();
    }
    // Counts 432 characters a page; shadow and text together count as one, though each character
    // takes two draws.
    state.SetItemsProcessed(state.iterations() * 18 * 24);
}

// The two benchmarks differ only in the modes, so the gap between them is the cost of the smoother
// drawing.
void BM_PageAntiAliasEdgeWithShadow8888(benchmark::State& state) { DrawPage(state, 4, 2); }
void BM_PagePlainWithShadow8888(benchmark::State& state) { DrawPage(state, 0, 0); }

}  // namespace

BENCHMARK(BM_PageAntiAliasEdgeWithShadow8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagePlainWithShadow8888)->Unit(benchmark::kMillisecond);
