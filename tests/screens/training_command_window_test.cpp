// The training command window on the fake window: which items it offers and
// hits, what a click does in each state, the values and the blinking changes
// it draws, and what it writes into "SEL_PID" for the scene it wakes.
#include "screens/training_command_window.h"

#include <gtest/gtest.h>

#include <string>

#include "effects/effects.h"
#include "host/text/sj_literal.h"
#include "game/data/game_names.h"
#include "screen_app.h"

namespace {

using testsupport::Listed;
using testsupport::Rgb;
using testsupport::Sj;

constexpr Rgb kBackground{0, 0, 96};
constexpr Rgb kPanel{40, 40, 40};
constexpr Rgb kCommand{0, 160, 0};
constexpr Rgb kPressed{160, 0, 0};
constexpr Rgb kEnd{0, 0, 200};
constexpr Rgb kEndPressed{200, 200, 0};

// Points inside each command's area, and the end button's.
constexpr int kCommandY[11] = {0, 168, 184, 217, 232, 248, 265, 280, 296, 313, 328};

class TrainingWindowTest : public testsupport::ScreenAppTest {
protected:
    void SetUp() override {
        ScreenAppTest::SetUp();
        using testsupport::SolidBmp;
        pictures.Add("bg.bmp", SolidBmp(800, 600, kBackground));
        for (const char* name : {"パラメータ.BMP", "コマンドC.BMP", "日付.BMP"})
            pictures.Add(Sj(name), SolidBmp(130, 210, kPanel, 255));
        pictures.Add(std::string(heroines::kStaminaHeroine) + std::string(u8"体力.BMP"_sj),
                     SolidBmp(130, 210, kPanel, 255));
        pictures.Add(std::string(u8"コマンドA.BMP"_sj), SolidBmp(130, 210, kCommand));
        pictures.Add(std::string(u8"コマンドB.BMP"_sj), SolidBmp(130, 210, kPressed));
        pictures.Add(std::string(u8"調教終了A.BMP"_sj), SolidBmp(130, 36, kEnd));
        pictures.Add(std::string(u8"調教終了B.BMP"_sj), SolidBmp(130, 36, kEndPressed));
        scripts.Add("num.csv", "name,init,min,max\r\nSEL_PID,-1,-1,99\r\n");
    }
    CTrainingCommandWindow* Window() { return app->GetTrainingCommandWindow(); }
    // Opens the window as the script executor does, over a dark blue picture.
    void OpenWindow(int showChanges, std::initializer_list<int> enabled) {
        Back()->FillRect(0, 0, 800, 600, kBackground.r, kBackground.g, kBackground.b);
        CTrainingCommandWindow* w = Window();
        ASSERT_EQ(w->Open(), 1);
        w->m_WaitLink.SetWaiter(&scene);
        w->SetDate(8, 5, 4);
        w->SetBackground(Back());
        for (int slot = 0; slot < CTrainingCommandWindow::kSlots; ++slot) w->SetCommandEnabled(slot, 0);
        for (int slot : enabled) w->SetCommandEnabled(slot, 1);
        w->SetShowChanges(showChanges);
        const int olds[7] = {50, 10, 20, 30, 40, 50, 60};
        const int news[7] = {45, 1009, 20, 31, 40, 50, 59};
        for (int i = 0; i < 7; ++i) {
            w->SetOldValue(i, olds[i]);
            w->SetNewValue(i, news[i]);
        }
    }
    // Frames until the window waits for nothing, at most a second's worth.
    void UntilUnblocked() {
        for (int i = 0; i < 100 && (Window()->m_WaitLink.IsBlocked() || Window()->GetState() == 2); ++i) Frame(10);
    }
    // White text pixels in a rectangle of the back buffer.
    int TextPixels(int x, int y, int w, int h) {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) {
                const Rgb c = At(i, j);
                n += c.r > 180 && c.g > 180 && c.b > 180;
            }
        return n;
    }
    int StaminaText() { return TextPixels(518, 116, 39, 26); }
    void SetQuickSwitch(int on) { app->GetGameSystem()->GetSystemData().GetSettings().nQuickSwitch = on; }

    CTaskWaitLink scene;
};

