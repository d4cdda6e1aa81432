/*
 * Fades a rectangle of a target surface from one picture to another, a frame at a time. Start
 * turns the duration into a tick length and an alpha step before it starts the task; EventProc
 * derives alpha from the elapsed time alone, so a late frame skips levels instead of stretching
 * the fade. Finish lays down the new picture.
 */
#include "effects/cross_effect.h"

#include <algorithm>

#include "platform/app/clock.h"
#include "platform/draw/direct_draw_surface.h"

CCrossEffect::CCrossEffect()
    : m_rcArea{0, 0, kEffectScreenWidth, kEffectScreenHeight}, m_dwDuration(1), m_dwStartTime(0), m_dwInterval(1),
      m_dwStep(1), m_pTarget(nullptr), m_pFrom(nullptr), m_pTo(nullptr), m_bKeepTarget(0), m_bHold(0),
      m_bClicked(0) {
    SetHandler(0, &CCrossEffect::EventProc);
}

CCrossEffect::~CCrossEffect() { m_bKeepTarget = 0; }

void CCrossEffect::Start(uint32_t duration, CDirectDrawSurface* target, CDirectDrawSurface* from,
                         CDirectDrawSurface* to, int notify, const RECT* area) {
    m_dwStartTime = GetTime();
    m_pTarget = target;
    m_pFrom = from;
    m_pTo = to;
    m_bNotify = notify;
    m_rcArea = area ? *area : RECT{0, 0, kEffectScreenWidth, kEffectScreenHeight};
    m_dwDuration = duration == 0 ? 1 : duration;
    // Long fades get longer ticks, short ones bigger steps: 1000 ms gives ticks of 3 ms and step
    // 1, so alpha 255 comes at 765 ms; 100 ms gives 1 ms and step 2, full at 128 ms.
    m_dwInterval = std::max<uint32_t>(m_dwDuration >> 8, 1);
    m_dwStep = std::max<uint32_t>(256 / m_dwDuration, 1);
    StartTask();
    SetEffectRunning(1);
    m_bClicked = 0;
    m_bHold = 0;
}

int CCrossEffect::EventProc() {
    if (FrameBlockedOrSkipped([this] { Finish(); })) return 0;
    const uint32_t k = (GetTime() - m_dwStartTime) / m_dwInterval;
    if (k == 0) {
        if (m_pTarget && m_pFrom)
            m_pTarget->Blt(0, 0, m_pTarget->GetWidth(), m_pTarget->GetHeight(), m_pFrom, 0, 0, 0);
        return 0;
    }
    // k × step reaches past 32 bits on a long enough wait.
    const int alpha = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(k) * m_dwStep, 255));
    if (m_pTarget)
        m_pTarget->CrossFadeBlt(m_pFrom, m_rcArea.left, m_rcArea.top, m_rcArea.right, m_rcArea.bottom, m_pTo,
                                m_rcArea.left, m_rcArea.top, alpha);
    if (alpha == 255) Finish();
    return 0;
}

void CCrossEffect::Finish() {
    // A skip can come at any alpha, so the new picture is copied whole here unless the caller
    // asked to keep the target.
    if (!m_bKeepTarget && m_pTarget && m_pTo)
        m_pTarget->Blt(m_rcArea.left, m_rcArea.top, m_rcArea.right, m_rcArea.bottom, m_pTo, m_rcArea.left,
                       m_rcArea.top, 0);
    CEffectBase::Finish();
}

LRESULT CCrossEffect::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (RequestSkipOn(message, wParam)) m_bClicked = 1;
    return 0;
}
