// What reaches the window while effects run: after every frame the window
// shows what the back buffer holds, for each family of transitions, screen
// effects and weather; and the flash of "Cross2" is seen brightening to white.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/blind_circle_effects.h"
#include "effects/cross_effect.h"
#include "effects/date_display.h"
#include "effects/distortion_effects.h"
#include "effects/leaf_effect.h"
#include "effects/mask_effects.h"
#include "effects/noise_pattern_effects.h"
#include "effects/rain_effect.h"
#include "effects/screen_effects.h"
#include "effects/scroll_effects.h"
#include "effects/snow_effect.h"
#include "effects/zoom_effects.h"
#include "host/system/system.h"
#include "text/renderer_fixture.h"
#include "window_stage.h"

namespace {

using effecttest::Rgb;
using testsupport::Listed;
using testsupport::SolidPicture;

// Fixture that starts each test with the old gradient already shown by the window, so a mismatch
// found later comes from the effect under test. Tests draw into the back buffer, run a frame and
// ask window.Unshown(), whose empty string means that window and back buffer agree; any other text
// goes into the failure message.
class PresentedFrames : public ::testing::Test, public effecttest::EffectFixture {
public:
    void SetUp() override {
        SetUpEffects(kPixelFormat8888);
        window.Open(app);
        back = window.Back();
        oldPic = Gradient(W, H);
        newPic = Solid(W, H, {0, 50, 250});
        newPic->FillRect(200, 150, 400, 300, 250, 240, 10);
        back->Blt(0, 0, W, H, oldPic, 0, 0, 0);
        Frame();  // the window shows the old screen
        ASSERT_EQ(window.Unshown(), "");
    }
    // The surface list and the pixel format belong to a manager reached through a global accessor,
    // so they outlive the fixture. They are reset here so that the next test does not inherit the
    // surfaces or the 8888 format.
    void TearDown() override {
        TearDownEffects();
        GetDirectDrawManager()->ClearSurfaceList();
        GetDirectDrawManager()->SetPixelFormat(kPixelFormatGdi);
    }
    // Whether every pixel of the surface has this colour.
    static bool All(CDirectDrawSurface* s, Rgb c) {
        // Steps of two in both directions read one pixel in four: 120,000 reads instead of 480,000
        // on an 800 by 600 surface. The answer rests on even rows and columns alone.
        for (int y = 0; y < s->GetHeight(); y += 2)
            for (int x = 0; x < s->GetWidth(); x += 2)
                if (At(s, x, y) != c) return false;
        return true;
    }
    // Frames ms apart while the effect is listed (at most limit); after each
    // the window must show the back buffer.
    void RunShown(CEffectBase* e, uint32_t ms, int limit) {
        // The loop ends either because the effect left the list or because the limit ran out; the
        // check after it tells the two apart.
        for (int n = 0; n < limit && Listed(e); ++n) {
            FrameAfter(ms);
            const std::string unshown = window.Unshown();
            // A fatal assertion returns from this helper only, so a caller that loops over cases
            // goes on with its next case.
            ASSERT_EQ(unshown, "") << "frame " << n;
        }
        EXPECT_FALSE(Listed(e));
    }