TEST_F(TrainingWindowTest, ValuesAndChangesShowThreeCharacters) {
    struct Case {
        int64_t value;
        const char* shown;
    } cases[] = {
        {7, "  7"}, {-5, " -5"}, {999, "999"}, {1000, "100"}, {-99, "-99"}, {-100, "-10"},
        // The change of two extreme variables does not fit 32 bits.
        {int64_t{INT32_MAX} - INT32_MIN, "429"}, {int64_t{INT32_MIN} - INT32_MAX, "-42"},
    };
    for (const Case& c : cases) {
        char text[4];
        CTrainingCommandWindow::FormatValue(c.value, text);
        EXPECT_STREQ(text, c.shown) << c.value;
    }
}

TEST_F(TrainingWindowTest, HitTestFindsOnlyEnabledItemsInsideTheirBounds) {
    RunWith([&] {
        CTrainingCommandWindow* w = Window();
        for (int slot = 1; slot <= 12; ++slot) w->SetCommandEnabled(slot, slot % 2);  // odd ones enabled
        for (int n = 1; n <= 10; ++n) EXPECT_EQ(w->HitTest(519, kCommandY[n]), n % 2 ? n : 0) << n;
        EXPECT_EQ(w->HitTest(500, 390), 0);  // the end button, disabled
        w->SetCommandEnabled(12, 1);
        EXPECT_EQ(w->HitTest(500, 390), 12);
        struct Edge {
            int x, y, item;
        } edges[] = {
            {475, 162, 1}, {474, 168, 0}, {564, 168, 0}, {563, 174, 1}, {519, 161, 0}, {519, 175, 0},
            {519, 225, 0},  // command 4 is disabled: its area gives nothing
            {439, 373, 12}, {438, 390, 0}, {568, 390, 0}, {500, 408, 0},
        };
        for (const Edge& e : edges) EXPECT_EQ(w->HitTest(e.x, e.y), e.item) << e.x << "," << e.y;
        const int results[13] = {-1, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, -1, 11};
        for (int item = 0; item <= 12; ++item) EXPECT_EQ(CTrainingCommandWindow::ResultOf(item), results[item]);
    });
}

TEST_F(TrainingWindowTest, ChooseModePicksOnlyAnEnabledCommandAfterTheFade) {
    RunWith([&] {
        OpenWindow(0, {1, 3, 12});
        CTrainingCommandWindow* w = Window();
        // Before the window is seen a release picks nothing.
        EXPECT_EQ(Click(519, kCommandY[1]), 1);
        EXPECT_EQ(w->GetState(), 1);
        Frame();
        EXPECT_EQ(Click(519, kCommandY[1]), 1);
        EXPECT_EQ(w->GetState(), 2);
        UntilUnblocked();
        ASSERT_EQ(w->GetState(), 4);
        Frame();
        EXPECT_EQ(At(519, kCommandY[1]), kCommand);
        EXPECT_EQ(At(519, kCommandY[2]), kPanel);  // disabled: the panel shows
        EXPECT_EQ(At(519, kCommandY[3]), kCommand);
        EXPECT_EQ(At(500, 390), kEnd);
        // A disabled command and empty space do nothing.
        EXPECT_EQ(Click(519, kCommandY[2]), 1);
        EXPECT_EQ(Click(300, 300), 1);
        EXPECT_EQ(w->GetState(), 4);
        // Held on command 3: its pressed look.
        MoveTo(519, kCommandY[3]);
        Send(WM_LBUTTONDOWN, 519, kCommandY[3]);
        Frame();
        EXPECT_EQ(At(519, kCommandY[3]), kPressed);
        EXPECT_EQ(At(519, kCommandY[1]), kCommand);
        Send(WM_LBUTTONUP, 519, kCommandY[3]);
        EXPECT_EQ(w->GetState(), 5);
        // Locked: the pointer no longer moves the choice.
        MoveTo(519, kCommandY[1]);
        EXPECT_EQ(w->GetHoverItem(), 3);
        for (int i = 0; i < 100 && Listed(w); ++i) Frame(10);
        EXPECT_FALSE(Listed(w));
        EXPECT_EQ(Variable("SEL_PID"), 3);
        EXPECT_EQ(scene.IsSignaled(), 1);
        // The closing fade ended on the picture under the window.
        EXPECT_EQ(At(519, kCommandY[3]), kBackground);
    });
}

