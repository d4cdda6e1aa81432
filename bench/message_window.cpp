// The message window's drawing as the scene does it, in layout 8888 on the
// host's fonts: a full page of 18 lines laid out from script text and drawn
// into the text layer (anti-aliased and edged, with shadow), the layer copied
// onto its window picture, and the choices window with three rows.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "game/game_app.h"
#include "game/game_system.h"
#include "host/display/ddraw.h"
#include "host/text/sj_literal.h"
#include "platform/draw/direct_draw_surface.h"
#include "stand/game_stand.h"
#include "text/message_page.h"
#include "text/select.h"
#include "text/text_layer.h"

namespace {

// The game's renderer on the host's fonts and its system's settings.
struct Window {
    Window() : system(*stand::Game().GetGameSystem()) {
        SystemSettings& s = system.GetSystemData().GetSettings();
        system.GetSystemData().SetDefaults(s, 0);
        s.nAntiAlias = 1;
        s.nEdge = 1;
        s.nShadow = 1;
        area.Create(800, 600, DDSCAPS_SYSTEMMEMORY);
        layer.SetTarget(&area);
        MessageStyle style{};
        style.red = style.green = style.blue = 255;
        style.nFontWidth = style.nFontHeight = 22;
        ClearMessagePage(page);
        const std::string line = u8"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ"_sj;
        for (int row = 0; row < 18; ++row) {
            const std::string text = line.substr(0, 48) + (row < 17 ? "\n" : "");
            system.AppendText(page, page.nCharCount, style, text.c_str(), RECT{0, 0, 800, 600});
        }
    }

    CGameSystem& system;
    CDirectDrawSurface area;
    CTextLayer layer;
    MessagePage page;
};

void BM_FullPageIntoTheTextLayer8888(benchmark::State& state) {
    Window w;
    for (auto _ : state) {
        w.layer.DrawPage(w.page, 0, 0, 1);
        benchmark::ClobberMemory();
    }
    state.counters["cells"] = w.page.nCharCount;
}

void BM_FullPageRevealedOntoItsPicture8888(benchmark::State& state) {
    Window w;
    w.layer.DrawPage(w.page, 0, 0, 1);
    for (auto _ : state) {
        for (int i = 0; i < w.page.nCharCount; ++i) {
            const MessageChar& c = w.page.cells[i];
            w.layer.GetLayer().BlitWithEffect(0, 1, c.nX, c.nY, c.nWidth, c.nHeight + 2);
        }
        benchmark::ClobberMemory();
    }
}

void BM_ChoicesWindowThreeRows8888(benchmark::State& state) {
    Window w;
    CSelect select;
    CDirectDrawSurface* base = select.GetBase();
    base->Create(800, 534, DDSCAPS_SYSTEMMEMORY);
    base->FillRect(0, 0, 800, 534, 40, 60, 90);
    base->GetAlphaPlane()->Fill(200);
    for (int k = 0; k < 3; ++k) select.AddChoice(k, 800, 600, 452, 0, 2, u8"「うん、行ってみたい」"_sj, k);
    CDirectDrawSurface back;
    back.Create(800, 600, DDSCAPS_SYSTEMMEMORY);
    for (auto _ : state) {
        select.Draw(&back, 1, 0);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_FullPageIntoTheTextLayer8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPageRevealedOntoItsPicture8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChoicesWindowThreeRows8888)->Unit(benchmark::kMillisecond);
