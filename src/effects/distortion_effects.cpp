/*
 * Draws three transitions that fetch each target pixel from a displaced place in a source picture,
 * the displacement read from sine, distance and amplitude tables. Each Start stores the pictures
 * and the clock, and EventProc computes a level from the elapsed time, prepares a source and calls
 * the class's Draw method. The crossing frames pass through m_Work, since a picture cannot be
 * displaced within itself. The Draw methods share LockedPair, which checks size and layout, holds
 * both locks and marks the target changed when it goes out of scope.
 */
#include "effects/distortion_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/effect_math.h"
#include "platform/app/clock.h"

using namespace effectmath;

namespace {

constexpr int W = kEffectScreenWidth;
constexpr int H = kEffectScreenHeight;
constexpr double kPi = 3.14159265358979323846;

// The water's amp[i][j] = trunc(j × (i − 128) / 255), row i a wave value and
// column j a strength: built by the compiler, so it lies in read-only pages.
struct WaterAmpTable {
    int32_t v[256 * 256];
};
constexpr WaterAmpTable BuildWaterAmp() {
    // Integer division truncates toward zero: wave 64 at strength 100 gives 100 × −64 / 255 = −25.
    // Over the table the values run from −128 to 127.
    WaterAmpTable t{};
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) t.v[i * 256 + j] = j * (i - 128) / 255;
    return t;
}
constexpr WaterAmpTable kWaterAmp = BuildWaterAmp();

// The locked pixels of a target and a source of the screen's size and one
// layout; empty (nothing locked) otherwise.
class LockedPair {
public:
    // The members are set only once both locks are held, so after an early return the pair tests
    // false and the destructor unlocks nothing. One surface as both target and source is refused:
    // the copies would read pixels already overwritten.
    LockedPair(CDirectDrawSurface* target, CDirectDrawSurface* source) {
        if (!target || !source || target == source) return;
        if (target->GetPixelFormat() != source->GetPixelFormat()) return;
        m_bpp = BytesPerPixel(target->GetPixelFormat());
        if (m_bpp == 0) return;
        if (target->GetWidth() != W || target->GetHeight() != H || source->GetWidth() != W ||
            source->GetHeight() != H)
            return;
        uint8_t* d = target->Lock();
        if (!d) return;
        uint8_t* s = source->Lock();
        if (!s) {
            target->Unlock();
            return;
        }
        m_target = target;
        m_source = source;
        m_d = d;
        m_s = s;
        m_dPitch = target->GetPitch();
        m_sPitch = source->GetPitch();
    }
    ~LockedPair() {
        if (!m_target) return;
        m_source->Unlock();
        m_target->Unlock();
        // The writes go straight to memory, so the whole target is marked here for every Draw
        // method.
        m_target->AddDirtyRect(0, 0, W, H);
    }
    explicit operator bool() const { return m_target != nullptr; }
    uint8_t* Dst(int x, int y) const { return m_d + static_cast<ptrdiff_t>(y) * m_dPitch + x * m_bpp; }
    const uint8_t* Src(int x, int y) const { return m_s + static_cast<ptrdiff_t>(y) * m_sPitch + x * m_bpp; }
    int Bpp() const { return m_bpp; }

private:
    CDirectDrawSurface* m_target = nullptr;
    CDirectDrawSurface* m_source = nullptr;
    uint8_t* m_d = nullptr;
    uint8_t* m_s = nullptr;
    int m_dPitch = 0, m_sPitch = 0, m_bpp = 0;
};

// The 2 × 2 block of the source at (sx, sy) onto the block at (x, y).
template <int Bpp>
inline void CopyBlock(const LockedPair& p, int x, int y, int sx, int sy) {
    // The caller keeps x and sx within W − 2 and y and sy within H − 2, or the block would run
    // over the edge of the picture.
    std::memcpy(p.Dst(x, y), p.Src(sx, sy), 2 * Bpp);
    std::memcpy(p.Dst(x, y + 1), p.Src(sx, sy + 1), 2 * Bpp);
}

