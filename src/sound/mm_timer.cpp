/*
 * Keeps one host timer id per object; the destructor uses the waiting form of the cancel call,
 * StopTimer the plain one, and both clear the id.
 */
#include "sound/mm_timer.h"

#include "host/timer/clock.h"

CMMTimer::CMMTimer() : m_uTimerId(0), m_uPeriod(host::GetTimerCaps().minPeriod) {}

CMMTimer::~CMMTimer() {
    if (m_uTimerId) host::TimeKillEventAndWait(m_uTimerId);
    m_uTimerId = 0;
}

void CMMTimer::StartTimer(uint32_t delayMs, host::TimerProc callback, uintptr_t user) {
    m_uTimerId = host::TimeSetEvent(delayMs, m_uPeriod, callback, user);
}

void CMMTimer::StopTimer() {
    if (m_uTimerId) host::TimeKillEvent(m_uTimerId);
    m_uTimerId = 0;
}
