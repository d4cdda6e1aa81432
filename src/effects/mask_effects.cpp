/*
 * Blends two pictures through a screen-sized alpha plane that is rebuilt as time passes, in three
 * ways: a scaled and optionally turning shape, a mask whose levels rise, and a band that travels
 * across the screen. Start keeps the pictures by pointer, so they must stay alive until the end,
 * and derives an interval and a step from the duration. EventProc turns elapsed time into a step
 * number, builds the work plane from it and blends. Finish, reached at the last step or by a skip,
 * copies the final picture, frees the planes and ends the task through the base.
 */
#include "effects/mask_effects.h"

#include <algorithm>
#include <span>
#include <string>

#include "effects/effect_math.h"
#include "host/system/system.h"
#include "platform/app/clock.h"
#include "platform/app/error_log.h"
#include "platform/draw/direct_draw_surface.h"
#include "platform/draw/pixel_format.h"

using namespace effectmath;

namespace {

constexpr int W = kEffectScreenWidth;
constexpr int H = kEffectScreenHeight;
constexpr size_t kPlaneBytes = static_cast<size_t>(W) * H;

// A plane value of 0 shows a and 255 shows b. The plane must hold W × H bytes, since the span
// covers kPlaneBytes whatever its real size.
void Blend(CDirectDrawSurface* target, CDirectDrawSurface* a, CDirectDrawSurface* b, const CAlphaPlane& plane) {
    if (!target || !plane.IsCreated()) return;
    target->MaskBlend(a, b, std::span<const uint8_t>(plane.GetBuffer(), kPlaneBytes));
}

// A fresh screen-sized plane of zeros.
bool ScreenPlane(CAlphaPlane& plane) {
    if (plane.IsCreated() && (plane.GetWidth() != W || plane.GetHeight() != H)) plane.Free();
    if (!plane.IsCreated() && plane.Create(W, H) != 0) return false;
    plane.Fill(0);
    return true;
}

}  // namespace

// False only when there is no plane to work with. An unreadable picture is logged and leaves
// zeros, so the transition still runs; a picture smaller than the screen leaves zeros beyond its
// edges.
bool LoadScreenMask(CAlphaPlane& plane, std::string_view name, const char* effectName) {
    if (!ScreenPlane(plane)) return false;
    CAlphaPlane picture;
    if (picture.Load(name, CEffectBase::PictureArchive()) != 0) {
        g_ErrorLog.Printf("%s: mask picture %s cannot be read", effectName, std::string(name).c_str());
        return true;
    }
    plane.Blt(0, 0, picture.GetWidth(), picture.GetHeight(), &picture, 0, 0, 0);
    return true;
}

// ---- "AlphaC" --------------------------------------------------------------

CAlphaCEffect::CAlphaCEffect()
    : m_dwDuration(1), m_dwStartTime(0), m_dwInterval(1), m_dwStep(1), m_pTarget(nullptr), m_pOutside(nullptr),
      m_pInside(nullptr), m_pNew(nullptr), m_pShape(&m_Mask), m_bSpin(0), m_fStartScale(0), m_fEndScale(0),
      m_bGrowing(0) {
    SetHandler(0, &CAlphaCEffect::EventProc);
}

void CAlphaCEffect::Start(uint32_t duration, std::string_view maskName, float startScale, float endScale,
                          CDirectDrawSurface* target, CDirectDrawSurface* oldPicture, CDirectDrawSurface* newPicture,
                          int spin, int notify) {
    m_dwStartTime = GetTime();
    m_bNotify = notify;
    m_pTarget = target;
    m_pNew = newPicture;
    m_bSpin = spin;
    // A mask left from a start that never finished would refuse the load.
    m_Mask.Free();
    if (m_Mask.Load(maskName, PictureArchive()) != 0)
        g_ErrorLog.Printf("AlphaC: mask picture %s cannot be read", std::string(maskName).c_str());
    m_dwDuration = duration == 0 ? 1 : duration;
    m_fStartScale = startScale;
    m_fEndScale = endScale;
    // A distance of 0 would make the interval the largest 32-bit value, and the step number would
    // stay 0 for nearly the whole range of the clock.
    if (startScale == endScale) {
        m_pOutside = oldPicture;
        m_pInside = newPicture;
        StartNothing();
        return;
    }
    m_bGrowing = startScale < endScale ? 1 : 0;
    // A growing shape uncovers the new picture inside it; a shrinking one closes over the old.
    // Swapping the pointers lets one blend serve both.
    m_pOutside = m_bGrowing ? oldPicture : newPicture;
    m_pInside = m_bGrowing ? newPicture : oldPicture;
    const double distance = std::fabs(static_cast<double>(endScale) - startScale);
    // A duration of 1000 and a distance of 300 give interval 3 and step 1, ending at 900; a
    // distance of 2048 gives interval 1 and step 2, ending at 1024. The truncation is why a run
    // can differ from its duration.
    m_dwInterval = AtLeastOne(static_cast<double>(m_dwDuration), distance);
    m_dwStep = AtLeastOne(distance, static_cast<double>(m_dwDuration));
    ScreenPlane(m_Work);
    StartTask();
    SetEffectRunning(1);
}

