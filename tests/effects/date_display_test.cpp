// The date card: what it draws where, how it fades in, holds and fades out,
// what it consumes, and that it always wakes its waiter.
#include "effects/date_display.h"

#include "effect_fixture.h"
#include "effects/cross_effect.h"
#include "host/text/sj_literal.h"
#include "platform/draw/display_task.h"
#include "text/renderer_fixture.h"

namespace {

using effecttest::Rgb;
using testsupport::Listed;

class DateCard : public ::testing::Test, public effecttest::EffectFixture {
public:
    void SetUp() override {
        SetUpEffects(kPixelFormat8888);
        renderer.Init();
        renderer.SetGlyphSource(&glyphs);
        // Glyphs are rasterised at twice the cell: digits fill a half cell,
        // two-byte characters a whole one, a space nothing.
        glyphs.points = rendertest::Solid(0, 0, 96, 96);
        for (char d = '0'; d <= '9'; ++d) glyphs.perChar[std::string(1, d)] = rendertest::Solid(0, 0, 48, 96);
        glyphs.perChar[" "] = {};
        back = app->GetDraw()->GetBackBuffer();
        ASSERT_EQ(back->GetPixelFormat(), kPixelFormat8888);
        back->FillRect(0, 0, 800, 600, 10, 20, 30);
        card.SetTextRenderer(&renderer);
        card.SetQuickSource(&skipping, &quick);
    }
    void TearDown() override {
        card.Finish();
        TearDownEffects();
        GetDirectDrawManager()->ClearSurfaceList();
        GetDirectDrawManager()->SetPixelFormat(kPixelFormatGdi);
    }
    // Opens the card as the script does, with the test's waiter.
    void Open(int month, int day, int weekday, int style) {
        card.Start();
        waiter = CTaskWaitLink();
        card.m_WaitLink.SetWaiter(&waiter);
        waiter.SetBlocked(1);
        card.SetDate(month, day, weekday, style);
        card.CaptureScreen(back);
    }
    // Frames until the card reaches the state, at most n.
    bool RunTo(int state, int n = 100, uint32_t ms = 16) {
        for (int i = 0; i < n && card.GetState() != state; ++i) FrameAfter(ms);
        return card.GetState() == state;
    }

