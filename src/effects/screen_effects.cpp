#include "effects/screen_effects.h"

#include <algorithm>
#include <cmath>

#include "effects/effect_math.h"
#include "host/system/system.h"
#include "host/timer/clock.h"
#include "platform/app/clock.h"

using namespace effectmath;

namespace {

constexpr int W = kEffectScreenWidth;
constexpr int H = kEffectScreenHeight;

}  // namespace

// ---- "Shake" ---------------------------------------------------------------

CShakeEffect::CShakeEffect()
    : m_dwLastStepTime(0), m_pTarget(nullptr), m_pSource(nullptr), m_nRepeatsLeft(1), m_nStep(0), m_nMode(0),
      m_nSign(1), m_nStepTime(45), m_bFirstStep(0) {
    SetHandler(0, &CShakeEffect::EventProc);
}

int CShakeEffect::GetAmplitude(int step) {
    static constexpr int kAmplitude[17] = {20, 20, 15, 15, 10, 10, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0};
    return (step >= 0 && step <= 16) ? kAmplitude[step] : 0;
}

void CShakeEffect::Start(int mode, int repeats, CDirectDrawSurface* target, CDirectDrawSurface* source,
                         int notify) {
    m_bNotify = notify;
    m_pTarget = target;
    m_pSource = source;
    m_nRepeatsLeft = repeats < 1 ? 1 : repeats;
    m_nStep = 0;
    m_nMode = mode;
    m_dwLastStepTime = 0;
    m_bFirstStep = 1;
    m_nSign = 1;
    StartTask();
    SetEffectRunning(1);
}

int CShakeEffect::EventProc() {
    if (FrameBlockedOrSkipped([this] { CEffectBase::Finish(); })) return 0;
    const uint32_t now = host::TimeMs();
    // The unsigned difference: a sum would wrap with the clock.
    const bool ready = m_bFirstStep || now - m_dwLastStepTime >= static_cast<uint32_t>(m_nStepTime);
    m_bFirstStep = 0;
    const int a = GetAmplitude(m_nStep);
    const bool even = (m_nStep & 1) == 0;
    // Where the picture moves to in this frame.
    int ox = 0, oy = 0;
    if (m_nMode == 0) {
        ox = even ? a : -a;
    } else if (m_nMode == 1) {
        oy = even ? a : -a;
    } else {
        m_nSign = (host::Rand() & 1) == 0 ? 1 : -1;
        ox = even ? m_nSign * a : -m_nSign * a;
        oy = even ? a : -a;
    }
    if (m_pTarget && m_pSource) {
        m_pTarget->Blt(std::max(ox, 0), std::max(oy, 0), W - std::abs(ox), H - std::abs(oy), m_pSource,
                       std::max(-ox, 0), std::max(-oy, 0), 0);
        // Black exactly where the moved picture leaves the screen uncovered.
        if (ox > 0) m_pTarget->FillRect(0, 0, ox, H, 0, 0, 0);
        if (ox < 0) m_pTarget->FillRect(W + ox, 0, -ox, H, 0, 0, 0);
        if (oy > 0) m_pTarget->FillRect(0, 0, W, oy, 0, 0, 0);
        if (oy < 0) m_pTarget->FillRect(0, H + oy, W, -oy, 0, 0, 0);
    }
    if (!ready) return 0;
    if (m_nStep < 16) {
        ++m_nStep;
        m_dwLastStepTime = now;
        return 0;
    }
    if (--m_nRepeatsLeft <= 0) {
        CEffectBase::Finish();
        return 0;
    }
    m_nStep = 0;
    m_dwLastStepTime = now;
    return 0;
}

// ---- "Rotate" --------------------------------------------------------------

CRotateEffect::CRotateEffect()
    : m_dwDuration(1), m_dwStartTime(0), m_dwInterval(1), m_dwStep(1), m_bReverse(0), m_pTarget(nullptr),
      m_pSource(nullptr) {
    SetHandler(0, &CRotateEffect::EventProc);
}

