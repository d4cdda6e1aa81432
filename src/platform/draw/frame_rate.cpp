/*
 * Paces frames by sleeping out the rest of each slot. WaitFrame carries the sub-millisecond
 * remainder into the next slot and moves the reference by whole slots, so oversleeping does not
 * accumulate.
 */
#include "platform/draw/frame_rate.h"

#include "host/timer/clock.h"
#include "platform/app/clock.h"

CFrameClock::CFrameClock() : m_dwFps(60), m_dwFrameLength(65536000u / 60), m_dwReference(GetTime()), m_dwFraction(0) {}

void CFrameClock::SetFrameRate(uint32_t fps) {
    m_dwFps = fps;
    if (fps != 0) {
        m_dwFrameLength = 65536000u / fps;
        m_dwFraction = 0;
    }
    m_dwReference = GetTime();
}

void CFrameClock::WaitFrame() {
    if (m_dwFps == 0) return;
    const uint32_t now = GetTime();
    m_dwFraction = m_dwFrameLength + (m_dwFraction & 0xFFFF);
    const uint32_t slot = m_dwFraction >> 16;
    const uint32_t elapsed = now - m_dwReference;
    if (elapsed < slot) {
        host::SleepMs(slot - elapsed);
        m_bSlept = 1;
        m_dwReference += slot;
        return;
    }
    const uint32_t lateness = elapsed - slot;
    // With slot 16 and 40 ms elapsed, the reference lands 24 ms back, shortening the next wait;
    // from 250 ms late, that debt is dropped.
    m_dwReference = lateness >= 250 ? now : now - lateness;
}