template <class Body>
void ForEachLayout(int bpp, Body body) {
    // Calls the body once, with the pixel size as a type, so that the copies inside its loops have
    // a size fixed at compile time. Any other size draws nothing.
    switch (bpp) {
    case 2: body(std::integral_constant<int, 2>{}); break;
    case 3: body(std::integral_constant<int, 3>{}); break;
    case 4: body(std::integral_constant<int, 4>{}); break;
    default: break;
    }
}

}  // namespace

// ---- "Raster" --------------------------------------------------------------

CRasterEffect::CRasterEffect()
    : m_dwPhaseDuration(1), m_dwStartTime(0), m_dwInterval(1), m_dwStep(1), m_pTarget(nullptr),
      m_pRastered(nullptr), m_pOld(nullptr), m_pNew(nullptr), m_nAmplitude(0), m_nPhase(0) {
    SetHandler(0, &CRasterEffect::EventProc);
}

// The position wraps at 256, but the amplitude must lie in 0..255, as DrawRaster ensures by
// clamping. Amplitude 100 at position 32 gives trunc(70.7) = 70, at position 160 it gives −70.
int16_t CRasterEffect::Shift(int amplitude, int position) {
    static const std::unique_ptr<int16_t[]> table = [] {
        std::unique_ptr<int16_t[]> t(new int16_t[256 * 256]);
        const float angleStep = static_cast<float>(2 * kPi / 256);
        float sine[256];
        for (int j = 0; j < 256; ++j) sine[j] = std::sin(j * angleStep);
        for (int a = 0; a < 256; ++a)
            for (int j = 0; j < 256; ++j) t[a * 256 + j] = static_cast<int16_t>(std::trunc(a * sine[j]));
        return t;
    }();
    return table[amplitude * 256 + (position & 0xFF)];
}

CRasterEffect::~CRasterEffect() { m_Work.Free(); }

void CRasterEffect::Start(uint32_t duration, CDirectDrawSurface* target, CDirectDrawSurface* oldPicture,
                          CDirectDrawSurface* newPicture, int, int notify) {
    m_dwStartTime = GetTime();
    m_pTarget = target;
    m_pOld = oldPicture;
    m_pNew = newPicture;
    m_bNotify = notify;
    // Each of the three phases gets a third of the time, and at least 1 ms, so the interval and
    // step never divide by zero.
    m_dwPhaseDuration = duration > 3 ? duration / 3 : 1;
    m_dwInterval = std::max<uint32_t>(m_dwPhaseDuration >> 8, 1);
    m_dwStep = AtLeastOne(uint64_t{256}, m_dwPhaseDuration);
    m_Work.Create(W, H, DDSCAPS_SYSTEMMEMORY);
    m_pRastered = oldPicture;
    m_nPhase = 0;
    StartTask();
    SetEffectRunning(1);
}

void CRasterEffect::DrawRaster(CDirectDrawSurface* target, CDirectDrawSurface* source, int amplitude,
                               uint32_t offset) {
    LockedPair p(target, source);
    if (!p) return;
    const int a = std::clamp(amplitude, 0, 255);
    const size_t bpp = static_cast<size_t>(p.Bpp());
    for (int y = 0; y < H; ++y) {
        // target[x] = source[(x − s) mod W]: two runs of the source line.
        const int s = Shift(a, static_cast<int>((offset + static_cast<uint32_t>(y)) & 0xFF));
        // The second modulo lifts a negative shift into 0..W − 1. A shift of 100 puts source
        // pixels 0..699 at 100 and the last 100 at the left edge; −30 becomes 770, so the first 30
        // pixels land at the right edge.
        const int turn = ((s % W) + W) % W;
        std::memcpy(p.Dst(turn, y), p.Src(0, y), (W - turn) * bpp);
        if (turn) std::memcpy(p.Dst(0, y), p.Src(W - turn, y), turn * bpp);
    }
}