CRotateEffect::~CRotateEffect() { m_Work.Free(); }

void CRotateEffect::Start(uint32_t duration, int reverse, CDirectDrawSurface* target, CDirectDrawSurface* source,
                          int notify) {
    m_dwStartTime = GetTime();
    m_bNotify = notify;
    m_pTarget = target;
    m_pSource = source;
    m_dwDuration = duration == 0 ? 1 : duration;
    m_dwInterval = std::max<uint32_t>(m_dwDuration >> 10, 1);
    m_dwStep = AtLeastOne(uint64_t{1024}, m_dwDuration);
    m_bReverse = reverse ? 1 : 0;
    StartTask();
    SetEffectRunning(1);
    m_Work.Create(W, H, DDSCAPS_SYSTEMMEMORY);
    if (target) m_Work.Blt(0, 0, W, H, target, 0, 0, 0);
}

int CRotateEffect::EventProc() {
    if (FrameBlockedOrSkipped([this] { Finish(); })) return 0;
    const uint32_t k = Elapsed(GetTime(), m_dwStartTime, m_dwInterval);
    if (k == 0) {
        CopyScreen(m_pTarget, m_pSource);
        return 0;
    }
    const int a = static_cast<int>(Level(k, m_dwStep, 1023));
    if (m_pSource)
        m_Work.RotateZoomBlt(0, 0, m_pSource->GetWidth() / 2, m_pSource->GetHeight() / 2, m_pSource,
                             m_bReverse ? 1024 - a : a, 1024.0f);
    CopyScreen(m_pTarget, &m_Work);
    if (a == 1023) Finish();
    return 0;
}

void CRotateEffect::Finish() {
    CopyScreen(m_pTarget, m_pSource);
    CEffectBase::Finish();
    m_Work.Free();
}

// ---- "Blur" ----------------------------------------------------------------

CBlurEffect::CBlurEffect()
    : m_dwDuration(1), m_dwStartTime(0), m_dwInterval(1), m_dwStep(1), m_bGrowing(0), m_fStartScale(1024),
      m_fEndScale(1024), m_pTarget(nullptr), m_pSource(nullptr), m_nToggle(0), m_bSpin(0), m_nRate(0) {
    SetHandler(0, &CBlurEffect::EventProc);
}

void CBlurEffect::Start(uint32_t duration, float startScale, float endScale, CDirectDrawSurface* target,
                        CDirectDrawSurface* source, int rate, int spin, int notify) {
    m_dwStartTime = GetTime();
    m_bNotify = notify;
    m_pTarget = target;
    m_pSource = source;
    m_dwDuration = duration == 0 ? 1 : duration;
    m_fStartScale = startScale;
    m_fEndScale = endScale;
    if (startScale == endScale) {
        StartNothing();
        return;
    }
    m_bGrowing = startScale < endScale ? 1 : 0;
    const double distance = std::fabs(static_cast<double>(endScale) - startScale);
    m_dwInterval = AtLeastOne(static_cast<double>(m_dwDuration), distance);
    m_dwStep = AtLeastOne(distance, static_cast<double>(m_dwDuration));
    m_nToggle = 0;
    for (CDIB* dib : {&m_Accumulator[0], &m_Accumulator[1], &m_Zoom, &m_Source}) dib->Create(W, H, 1, 24);
    m_Source.CopyFromSurface(source);
    m_Accumulator[0].CopyFromSurface(source);
    m_bSpin = spin;
    m_nRate = rate;
    StartTask();
    SetEffectRunning(1);
}

