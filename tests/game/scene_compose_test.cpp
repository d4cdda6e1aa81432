// Page composition and window drawing, checked on a few pixels of small solid
// pictures in GDI mode and in layout 8888.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene_fixture.h"

namespace {

using testsupport::Rgb;

constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

class Compose : public ::testing::TestWithParam<PixelFormat>, public testsupport::SceneFixture {
protected:
    void SetUp() override {
        SetUpScene(GetParam());
        page = MakePage();
    }
    void TearDown() override {
        page.reset();
        TearDownScene();
    }
    LayerRecord& Layer(int i) { return state->current.layers[i]; }
    LayerRecord& Put(int i, const char* file, int x, int y) {
        scene->SetLayerImage(Layer(i), file, &pictures);
        Layer(i).nX = x;
        Layer(i).nY = y;
        return Layer(i);
    }
    void ComposeCurrent() {
        CGameMain::SortLayers(state->current);
        scene->ComposePage(page.get(), state->current);
    }
    Rgb Pixel(int x, int y) { return At(*page, x, y); }
    struct Probe {
        int x, y;
        Rgb expect;
    };
    void Expect(std::initializer_list<Probe> probes) {
        for (const Probe& p : probes) EXPECT_EQ(Pixel(p.x, p.y), p.expect) << "at " << p.x << ", " << p.y;
    }

