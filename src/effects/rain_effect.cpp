#include "effects/rain_effect.h"

#include <algorithm>
#include <cmath>

#include "effects/dirty_mark.h"
#include "host/system/system.h"
#include "platform/app/clock.h"
#include "platform/app/tov_app.h"
#include "platform/draw/direct_draw_surface.h"

namespace {

constexpr float kRainFall = 1.6f;
constexpr int kRainLight = 64;

// m = 400 / depth when the point lies in front of the camera.
bool Depth(float z, float* m) {
    *m = 400.0f / z;
    return std::isfinite(*m) && *m >= 0.0f;
}

}  // namespace

CRainDrop::CRainDrop(CDirectDrawSurface* target, CMatrix4* view, CAlphaPlane* mask, float nearLimit, float* worldX,
                     float* worldY, float* worldZ)
    : m_pWorldX(worldX), m_pWorldY(worldY), m_pWorldZ(worldZ), m_fNearLimit(nearLimit), m_fFloor(-*worldY / 2),
      m_pMask(mask), m_pTarget(target), m_pView(view), m_HeadOffset(0, 0, 0.1f), m_nX0(0), m_nY0(0), m_nX1(0),
      m_nY1(0), m_nCentreX(target ? target->GetWidth() / 2 : 0), m_nCentreY(target ? target->GetHeight() / 2 : 0),
      m_bVisible(0) {
    SetName("rain");
    SetHandler(0, &CRainDrop::Update);
    SetHandler(1, &CRainDrop::Draw);
    Respawn();
}

void CRainDrop::Respawn() {
    m_bVisible = 0;
    m_nX0 = m_nY0 = m_nX1 = m_nY1 = 0;
    m_HeadOffset = CVector3(0, 0, 0.1f);
    // The streak's length first, a real fraction of the generator's range.
    const float extra = static_cast<float>(host::Rand() / 32767.0);
    m_StreakPoint = CVector3(0, -(1.4f + extra), 0.1f);
    const float ux = WeatherRandomUnit();
    m_Position.x = ux * *m_pWorldX / 2;
    const float uy = WeatherRandomUnit();
    m_Position.y = *m_pWorldY + uy * *m_pWorldY / 2;
    const float uz = WeatherRandomUnit();
    m_Position.z = uz * *m_pWorldZ / 2;
}

int CRainDrop::Update() {
    const CMatrix4 world = ParticleWorld(m_Rotation, m_Position, *m_pView);
    const CVector3 h = m_HeadOffset.Transform(m_HeadOffset, world);
    const CVector3 t = m_StreakPoint.Transform(m_StreakPoint, world);
    // The cut shows from the next update on.
    if (m_Position.y + m_StreakPoint.y < m_fFloor) m_StreakPoint.y = m_fFloor - m_Position.y;
    float mh = 0, mt = 0;
    if (!Depth(h.z, &mh) || !Depth(t.z, &mt)) {
        m_bVisible = 0;
    } else {
        m_nX0 = SaturateToInt32(static_cast<double>(mh) * h.x + m_nCentreX);
        m_nY0 = SaturateToInt32(m_nCentreY - static_cast<double>(mh) * h.y);
        m_nX1 = SaturateToInt32(static_cast<double>(mt) * t.x + m_nCentreX);
        m_nY1 = SaturateToInt32(m_nCentreY - static_cast<double>(mt) * t.y);
        m_bVisible = 1;
    }
    m_Position.y -= kRainFall;
    if (m_Position.y < m_fFloor) Respawn();
    return 0;
}

int CRainDrop::Draw() {
    if (!m_bVisible || !m_pTarget) return 0;
    if (m_Position.z < m_fNearLimit) {
        m_pTarget->LightenLine(m_nX0, m_nY0, m_nX1, m_nY1, kRainLight);
    } else {
        m_pTarget->LightenLineMasked(m_nX0, m_nY0, m_nX1, m_nY1, kRainLight, m_pMask);
    }
    // The streak's end points are both drawn.
    MarkChanged(m_pTarget, std::min(m_nX0, m_nX1), std::min(m_nY0, m_nY1), int64_t{std::max(m_nX0, m_nX1)} + 1,
                int64_t{std::max(m_nY0, m_nY1)} + 1);
    return 0;
}

CRainEffect::CRainEffect() : CWeatherEffect(64), m_fNearLimit(0) {
    SetName("CRainEffect");
    SetHandler(0, &CRainEffect::EventProc);
}

int CRainEffect::Start(int count, CDirectDrawSurface* startPicture, CAlphaPlane* mask, float nearLimit) {
    m_bEnabled = 1;
    if (count <= 0 || m_bRunning) return 1;
    m_bRunning = 1;
    m_pStartPicture = startPicture;
    m_pMask = mask;
    m_fNearLimit = nearLimit;
    m_bKilled = 0;
    m_nCount = ClampWeatherCount(count, GetName());
    TaskList()->AddTask(this, kPriorityWeather);
    AddParticles(m_nCount);
    UpdateView();
    m_dwLastUpdate = GetTime() + static_cast<uint32_t>(m_nUpdateInterval);
    return 1;
}

void CRainEffect::UpdateView() { m_View = WeatherView(m_CameraPosition, m_CameraDirection); }

void CRainEffect::AddParticles(int n) {
    CDirectDrawSurface* target = WeatherBackBuffer();
    for (int i = 0; i < n; ++i) {
        m_Particles.AddOwnedTask(new CRainDrop(target, &m_View, m_pMask, m_fNearLimit, &m_fWorldX, &m_fWorldY,
                                               &m_fWorldZ),
                                 kPriorityScene, 1);
    }
}

int CRainEffect::EventProc() {
    if (!m_bRunning || m_bEnabled != 1) return 0;
    UpdateView();
    CopyWeatherStartPicture(m_pStartPicture);
    RunWeatherParticles(m_Particles, IsWeatherUpdateDue(&m_dwLastUpdate, m_nUpdateInterval), &m_nSurplus,
                        [](const CTask* t) { return static_cast<const CRainDrop*>(t)->IsVisible(); });
    return 0;
}