    effecttest::WindowStage window;
    CDirectDrawSurface* back = nullptr;
    CDirectDrawSurface* oldPic = nullptr;
    CDirectDrawSurface* newPic = nullptr;
};

TEST_F(PresentedFrames, Cross2FlashesToWhiteInTheWindowAndASkipShowsTheWhiteAtOnce) {
    CCross2Effect e;
    e.Start(256, back, oldPic, 1, nullptr);  // one level a millisecond
    Frame();
    FrameAfter(100);
    // Only the first point names its type; the other braced pairs convert to the std::pair that is
    // deduced from it.
    for (const auto& [x, y] : {std::pair{0, 0}, {123, 45}, {400, 300}, {799, 599}}) {
        // After 100 ms at one level a millisecond, 100 is added to each channel and the sum stops
        // at 255: a channel of 60 becomes 160, one of 200 becomes 255.
        const Rgb g = GradientAt(W, H, x, y);
        EXPECT_EQ(window.Shown(x, y), (Rgb{std::min(g.r + 100, 255), std::min(g.g + 100, 255), std::min(g.b + 100, 255)}))
            << x << ", " << y;
    }
    EXPECT_EQ(window.Unshown(), "");
    // 100 + 155 = 255 ms brings the gain to 255, which whitens even a black pixel. The effect has
    // then left the list, one millisecond short of its 256.
    FrameAfter(155);
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(window.Shown(0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(window.Unshown(), "");

    // The flash left the back buffer white, so the gradient is put back; otherwise white after the
    // skip would prove nothing.
    back->Blt(0, 0, W, H, oldPic, 0, 0, 0);
    e.Start(256, back, oldPic, 1, nullptr);
    Frame();
    EXPECT_EQ(window.Shown(10, 10), GradientAt(W, H, 10, 10));
    // The frame before showed the gradient unbrightened, so the full white after the click comes
    // from the skip and not from time that has passed.
    e.SetSkippable(1);
    Send(WM_LBUTTONUP);
    Frame();
    EXPECT_FALSE(Listed(&e));
    EXPECT_EQ(window.Shown(10, 10), (Rgb{255, 255, 255})) << "the skip's white reaches the window";
    EXPECT_EQ(window.Unshown(), "");
}

// One transition or screen effect of each family, from the old screen (a
// gradient) to a new picture of two colours.
TEST_F(PresentedFrames, EveryFamilyShowsEachFrameItDraws) {
    // The mask is 300 pixels wide, less than the window. The pattern strip of 960 by 96 holds
    // exactly the 10 tiles of 96 by 96 that the Pattern case asks for.
    UsePictures({{"m.bmp", SolidPicture(300, 600, {0, 0, 255})},
                 {"pat.bmp", SolidPicture(960, 96, {128, 128, 128}, 255)}});
    struct Case {
        const char* name;
        std::function<CEffectBase*()> start;
        uint32_t ms;
    };
    // Owns the started effects until the test ends, since the cases hand out raw pointers. The
    // helper below returns the concrete type, which lets a case call that class's own Start.
    std::vector<std::unique_ptr<CEffectBase>> keep;
    auto make = [&keep](auto* e) {
        keep.emplace_back(e);
        return e;
    };
    // Frames of 37 ms do not divide 300 ms evenly, so the end falls inside the ninth frame (8 * 37
    // = 296). Blur2 is given 30 because it keeps ten times its duration, which makes 300 as well.
    // An effect is created only when its case runs.
    const std::vector<Case> cases = {
        {"Cross", [&] { auto* e = make(new CCrossEffect); e->Start(300, back, oldPic, newPic, 1, nullptr); return e; }, 37},
        {"Cross2", [&] { auto* e = make(new CCross2Effect); e->Start(300, back, oldPic, 1, nullptr); return e; }, 37},
        {"Scroll", [&] { auto* e = make(new CScrollEffect); e->Start(300, 0, 0, 0, 600, back, Gradient(W, 1200), 1); return e; }, 37},
        {"ImageCross", [&] { auto* e = make(new CImageCrossEffect); e->Start(300, "m.bmp", back, oldPic, newPic, 1); return e; }, 37},
        {"AlphaC", [&] { auto* e = make(new CAlphaCEffect); e->Start(300, "m.bmp", 0, 2048, back, oldPic, newPic, 1, 1); return e; }, 37},
        {"Blind", [&] { auto* e = make(new CBlindEffect); e->Start(300, 0, 0, back, oldPic, newPic, 1); return e; }, 37},
        {"Waip", [&] { auto* e = make(new CBlindEffect); e->Start(300, 1, 1, back, oldPic, newPic, 1); return e; }, 37},
        {"Circle", [&] { auto* e = make(new CCircleEffect); e->Start(300, 0, back, oldPic, newPic, 1); return e; }, 37},
        {"Zoom", [&] { auto* e = make(new CZoomEffect); e->Start(300, 512, 1024, back, newPic, 1); return e; }, 37},
        {"ZoomR", [&] { auto* e = make(new CZoomREffect); e->Start(300, 512, 1024, back, newPic, 1); return e; }, 37},
        {"Raster", [&] { auto* e = make(new CRasterEffect); e->Start(300, back, oldPic, newPic, 2, 1); return e; }, 37},
        {"Whirl", [&] { auto* e = make(new CWhirlEffect); e->Start(300, back, oldPic, newPic, 1); return e; }, 37},
        {"Water", [&] { auto* e = make(new CWaterEffect); e->Start(300, back, oldPic, newPic, 3, 1); return e; }, 37},
        {"NoiseC", [&] { auto* e = make(new CNoiseCEffect); e->Start(300, back, oldPic, newPic, 1, nullptr); return e; }, 37},
        {"Pattern", [&] { auto* e = make(new CPatternEffect); e->Start(300, "pat.bmp", 10, 96, 96, back, newPic, 1); return e; }, 37},
        {"Shake", [&] { auto* e = make(new CShakeEffect); e->Start(2, 1, back, oldPic, 1); return e; }, 46},
        {"Rotate", [&] { auto* e = make(new CRotateEffect); e->Start(300, 0, back, oldPic, 1); return e; }, 37},
        {"Blur", [&] { auto* e = make(new CBlurEffect); e->Start(300, 1024, 2048, back, oldPic, 128, 1, 1); return e; }, 37},
        {"Blur2", [&] { auto* e = make(new CBlur2Effect); e->Start(30, back, oldPic, 1, 128, 1); return e; }, 37},
        {"Water ripple", [&] { auto* e = make(new CWaterEffect); e->StartEffect(300, 255, back, oldPic, 1); return e; }, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left the new picture behind, so the old screen is drawn and
        // shown again before the next effect starts.
        back->Blt(0, 0, W, H, oldPic, 0, 0, 0);
        Frame();
        CEffectBase* e = c.start();
        RunShown(e, c.ms, 200);
    }
}

// Particles draw over whatever the frame holds (during a transition the scene
// does not repaint the back buffer under them): each must reach the window.
TEST_F(PresentedFrames, SnowRainAndLeavesShowEachParticleTheyDraw) {
    std::vector<std::pair<std::string, testsupport::BmpPicture>> pictures = {
        {"yuki.bmp", SolidPicture(4, 4, {40, 40, 40})}};
    // A leaf picture is a strip of animation frames side by side, so its width is the frame width
    // times the number of frames.
    for (const LeafPicture& leaf : kLeafPictures)
        pictures.emplace_back(leaf.file, SolidPicture(leaf.frameWidth * leaf.frames, leaf.frameHeight, {255, 0, 0}));
    UsePictures(pictures);
    CAlphaPlane mask;
    ASSERT_EQ(mask.Create(W, H), 0);
    // A mask of 0 hides nothing. With 255 and a near limit of 0 the rain would not be drawn at
    // all, as the rain tests check.
    mask.Fill(0);
    CSnowEffect snow;
    CRainEffect rain;
    CLeafEffect leaves;
    snow.SetPictureArchive(app->GetPictureArchive());
    leaves.SetPictureArchive(app->GetPictureArchive());
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"snow", [&] { snow.Start(120, back, "yuki.bmp", &mask, 0); }},
        {"rain", [&] { rain.Start(120, back, &mask, 0); }},
        {"leaves", [&] { leaves.Start(120, back, 1, &mask, 0); }},
    };
    for (const auto& [name, start] : cases) {
        SCOPED_TRACE(name);
        back->FillRect(0, 0, W, H, 0, 0, 0);
        Frame();
        app->SetEffectRunning(1);  // as under a transition: no start picture is copied
        // Seeding again before each start makes the particles of one weather independent of how
        // many random numbers the one before it used.
        host::Srand(7);
        start();
        // 40 frames of 33 ms make 1320 ms, time for ten moves of the rain, which moves every 128
        // ms.
        for (int n = 0; n < 40; ++n) {
            FrameAfter(33);
            const std::string unshown = window.Unshown();
            if (!unshown.empty()) {
                // A recorded failure and a break, not a fatal assertion, so that the Stop calls
                // below still run for effects that live on this function's stack.
                ADD_FAILURE() << "frame " << n << ": " << unshown;
                break;
            }
        }
        EXPECT_FALSE(All(back, {0, 0, 0})) << "nothing was drawn";
        snow.Stop();
        rain.Stop();
        leaves.Stop();
        // Stopping the weather leaves this flag as it is, so the test that set it also clears it
        // for the next case.
        app->SetEffectRunning(0);
    }
}

// The date card composes its card aside and fades to it and back on the back
// buffer: the window follows every step and shows the card while it holds.
TEST_F(PresentedFrames, TheDateCardFadesInAndBackInTheWindow) {
    rendertest::FakeGlyphs glyphs;
    glyphs.points = rendertest::Solid(0, 0, 96, 96);
    CTextRenderer renderer;
    renderer.Init();
    renderer.SetGlyphSource(&glyphs);
    CDateDisplay card;
    int32_t skipping = 0, quick = 0;
    card.SetTextRenderer(&renderer);
    card.SetQuickSource(&skipping, &quick);
    card.Start();
    card.SetDate(3, 5, 0, 1);  // black ink on white
    // The captured screen is the gradient that SetUp left in the back buffer; the last check
    // expects it in the window again once the card is gone.
    card.CaptureScreen(back);
    bool held = false;
    for (int n = 0; n < 400 && Listed(&card); ++n) {
        FrameAfter(20);
        const std::string unshown = window.Unshown();
        if (!unshown.empty()) {
            ADD_FAILURE() << "frame " << n << ": " << unshown;
            break;
        }
        // Remembers one frame in which both hold: the card is in state 3 and the window itself is
        // white at (5, 5). The state alone would not show that the white reached the window.
        held = held || (card.GetState() == 3 && window.Shown(5, 5) == Rgb{255, 255, 255});
    }
    EXPECT_TRUE(held) << "the window showed the card";
    EXPECT_FALSE(Listed(&card));
    EXPECT_EQ(window.Shown(5, 5), GradientAt(W, H, 5, 5)) << "and the screen under it again";
    card.Finish();
}

}  // namespace
