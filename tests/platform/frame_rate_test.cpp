/*
 * Checks frame pacing against a fake clock whose time moves only by Advance and by the sleeps
 * WaitFrame asks for. SetFrameRate starts a schedule at the current time, and each WaitFrame moves
 * it on by one slot, sleeping if the slot has not ended yet. A late frame does not sleep, so the
 * schedule catches up, unless the delay is so long that it restarts from now.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/timer/clock.h"
#include "platform/draw/frame_rate.h"

namespace {

// Runs frames that each take `work` ms and returns the spacing of their ends.
std::vector<uint32_t> Spacing(host::FakeClock& clock, CFrameClock& fc, int frames, uint32_t work) {
    std::vector<uint32_t> out;
    uint32_t last = clock.Now();
    for (int i = 0; i < frames; ++i) {
        clock.Advance(work);
        fc.WaitFrame();
        out.push_back(clock.Now() - last);
        last = clock.Now();
    }
    return out;
}

TEST(FrameClock, ThirtyFramesASecondRunThirtyThreeOrFour) {
    host::FakeClock clock(1000);
    CFrameClock fc;
    fc.SetFrameRate(30);
    // The spacings add up to 333 ms for ten frames: the third of a millisecond lost in a 33 ms
    // slot is carried until it makes a 34.
    EXPECT_EQ(Spacing(clock, fc, 10, 10), (std::vector<uint32_t>{33, 33, 33, 34, 33, 33, 34, 33, 33, 34}));
}

TEST(FrameClock, LateFramesCatchUpAndFarBehindRestarts) {
    host::FakeClock clock(0);
    CFrameClock fc;
    fc.SetFrameRate(30);
    clock.Advance(133);  // the first frame ends 100 ms late
    fc.WaitFrame();
    EXPECT_EQ(clock.Slept(), 0u);
    // Time stands at 133 and the slots end near 66, 100, 133 and 166. Frames ending at 138, 143
    // and 148 are late; the fourth, at 153, has to wait.
    std::vector<uint32_t> s = Spacing(clock, fc, 4, 5);
    EXPECT_EQ(s[0], 5u);  // no sleep while behind
    EXPECT_EQ(s[1], 5u);
    EXPECT_EQ(clock.Now() - fc.GetReferenceTime() < 0x80000000u, true);

    CFrameClock late;
    late.SetFrameRate(30);
    const uint32_t start = clock.Now();
    clock.Advance(33 + 250);
    late.WaitFrame();
    EXPECT_EQ(late.GetReferenceTime(), clock.Now());  // the schedule restarts
    EXPECT_NE(late.GetReferenceTime(), start + 33);
}

TEST(FrameClock, LatenessBelow250CatchesUpAndFrom250Restarts) {
    struct Case {
        uint32_t late;
        bool restarts;
    } cases[] = {{1, false}, {249, false}, {250, true}, {251, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.late);
        host::FakeClock clock(5000);
        CFrameClock fc;
        fc.SetFrameRate(30);
        clock.Advance(33 + c.late);  // the first slot is 33 ms
        fc.WaitFrame();
        EXPECT_EQ(clock.Slept(), 0u);
        // Catching up keeps the slot's end at 5033 whatever the delay; a restart gives it up for
        // the current time.
        EXPECT_EQ(fc.GetReferenceTime(), c.restarts ? clock.Now() : clock.Now() - c.late);
    }
}

TEST(FrameClock, RateZeroIsUnpacedAndThirtyStartsFresh) {
    host::FakeClock clock(0xFFFFFFF0u);  // across the wrap
    CFrameClock fc;
    fc.SetFrameRate(0);
    for (int i = 0; i < 5; ++i) fc.WaitFrame();
    EXPECT_EQ(clock.Slept(), 0u);
    clock.Advance(1000);
    fc.SetFrameRate(30);
    EXPECT_EQ(fc.GetReferenceTime(), clock.Now());
    EXPECT_EQ(Spacing(clock, fc, 3, 1), (std::vector<uint32_t>{33, 33, 33}));
}

}  // namespace
