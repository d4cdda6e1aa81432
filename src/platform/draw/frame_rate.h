// Frame pacing: a schedule of slots of 1000 / fps milliseconds, carried in
// 16.16 fixed point so the fractions add up (33, 33, 34 at 30 frames a
// second). A late frame catches up without sleeping; one far behind restarts
// the schedule.
#pragma once

#include <cstdint>

class CFrameClock {
public:
    CFrameClock();
    virtual ~CFrameClock() = default;
    void SetFrameRate(uint32_t fps);
    void WaitFrame();
    uint32_t GetFrameRate() const { return m_dwFps; }
    uint32_t GetReferenceTime() const { return m_dwReference; }
    // 1 when a WaitFrame has slept since the last call.
    int TakeSlept() {
        const int slept = m_bSlept;
        m_bSlept = 0;
        return slept;
    }

    uint32_t m_dwFps;
    uint32_t m_dwFrameLength;  // milliseconds, 16.16
    uint32_t m_dwReference;    // the planned end of the last slot
    uint32_t m_dwFraction;
    int m_bSlept = 0;
};

class CFrameRate {
public:
    virtual void Nothing() {}
    virtual ~CFrameRate() = default;
    void SetFrameRate(uint32_t fps) { m_Clock.SetFrameRate(fps); }
    void WaitFrame() { m_Clock.WaitFrame(); }
    CFrameClock& GetClock() { return m_Clock; }

private:
    CFrameClock m_Clock;
};
