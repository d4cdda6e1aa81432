// One-shot timers: the fake fires due callbacks as its clock advances; the
// real thread calls back once, lets a callback arm the next timer, and a kill
// waits for a callback of that id that is running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "host/timer/clock.h"
#include "host/timer/mm_timer.h"

namespace {

struct Log {
    std::vector<std::pair<uint32_t, uint32_t>> fired;  // (time, id)
    int rearm = 0;
};

void Record(uint32_t id, uintptr_t user) {
    auto* log = reinterpret_cast<Log*>(user);
    log->fired.emplace_back(host::TimeMs(), id);
    if (log->rearm > 0) {
        --log->rearm;
        host::TimeSetEvent(500, 1, Record, user);
    }
}

TEST(FakeTimers, FireAtTheirDueTimeInOrderAndKilledOnesNever) {
    host::FakeClock clock(1000);
    host::FakeTimers timers(clock);
    Log log;
    const uint32_t a = host::TimeSetEvent(300, 1, Record, reinterpret_cast<uintptr_t>(&log));
    const uint32_t b = host::TimeSetEvent(100, 1, Record, reinterpret_cast<uintptr_t>(&log));
    const uint32_t c = host::TimeSetEvent(200, 1, Record, reinterpret_cast<uintptr_t>(&log));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(host::TimeKillEvent(c), 0u);
    EXPECT_EQ(host::TimeKillEvent(c), 97u);
    timers.Advance(250);
    ASSERT_EQ(log.fired.size(), 1u);
    EXPECT_EQ(log.fired[0], std::make_pair(1100u, b));
    timers.Advance(100);
    ASSERT_EQ(log.fired.size(), 2u);
    EXPECT_EQ(log.fired[1], std::make_pair(1300u, a));
    EXPECT_EQ(clock.Now(), 1350u);
    EXPECT_EQ(timers.Pending(), 0);
}

TEST(FakeTimers, ACallbackArmsTheNextOne) {
    host::FakeClock clock(0);
    host::FakeTimers timers(clock);
    Log log;
    log.rearm = 3;
    host::TimeSetEvent(500, 1, Record, reinterpret_cast<uintptr_t>(&log));
    timers.Advance(3000);
    ASSERT_EQ(log.fired.size(), 4u);
    EXPECT_EQ(log.fired[3].first, 2000u);
}

std::atomic<int> g_running{0};
std::atomic<int> g_done{0};
void Slow(uint32_t, uintptr_t) {
    g_running = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    g_done = 1;
}

TEST(RealTimers, KillAndWaitReturnsOnlyAfterTheRunningCallback) {
    const uint32_t id = host::TimeSetEvent(1, 1, Slow, 0);
    while (!g_running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host::TimeKillEventAndWait(id);
    EXPECT_EQ(g_done.load(), 1);
}

std::atomic<int> g_fired{0};
std::atomic<int> g_soonFired{0}, g_laterFired{0};
void Soon(uint32_t, uintptr_t) { g_soonFired = ++g_fired; }
void Later(uint32_t, uintptr_t) { g_laterFired = ++g_fired; }

// A real timer waits for its delay: one due in a minute is still pending once
// one due in a millisecond, armed after it, has fired.
TEST(RealTimers, ATimerWaitsForItsDelay) {
    const uint32_t later = host::TimeSetEvent(60000, 1, Later, 0);
    EXPECT_NE(host::TimeSetEvent(1, 1, Soon, 0), 0u);
    while (!g_soonFired) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(g_laterFired.load(), 0);
    EXPECT_EQ(host::TimeKillEvent(later), 0u) << "still pending";
}

}  // namespace