int CRasterEffect::EventProc() {
    if (FrameBlockedOrSkipped([this] { Finish(); })) return 0;
    const uint32_t now = GetTime();
    const uint32_t k = Elapsed(now, m_dwStartTime, m_dwInterval);
    if (k == 0) {
        CopyScreen(m_pTarget, m_pOld);
        return 0;
    }
    const int level = static_cast<int>(Level(k, m_dwStep, 255));
    switch (m_nPhase) {
    case 0:
        m_nAmplitude = level;
        DrawRaster(m_pTarget, m_pOld, m_nAmplitude, k);
        break;
    case 2:
        // Blended first and swayed afterwards, at full amplitude throughout, so that both pictures
        // follow the same wave while one replaces the other.
        m_Work.CrossFadeBlt(m_pOld, 0, 0, W, H, m_pNew, 0, 0, level);
        m_nAmplitude = 255;
        DrawRaster(m_pTarget, &m_Work, m_nAmplitude, k);
        break;
    default:
        // Level 255 brings the amplitude to 0, so the last frame of this phase is the new picture
        // unmoved.
        m_nAmplitude = 255 - level;
        DrawRaster(m_pTarget, m_pNew, m_nAmplitude, k);
        break;
    }
    // The phases run 0, 2, 1. Each restarts the clock from this frame's time, so its level climbs
    // from 0 again.
    if (level == 255) {
        if (m_nPhase == 0) {
            m_nPhase = 2;
            m_pRastered = &m_Work;
            m_dwStartTime = now;
        } else if (m_nPhase == 2) {
            m_nPhase = 1;
            m_pRastered = m_pNew;
            m_dwStartTime = now;
        } else {
            Finish();
        }
    }
    return 0;
}

void CRasterEffect::Finish() {
    m_Work.Free();
    // A skip can come in any phase, so the new picture is copied here whatever was drawn last.
    CopyScreen(m_pTarget, m_pNew);
    CEffectBase::Finish();
}

// ---- "Whirl" ---------------------------------------------------------------

CWhirlEffect::CWhirlEffect()
    : m_pTarget(nullptr), m_pOld(nullptr), m_pNew(nullptr), m_dwStartTime(0), m_dwDuration(1),
      m_pDistance() {
    SetHandler(0, &CWhirlEffect::EventProc);
    // A full turn is 1024 steps and the values are scaled by 1024, so drawing needs only integers;
    // an angle wraps with the mask 0x3FF.
    for (int i = 0; i < 1024; ++i) {
        m_Sin[i] = static_cast<int32_t>(std::trunc(std::sin(i * 2 * kPi / 1024) * 1024));
        m_Cos[i] = static_cast<int32_t>(std::trunc(std::cos(i * 2 * kPi / 1024) * 1024));
    }
}

CWhirlEffect::~CWhirlEffect() { m_Work.Free(); }

const int32_t* CWhirlEffect::Distances() {
    if (!m_pDistance) {
        m_pDistance.reset(new int32_t[static_cast<size_t>(W) * H]);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Distance from the centre (400, 300) in whole pixels, at most 500, in the corner
                // (0, 0).
                const double dx = 400 - x, dy = y - 300;
                m_pDistance[static_cast<size_t>(y) * W + x] = static_cast<int32_t>(std::sqrt(dx * dx + dy * dy));
            }
    }
    return m_pDistance.get();
}

void CWhirlEffect::Start(uint32_t duration, CDirectDrawSurface* target, CDirectDrawSurface* oldPicture,
                         CDirectDrawSurface* newPicture, int notify) {
    m_dwStartTime = GetTime();
    m_pTarget = target;
    m_pOld = oldPicture;
    m_pNew = newPicture;
    m_bNotify = notify;
    m_dwDuration = duration == 0 ? 1 : duration;
    m_Work.Create(W, H, DDSCAPS_SYSTEMMEMORY);
    StartTask();
    SetEffectRunning(1);
}