int CAlphaCEffect::EventProc() {
    if (FrameBlockedSkippedOrEmpty([this] { Finish(); })) return 0;
    const uint32_t e = GetTime() - m_dwStartTime;
    const uint32_t k = e / m_dwInterval;
    if (k == 0) {
        CopyScreen(m_pTarget, m_pOutside);
        return 0;
    }
    const int angle = m_bSpin ? static_cast<int>(e & 0x3FF) : 0;
    const double travelled = static_cast<double>(k) * m_dwStep;
    // The clamp yields the end scale itself, so the comparison below is exact.
    const float s = m_bGrowing ? static_cast<float>(std::min<double>(m_fStartScale + travelled, m_fEndScale))
                               : static_cast<float>(std::max<double>(m_fStartScale - travelled, m_fEndScale));
    if (s == m_fEndScale) {
        Finish();
        return 0;
    }
    m_Work.Fill(0);
    if (m_Mask.IsCreated()) {
        const int mw = m_Mask.GetWidth(), mh = m_Mask.GetHeight();
        // Centres the mask and turns it about its middle: a 200 × 100 mask goes to (300, 250) with
        // its pivot at (100, 50).
        m_Work.RotateZoomBlt(W / 2 - mw / 2, H / 2 - mh / 2, mw / 2, mh / 2, &m_Mask, angle, s);
    }
    Blend(m_pTarget, m_pOutside, m_pInside, m_Work);
    return 0;
}

void CAlphaCEffect::Finish() {
    CopyScreen(m_pTarget, m_pNew);
    m_Work.Free();
    m_Mask.Free();
    CEffectBase::Finish();
}

// ---- "ImageCross" ----------------------------------------------------------

CImageCrossEffect::CImageCrossEffect()
    : m_dwDuration(1), m_dwStartTime(0), m_dwInterval(1), m_dwStep(1), m_pTarget(nullptr), m_pFrom(nullptr),
      m_pTo(nullptr), m_pMask(&m_Mask), m_bMmx(0) {
    SetHandler(0, &CImageCrossEffect::EventProc);
}

void CImageCrossEffect::Start(uint32_t duration, std::string_view maskName, CDirectDrawSurface* target,
                              CDirectDrawSurface* from, CDirectDrawSurface* to, int notify) {
    m_dwStartTime = GetTime();
    m_pTarget = target;
    m_pFrom = from;
    m_pTo = to;
    m_bNotify = notify;
    m_dwDuration = duration == 0 ? 1 : duration;
    // A duration of 2000 gives interval 3 and step 1, reaching level 511 at 1533; 100 gives
    // interval 1 and step 5, reaching it at 103.
    m_dwInterval = std::max<uint32_t>(m_dwDuration >> 9, 1);
    m_dwStep = AtLeastOne(uint64_t{512}, m_dwDuration);
    m_bMmx = host::HasMmx() ? 1 : 0;
    if (!LoadScreenMask(m_Mask, maskName, "ImageCross")) m_Mask.Free();
    if (!ScreenPlane(m_Work)) m_Work.Free();
    StartTask();
    SetEffectRunning(1);
}

int CImageCrossEffect::EventProc() {
    if (FrameBlockedOrSkipped([this] { Finish(); })) return 0;
    const uint32_t k = Elapsed(GetTime(), m_dwStartTime, m_dwInterval);
    if (k == 0) {
        CopyScreen(m_pTarget, m_pFrom);
        return 0;
    }
    const uint32_t p = Level(k, m_dwStep, 511);
    if (m_Mask.IsCreated() && m_Work.IsCreated()) {
        const uint8_t* m = m_Mask.GetBuffer();
        uint8_t* w = m_Work.GetBuffer();
        using BlendTables::Product;
        // The first half scales the mask up from 0 to about its own values, the second lifts them
        // towards 255, so bright parts of the mask change first. In the MMX form a mask value of
        // 200 becomes 100 at p = 128 and 227 at p = 384.
        if (p <= 255) {
            if (m_bMmx) {
                for (size_t i = 0; i < kPlaneBytes; ++i) w[i] = static_cast<uint8_t>((m[i] * p) >> 8);
            } else {
                for (size_t i = 0; i < kPlaneBytes; ++i) w[i] = Product[m[i]][p];
            }
        } else {
            const uint32_t q = p - 256;
            if (m_bMmx) {
                for (size_t i = 0; i < kPlaneBytes; ++i)
                    w[i] = static_cast<uint8_t>((m[i] * (256 - q) + 255 * q) >> 8);
            } else {
                for (size_t i = 0; i < kPlaneBytes; ++i) w[i] = static_cast<uint8_t>(m[i] - Product[m[i]][q] + q);
            }
        }
        Blend(m_pTarget, m_pFrom, m_pTo, m_Work);
    }
    if (p == 511) Finish();
    return 0;
}

