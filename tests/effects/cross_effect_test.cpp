// The effect base's protocol (start, skip, finish, waiter, running flag) and
// the cross-fade's frames, on a fake clock in GDI mode and 8888.
#include "effects/cross_effect.h"

#include "effect_fixture.h"

namespace {

using effecttest::Rgb;
using testsupport::Listed;

// Runs one cross-fade object over small solid surfaces on a clock the tests move by hand, and
// reads single pixels to tell which blend level a frame reached. Start lists the fade, Frame or
// FrameAfter runs the task list once, and Send passes input through the target list, so a skip
// shows its result in the next frame. The waiter and the application's running flag are checked
// beside the pixels, because the end of a fade changes them too. The suite is parameterised by
// pixel format, so every case has to hold in both layouts.
class CrossEffect : public ::testing::TestWithParam<PixelFormat>, public effecttest::EffectFixture {
public:
    void SetUp() override {
        // Comes before the surfaces, because Solid creates them in the layout this call stores.
        SetUpEffects(GetParam());
        target = Solid(16, 8, {0, 0, 0});
        from = Solid(16, 8, {200, 100, 0});
        to = Solid(16, 8, {0, 50, 250});
    }
    void TearDown() override { TearDownEffects(); }

    CCrossEffect fade;
    CDirectDrawSurface* target = nullptr;
    CDirectDrawSurface* from = nullptr;
    CDirectDrawSurface* to = nullptr;
};

TEST_P(CrossEffect, FirstFrameShowsWholeFromThenBlendsTheAreaAndEndsAtFullTo) {
    // Covers x 4 to 11 and y 2 to 5, so (6, 3) lies inside and (3, 3) is the pixel just left of
    // the edge.
    const RECT area{4, 2, 8, 4};  // x, y, width, height
    // The argument 1 asks for the waiter to be signalled at the end; other tests pass 0 to leave
    // it alone, and a null area to fade the whole target.
    fade.Start(1000, target, from, to, 1, &area);
    Wait(&fade);
    EXPECT_EQ(app->IsEffectRunning(), 1);
    Frame();  // no interval elapsed: all of "from", outside the area too
    EXPECT_EQ(At(target, 0, 0), (Rgb{200, 100, 0}));
    EXPECT_EQ(At(target, 6, 3), (Rgb{200, 100, 0}));

    // 1000 ms: interval 3, step 1; after 300 ms the level is 100.
    FrameAfter(300);
    const Rgb mid = At(target, 6, 3);
    // At level 100 red is (200 * 155 + 0 * 100) / 256 = 121, green 80 and blue 97; the tolerance
    // of 1 allows for the rounding of the table path.
    EXPECT_NEAR(mid.r, effecttest::Blend(200, 0, 100), 1);
    EXPECT_NEAR(mid.g, effecttest::Blend(100, 50, 100), 1);
    EXPECT_NEAR(mid.b, effecttest::Blend(0, 250, 100), 1);
    EXPECT_EQ(At(target, 3, 3), (Rgb{200, 100, 0})) << "outside the area stays";
    EXPECT_TRUE(Listed(&fade));
    EXPECT_EQ(waiter.IsSignaled(), 0);

    FrameAfter(464);  // 764 ms: level 254
    EXPECT_TRUE(Listed(&fade));
    FrameAfter(1);  // 765 ms: level 255 ends it
    EXPECT_EQ(At(target, 6, 3), (Rgb{0, 50, 250}));
    EXPECT_EQ(At(target, 3, 3), (Rgb{200, 100, 0}));
    EXPECT_FALSE(Listed(&fade));
    EXPECT_EQ(waiter.IsSignaled(), 1);
    EXPECT_EQ(app->IsEffectRunning(), 0);
    EXPECT_EQ(fade.IsClicked(), 0);

    // A finished effect draws nothing more, even listed again by hand.
    target->FillRect(0, 0, 16, 8, 1, 2, 3);
    app->GetTaskList()->AddTask(&fade, kPriorityScene);
    FrameAfter(10);
    EXPECT_EQ(At(target, 6, 3), (Rgb{1, 2, 3}));
}

TEST_P(CrossEffect, ShortFadesEndInTheFirstFrameThatReachesTheLastLevel) {
    struct Case {
        uint32_t duration;
        uint32_t endsAfter;
    };
    // 0 counts as 1 ms; below 256 ms the level rises 256 / d a millisecond.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{255, 255}}) {
        SCOPED_TRACE(c.duration);
        fade.Start(c.duration, target, from, to, 0, nullptr);
        Frame();
        EXPECT_TRUE(Listed(&fade)) << "the clock has not moved";
        // With 2 ms the step is 128: 1 ms gives level 128 and the fade stays listed, 2 ms gives
        // 256, past the last level of 255. For 0 and 1 ms this advance is zero.
        FrameAfter(c.endsAfter - 1);
        EXPECT_TRUE(Listed(&fade));
        FrameAfter(1);
        EXPECT_FALSE(Listed(&fade));
        EXPECT_EQ(At(target, 15, 7), (Rgb{0, 50, 250}));
    }
}

