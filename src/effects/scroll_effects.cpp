/*
 * Runs three timed transitions as tasks: Start stores the surfaces and the timing, EventProc turns
 * the time since the start into a step count and draws the picture for that step, and Finish ends
 * the effect. Because each picture follows from elapsed time and not from the one before, a late
 * frame makes a larger jump instead of a longer effect. WndProc just records a skip request, which
 * EventProc acts on. CScroll2Effect reuses the path arithmetic of CScrollEffect but composes each
 * frame in its own work surface. The surfaces passed in are kept as plain pointers and must
 * outlive the run.
 */
#include "effects/scroll_effects.h"

#include <cmath>
#include <cstdlib>

#include "effects/dirty_mark.h"
#include "effects/effect_math.h"
#include "game/game_app.h"
#include "game/scene/game_main.h"
#include "platform/app/clock.h"
#include "platform/app/tov_app.h"

using namespace effectmath;

namespace {

constexpr RECT kWholeScreen{0, 0, kEffectScreenWidth, kEffectScreenHeight};

// The scene's frame surface, which restores the back buffer after the scroll.
CDirectDrawSurface* SceneFrame() { return GetGameApp()->GetGameMain()->GetFrameSurface(); }

}  // namespace

// ---- "Cross2" --------------------------------------------------------------

CCross2Effect::CCross2Effect()
    : m_rcArea(kWholeScreen), m_dwDuration(1), m_dwStartTime(0), m_dwInterval(1), m_dwStep(1),
      m_pTarget(nullptr), m_pSource(nullptr) {
    SetHandler(0, &CCross2Effect::EventProc);
}

void CCross2Effect::Start(uint32_t duration, CDirectDrawSurface* target, CDirectDrawSurface* source, int notify,
                          const RECT* area) {
    m_dwStartTime = GetTime();
    m_pTarget = target;
    m_pSource = source;
    m_bNotify = notify;
    // The rectangle is copied, so the caller's may go out of scope; null selects the whole screen.
    m_rcArea = area ? *area : kWholeScreen;
    m_dwDuration = duration == 0 ? 1 : duration;
    // A duration of 1024 gives an interval of 4; one of 100 shifts down to 0 and is raised to 1.
    m_dwInterval = std::max<uint32_t>(m_dwDuration >> 8, 1);
    m_dwStep = AtLeastOne(uint64_t{256}, m_dwDuration);
    StartTask();
    SetEffectRunning(1);
}

int CCross2Effect::EventProc() {
    if (FrameBlockedOrSkipped([this] { Finish(); })) return 0;
    const uint32_t k = Elapsed(GetTime(), m_dwStartTime, m_dwInterval);
    // Without both surfaces nothing can be drawn, but the effect still runs until the first step
    // has passed and then finishes normally.
    if (!m_pTarget || !m_pSource) {
        if (k != 0) Finish();
        return 0;
    }
    if (k == 0) {
        m_pTarget->Blt(0, 0, m_pTarget->GetWidth(), m_pTarget->GetHeight(), m_pSource, 0, 0, 0);
        return 0;
    }
    const uint32_t level = Level(k, m_dwStep, 255);
    Brighten(static_cast<int>(level));
    if (level == 255) Finish();
    return 0;
}

// The brightening does not mark what it changes: the whole target is marked
// here, or the window would never show the flash.
void CCross2Effect::Brighten(int level) {
    m_pTarget->AddBrightness(m_pSource, level);
    MarkChanged(m_pTarget, 0, 0, m_pTarget->GetWidth(), m_pTarget->GetHeight());
}

// The end picture is drawn here because this class adds no drawing to Finish; without it a skip
// would leave the target at whatever brightness it had reached.
void CCross2Effect::SkipToEnd() {
    if (m_pTarget && m_pSource) Brighten(255);
    m_bSkipRequest = 1;
}

LRESULT CCross2Effect::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (RequestSkipOn(message, wParam)) SkipToEnd();
    return 0;
}

// ---- "Scroll" --------------------------------------------------------------

CScrollEffect::CScrollEffect()
    : m_nX0(0), m_nY0(0), m_nX1(0), m_nY1(0), m_dwDuration(1), m_dwStartTime(0), m_dwInterval(1), m_dwStep(1),
      m_nDistance(0), m_pTarget(nullptr), m_pSource(nullptr), m_dAngle(0), m_nSignX(1), m_nSignY(1), m_bHold(0),
      m_bClicked(0) {
    SetHandler(0, &CScrollEffect::EventProc);
}