void CImageCrossEffect::Finish() {
    CopyScreen(m_pTarget, m_pTo);
    m_Mask.Free();
    m_Work.Free();
    CEffectBase::Finish();
}

// ---- "ImageCross2" ---------------------------------------------------------

CImageCross2Effect::CImageCross2Effect()
    : m_dwDuration(1), m_dwStartTime(0), m_dwInterval(1), m_dwStep(1), m_pTarget(nullptr), m_pFrom(nullptr),
      m_pTo(nullptr), m_pBand(&m_Band), m_nSide(0), m_nSteps(1) {
    SetHandler(0, &CImageCross2Effect::EventProc);
}

void CImageCross2Effect::Start(uint32_t duration, std::string_view bandName, CDirectDrawSurface* target,
                               CDirectDrawSurface* from, CDirectDrawSurface* to, int side, int notify) {
    m_pTarget = target;
    m_pFrom = from;
    m_pTo = to;
    m_bNotify = notify;
    m_nSide = side;
    // A side outside 0 to 3 has no direction: the next frame just copies the new picture and ends.
    if (side < 0 || side > 3) {
        StartNothing();
        return;
    }
    if (!LoadScreenMask(m_Band, bandName, "ImageCross2")) m_Band.Free();
    if (!ScreenPlane(m_Work)) m_Work.Free();
    m_dwDuration = duration == 0 ? 1 : duration;
    // BuildMask moves 8 pixels a step, so this covers three screen lengths: 300 steps along the
    // 800 columns, 225 along the 600 rows.
    m_nSteps = ((side == 0 || side == 2) ? W : H) * 3 / 8;
    m_dwInterval = AtLeastOne(uint64_t{m_dwDuration}, static_cast<uint64_t>(m_nSteps));
    m_dwStep = AtLeastOne(static_cast<uint64_t>(m_nSteps), uint64_t{m_dwDuration});
    // Read after the planes are loaded, so loading takes no time from the wipe.
    m_dwStartTime = GetTime();
    StartTask();
    SetEffectRunning(1);
}

void CImageCross2Effect::BuildMask(uint32_t p) {
    const bool alongX = m_nSide == 0 || m_nSide == 2;
    const int length = alongX ? W : H;
    // The band's leading coordinate, and what lies before and after it.
    const int b = (m_nSide == 0 || m_nSide == 1) ? static_cast<int>(8 * p) - length : length - static_cast<int>(8 * p);
    const uint8_t before = (m_nSide == 0 || m_nSide == 1) ? 255 : 0;
    const uint8_t after = 255 - before;
    const int vs = std::max(b, 0);
    const int ve = std::min(b + length, length);
    auto fill = [&](int from, int to, uint8_t value) {
        if (to <= from) return;
        if (alongX) {
            m_Work.FillRect(from, 0, to - from, H, value);
        } else {
            m_Work.FillRect(0, from, W, to - from, value);
        }
    };
    // The band is wholly off the screen, so one value fills the plane. At p = 0 that value is 0
    // for all four sides, the old picture; once the band has left at the far end it is 255.
    if (ve <= vs) {
        m_Work.Fill(b < 0 ? after : before);
        return;
    }
    fill(0, vs, before);
    fill(ve, length, after);
    if (alongX) {
        m_Work.Blt(vs, 0, ve - vs, H, &m_Band, vs - b, 0, 0);
    } else {
        m_Work.Blt(0, vs, W, ve - vs, &m_Band, 0, vs - b, 0);
    }
}

int CImageCross2Effect::EventProc() {
    if (FrameBlockedSkippedOrEmpty([this] { Finish(); })) return 0;
    const uint32_t k = Elapsed(GetTime(), m_dwStartTime, m_dwInterval);
    if (k == 0) {
        CopyScreen(m_pTarget, m_pFrom);
        return 0;
    }
    const uint32_t p = Level(k, m_dwStep, static_cast<uint32_t>(m_nSteps));
    if (m_Work.IsCreated() && m_Band.IsCreated()) {
        BuildMask(p);
        Blend(m_pTarget, m_pFrom, m_pTo, m_Work);
    }
    // Without the planes nothing is blended, but the steps still count and the run still ends on
    // the new picture.
    if (p == static_cast<uint32_t>(m_nSteps)) Finish();
    return 0;
}

void CImageCross2Effect::Finish() {
    CopyScreen(m_pTarget, m_pTo);
    m_Band.Free();
    m_Work.Free();
    CEffectBase::Finish();
}