int CBlurEffect::EventProc() {
    if (FrameBlockedSkippedOrEmpty([this] { Finish(); })) return 0;
    const uint32_t k = Elapsed(GetTime(), m_dwStartTime, m_dwInterval);
    if (k == 0) {
        CopyScreen(m_pTarget, m_pSource);
        return 0;
    }
    const double travelled = static_cast<double>(k) * m_dwStep;
    const float s = m_bGrowing ? static_cast<float>(std::min<double>(m_fStartScale + travelled, m_fEndScale))
                               : static_cast<float>(std::max<double>(m_fStartScale - travelled, m_fEndScale));
    if (s == m_fEndScale) {
        Finish();
        return 0;
    }
    const int angle = m_bSpin ? static_cast<int>(static_cast<int64_t>(std::trunc(s)) & 0x3FF) : 0;
    m_Zoom.RotateZoomBlt(0, 0, W / 2, H / 2, &m_Source, angle, s);
    CDIB& from = m_Accumulator[m_nToggle];
    CDIB& to = m_Accumulator[1 - m_nToggle];
    to.CrossFadeBlt(&from, 0, 0, W, H, &m_Zoom, 0, 0, m_nRate);
    if (m_pTarget) m_pTarget->CopyFromDib(&to);
    m_nToggle = 1 - m_nToggle;
    return 0;
}

void CBlurEffect::Finish() {
    for (CDIB* dib : {&m_Accumulator[0], &m_Accumulator[1], &m_Zoom, &m_Source}) dib->Release();
    CEffectBase::Finish();
}

// ---- "Blur2" ---------------------------------------------------------------

CBlur2Effect::CBlur2Effect()
    : m_dwDuration(10), m_dwStartTime(0), m_dwInterval(1), m_dwStep(1), m_nAxis(0), m_pTarget(nullptr),
      m_pSource(nullptr), m_nState(0), m_nRate(0) {
    SetHandler(0, &CBlur2Effect::EventProc);
}

void CBlur2Effect::Start(uint32_t duration, CDirectDrawSurface* target, CDirectDrawSurface* source, int axis,
                         int rate, int notify) {
    m_dwStartTime = GetTime();
    m_pTarget = target;
    m_pSource = source;
    m_nAxis = axis;
    m_nRate = rate;
    m_bNotify = notify;
    m_dwDuration = Saturate(uint64_t{duration == 0 ? 1u : duration} * 10);
    const uint64_t length = axis ? H : W;
    m_dwInterval = AtLeastOne(uint64_t{m_dwDuration}, length);
    m_dwStep = AtLeastOne(length, uint64_t{m_dwDuration});
    m_nState = 0;
    for (CDIB& dib : m_Picture) {
        dib.Create(W, H, 1, 24);
        dib.CopyFromSurface(source);
    }
    StartTask();
    SetEffectRunning(1);
}

int CBlur2Effect::EventProc() {
    if (FrameBlockedOrSkipped([this] { Finish(); })) return 0;
    const uint64_t o = static_cast<uint64_t>(Elapsed(GetTime(), m_dwStartTime, m_dwInterval)) * m_dwStep;
    if (o == 0) {
        CopyScreen(m_pTarget, m_pSource);
        return 0;
    }
    const int limit = m_nAxis ? H / 10 : W / 10;
    const int offset = static_cast<int>(std::min<uint64_t>(o, static_cast<uint64_t>(limit)));
    if (offset >= limit) {
        Finish();
        return 0;
    }
    const int c = m_nAxis ? 0 : offset;
    const int d = m_nAxis ? offset : 0;
    static constexpr int kRoles[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
    CDIB& u = m_Picture[kRoles[m_nState][0]];
    CDIB& v = m_Picture[kRoles[m_nState][1]];
    CDIB& t = m_Picture[kRoles[m_nState][2]];
    const int w = W - c, h = H - d;
    v.CrossFadeBlt(&u, 0, 0, w, h, &t, c, d, m_nRate);
    t.CrossFadeBlt(&v, c, d, w, h, &u, 0, 0, m_nRate);
    if (m_pTarget) m_pTarget->CopyFromDib(&t);
    m_nState = (m_nState + 1) % 3;
    return 0;
}

void CBlur2Effect::Finish() {
    for (CDIB& dib : m_Picture) dib.Release();
    CEffectBase::Finish();
}