    std::unique_ptr<CDirectDrawSurface> page;
};

TEST_P(Compose, EqualPrioritiesKeepLayerOrderAndHiddenLayersDrawNothing) {
    Put(0, "bg.bmp", 0, 0);
    Put(1, "red.bmp", 10, 10);
    Put(2, "green.bmp", 30, 30);
    Put(3, "red.bmp", 100, 100).nPriority = -1;  // in use, never drawn
    Put(4, "red.bmp", 150, 100).nInUse = 0;
    scene->ClearLayer(Put(5, "red.bmp", 100, 20));  // in use with slot -1
    ComposeCurrent();
    Expect({{15, 15, kRed}, {35, 35, kGreen}, {65, 65, kGreen}, {110, 110, kBlue}, {160, 110, kBlue},
            {110, 30, kBlue}, {199, 149, kBlue}});
    EXPECT_EQ(scene->GetRedrawRequest(), 1);

    // A lower priority is drawn later, on top.
    Layer(1).nPriority = 50;
    ComposeCurrent();
    Expect({{35, 35, kRed}, {65, 65, kGreen}});

    // Order entries and slots a save may carry out of range draw nothing, and
    // neither does a picture that could not be read.
    Put(1, "missing.bmp", 0, 0);
    Layer(2).nSlot = 150;
    ComposeCurrent();
    state->current.nOrder[0] = 9;  // the background's entry
    state->current.nOrder[3] = -4;
    scene->ComposePage(page.get(), state->current);
    Expect({{15, 15, kBlack}, {35, 35, kBlack}, {199, 149, kBlack}});
    Layer(2).nSlot = -1;
}

TEST_P(Compose, TheViewOffsetMovesEveryLayer) {
    Put(0, "bg.bmp", 0, 0);
    Put(1, "red.bmp", 10, 10);
    state->current.nViewX = 5;
    state->current.nViewY = 7;
    ComposeCurrent();
    Expect({{5, 3, kRed}, {44, 42, kRed}, {4, 3, kBlue}, {45, 42, kBlue}, {194, 142, kBlue}, {195, 100, kBlack},
            {100, 143, kBlack}});
}

TEST_P(Compose, ZoomRates) {
    struct Row {
        const char* file;
        int32_t rate;
        std::vector<Probe> probes;
    };
    // Each picture is 100 x 100 at (50, 25) on a black page.
    const Row rows[] = {
        // Natural size: a plain blit with the layer's mode.
        {"big.bmp", 100, {{50, 25, kGreen}, {149, 124, kGreen}, {150, 124, kBlack}, {149, 125, kBlack}}},
        {"opaque.bmp", 100, {{50, 25, kRed}, {149, 124, kRed}, {150, 125, kBlack}}},
        // Without alpha the picture shrinks toward its bottom-right corner.
        {"big.bmp", 50, {{100, 75, kGreen}, {149, 124, kGreen}, {99, 75, kBlack}, {100, 74, kBlack}, {150, 124, kBlack}}},
        {"big.bmp", 200, {{0, 0, kGreen}, {149, 124, kGreen}, {150, 124, kBlack}, {149, 125, kBlack}}},
        // With alpha it scales from its top-left corner by the truncated
        // rate x 10.24: 511 for 50, so 49 columns, not 50.
        {"opaque.bmp", 50, {{50, 25, kRed}, {98, 73, kRed}, {99, 50, kBlack}, {60, 74, kBlack}}},
        {"opaque.bmp", 200, {{50, 25, kRed}, {199, 149, kRed}, {49, 30, kBlack}}},
        // Rates of 0 or less draw nothing; huge rates are clamped and drawn.
        {"big.bmp", 0, {{60, 30, kBlack}, {149, 124, kBlack}}},
        {"opaque.bmp", -5, {{60, 30, kBlack}}},
        {"big.bmp", 2000000, {{0, 0, kGreen}, {149, 124, kGreen}, {155, 0, kBlack}}},
        {"opaque.bmp", 2000000, {{50, 25, kRed}, {199, 149, kRed}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.file) + " at " + std::to_string(r.rate));
        Put(1, r.file, 50, 25).nRate = r.rate;
        ComposeCurrent();
        for (const Probe& p : r.probes) EXPECT_EQ(Pixel(p.x, p.y), p.expect) << "at " << p.x << ", " << p.y;
    }
    // Natural size keeps the alpha blit: the clear half shows what is under it.
    Put(0, "bg.bmp", 0, 0);
    Put(1, "half.bmp", 50, 25);
    ComposeCurrent();
    Expect({{55, 30, kWhite}, {80, 30, kBlue}});
}

TEST_P(Compose, TintsAreTheLayersPicturesInBothModes) {
    RunLine("<ChrSet 0,red.bmp>");
    RunLine("<ChrSetARGB 0,255,0,0,255>");
    ComposeCurrent();
    Expect({{5, 5, kBlue}});
    // A new picture in a tinted slot is tinted too.
    RunLine("<ChrSet 0,green.bmp>");
    ComposeCurrent();
    Expect({{5, 5, kBlue}});
    RunLine("<ChrSetARGB 0,128,0,0,255>");
    ComposeCurrent();
    // Half way to blue by the tables, floor(C x 128 / 255) + P - floor(P x 128 / 255):
    // red 0, green 255 - 128 = 127, blue 128.
    Expect({{5, 5, Rgb{0, 127, 128}}});
    // Alpha 0 shows the untinted picture: tints never add up.
    RunLine("<ChrSetARGB 0,0,0,0,255>");
    ComposeCurrent();
    Expect({{5, 5, kGreen}});
}

TEST_P(Compose, TheOverlayLightensAndTheReversalComesLast) {
    Put(1, "red.bmp", 0, 0);
    RunLine("<MirelEffect ON,grey.bmp>");
    ComposeCurrent();
    // Screen blend d + s (255 - d) / 256 of grey 128.
    Expect({{100, 100, Rgb{127, 127, 127}}, {10, 10, Rgb{255, 127, 127}}});
    RunLine("<Reversal ON>");
    ComposeCurrent();
    Expect({{100, 100, Rgb{128, 128, 128}}, {10, 10, Rgb{0, 128, 128}}});
    // A missing overlay is laid over as nothing.
    RunLine("<Reversal OFF>");
    RunLine("<MirelEffect ON,none.bmp>");
    ComposeCurrent();
    Expect({{100, 100, kBlack}, {10, 10, kRed}});
}

TEST_P(Compose, TheMaskedPageWhitensAroundTheHighlightMask) {
    const std::string csv = "red.bmp,mask.bmp\r\n";
    system->ParseHighlightCsv(reinterpret_cast<const uint8_t*>(csv.data()), csv.size());
    Put(1, "red.bmp", 0, 0);
    Put(2, "big.bmp", 150, 60).nRate = 150;  // zoomed, running past the right edge
    CGameMain::SortLayers(state->current);
    scene->ComposePageMasked(page.get(), state->current);
    // The mask's own bytes (255) inside it, 128 everywhere else: half-way
    // to white, as the layout's alpha blit rounds it.
    Expect({{5, 5, kWhite}, {19, 19, kWhite}});
    auto Half = [](int v) { return v >= 126 && v <= 129; };
    const Rgb onRed = Pixel(25, 25), onBlack = Pixel(100, 10);
    EXPECT_GE(onRed.r, 254);
    EXPECT_TRUE(Half(onRed.g) && Half(onRed.b)) << onRed;
    EXPECT_TRUE(Half(onBlack.r) && Half(onBlack.g) && Half(onBlack.b)) << onBlack;
    EXPECT_EQ(scene->GetRedrawRequest(), 0);

    // Without a highlight the masked page is the page, zoomed layers included.
    Layer(1).szFile[0] = 'x';
    scene->ComposePageMasked(page.get(), state->current);
    const testsupport::RawImage masked = testsupport::Snapshot(*page);
    scene->ComposePage(page.get(), state->current);
    EXPECT_EQ(testsupport::FirstDifference(masked, testsupport::Snapshot(*page)), "");
    EXPECT_EQ(Pixel(199, 149), kGreen);
}

TEST_P(Compose, WindowLayersInTheirOrder) {
    GameState& s = *state;
    LayerRecord* w = s.windowLayers;
    auto Show = [&](int i, const char* file, int x, int y, int priority) {
        scene->SetLayerImage(w[i], file, &pictures);
        w[i].nX = x;
        w[i].nY = y;
        w[i].nPriority = priority;
        w[i].nShown = 1;
    };
    Show(0, "red.bmp", 0, 0, 11);     // a frame
    Show(3, "green.bmp", 20, 20, 10);  // its text area, over it
    Show(1, "red.bmp", 100, 50, 21);
    w[1].nShown = 0;                   // in use, hidden
    Show(7, "red.bmp", 150, 0, 0);
    scene->ClearLayer(w[7]);           // shown without a slot
    Show(2, "big.bmp", 100, 100, 5);
    w[2].nSlot = 150;                  // a slot no table has
    CGameMain::SortWindowLayers(s);
    s.nWindowOrder[7] = 12;
    scene->DrawWindows(page.get(), s);
    Expect({{5, 5, kRed}, {25, 25, kGreen}, {110, 60, kBlack}, {155, 5, kBlack}, {110, 110, kBlack}});
    w[2].nSlot = -1;

    // Restoring copies page 0 under every window in use but the choices,
    // shown or not, then draws the shown ones; the choices layer shows its
    // top 400 x 24 only while a choice is hovered.
    CDirectDrawSurface* page0 = scene->GetPageSurface(0);
    ASSERT_EQ(page0->Create(kPageW, kPageH, DDSCAPS_SYSTEMMEMORY), 0);
    page0->FillRect(0, 0, kPageW, kPageH, 0, 0, 255);
    page->FillRect(0, 0, kPageW, kPageH, 0, 0, 0);
    Show(6, "big.bmp", 60, 100, 1);
    CGameMain::SortWindowLayers(s);
    scene->RestoreAndDrawWindows(page.get(), s);
    Expect({{5, 5, kRed}, {25, 25, kGreen}, {110, 60, kBlue}, {70, 110, kBlack}, {10, 100, kBlack}});
    scene->SetHoverChoice(0);
    scene->RestoreAndDrawWindows(page.get(), s);
    Expect({{70, 100, kGreen}, {70, 123, kGreen}, {70, 124, kBlack}});
}

TEST_P(Compose, TheDrawingHandlerPresentsWhatChanged) {
    struct Row {
        const char* what;
        bool blocked;
        int32_t sceneState, dirty, redraw, windowEnabled, weather;
        Rgb atWindow, elsewhere;
        int32_t redrawAfter, dirtyAfter;
    };
    const Rgb kBackground{9, 9, 9};
    const Row rows[] = {
        {"blocked, window hidden", true, 4, 0, 1, 1, 0, kRed, kRed, 1, 0},
        {"blocked", true, 1, 1, 1, 1, 0, kBackground, kBackground, 1, 1},
        {"redraw", false, 0, 0, 1, 1, 0, kGreen, kBlue, 0, 0},
        {"redraw without the message window", false, 0, 0, 1, 0, 0, kBackground, kBackground, 1, 0},
        {"windows dirty", false, 0, 1, 1, 1, 0, kGreen, kBackground, 1, 0},
        {"windows dirty in the rain", false, 0, 1, 0, 1, 1, kGreen, kRed, 0, 0},
        {"rain only", false, 0, 0, 0, 1, 1, kRed, kRed, 0, 0},
        {"nothing", false, 0, 0, 0, 1, 0, kBackground, kBackground, 0, 0},
    };
    CDirectDrawSurface* page0 = scene->GetPageSurface(0);
    ASSERT_EQ(page0->Create(kPageW, kPageH, DDSCAPS_SYSTEMMEMORY), 0);
    page0->FillRect(0, 0, kPageW, kPageH, 0, 0, 255);
    ASSERT_EQ(scene->GetFrameSurface()->Create(kPageW, kPageH, DDSCAPS_SYSTEMMEMORY), 0);
    LayerRecord& frame = state->windowLayers[0];
    scene->SetLayerImage(frame, "green.bmp", &pictures);
    frame.nShown = 1;
    CGameMain::SortWindowLayers(*state);
    scene->SetBackBuffer(page.get());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        scene->GetFrameSurface()->FillRect(0, 0, kPageW, kPageH, 255, 0, 0);
        page->FillRect(0, 0, kPageW, kPageH, 9, 9, 9);
        scene->GetWaitLink().SetBlocked(r.blocked);
        scene->GetWaitLink().SetSignaled(r.blocked);
        scene->SetState(r.sceneState);
        scene->SetWindowsDirty(r.dirty);
        scene->SetRedrawRequest(r.redraw);
        scene->SetMessageWindowEnabled(r.windowEnabled);
        state->rain.nOn = r.weather;
        scene->DrawProc();
        EXPECT_EQ(Pixel(5, 5), r.atWindow);
        EXPECT_EQ(Pixel(100, 100), r.elsewhere);
        EXPECT_EQ(scene->GetRedrawRequest(), r.redrawAfter);
        EXPECT_EQ(scene->GetWindowsDirty(), r.dirtyAfter);
        // The signal is left for the logic handler.
        EXPECT_EQ(scene->GetWaitLink().IsSignaled(), r.blocked);
    }
    scene->SetBackBuffer(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, Compose, ::testing::Values(kPixelFormatGdi, kPixelFormat8888),
                         [](const auto& info) { return testsupport::FormatName(info.param); });

}  // namespace