TEST_P(CrossEffect, LongWaitsAndAClockWrapStillReachTheEnd) {
    clock.Set(0xFFFFFF00u);
    fade.Start(0xFFFFFFFFu, target, from, to, 0, nullptr);
    // The clock goes from 0xFFFFFF00 to 0x100, yet the elapsed time is 512 ms, far short of one
    // interval, so the level is still 0.
    FrameAfter(0x200);  // across the wrap: one interval is about 16.7 million ms
    EXPECT_TRUE(Listed(&fade));
    EXPECT_EQ(At(target, 0, 0), (Rgb{200, 100, 0}));
    // Step 1 at 256 ms for a short fade: the level product must not wrap.
    fade.Start(256, target, from, to, 0, nullptr);
    // Almost the whole 32-bit range passes in one frame, which must count as beyond level 255 and
    // not as a small level.
    FrameAfter(0xFFFFFFF0u);
    EXPECT_FALSE(Listed(&fade));
    EXPECT_EQ(At(target, 0, 0), (Rgb{0, 50, 250}));
}

TEST_P(CrossEffect, SkipInputEndsTheFadeNextFrameOnlyWhileSkippable) {
    struct Case {
        UINT message;
        WPARAM wParam;
        int skippable;
        bool skips;
    };
    const Case cases[] = {
        {WM_KEYUP, VK_RETURN, 1, true},  {WM_LBUTTONUP, 0, 1, true},  {WM_RBUTTONUP, 0, 1, true},
        {WM_KEYUP, VK_SPACE, 1, false},  {WM_KEYDOWN, VK_RETURN, 1, false}, {WM_LBUTTONDOWN, 0, 1, false},
        {WM_KEYUP, VK_RETURN, 0, false}, {WM_LBUTTONUP, 0, 0, false}, {WM_RBUTTONUP, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << c.message << " wParam " << c.wParam << " skippable "
                                        << c.skippable);
        fade.Start(1000, target, from, to, 1, nullptr);
        Wait(&fade);
        fade.SetSkippable(c.skippable);
        Frame();
        EXPECT_EQ(Send(c.message, c.wParam), 0) << "the message goes on to the other targets";
        EXPECT_EQ(At(target, 0, 0), (Rgb{200, 100, 0})) << "nothing ends before the next frame";
        // After 1 ms a fade of 1000 ms is still at level 0, so if it ends here, the input ended
        // it.
        FrameAfter(1);
        EXPECT_EQ(!Listed(&fade), c.skips);
        // The same fade object serves all the cases, so the 0 expected right after a skipped case
        // also shows that the click does not carry over into the next run.
        EXPECT_EQ(fade.IsClicked(), c.skips ? 1 : 0);
        EXPECT_EQ(waiter.IsSignaled(), c.skips ? 1 : 0);
        if (c.skips) {
            EXPECT_EQ(At(target, 0, 0), (Rgb{0, 50, 250}));
            EXPECT_EQ(app->IsEffectRunning(), 0);
        }
        // Cases that were not skipped leave the fade listed, and some switch skipping off; both
        // are undone before the next Start.
        app->GetTaskList()->RemoveAllTasks();
        fade.SetSkippable(1);
    }
}

TEST_P(CrossEffect, AFinishedFadeIgnoresInputAndKeepTargetLeavesTheLastFrame) {
    fade.Start(10, target, from, to, 0, nullptr);
    FrameAfter(20);
    ASSERT_FALSE(Listed(&fade));
    EXPECT_EQ(Send(WM_LBUTTONUP), 0);
    EXPECT_EQ(fade.IsSkipRequested(), 0);
    EXPECT_EQ(fade.IsClicked(), 0);

    fade.SetKeepTarget(1);
    fade.Start(1000, target, from, to, 0, nullptr);
    FrameAfter(300);
    const Rgb mid = At(target, 0, 0);
    Send(WM_LBUTTONUP);
    // At 301 ms the level is 301 / 3 = 100, the same as at 300 ms, so nothing but a copy of the
    // final picture could change the pixel.
    FrameAfter(1);
    EXPECT_FALSE(Listed(&fade));
    EXPECT_EQ(At(target, 0, 0), mid) << "keep target copies no final picture";
    EXPECT_EQ(fade.IsClicked(), 1);
}

TEST_P(CrossEffect, NotifyZeroLeavesTheWaiterAndTwoFadesRunSideBySide) {
    CCrossEffect other;
    CDirectDrawSurface* target2 = Solid(16, 8, {0, 0, 0});
    fade.Start(10, target, from, to, 0, nullptr);
    Wait(&fade);
    // Fades the opposite way on its own target, so a mix-up of state between the two objects would
    // show in the colours.
    other.Start(1000, target2, to, from, 1, nullptr);
    FrameAfter(20);
    EXPECT_FALSE(Listed(&fade));
    EXPECT_TRUE(Listed(&other));
    EXPECT_EQ(waiter.IsSignaled(), 0) << "notify 0 leaves the waiter alone";
    EXPECT_EQ(waiter.IsBlocked(), 1);
    EXPECT_EQ(At(target, 0, 0), (Rgb{0, 50, 250}));
    EXPECT_EQ(app->IsEffectRunning(), 0) << "the first to end clears the shared flag";
    // Brings the second fade to 1020 ms, past its end, which also takes the local object off the
    // task list before it goes out of scope.
    FrameAfter(1000);
    EXPECT_FALSE(Listed(&other));
    EXPECT_EQ(At(target2, 0, 0), (Rgb{200, 100, 0}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, CrossEffect, ::testing::ValuesIn(effecttest::GameFormats()), effecttest::LayoutName);

}  // namespace
