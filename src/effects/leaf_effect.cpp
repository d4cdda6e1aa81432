/*
 * Drops turning leaf sprites through the snow effect's space. Start picks the kind, loads the
 * pictures and adds the particles that NewParticle makes; EventProc then prepares the frame and
 * runs the particles, whose Update moves and animates and whose Draw paints. The leaves hold
 * pointers to the effect's view, wind, world position and pictures, so the effect must outlive
 * them.
 */
#include "effects/leaf_effect.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "effects/dirty_mark.h"
#include "host/system/system.h"
#include "platform/app/clock.h"
#include "platform/app/error_log.h"

// Frames lie side by side in one row, so a picture must be at least width × frames wide: 48 × 6 =
// 288 for the first.
const LeafPicture kLeafPictures[9] = {
    {"sakura00.bmp", 48, 48, 6, 500},   {"sakura01.bmp", 48, 48, 8, 50},   {"sakura02.bmp", 48, 48, 8, 50},
    {"midoriha00.bmp", 80, 64, 6, 500}, {"midoriha01.bmp", 80, 80, 8, 50}, {"midoriha02.bmp", 112, 48, 8, 50},
    {"chaha00.bmp", 80, 64, 6, 500},    {"chaha01.bmp", 80, 80, 8, 50},    {"chaha02.bmp", 112, 48, 8, 50},
};

namespace {

constexpr float kLeafGravity = 0.0006f;

}  // namespace

CFallingObject::CFallingObject(CDirectDrawSurface* target, CMatrix4* view, int pictureIndex, CVector3* wind,
                               CDirectDrawSurface* picture, CAlphaPlane* mask, float depthThreshold, float* worldX,
                               float* worldY, float* worldZ)
    : CSnowFlake(target, view, wind, picture, mask, depthThreshold, worldX, worldY, worldZ, false),
      m_nPictureIndex(pictureIndex), m_nFrameWidth(kLeafPictures[pictureIndex].frameWidth),
      m_nFrameHeight(kLeafPictures[pictureIndex].frameHeight), m_nFrames(kLeafPictures[pictureIndex].frames),
      m_nHold(kLeafPictures[pictureIndex].hold) {
    SetName("fallingobject");
    SetHandler(0, &CFallingObject::Update);
    SetHandler(1, &CFallingObject::Draw);
    // The numbers come in this order, the first one unused.
    host::Rand();
    // Random frame, hold, spin and angle keep leaves born together from turning in step.
    m_nFrame = host::Rand() % m_nFrames;
    m_nHoldCounter = host::Rand() % 3;
    m_nSpin = host::Rand() % 10;
    m_nAngle = host::Rand() & 0x3FF;
    Respawn();
}

int CFallingObject::Update() {
    Move(kLeafGravity);
    // Wraps at 1024: 1020 with a spin of 9 becomes 5.
    m_nAngle = (m_nAngle + m_nSpin) & 0x3FF;
    // The frame changes once the counter passes the hold, so a hold of 50 gives 51 updates a
    // frame.
    if (++m_nHoldCounter > m_nHold) {
        if (++m_nFrame >= m_nFrames) m_nFrame = 0;
        m_nHoldCounter = 0;
    }
    return 0;
}

