#include "effects/noise_pattern_effects.h"

#include <algorithm>
#include <string>

#include "effects/effect_math.h"
#include "platform/app/clock.h"
#include "platform/app/error_log.h"

using namespace effectmath;

namespace {

constexpr int W = kEffectScreenWidth;
constexpr int H = kEffectScreenHeight;

}  // namespace

// ---- "NoiseC" --------------------------------------------------------------

CNoiseCEffect::CNoiseCEffect()
    : m_rcArea{0, 0, W, H}, m_dwHalfDuration(1), m_dwStartTime(0), m_dwInterval(1), m_dwStep(1),
      m_pTarget(nullptr), m_pFrom(nullptr), m_pTo(nullptr), m_nHalf(0) {
    SetHandler(0, &CNoiseCEffect::EventProc);
}

CNoiseCEffect::~CNoiseCEffect() { m_Noise.Free(); }

void CNoiseCEffect::Start(uint32_t duration, CDirectDrawSurface* target, CDirectDrawSurface* from,
                          CDirectDrawSurface* to, int notify, const RECT* area) {
    m_dwStartTime = GetTime();
    m_pTarget = target;
    m_pFrom = from;
    m_pTo = to;
    m_bNotify = notify;
    m_rcArea = area ? *area : RECT{0, 0, W, H};
    m_dwHalfDuration = std::max<uint32_t>(duration, 2) >> 1;
    m_dwInterval = std::max<uint32_t>(m_dwHalfDuration >> 8, 1);
    m_dwStep = AtLeastOne(uint64_t{256}, m_dwHalfDuration);
    m_Noise.Create(W, H, DDSCAPS_SYSTEMMEMORY);
    m_nHalf = 0;
    StartTask();
    SetEffectRunning(1);
}

int CNoiseCEffect::EventProc() {
    if (FrameBlockedOrSkipped([this] { Finish(); })) return 0;
    const uint32_t now = GetTime();
    const uint32_t k = Elapsed(now, m_dwStartTime, m_dwInterval);
    if (k == 0) {
        CopyScreen(m_pTarget, m_pFrom);
        return 0;
    }
    const int level = static_cast<int>(Level(k, m_dwStep, 255));
    m_Noise.Noise(0, 0, 0, 0);
    const RECT& a = m_rcArea;
    if (m_pTarget) {
        if (m_nHalf == 0) {
            m_pTarget->CrossFadeBlt(m_pFrom, a.left, a.top, a.right, a.bottom, &m_Noise, a.left, a.top, level);
        } else {
            m_pTarget->CrossFadeBlt(&m_Noise, a.left, a.top, a.right, a.bottom, m_pTo, a.left, a.top, level);
        }
    }
    if (level == 255) {
        if (m_nHalf == 0) {
            m_nHalf = 1;
            m_dwStartTime = now;
        } else {
            Finish();
        }
    }
    return 0;
}

void CNoiseCEffect::Finish() {
    CEffectBase::Finish();
    m_Noise.Free();
}

// ---- "Pattern" -------------------------------------------------------------

CPatternEffect::CPatternEffect()
    : m_dwDuration(1), m_dwStartTime(0), m_dwInterval(1), m_dwStep(1), m_nFrames(1), m_nTileWidth(1),
      m_nTileHeight(1), m_pTarget(nullptr), m_pBase(nullptr), m_pPattern(&m_Pattern), m_nColumns(0), m_nRows(0) {
    SetHandler(0, &CPatternEffect::EventProc);
}

CPatternEffect::~CPatternEffect() { m_Pattern.Free(); }

void CPatternEffect::Start(uint32_t duration, std::string_view patternName, uint32_t frames, int tileWidth,
                           int tileHeight, CDirectDrawSurface* target, CDirectDrawSurface* base, int notify) {
    m_dwStartTime = GetTime();
    m_pTarget = target;
    m_pBase = base;
    m_bNotify = notify;
    // No frame to show, or a tile that would divide by zero.
    if (static_cast<int32_t>(frames) < 1 || tileWidth < 1 || tileHeight < 1) {
        m_nFrames = 0;
        StartNothing();
        return;
    }
    m_Pattern.Free();
    if (m_Pattern.Load(patternName, PictureArchive()) != 0)
        g_ErrorLog.Printf("Pattern: pattern picture %s cannot be read", std::string(patternName).c_str());
    m_nFrames = frames;
    m_nTileWidth = tileWidth;
    m_nTileHeight = tileHeight;
    m_nColumns = static_cast<int32_t>(static_cast<double>(W) / tileWidth + 0.5);
    m_nRows = static_cast<int32_t>(static_cast<double>(H) / tileHeight + 0.5);
    m_dwDuration = duration == 0 ? 1 : duration;
    m_dwInterval = AtLeastOne(uint64_t{m_dwDuration}, uint64_t{m_nFrames});
    m_dwStep = AtLeastOne(uint64_t{m_nFrames}, uint64_t{m_dwDuration});
    StartTask();
    SetEffectRunning(1);
}

void CPatternEffect::DrawTiles(uint32_t frame) {
    if (!m_pTarget || !m_pBase) return;
    const int tw = m_pTarget->GetWidth(), th = m_pTarget->GetHeight();
    const int sx = ClampInt(static_cast<int64_t>(frame) * m_nTileWidth);
    for (int i = 0; i < m_nRows; ++i) {
        const int64_t y = static_cast<int64_t>(i) * m_nTileHeight;
        if (y >= th) break;
        const int h = static_cast<int>(std::min<int64_t>(m_nTileHeight, th - y));
        for (int j = 0; j < m_nColumns; ++j) {
            const int64_t x = static_cast<int64_t>(j) * m_nTileWidth;
            if (x >= tw) break;
            const int w = static_cast<int>(std::min<int64_t>(m_nTileWidth, tw - x));
            m_pTarget->Blt(static_cast<int>(x), static_cast<int>(y), w, h, m_pBase, static_cast<int>(x),
                           static_cast<int>(y), 0);
            m_pTarget->Blt(static_cast<int>(x), static_cast<int>(y), w, h, &m_Pattern, sx, 0, 2);
        }
    }
}

int CPatternEffect::EventProc() {
    if (FrameBlocked()) return 0;
    if (TakeNothingToRun()) {
        CopyScreen(m_pTarget, m_pBase);
        CEffectBase::Finish();
        return 0;
    }
    if (TakeSkipRequest()) {
        Finish();
        return 0;
    }
    const uint32_t k = Elapsed(GetTime(), m_dwStartTime, m_dwInterval);
    if (k == 0) {
        CopyScreen(m_pTarget, m_pBase);
        return 0;
    }
    const uint32_t f = Level(k, m_dwStep, m_nFrames - 1);
    DrawTiles(f);
    if (f == m_nFrames - 1) Finish();
    return 0;
}

void CPatternEffect::Finish() {
    if (m_nFrames >= 1) DrawTiles(m_nFrames - 1);
    m_Pattern.Free();
    CEffectBase::Finish();
}
