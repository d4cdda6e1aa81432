/*
 * Runs two timed transitions between pictures, each driven by a task handler that works out its
 * frame from the time since Start. The blind overwrites a work image strip by strip, so its steps
 * must be drawn in order; the circle keeps no picture and rebuilds a mask from lookup tables for
 * each frame it blends. Both hold bare pointers to the caller's surfaces, which must outlive the
 * run.
 */
#include "effects/blind_circle_effects.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "effects/effect_math.h"
#include "platform/app/clock.h"
#include "platform/draw/lookup_tables.h"

using namespace effectmath;

namespace {

constexpr int W = kEffectScreenWidth;
constexpr int H = kEffectScreenHeight;
constexpr size_t kMaskBytes = static_cast<size_t>(W) * H;

}  // namespace

// ---- "Blind" and "Waip" ----------------------------------------------------

CBlindEffect::CBlindEffect()
    : m_dwDuration(1), m_dwStartTime(0), m_dwInterval(1), m_dwStep(1), m_nSteps(1), m_nLastStep(0), m_nAxis(0),
      m_bPixelFill(0), m_pTarget(nullptr), m_pFrom(nullptr), m_pTo(nullptr) {
    SetHandler(0, &CBlindEffect::EventProc);
}

CBlindEffect::~CBlindEffect() { m_Work.Free(); }

void CBlindEffect::Start(uint32_t duration, int axis, int pixelFill, CDirectDrawSurface* target,
                         CDirectDrawSurface* from, CDirectDrawSurface* to, int notify) {
    m_dwStartTime = GetTime();
    m_nAxis = axis;
    m_bPixelFill = pixelFill;
    m_pTarget = target;
    m_pFrom = from;
    m_pTo = to;
    m_bNotify = notify;
    m_dwDuration = duration == 0 ? 1 : duration;
    // The strips are 16 pixels wide, and the extra 256 / 16 = 16 steps let the last one pass all
    // its stages. A side of 800 gives 66 steps: the strip at 784 gets its last stage at step 64.
    m_nSteps = ((axis ? H : W) + 256) / 16;
    m_dwInterval = AtLeastOne(uint64_t{m_dwDuration}, static_cast<uint64_t>(m_nSteps));
    m_dwStep = AtLeastOne(static_cast<uint64_t>(m_nSteps), uint64_t{m_dwDuration});
    m_nLastStep = 0;
    StartTask();
    SetEffectRunning(1);
    m_Work.Create(W, H, DDSCAPS_SYSTEMMEMORY);
    // Strips not yet reached show the old picture, so the work image has to begin with it.
    if (from) m_Work.Blt(0, 0, W, H, from, 0, 0, 0);
}

// Draws the 16 strips in progress at a step, j being the stage each has reached. At step 20, stage
// 4 falls on the strip at (20 - 4) * 16 = 256, which is filled 5 pixels wide or blended at level
// 15 + 64 = 79. Stage 15 covers all 16 pixels, or blends at 255.
void CBlindEffect::DrawStrips(int step) {
    const int length = m_nAxis ? H : W;
    for (int j = 0; j < 16; ++j) {
        const int p = (step - j) * 16;
        if (p < 0 || p >= length) continue;
        if (m_bPixelFill) {
            if (!m_pTo) continue;
            if (m_nAxis) {
                m_Work.Blt(0, p, W, j + 1, m_pTo, 0, p, 0);
            } else {
                m_Work.Blt(p, 0, j + 1, H, m_pTo, p, 0, 0);
            }
        } else {
            const int level = 15 + 16 * j;
            if (m_nAxis) {
                m_Work.CrossFadeBlt(m_pFrom, 0, p, W, 16, m_pTo, 0, p, level);
            } else {
                m_Work.CrossFadeBlt(m_pFrom, p, 0, 16, H, m_pTo, p, 0, level);
            }
        }
    }
}

int CBlindEffect::EventProc() {
    if (FrameBlockedOrSkipped([this] { Finish(); })) return 0;
    const uint32_t k = Elapsed(GetTime(), m_dwStartTime, m_dwInterval);
    if (k == 0) {
        CopyScreen(m_pTarget, m_pFrom);
        return 0;
    }
    const int c = static_cast<int>(Level(k, m_dwStep, static_cast<uint32_t>(m_nSteps)));
    // Slow frames skip steps: draw them all, so every strip passes every level.
    for (int s = m_nLastStep + 1; s < c; ++s) DrawStrips(s);
    // A frame that comes before the next step repeats the last one, with the same result, as
    // strips are drawn from the source pictures.
    DrawStrips(c);
    CopyScreen(m_pTarget, &m_Work);
    if (c == m_nSteps) {
        Finish();
    } else {
        m_nLastStep = c;
    }
    return 0;
}

