/*
 * Reads and sleeps on the monotonic clock unless a FakeClock is installed. The most recently
 * constructed fake registers itself in one global pointer, which TimeMs and SleepMs check on each
 * call. Its time lives in atomics, so several threads may read and move it.
 */
#include "host/timer/clock.h"

#include <time.h>

#include <atomic>
#include <mutex>

namespace host {

struct FakeClock::State {
    std::atomic<uint32_t> now{0};
    std::atomic<uint64_t> slept{0};
    std::atomic<uint32_t> step{0};
};

namespace {
std::atomic<FakeClock*> g_fake{nullptr};
std::atomic<bool> g_capsOverridden{false};
TimerCaps g_caps{1, 1000000};
}  // namespace

uint32_t TimeMs() {
    // fetch_add returns the value before the step, so the first reading after Set(100) is 100
    // whatever the step.
    if (FakeClock* f = g_fake.load(std::memory_order_acquire)) return f->m_state->now.fetch_add(f->m_state->step.load());
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Drops the high bits: the count wraps after 2^32 ms, about 49.7 days, so compare times by
    // their difference.
    return static_cast<uint32_t>(ms);
}

void SleepMs(uint32_t ms) {
    if (FakeClock* f = g_fake.load(std::memory_order_acquire)) {
        f->m_state->slept += ms;
        if (f->onSleep)
            f->onSleep(ms);
        else
            f->Advance(ms);
        return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal ends nanosleep early and leaves the remaining time in ts, so the loop sleeps just
    // the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

TimerCaps GetTimerCaps() {
    if (g_capsOverridden.load()) return g_caps;
    return TimerCaps{1, 1000000};
}

void SetTimerCapsForTest(const TimerCaps* caps) {
    if (caps) {
        g_caps = *caps;
        g_capsOverridden = true;
    } else {
        g_capsOverridden = false;
    }
}

FakeClock::FakeClock(uint32_t start) : m_state(new State) {
    m_state->now = start;
    g_fake.store(this, std::memory_order_release);
}

FakeClock::~FakeClock() {
    FakeClock* self = this;
    // Clears the pointer only if it still names this clock; one installed later stays in place.
    g_fake.compare_exchange_strong(self, nullptr);
    delete m_state;
}

uint32_t FakeClock::Now() const { return m_state->now.load(); }
void FakeClock::Set(uint32_t ms) { m_state->now = ms; }
void FakeClock::Advance(uint32_t ms) { m_state->now += ms; }
void FakeClock::SetStepPerReading(uint32_t ms) { m_state->step = ms; }
uint64_t FakeClock::Slept() const { return m_state->slept.load(); }

}  // namespace host