// Stores everything the run needs before testing the length, so target, source and notify are set
// even when it returns false. Interval and step are not updated in that case, so the callers must
// not start the task.
bool CScrollEffect::SetUpPath(uint32_t duration, int x0, int y0, int x1, int y1, CDirectDrawSurface* target,
                              CDirectDrawSurface* source, int notify) {
    m_dwStartTime = GetTime();
    m_pSource = source;
    m_pTarget = target;
    m_bNotify = notify;
    m_dwDuration = duration == 0 ? 1 : duration;
    m_nX0 = x0;
    m_nY0 = y0;
    m_nX1 = x1;
    m_nY1 = y1;
    m_bHold = 0;
    m_bClicked = 0;
    // Script points may lie far apart: the differences do not fit 32 bits.
    const double dx = std::fabs(static_cast<double>(x0) - x1);
    const double dy = std::fabs(static_cast<double>(y0) - y1);
    m_nDistance = ClampInt(static_cast<int64_t>(std::sqrt(dx * dx + dy * dy)));
    // The arguments are dx then dy, so the angle is measured from the y axis: sine belongs to x
    // and cosine to y. Both differences are absolute, which keeps the angle within a quarter turn
    // and leaves the direction to the two signs.
    m_dAngle = std::atan2(dx, dy);
    m_nSignX = x0 <= x1 ? 1 : -1;
    m_nSignY = y0 <= y1 ? 1 : -1;
    if (m_nDistance == 0) return false;
    m_dwInterval = AtLeastOne(uint64_t{m_dwDuration}, static_cast<uint64_t>(m_nDistance));
    m_dwStep = AtLeastOne(static_cast<uint64_t>(m_nDistance), uint64_t{m_dwDuration});
    return true;
}

void CScrollEffect::Start(uint32_t duration, int x0, int y0, int x1, int y1, CDirectDrawSurface* target,
                          CDirectDrawSurface* source, int notify) {
    if (!SetUpPath(duration, x0, y0, x1, y1, target, source, notify)) {
        StartNothing();
        return;
    }
    StartTask();
    SetEffectRunning(1);
}

// Measures p pixels along the path from the start point. From (300, 0) to (0, 400) the distance is
// 500, so p = 250 gives about 300 - 250 * 0.6 = 150 and 250 * 0.8 = 200.
bool CScrollEffect::WindowAt(uint32_t k, int* x, int* y) const {
    const uint64_t p = static_cast<uint64_t>(k) * m_dwStep;
    // A step that overshoots lands exactly on the end point: with distance 500 and step 3, k = 167
    // gives 501. When p equals the distance, truncation may leave the result a pixel short, which
    // DrawFinal then corrects.
    if (p > static_cast<uint64_t>(m_nDistance)) {
        *x = m_nX1;
        *y = m_nY1;
        return true;
    }
    const double d = static_cast<double>(p);
    *x = ClampInt(m_nX0 + static_cast<int64_t>(std::trunc(d * std::sin(m_dAngle) * m_nSignX)));
    *y = ClampInt(m_nY0 + static_cast<int64_t>(std::trunc(d * std::cos(m_dAngle) * m_nSignY)));
    return p == static_cast<uint64_t>(m_nDistance);
}

void CScrollEffect::DrawWindow(int x, int y) {
    if (m_pTarget && m_pSource) m_pTarget->Blt(0, 0, kEffectScreenWidth, kEffectScreenHeight, m_pSource, x, y, 0);
}

// Uses the exact end point, wherever the last frame stood. The frame surface gets the same window,
// so restoring the back buffer from it keeps the end picture.
void CScrollEffect::DrawFinal() {
    if (!m_pSource) return;
    if (m_pTarget) m_pTarget->Blt(0, 0, kEffectScreenWidth, kEffectScreenHeight, m_pSource, m_nX1, m_nY1, 0);
    if (CDirectDrawSurface* frame = SceneFrame())
        frame->Blt(0, 0, kEffectScreenWidth, kEffectScreenHeight, m_pSource, m_nX1, m_nY1, 0);
}