void CBlindEffect::Finish() {
    CopyScreen(m_pTarget, m_pTo);
    CEffectBase::Finish();
    m_Work.Free();
}

// ---- "Circle" --------------------------------------------------------------

CCircleEffect::CCircleEffect()
    : m_dwStartTime(0), m_dwDuration(1), m_nVariant(0), m_pTarget(nullptr), m_pFrom(nullptr), m_pTo(nullptr) {
    SetHandler(0, &CCircleEffect::EventProc);
}

CCircleEffect::~CCircleEffect() = default;

void CCircleEffect::Start(uint32_t duration, int variant, CDirectDrawSurface* target, CDirectDrawSurface* from,
                          CDirectDrawSurface* to, int notify) {
    // The maps are made for the first circle (before its clock starts, so
    // that it still runs its whole course); without them only the end shows.
    g_LookupTables.EnsureCircleMaps();
    m_dwStartTime = GetTime();
    m_nVariant = (variant == 0 || variant == 1) ? variant : 0;
    m_pTarget = target;
    m_pFrom = from;
    m_pTo = to;
    m_bNotify = notify;
    m_dwDuration = duration == 0 ? 1 : duration;
    // The mask is kept for later runs. If it can't be allocated, EventProc shows the new picture
    // and ends.
    if (!m_pMask) m_pMask.reset(new (std::nothrow) uint8_t[kMaskBytes]);
    if (!m_pMask) {
        StartNothing();
        return;
    }
    StartTask();
    SetEffectRunning(1);
}

void CCircleEffect::BuildMask(int level) {
    const CLookupTables& t = g_LookupTables;
    const int16_t* table = m_nVariant == 0 ? t.m_pRadialWave : t.m_pPolarAngle;
    uint8_t* mask = m_pMask.get();
    if (!table || !t.m_pRampTable || t.m_nWidth != W || t.m_nHeight != H) {
        // Without the tables only the end is known.
        std::memset(mask, level >= 1023 ? 255 : 0, kMaskBytes);
        return;
    }
    // The table is sampled once per 4 x 4 block, at its top left pixel, and the byte fills the
    // block. The sides must be multiples of 4, or the last blocks would run past their row or the
    // mask.
    for (int y = 0; y < H; y += 4) {
        for (int x = 0; x < W; x += 4) {
            const int v = std::clamp(table[static_cast<size_t>(y) * W + x] + level, 0, 1023);
            const uint8_t b = t.m_pRampTable[static_cast<size_t>(v) * 1024];
            for (int r = 0; r < 4; ++r) std::memset(mask + static_cast<size_t>(y + r) * W + x, b, 4);
        }
    }
}

int CCircleEffect::EventProc() {
    if (FrameBlockedOrSkipped([this] { CEffectBase::Finish(); })) return 0;
    if (TakeNothingToRun()) {
        CopyScreen(m_pTarget, m_pTo);
        CEffectBase::Finish();
        return 0;
    }
    // In 64 bits and capped: the 32-bit product would wrap back to the start
    // after 70 minutes and a long circle would never end.
    const uint64_t t = static_cast<uint64_t>(GetTime() - m_dwStartTime) * 1024 / m_dwDuration;
    // t reaches 1024 after one duration. Variant 1 starts at -512 and so runs half as long again:
    // with a duration of 1000 ms, variant 0 gets to 1023 at 1000 ms and variant 1 at 1500 ms. The
    // cap of 2048 leaves 1536, still enough to end it.
    const int level = static_cast<int>(std::min<uint64_t>(t, 2048)) - (m_nVariant == 0 ? 0 : 512);
    const int capped = std::min(level, 1023);
    BuildMask(capped);
    if (m_pTarget) m_pTarget->MaskBlend(m_pFrom, m_pTo, std::span<const uint8_t>(m_pMask.get(), kMaskBytes));
    if (capped == 1023) CEffectBase::Finish();
    return 0;
}
