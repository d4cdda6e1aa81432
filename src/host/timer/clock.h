// The one millisecond clock (monotonic, 32-bit, wrapping) that timeGetTime and
// GetTickCount both stand for, sleeping, and the timer device's capabilities.
// Tests replace the clock and the sleeper; a replaced clock may be read from
// any thread.
#pragma once

#include <cstdint>
#include <functional>

namespace host {

uint32_t TimeMs();
void SleepMs(uint32_t ms);

struct TimerCaps {
    uint32_t minPeriod;
    uint32_t maxPeriod;
};
TimerCaps GetTimerCaps();
void SetTimerCapsForTest(const TimerCaps* caps);  // null restores the real ones

// A clock whose time only moves when told to; Sleep advances it.
class FakeClock {
public:
    explicit FakeClock(uint32_t start = 0);
    ~FakeClock();  // puts the real clock back
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    uint32_t Now() const;
    void Set(uint32_t ms);
    void Advance(uint32_t ms);
    // Every later reading of the clock moves it on by ms after it is read, as
    // a clock does while work runs between readings (0: it stands still).
    void SetStepPerReading(uint32_t ms);
    // What the program asked to sleep, in total.
    uint64_t Slept() const;
    // When set, called for every sleep instead of just advancing.
    std::function<void(uint32_t)> onSleep;

private:
    friend void SleepMs(uint32_t);
    friend uint32_t TimeMs();
    struct State;
    State* m_state;
};

}  // namespace host
