// The engine's millisecond clock and the guard that sets the timer resolution
// for the whole run and chooses the clock's source.
#pragma once

#include <cstdint>

// Milliseconds, wrapping at 2^32: callers subtract start times.
uint32_t GetTime();

class CTimerResolution {
public:
    CTimerResolution();
    virtual ~CTimerResolution();
    CTimerResolution(const CTimerResolution&) = delete;
    CTimerResolution& operator=(const CTimerResolution&) = delete;

    static int IsPreciseClock();
    static uint32_t GetMinPeriod();
    static uint32_t GetMaxPeriod();
};
