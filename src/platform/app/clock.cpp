#include "platform/app/clock.h"

#include "host/timer/clock.h"

namespace {
// Program-wide, fixed when the guard is constructed.
int g_bPreciseClock = 0;
uint32_t g_uMinPeriod = 1;
uint32_t g_uMaxPeriod = 0;
}  // namespace

uint32_t GetTime() {
    // Both sources of the original stand on the one monotonic clock here, so
    // the flag changes nothing observable; it is kept for what it reports.
    return host::TimeMs();
}

CTimerResolution::CTimerResolution() {
    host::TimerCaps caps = host::GetTimerCaps();
    g_bPreciseClock = caps.minPeriod < 10 ? 1 : 0;
    g_uMinPeriod = 1;
    g_uMaxPeriod = caps.maxPeriod;
}

CTimerResolution::~CTimerResolution() = default;

int CTimerResolution::IsPreciseClock() { return g_bPreciseClock; }
uint32_t CTimerResolution::GetMinPeriod() { return g_uMinPeriod; }
uint32_t CTimerResolution::GetMaxPeriod() { return g_uMaxPeriod; }