void CWhirlEffect::DrawWhirl(CDirectDrawSurface* target, CDirectDrawSurface* source, int64_t t) {
    LockedPair p(target, source);
    if (!p) return;
    const int32_t* distances = Distances();
    ForEachLayout(p.Bpp(), [&](auto bpp) {
        constexpr int B = decltype(bpp)::value;
        // Works in 2 × 2 blocks, one angle and one lookup for four pixels. It goes from target to
        // source, so every target block is filled and the rotation leaves no holes.
        for (int y = 0; y < H; y += 2) {
            const int g = y - H / 2;
            const int32_t* dist = &distances[static_cast<size_t>(y) * W];
            for (int x = 0; x < W; x += 2) {
                const int l = x - W / 2;
                // The angle grows with time and distance: at t = 1024 a block 128 pixels out has
                // turned 512 steps, half a turn, and one 256 pixels out a full turn, while the
                // centre stays put.
                const int m = static_cast<int>((t * dist[x] / 256) & 0x3FF);
                const int sn = m_Sin[m], cs = m_Cos[m];
                int sx = W / 2 + (g * sn) / 1024 + (l * cs) / 1024;
                // What falls outside comes in from the opposite side: −100 becomes 698 and 900
                // becomes 102. No block is more than 500 pixels from the centre, so one wrap is
                // enough.
                if (sx <= 0) sx += W - 2;
                if (sx >= W - 2) sx -= W - 2;
                int sy = (g * cs) / 1024 + H / 2 - (l * sn) / 1024;
                if (sy <= 0) sy += H - 2;
                if (sy >= H - 2) sy -= H - 2;
                // The clamp keeps the 2 × 2 read inside the source even at its last row and
                // column.
                CopyBlock<B>(p, x, y, std::clamp(sx, 0, W - 2), std::clamp(sy, 0, H - 2));
            }
        }
    });
}

int CWhirlEffect::EventProc() {
    if (FrameBlockedOrSkipped([this] { Finish(); })) return 0;
    // In 64 bits: the 32-bit product wraps after 70 minutes.
    const uint64_t t = std::min<uint64_t>(static_cast<uint64_t>(GetTime() - m_dwStartTime) * 1024 / m_dwDuration,
                                          uint64_t{1} << 20);
    // t is 1024 at the full duration, so c is 128 at the half and reaches 255 at t = 1020, just
    // before the end.
    const int c = static_cast<int>(std::min<uint64_t>((t * 256) >> 10, 255));
    DrawWhirl(&m_Work, m_pOld, static_cast<int64_t>(t));
    // Level 0 blends nothing; the whirled picture is the whole frame then.
    if (m_pTarget && c == 0) CopyScreen(m_pTarget, &m_Work);
    if (m_pTarget && c > 0) m_pTarget->CrossFadeBlt(&m_Work, 0, 0, W, H, m_pNew, 0, 0, c);
    if (c == 255) Finish();
    return 0;
}

void CWhirlEffect::Finish() {
    m_Work.Free();
    CEffectBase::Finish();
}

// ---- "Water" ---------------------------------------------------------------

CWaterEffect::CWaterEffect()
    : m_dwDuration(1), m_dwStartTime(0), m_dwInterval(1), m_dwStep(1), m_pTarget(nullptr), m_pRippled(nullptr),
      m_pOld(nullptr), m_pNew(nullptr), m_nStrength(0), m_nMode(0), m_pAmp(kWaterAmp.v), m_pRing() {
    SetHandler(0, &CWaterEffect::EventProc);
    // One sine period moved up to 0..254, so that an entry can serve directly as a row of the
    // amplitude table.
    for (int i = 0; i < 1024; ++i) m_Wave[i] = static_cast<int32_t>((std::sin(i * 2 * kPi / 1024) + 1) * 127);
}

CWaterEffect::~CWaterEffect() { m_Work.Free(); }

const int32_t* CWaterEffect::Rings() {
    if (!m_pRing) {
        m_pRing.reset(new int32_t[static_cast<size_t>(W) * H]);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The ring number is half the distance, cut to a whole number, times 32 wave
                // steps; 1024 steps make a period, so crests lie 64 pixels apart. At distance 100
                // the entry is 50 × 32 = 1600, which the mask turns into 576.
                const double dx = 400 - x, dy = y - 300;
                m_pRing[static_cast<size_t>(y) * W + x] =
                    static_cast<int32_t>(std::sqrt(dx * dx + dy * dy) * 0.5) * 32;
            }
    }
    return m_pRing.get();
}

