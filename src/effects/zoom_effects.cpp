/*
 * Runs a timed transition that scales a source picture over the target, one frame per handler
 * call. SetUp records the run and copies the target into m_Work; the handler then turns the clock
 * into a step count, ScaleAt turns that into a scale, and DrawAt renders into m_Work before
 * copying it to the target. Equal scales take a separate path that shows just the end frame.
 * CZoomREffect shares these steps but draws its end frame inside Finish, so m_Work has to stay
 * allocated until then.
 */
#include "effects/zoom_effects.h"

#include <algorithm>
#include <cmath>

#include "effects/effect_math.h"
#include "platform/app/clock.h"

using namespace effectmath;

namespace {
constexpr int W = kEffectScreenWidth;
constexpr int H = kEffectScreenHeight;
}  // namespace

CZoomEffect::CZoomEffect()
    : m_dwDuration(1), m_dwStartTime(0), m_dwInterval(1), m_dwStep(1), m_bGrowing(0), m_fStartScale(1024),
      m_fEndScale(1024), m_pTarget(nullptr), m_pSource(nullptr) {
    SetHandler(0, &CZoomEffect::EventProc);
}

CZoomEffect::~CZoomEffect() { m_Work.Free(); }

bool CZoomEffect::SetUp(uint32_t duration, float startScale, float endScale, CDirectDrawSurface* target,
                        CDirectDrawSurface* source, int notify) {
    m_dwStartTime = GetTime();
    m_pTarget = target;
    m_pSource = source;
    m_dwDuration = duration == 0 ? 1 : duration;
    m_bNotify = notify;
    m_fStartScale = startScale;
    m_fEndScale = endScale;
    // Target pixels outside the zoomed picture keep the screen as it was.
    m_Work.Create(W, H, DDSCAPS_SYSTEMMEMORY);
    if (target) m_Work.Blt(0, 0, W, H, target, 0, 0, 0);
    // Returning here keeps a zero distance out of the interval and step; the pointers and m_Work
    // are already set, which the single end frame still needs.
    if (startScale == endScale) return false;
    m_bGrowing = startScale < endScale ? 1 : 0;
    const double distance = std::fabs(static_cast<double>(endScale) - startScale);
    m_dwInterval = AtLeastOne(static_cast<double>(m_dwDuration), distance);
    m_dwStep = AtLeastOne(distance, static_cast<double>(m_dwDuration));
    return true;
}

void CZoomEffect::Start(uint32_t duration, float startScale, float endScale, CDirectDrawSurface* target,
                        CDirectDrawSurface* source, int notify) {
    if (!SetUp(duration, startScale, endScale, target, source, notify)) {
        StartNothing();
        return;
    }
    StartTask();
    SetEffectRunning(1);
}

float CZoomEffect::ScaleAt(uint32_t k) const {
    // Multiplying as double keeps a large k from wrapping at 32 bits. Growing from 1024 to 2048
    // with a step of 4, k = 100 gives 1424, while k = 300 would give 2224 and is held at 2048.
    const double travelled = static_cast<double>(k) * m_dwStep;
    return m_bGrowing ? static_cast<float>(std::min<double>(m_fStartScale + travelled, m_fEndScale))
                      : static_cast<float>(std::max<double>(m_fStartScale - travelled, m_fEndScale));
}

void CZoomEffect::DrawAt(float scale, int angle) {
    if (m_pSource)
        m_Work.RotateZoomBlt(0, 0, m_pSource->GetWidth() / 2, m_pSource->GetHeight() / 2, m_pSource, angle, scale);
    if (m_pTarget) m_pTarget->Blt(0, 0, W, H, &m_Work, 0, 0, 0);
}

int CZoomEffect::EventProc() {
    if (FrameBlockedOrSkipped([this] { Finish(); })) return 0;
    if (TakeNothingToRun()) {
        DrawAt(m_fEndScale, 0);
        Finish();
        return 0;
    }
    const uint32_t k = Elapsed(GetTime(), m_dwStartTime, m_dwInterval);
    if (k == 0) return 0;
    const float s = ScaleAt(k);
    DrawAt(s, 0);
    // Exact comparison works because ScaleAt returns the end scale itself once the limit is
    // reached.
    if (s == m_fEndScale) Finish();
    return 0;
}

void CZoomEffect::Finish() {
    CEffectBase::Finish();
    m_Work.Free();
}

void CZoomEffect::SkipToEnd() {
    // Finish does not draw in this class, so the end frame is shown before the skip is requested.
    DrawAt(m_fEndScale, 0);
    m_bSkipRequest = 1;
}

LRESULT CZoomEffect::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (RequestSkipOn(message, wParam)) SkipToEnd();
    return 0;
}

// ---- "ZoomR" ---------------------------------------------------------------

CZoomREffect::CZoomREffect() { SetHandler(0, &CZoomREffect::EventProc); }

void CZoomREffect::Start(uint32_t duration, float startScale, float endScale, CDirectDrawSurface* target,
                         CDirectDrawSurface* source, int notify) {
    if (!SetUp(duration, startScale, endScale, target, source, notify)) {
        StartNothing();
        return;
    }
    StartTask();
    SetEffectRunning(1);
}

int CZoomREffect::EventProc() {
    if (FrameBlockedSkippedOrEmpty([this] { Finish(); })) return 0;
    const uint32_t k = Elapsed(GetTime(), m_dwStartTime, m_dwInterval);
    if (k == 0) {
        // Until the first step is due the source is shown unscaled, where CZoomEffect leaves the
        // target alone.
        if (m_pTarget && m_pSource) m_pTarget->Blt(0, 0, W, H, m_pSource, 0, 0, 0);
        return 0;
    }
    const float s = ScaleAt(k);
    if (s == m_fEndScale) {
        Finish();
        return 0;
    }
    // The scale read as an angle: a turn for every 1024 units of scale.
    const int angle = static_cast<int>(static_cast<int64_t>(std::trunc(s)) & 0x3FF);
    // At scale 1100 the angle is 1100 & 1023 = 76.
    DrawAt(s, angle);
    return 0;
}

void CZoomREffect::Finish() {
    // Angle 0 leaves the picture upright whatever the last turn was. This comes before Free
    // because DrawAt renders through m_Work.
    DrawAt(m_fEndScale, 0);
    CEffectBase::Finish();
    m_Work.Free();
}

LRESULT CZoomREffect::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CEffectBase::WndProc(window, message, wParam, lParam);
}