int CScrollEffect::EventProc() {
    if (FrameBlockedSkippedOrEmpty([this] { Finish(); })) return 0;
    const uint32_t k = Elapsed(GetTime(), m_dwStartTime, m_dwInterval);
    if (k == 0) {
        if (m_pTarget && m_pSource)
            m_pTarget->Blt(0, 0, m_pTarget->GetWidth(), m_pTarget->GetHeight(), m_pSource, m_nX0, m_nY0, 0);
        return 0;
    }
    int x = 0, y = 0;
    const bool end = WindowAt(k, &x, &y);
    DrawWindow(x, y);
    if (end) Finish();
    return 0;
}

// Normal ends and skips both pass through here, so a skipped scroll also jumps to its end window
// before the base class ends the effect.
void CScrollEffect::Finish() {
    DrawFinal();
    CEffectBase::Finish();
}

// No drawing is needed on a skip, since Finish draws the end window. The click flag stays set
// until SetClicked or the next SetUpPath changes it.
LRESULT CScrollEffect::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (RequestSkipOn(message, wParam)) m_bClicked = 1;
    return 0;
}

// ---- "Scroll2" -------------------------------------------------------------

CScroll2Effect::CScroll2Effect() : m_pOverlay(nullptr), m_nOverlayX(0), m_nOverlayY(0) {
    // The base constructor has already registered CScrollEffect::EventProc for slot 0; this
    // registration must follow it so that the version with the overlay runs.
    SetHandler(0, &CScroll2Effect::EventProc);
}

CScroll2Effect::~CScroll2Effect() { m_Work.Free(); }

void CScroll2Effect::Start(uint32_t duration, int x0, int y0, int x1, int y1, CDirectDrawSurface* target,
                           CDirectDrawSurface* source, int notify, int overlayX, int overlayY,
                           CDirectDrawSurface* overlay) {
    const bool path = SetUpPath(duration, x0, y0, x1, y1, target, source, notify);
    m_pOverlay = overlay;
    m_nOverlayX = overlayX;
    m_nOverlayY = overlayY;
    m_Work.Create(kEffectScreenWidth, kEffectScreenHeight, DDSCAPS_SYSTEMMEMORY);
    if (!path) {
        StartNothing();
        return;
    }
    StartTask();
    SetEffectRunning(1);
}

// The source goes first and covers the whole work surface, wiping the overlay of the previous
// frame before it is blended again. The overlay position does not depend on x and y, so it stands
// still while the picture moves beneath it.
void CScroll2Effect::Compose(int x, int y) {
    if (m_pSource) m_Work.Blt(0, 0, m_Work.GetWidth(), m_Work.GetHeight(), m_pSource, x, y, 0);
    // A character picture that could not be placed leaves the scroll bare.
    if (m_pOverlay)
        m_Work.Blt(m_nOverlayX, m_nOverlayY, m_pOverlay->GetWidth(), m_pOverlay->GetHeight(), m_pOverlay, 0, 0, 2);
}

void CScroll2Effect::DrawWindow(int x, int y) {
    Compose(x, y);
    if (m_pTarget) m_pTarget->Blt(0, 0, m_Work.GetWidth(), m_Work.GetHeight(), &m_Work, 0, 0, 0);
}

void CScroll2Effect::DrawFinal() {
    Compose(m_nX1, m_nY1);
    if (m_pTarget) m_pTarget->Blt(0, 0, m_Work.GetWidth(), m_Work.GetHeight(), &m_Work, 0, 0, 0);
    if (CDirectDrawSurface* frame = SceneFrame())
        frame->Blt(0, 0, m_Work.GetWidth(), m_Work.GetHeight(), &m_Work, 0, 0, 0);
}

int CScroll2Effect::EventProc() {
    if (FrameBlockedSkippedOrEmpty([this] { Finish(); })) return 0;
    const uint32_t k = Elapsed(GetTime(), m_dwStartTime, m_dwInterval);
    int x = m_nX0, y = m_nY0;
    // At k = 0 the test stops early and x and y keep the start point, so the first frame goes
    // through DrawWindow too and already shows the overlay.
    const bool end = k != 0 && WindowAt(k, &x, &y);
    DrawWindow(x, y);
    if (end) Finish();
    return 0;
}

void CScroll2Effect::Finish() {
    DrawFinal();
    // DrawFinal composes in the work surface, so it can be released only afterwards.
    m_Work.Free();
    CEffectBase::Finish();
}