void CWaterEffect::Start(uint32_t duration, CDirectDrawSurface* target, CDirectDrawSurface* oldPicture,
                         CDirectDrawSurface* newPicture, int, int notify) {
    m_dwStartTime = GetTime();
    m_pTarget = target;
    m_pOld = oldPicture;
    m_pNew = newPicture;
    m_bNotify = notify;
    m_dwDuration = duration == 0 ? 1 : duration;
    m_dwInterval = std::max<uint32_t>(m_dwDuration >> 8, 1);
    m_dwStep = AtLeastOne(uint64_t{256}, m_dwDuration);
    m_Work.Create(W, H, DDSCAPS_SYSTEMMEMORY);
    m_pRippled = &m_Work;
    m_nMode = 4;
    StartTask();
    SetEffectRunning(1);
}

void CWaterEffect::StartEffect(uint32_t duration, int strength, CDirectDrawSurface* target,
                               CDirectDrawSurface* source, int notify) {
    m_dwStartTime = GetTime();
    m_dwDuration = duration == 0 ? 1 : duration;
    // It indexes the 256 strength columns of the table.
    m_nStrength = std::clamp(strength, 0, 255);
    m_pTarget = target;
    m_pRippled = source;
    m_bNotify = notify;
    // In this mode the caller's source is rippled directly, so m_Work is not made and the strength
    // stays constant.
    m_nMode = 0;
    StartTask();
    SetEffectRunning(1);
}

void CWaterEffect::DrawWater(CDirectDrawSurface* target, CDirectDrawSurface* source, int strength, int offset) {
    LockedPair p(target, source);
    if (!p) return;
    const int32_t* rings = Rings();
    const int d = std::clamp(strength, 0, 255);
    ForEachLayout(p.Bpp(), [&](auto bpp) {
        constexpr int B = decltype(bpp)::value;
        for (int y = 0; y < H; y += 2) {
            const int32_t* ring = &rings[static_cast<size_t>(y) * W];
            for (int x = 0; x < W; x += 2) {
                // Adding the offset before the mask lets a negative one wrap: −1 reads entry 1023.
                // At strength 0 the amplitude is 0 and the picture is copied unmoved.
                const int dx = m_pAmp[m_Wave[(ring[x] + offset) & 0x3FF] * 256 + d];
                // Only x is displaced. Blocks that would read past an edge repeat the edge block
                // instead of wrapping round.
                CopyBlock<B>(p, x, y, std::clamp(x + dx, 0, W - 2), y);
            }
        }
    });
}

int CWaterEffect::EventProc() {
    if (FrameBlockedOrSkipped([this] { Finish(); })) return 0;
    const uint32_t e = GetTime() - m_dwStartTime;
    // The rings move outward one table step every 10 ms.
    const int offset = static_cast<int>(static_cast<int64_t>(std::trunc(-0.1 * e)));
    if (m_nMode == 0) {
        DrawWater(m_pTarget, m_pRippled, m_nStrength, offset);
        // The plain ripple has no level to reach, so the elapsed time alone ends it.
        if (e > m_dwDuration) Finish();
        return 0;
    }
    const uint32_t k = e / m_dwInterval;
    if (k == 0) return 0;
    const int level = static_cast<int>(Level(k, m_dwStep, 255));
    m_Work.CrossFadeBlt(m_pOld, 0, 0, W, H, m_pNew, 0, 0, level);
    // The ripple swells to the middle of the cross-fade and dies away again: level 64 gives 128,
    // levels 127 and 128 both give 254, and level 255 gives 0, so the last frame is the new
    // picture at rest.
    m_nStrength = std::min(level < 128 ? 2 * level : 2 * (255 - level), 255);
    DrawWater(m_pTarget, &m_Work, m_nStrength, offset);
    if (level == 255) Finish();
    return 0;
}

void CWaterEffect::Finish() {
    m_Work.Free();
    CEffectBase::Finish();
}