TEST_F(TrainingWindowTest, ShowChangesBlinksTheChangesThenClosesByItself) {
    RunWith([&] {
        OpenWindow(1, {1, 12});
        CTrainingCommandWindow* w = Window();
        Frame();
        Frame();
        EXPECT_EQ(w->GetState(), 3);
        UntilUnblocked();
        // Phase 0 blank, 1 the changes, 2 blank, 3 the changes, 4 blank.
        std::vector<int> counts, texts;
        MoveTo(500, 390);  // resting on the end button
        for (int i = 0; i < 200 && Listed(w); ++i) {
            Frame(20);
            if (!Listed(w)) break;
            if (counts.empty() || counts.back() != w->GetBlinkCount()) {
                counts.push_back(w->GetBlinkCount());
                texts.push_back(StaminaText());
            }
        }
        EXPECT_FALSE(Listed(w));
        ASSERT_GE(counts.size(), 4u);
        for (size_t i = 0; i < counts.size(); ++i) {
            if (counts[i] % 2)
                EXPECT_GT(texts[i], 0) << "phase " << counts[i];
            else
                EXPECT_EQ(texts[i], 0) << "phase " << counts[i];
        }
        EXPECT_EQ(Variable("SEL_PID"), 11);
        EXPECT_EQ(scene.IsSignaled(), 1);
    });
}

TEST_F(TrainingWindowTest, AClickWhileBlinkingClosesInTheNextFrameWithoutAFade) {
    RunWith([&] {
        OpenWindow(1, {1});
        CTrainingCommandWindow* w = Window();
        Frames(2);
        UntilUnblocked();
        ASSERT_EQ(w->GetState(), 3);
        MoveTo(300, 300);
        Send(WM_LBUTTONDOWN, 300, 300);
        // The blink skip lets the message go on to the other targets.
        EXPECT_EQ(w->WndProc(app->GetWindowHandle(), WM_LBUTTONUP, 0, MAKELPARAM(300, 300)), 0);
        Frame();
        ASSERT_EQ(w->GetState(), 6);
        // A release while closing adds no fade.
        EXPECT_EQ(Click(519, kCommandY[1]), 1);
        EXPECT_EQ(w->GetState(), 6);
        Frame();
        EXPECT_FALSE(Listed(w));
        EXPECT_FALSE(Listed(app->GetCrossEffect()));
        EXPECT_EQ(Variable("SEL_PID"), 0);  // the command under the pointer as it closed
    });
}

TEST_F(TrainingWindowTest, TheQuickSwitchMakesFadesInstantAndShowChangesOneFrame) {
    RunWith([&] {
        SetQuickSwitch(1);
        OpenWindow(1, {1});
        CTrainingCommandWindow* w = Window();
        int frames = 0;
        while (Listed(w) && frames < 10) {
            Frame(1);
            ++frames;
        }
        EXPECT_FALSE(Listed(w));
        EXPECT_LE(frames, 8);
        EXPECT_EQ(w->GetBlinkCount(), 0);  // not one blink phase
    });
}

TEST_F(TrainingWindowTest, BlinkingGoesOnAcrossTheClockWrap) {
    RunWith([&] {
        clock.Set(0xFFFFFF00u);
        OpenWindow(1, {1});
        CTrainingCommandWindow* w = Window();
        Frames(2, 5);
        UntilUnblocked();
        ASSERT_EQ(w->GetState(), 3);
        int last = w->GetBlinkCount();
        for (int i = 0; i < 200 && Listed(w); ++i) {
            Frame(20);
            if (Listed(w)) {
                EXPECT_GE(w->GetBlinkCount(), last);
                last = w->GetBlinkCount();
            }
        }
        EXPECT_FALSE(Listed(w));
        EXPECT_EQ(last, 4);
        EXPECT_GT(clock.Now(), 0u);  // wrapped
        EXPECT_LT(clock.Now(), 0x80000000u);
    });
}

TEST_F(TrainingWindowTest, TheDateShowsAWeekdayNameOnlyFromZeroToSix) {
    RunWith([&] {
        OpenWindow(0, {});
        CTrainingCommandWindow* w = Window();
        auto weekdayText = [&](int weekday) {
            w->SetDate(8, 1, weekday);
            w->DrawDate(Back());
            return TextPixels(94, 108, 78, 26);
        };
        EXPECT_GT(weekdayText(0), 0);
        EXPECT_GT(weekdayText(6), 0);
        EXPECT_EQ(weekdayText(-1), 0);
        EXPECT_EQ(weekdayText(7), 0);
        // The month and day are drawn either way.
        EXPECT_GT(TextPixels(80, 84, 100, 24), 0);
        w->Close();
    });
}

}  // namespace