    rendertest::FakeGlyphs glyphs;
    CTextRenderer renderer;
    CDateDisplay card;
    CDirectDrawSurface* back = nullptr;
    int32_t skipping = 0;
    int32_t quick = 0;
};

TEST_F(DateCard, TheDateAndWeekdayAreDrawnCharacterByCharacterAtTheirCells) {
    struct Case {
        int month, day, weekday, style;
        const char* date;  // as drawn: ' ' blank, 'd' a digit, 'K' a two-byte character
        std::string chars;
    } cases[] = {
        {0, 0, 0, 1, " dK dK", u8" 0月 0日日曜日"_sj.str()},
        {0, 1, 0, 0, " dK dK", u8" 0月 1日日曜日"_sj.str()},
        {0, 31, 5, 1, " dKddK", u8" 0月31日金曜日"_sj.str()},
        {8, 0, 6, 0, " dK dK", u8" 8月 0日土曜日"_sj.str()},
        {12, 25, 3, 1, "ddKddK", u8"12月25日水曜日"_sj.str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        glyphs.drawn.clear();
        CDirectDrawSurface picture;
        ASSERT_EQ(picture.Create(800, 600, DDSCAPS_SYSTEMMEMORY), 0);
        card.SetDate(c.month, c.day, c.weekday, c.style);
        card.DrawCard(&picture);
        std::string drawn;
        for (const std::string& ch : glyphs.drawn) drawn += ch;
        EXPECT_EQ(drawn, c.chars);

        const Rgb paper = c.style == 1 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
        const Rgb ink = c.style == 1 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
        EXPECT_EQ(At(&picture, 5, 5), paper);
        int x = 240;
        for (const char* p = c.date; *p; ++p) {
            const bool wide = *p == 'K';
            const Rgb centre = At(&picture, x + (wide ? 24 : 12), 204);
            EXPECT_EQ(centre, *p == ' ' ? paper : ink) << "cell at " << x;
            x += wide ? 48 : 24;
        }
        EXPECT_EQ(At(&picture, x + 12, 204), paper) << "nothing after the date";
        // The weekday's three characters from x = 264 at y = 230.
        for (int cell = 0; cell < 3; ++cell) EXPECT_EQ(At(&picture, 264 + 48 * cell + 24, 254), ink) << cell;
        EXPECT_EQ(At(&picture, 264 + 144 + 24, 254), paper);
    }
}

TEST_F(DateCard, AWeekdayOutsideTheWeekDrawsNoNameAndIsLogged) {
    for (const int weekday : {-1, 7, INT32_MIN}) {
        glyphs.drawn.clear();
        logs.clear();
        CDirectDrawSurface picture;
        ASSERT_EQ(picture.Create(800, 600, DDSCAPS_SYSTEMMEMORY), 0);
        card.SetDate(8, 0, weekday, 1);
        card.DrawCard(&picture);
        EXPECT_EQ(glyphs.drawn.size(), 6u) << weekday;
        EXPECT_EQ(logs.size(), 1u);
        EXPECT_EQ(At(&picture, 264 + 24, 254), (Rgb{255, 255, 255}));
    }
}

TEST_F(DateCard, TheCardFadesInHoldsASecondFadesBackAndWakesItsWaiter) {
    Open(3, 5, 0, 1);
    EXPECT_TRUE(Listed(&card));
    Frame();  // one frame's delay
    EXPECT_EQ(card.GetState(), 1);
    Frame();  // the fade to the card starts
    EXPECT_EQ(card.GetState(), 2);
    EXPECT_EQ(card.m_WaitLink.IsBlocked(), 1);
    ASSERT_TRUE(RunTo(3, 200, 20));
    // The fade ended on the card.
    EXPECT_EQ(At(back, 5, 5), (Rgb{255, 255, 255}));
    FrameAfter(999);
    EXPECT_EQ(card.GetState(), 3);
    FrameAfter(1);
    EXPECT_EQ(card.GetState(), 4);
    Frame();
    EXPECT_EQ(card.GetState(), 5);
    EXPECT_EQ(waiter.IsSignaled(), 0);
    for (int i = 0; i < 200 && Listed(&card); ++i) FrameAfter(20);
    EXPECT_FALSE(Listed(&card));
    EXPECT_EQ(waiter.IsSignaled(), 1);
    // Back to the picture shown before.
    EXPECT_EQ(At(back, 5, 5), (Rgb{10, 20, 30}));
}

TEST_F(DateCard, TheHoldEndsAcrossTheClockWrap) {
    Open(3, 5, 0, 1);
    ASSERT_TRUE(RunTo(2));
    // Shown 512 ms before the clock wraps.
    clock.Set(0xFFFFFE00u);
    ASSERT_TRUE(RunTo(3, 200, 20));
    FrameAfter(1);
    EXPECT_EQ(card.GetState(), 3);
    FrameAfter(998);
    EXPECT_EQ(card.GetState(), 3);
    FrameAfter(1);
    EXPECT_EQ(card.GetState(), 4);
}

TEST_F(DateCard, KeyAndLeftButtonReleasesAreConsumedAndEnterOrAClickEndsTheHold) {
    Open(3, 5, 0, 1);
    ASSERT_TRUE(RunTo(3, 200, 20));
    struct Case {
        UINT message;
        WPARAM key;
        LRESULT consumed;
    } cases[] = {{WM_KEYUP, 'A', 1}, {WM_SYSKEYUP, VK_RETURN, 0}, {WM_RBUTTONUP, 0, 0}, {WM_KEYDOWN, VK_RETURN, 0}};
    for (const Case& c : cases) EXPECT_EQ(card.WndProc(nullptr, c.message, c.key, 0), c.consumed) << c.message;
    EXPECT_EQ(card.IsClicked(), 0);
    Frame();
    EXPECT_EQ(card.GetState(), 3);
    for (const auto& [message, key] : {std::pair<UINT, WPARAM>{WM_KEYUP, VK_RETURN}, {WM_LBUTTONUP, 0}}) {
        card.SetDate(3, 5, 0, 1);
        EXPECT_EQ(card.WndProc(nullptr, message, key, 0), 1);
        EXPECT_EQ(card.IsClicked(), 1);
    }
    Frame();
    EXPECT_EQ(card.GetState(), 4);
    Frame();  // fading out: the card is blocked and lets everything pass
    EXPECT_EQ(card.WndProc(nullptr, WM_KEYUP, 'A', 0), 0);
}

TEST_F(DateCard, SkippingOrTheQuickSwitchCutsTheFadesAndTheHold) {
    struct Case {
        int32_t skipping, quick;
    } cases[] = {{1, 0}, {0, 1}};
    for (const Case& c : cases) {
        skipping = c.skipping;
        quick = c.quick;
        clock.Set(5000);
        Open(3, 5, 0, 1);
        // No time passes: the fades take their shortest step and the hold none.
        for (int i = 0; i < 20 && Listed(&card); ++i) FrameAfter(1);
        EXPECT_FALSE(Listed(&card)) << c.skipping << c.quick;
        EXPECT_EQ(waiter.IsSignaled(), 1);
        EXPECT_EQ(At(back, 5, 5), (Rgb{10, 20, 30}));
    }
}

}  // namespace