int CFallingObject::Draw() {
    if (!m_bVisible || !m_pTarget || !m_pPicture) return 0;
    int64_t size = m_nScale / 12;
    if (size < 1) size = 2;
    // 1024 is the frame's own size; a saturated scale needs the 64 bits.
    const float zoom = static_cast<float>(size * 1024 / m_nFrameWidth);
    const int sx = m_nFrame * m_nFrameWidth;
    // Below the depth threshold the leaf ignores the mask; from the threshold on it is drawn
    // through it.
    if (m_Position.z < m_fDepthThreshold) {
        m_pTarget->RotateZoomKeyBlt(m_nScreenX, m_nScreenY, m_pPicture, sx, 0, m_nFrameWidth, m_nFrameHeight, m_nAngle,
                                    zoom);
    } else {
        m_pTarget->RotateZoomKeyBltMasked(m_nScreenX, m_nScreenY, m_pPicture, sx, 0, m_nFrameWidth, m_nFrameHeight,
                                          m_nAngle, zoom, m_pMask);
    }
    // The turned frame stays inside the square about its centre whose half
    // side is the zoomed frame's half diagonal.
    const double half = static_cast<double>(zoom) * std::max(m_nFrameWidth, m_nFrameHeight) / 2048.0;
    // For zoom 2133 and a 48 × 48 frame, half is just under 50, the half diagonal rounds up to 71
    // and r is 72. The cap keeps the cast to 64 bits in range.
    const int64_t r = static_cast<int64_t>(std::min(std::ceil(half * std::sqrt(2.0)), 1.0e12)) + 1;
    const int64_t cx = int64_t{m_nScreenX} + m_nFrameWidth / 2;
    const int64_t cy = int64_t{m_nScreenY} + m_nFrameHeight / 2;
    MarkChanged(m_pTarget, cx - r, cy - r, cx + r + 1, cy + r + 1);
    return 0;
}

CLeafEffect::CLeafEffect() : m_nKind(0) {
    SetName("CLeafEffect");
    SetHandler(0, &CLeafEffect::EventProc);
}

// The leaves point into members of this class and its base, the pictures among them, so they go
// before those members are destroyed.
CLeafEffect::~CLeafEffect() { m_Particles.RemoveAllTasks(); }

int CLeafEffect::Start(int count, CDirectDrawSurface* startPicture, int kind, CAlphaPlane* mask,
                       float depthThreshold) {
    // Set before the early return, so a call on a running effect just enables it again and ignores
    // its other arguments.
    m_bEnabled = 1;
    if (count <= 0 || m_bRunning) return 1;
    m_bRunning = 1;
    if (kind < 0 || kind > 2) {
        // A missing kind arrives as -1; the first kind is what a restored game uses.
        g_ErrorLog.Printf("Leaf: kind %d unknown, kind 0 used", kind);
        kind = 0;
    }
    m_nKind = kind;
    m_nCount = ClampWeatherCount(count, GetName());
    m_pStartPicture = startPicture;
    m_pMask = mask;
    m_fDepthThreshold = depthThreshold;
    m_bKilled = 0;
    TaskList()->AddTask(this, kPriorityWeather);
    m_Wind.SetZero();
    for (int i = 0; i < 9; ++i) {
        m_Pictures[i].Free();
        if (m_Pictures[i].Load(kLeafPictures[i].file, PictureArchive()) != 0)
            g_ErrorLog.Printf("leaves: picture %s cannot be loaded; its leaves are not drawn", kLeafPictures[i].file);
    }
    // NewParticle reads the kind, mask and depth threshold, so these are set first.
    AddParticles(m_nCount);
    UpdateView(m_CameraPosition, m_CameraDirection);
    m_dwLastUpdate = GetTime() + static_cast<uint32_t>(m_nUpdateInterval);
    return 1;
}

int CLeafEffect::Stop() {
    if (!m_bRunning) return 1;
    for (CDirectDrawSurface& picture : m_Pictures) picture.Free();
    CWeatherEffect::Stop();
    ClearWeatherEffectRunning();
    return 1;
}

CTask* CLeafEffect::NewParticle() {
    // One of the kind's three variants at random: kind 1 gives index 3, 4 or 5.
    const int index = m_nKind * 3 + host::Rand() % 3;
    return new CFallingObject(WeatherBackBuffer(), &m_View, index, &m_Wind, &m_Pictures[index], m_pMask,
                              m_fDepthThreshold, &m_fWorldX, &m_fWorldY, &m_fWorldZ);
}

int CLeafEffect::EventProc() {
    if (m_bEnabled != 1) return 0;
    PrepareFrame();
    // Leaves move every frame, whatever the update interval says.
    m_dwLastUpdate = GetTime();
    RunParticles(true);
    return 0;
}
