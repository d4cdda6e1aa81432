// A one-shot timer owned by an object: at most one pending at a time, whose
// id the owner compares in its callback. Holds the timer device's minimum
// period for the object's whole life, so that the timers are punctual.
#pragma once

#include <cstdint>

#include "host/timer/mm_timer.h"

class CMMTimer {
public:
    CMMTimer();
    virtual ~CMMTimer();
    CMMTimer(const CMMTimer&) = delete;
    CMMTimer& operator=(const CMMTimer&) = delete;

    void StartTimer(uint32_t delayMs, host::TimerProc callback, uintptr_t user);
    // Cancels only: a running callback is not waited for.
    void StopTimer();
    uint32_t GetTimerId() const { return m_uTimerId; }

protected:
    uint32_t m_uTimerId;
    uint32_t m_uPeriod;
};
