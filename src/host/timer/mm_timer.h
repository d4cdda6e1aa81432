// One-shot timers that call back on one timer thread, as the multimedia timer
// does: ids are never 0 and not reused soon, a callback may arm a new timer,
// and a kill can wait for a callback of that id that is running. Tests install
// a fake whose due callbacks fire on the test's thread as its clock advances.
#pragma once

#include <cstdint>
#include <functional>

namespace host {

class FakeClock;

using TimerProc = void (*)(uint32_t id, uintptr_t user);

// 0 when the timer cannot be armed.
uint32_t TimeSetEvent(uint32_t delayMs, uint32_t resolutionMs, TimerProc proc, uintptr_t user);
// Cancels a pending timer; 0 when it was pending, 97 otherwise.
uint32_t TimeKillEvent(uint32_t id);
// Cancels, then waits until a running callback of that id has returned,
// unless called from the timer thread itself.
void TimeKillEventAndWait(uint32_t id);
bool OnTimerThread();
// Makes the timer thread now, unless it runs or fake timers are installed.
// Making a thread waits for the dynamic loader's lock, which a thread that
// maps libraries holds for long: done at start-up, the first timer armed
// does not wait for it.
void StartTimerThread();
// Called on the firing thread just before each callback, which counts as
// running from then on: a test holds a callback there to meet it mid-way.
void SetTimerCallHookForTest(std::function<void(uint32_t id)> hook);

// While one exists, timers are kept here and fire only from Advance.
class FakeTimers {
public:
    explicit FakeTimers(FakeClock& clock);
    ~FakeTimers();
    FakeTimers(const FakeTimers&) = delete;
    FakeTimers& operator=(const FakeTimers&) = delete;

    // Moves the clock forward ms milliseconds, stopping at each due time to
    // run its callback (as the timer thread).
    void Advance(uint32_t ms);
    int Pending() const;

private:
    FakeClock& m_Clock;
};

}  // namespace host
