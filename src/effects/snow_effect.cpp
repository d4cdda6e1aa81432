#include "effects/snow_effect.h"

#include <cmath>
#include <string>

#include "effects/dirty_mark.h"
#include "game/game_app.h"
#include "host/system/system.h"
#include "platform/app/clock.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "platform/draw/display_task.h"

namespace {

constexpr float kSnowGravity = 0.0012f;

}  // namespace

int32_t SaturateToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

ProjectedPoint ProjectParticle(const CVector3& c, int centreX, int centreY) {
    const float m = 400.0f / c.z;
    // A point on the camera plane gives an infinite m; behind it a negative
    // one. Neither is drawn.
    if (!std::isfinite(m) || m < 0.0f) return ProjectedPoint{0, 0, 0, 0};
    const double x = static_cast<double>(m) * c.x + centreX;
    const double y = centreY - static_cast<double>(m) * c.y;
    return ProjectedPoint{SaturateToInt32(x), SaturateToInt32(y), SaturateToInt32(m), 1};
}

float WeatherRandomUnit() {
    // The product fits an int; the division is a real one, about -1 ... 1.00006.
    const int product = (host::Rand() - 16383) * 16385;
    return static_cast<float>(product / 268435456.0);
}

CVector3 DirectionFromDegrees(int x, int y, int z) {
    constexpr double kRadiansPerDegree = 0.017453292519943295;
    return CVector3(static_cast<float>(x * kRadiansPerDegree), static_cast<float>(y * kRadiansPerDegree),
                    static_cast<float>(z * kRadiansPerDegree));
}

int ClampWeatherCount(int count, std::string_view what) {
    if (count <= kMaxWeatherParticles) return count;
    g_ErrorLog.Printf("%s: %d particles asked, %d used", std::string(what).c_str(), count, kMaxWeatherParticles);
    return kMaxWeatherParticles;
}

int ChangeWeatherCount(int n, int32_t* count, int32_t* surplus, std::string_view what) {
    if (n <= 0) return -1;
    n = ClampWeatherCount(n, what);
    int add = 0;
    if (n < *count) {
        // Added to what earlier reductions still have to retire.
        *surplus += *count - n;
    } else {
        add = n - *count;
    }
    *count = n;
    return add;
}

CDirectDrawSurface* WeatherBackBuffer(CDirectDrawSurface* fallback) {
    CTOVApp* app = GetApp();
    return app ? app->GetDraw()->GetBackBuffer() : fallback;
}

int IsWeatherUnderEffect() { return GetApp() ? GetGameApp()->IsEffectRunning() : 0; }

void ClearWeatherEffectRunning() {
    if (GetApp()) GetGameApp()->SetEffectRunning(0);
}

CMatrix4 WeatherView(const CVector3& position, const CVector3& direction) {
    CMatrix4 view;
    view.Translate(position.Negate()).RotateYXZ(direction.Negate());
    return view;
}

CMatrix4 ParticleWorld(const CVector3& rotation, const CVector3& position, const CMatrix4& view) {
    CMatrix4 world;
    if (rotation.x != 0.0f || rotation.y != 0.0f || rotation.z != 0.0f) {
        world.RotateZXY(rotation).Translate(position).Multiply(view);
        return world;
    }
    // The rotations of angle 0 are the identity exactly (the table's cosine
    // of 0 rounds to 1), and a product with the identity is exact, so only
    // the translation row × view is left to round.
    world = view;
    const auto& v = view.m;
    for (int j = 0; j < 4; ++j) {
        world.m[3][j] = static_cast<float>(static_cast<double>(position.x) * v[0][j] +
                                           static_cast<double>(position.y) * v[1][j] +
                                           static_cast<double>(position.z) * v[2][j] + v[3][j]);
    }
    return world;
}

void CopyWeatherStartPicture(CDirectDrawSurface* startPicture) {
    if (IsWeatherUnderEffect() || !startPicture) return;
    // Given the back buffer itself this copies no pixel, but it marks the
    // whole frame drawn, which the particle blitters never do.
    if (CDirectDrawSurface* back = WeatherBackBuffer(startPicture))
        back->Blt(0, 0, back->GetWidth(), back->GetHeight(), startPicture, 0, 0, 0);
}

bool IsWeatherUpdateDue(uint32_t* lastUpdate, int32_t interval) {
    const uint32_t now = GetTime();
    // A signed difference stays right across the wrap of the clock; a start
    // dates the last update one interval ahead.
    if (static_cast<int32_t>(now - (*lastUpdate + static_cast<uint32_t>(interval))) < 0) return false;
    *lastUpdate = now;
    return true;
}

void RunWeatherParticles(CTaskList& particles, bool move, int32_t* surplus, int (*isVisible)(const CTask*)) {
    if (move) particles.RunPhase(0);
    particles.RunPhase(1);
    // Killed particles are unlinked by the next walk and deleted at the end
    // of a later frame.
    CTask* tail = particles.GetTail();
    for (CTask* t = particles.GetHead()->m_pNext; *surplus > 0 && t && t != tail; t = t->m_pNext) {
        if (t->m_dwPriority != kPriorityScene || t->m_bKilled || isVisible(t)) continue;
        t->m_bKilled = 1;
        --*surplus;
    }
    particles.EndFrame();
}

// ---- flakes ---------------------------------------------------------------------------------

CSnowFlake::CSnowFlake(CDirectDrawSurface* target, CMatrix4* view, CVector3* wind, CDirectDrawSurface* picture,
                       CAlphaPlane* mask, float depthThreshold, float* worldX, float* worldY, float* worldZ)
    : CSnowFlake(target, view, wind, picture, mask, depthThreshold, worldX, worldY, worldZ, true) {}

CSnowFlake::CSnowFlake(CDirectDrawSurface* target, CMatrix4* view, CVector3* wind, CDirectDrawSurface* picture,
                       CAlphaPlane* mask, float depthThreshold, float* worldX, float* worldY, float* worldZ,
                       bool respawn)
    : m_pWorldX(worldX), m_pWorldY(worldY), m_pWorldZ(worldZ), m_fFloor(-*worldY / 2), m_fHalfWidth(*worldX / 2),
      m_fHalfDepth(*worldZ / 2), m_pMask(mask), m_nCentreX(target ? target->GetWidth() / 2 : 0),
      m_nCentreY(target ? target->GetHeight() / 2 : 0), m_pTarget(target), m_pPicture(picture), m_pView(view),
      m_pWind(wind), m_LocalOffset(0, 0, 0.01f), m_nScreenX(0), m_nScreenY(0), m_nScale(0), m_bVisible(0),
      m_fDepthThreshold(depthThreshold) {
    SetName("snow");
    SetHandler(0, &CSnowFlake::Update);
    SetHandler(1, &CSnowFlake::Draw);
    if (respawn) Respawn();
}

void CSnowFlake::Respawn() {
    m_bVisible = 0;
    m_nScreenX = m_nScreenY = m_nScale = 0;
    m_LocalOffset = CVector3(0, 0, 0.01f);
    // Three draws in this order: x, y, z.
    const float ux = WeatherRandomUnit();
    m_Position.x = ux * *m_pWorldX / 2;
    const float uy = WeatherRandomUnit();
    m_Position.y = *m_pWorldY + uy * *m_pWorldY / 2;
    const float uz = WeatherRandomUnit();
    m_Position.z = uz * *m_pWorldZ / 2;
    m_Velocity.SetZero();
}

void CSnowFlake::Move(float gravity) {
    m_Velocity.y -= gravity;
    if (m_pWind->y != 0.0f) {
        const float jx = WeatherRandomUnit();
        m_Velocity.x += jx * 0.002f;
        const float jy = WeatherRandomUnit();
        m_Velocity.y += jy * 0.002f;
        const float jz = WeatherRandomUnit();
        m_Velocity.z += jz * 0.002f;
    }
    m_Velocity.x += m_pWind->x;
    m_Velocity.z += m_pWind->z;
    m_Velocity.x *= 0.97f;
    m_Velocity.y *= 0.97f;
    m_Velocity.z *= 0.97f;
    m_Position.x += m_Velocity.x;
    m_Position.y += m_Velocity.y;
    m_Position.z += m_Velocity.z;
    if (m_Position.y < m_fFloor) Respawn();
    if (m_Position.x < -m_fHalfWidth) m_Position.x = m_fHalfWidth;
    if (m_Position.z < -m_fHalfDepth) m_Position.z = m_fHalfDepth;
    if (m_Position.x > m_fHalfWidth) m_Position.x = -m_fHalfWidth;
    if (m_Position.z > m_fHalfDepth) m_Position.z = -m_fHalfDepth;

    const CMatrix4 world = ParticleWorld(m_Rotation, m_Position, *m_pView);
    const CVector3 c = m_LocalOffset.Transform(m_LocalOffset, world);
    const ProjectedPoint p = ProjectParticle(c, m_nCentreX, m_nCentreY);
    m_bVisible = p.visible;
    if (p.visible) {
        m_nScreenX = p.x;
        m_nScreenY = p.y;
        m_nScale = p.scale;
    }
}

int CSnowFlake::Update() {
    Move(kSnowGravity);
    return 0;
}

int CSnowFlake::Draw() {
    if (!m_bVisible || !m_pTarget || !m_pPicture) return 0;
    int size = m_nScale / 12;
    if (size < 2) size = 2;
    if (m_Position.z < m_fDepthThreshold) {
        m_pTarget->StretchAddBlt(m_nScreenX, m_nScreenY, size, size, m_pPicture);
    } else {
        m_pTarget->StretchAddBltMasked(m_nScreenX, m_nScreenY, size, size, m_pPicture, m_pMask);
    }
    MarkChanged(m_pTarget, m_nScreenX, m_nScreenY, int64_t{m_nScreenX} + size, int64_t{m_nScreenY} + size);
    return 0;
}

// ---- the effect -----------------------------------------------------------------------------

CSnowEffect::CSnowEffect()
    : m_bEnabled(1), m_fDepthThreshold(0), m_fWorldX(10), m_fWorldY(10), m_fWorldZ(10),
      m_CameraPosition(0, 0, -2.0f), m_pStartPicture(nullptr), m_pMask(nullptr), m_dwLastUpdate(0), m_nCount(0),
      m_bRunning(0), m_nUpdateInterval(32), m_nSurplus(0), m_pTaskList(nullptr), m_pArchive(nullptr) {
    SetName("CSnowEffect");
    SetHandler(0, &CSnowEffect::EventProc);
}

CSnowEffect::~CSnowEffect() { m_Particles.RemoveAllTasks(); }

CTaskList* CSnowEffect::TaskList() const {
    if (m_pTaskList) return m_pTaskList;
    CTOVApp* app = GetApp();
    return app ? app->GetTaskList() : nullptr;
}

CArchive* CSnowEffect::PictureArchive() const {
    if (m_pArchive) return m_pArchive;
    return GetApp() ? GetGameApp()->GetPictureArchive() : nullptr;
}

int CSnowEffect::Start(int count, CDirectDrawSurface* startPicture, std::string_view pictureName, CAlphaPlane* mask,
                       float depthThreshold) {
    m_bEnabled = 1;
    if (count <= 0 || m_bRunning) return 1;
    m_bRunning = 1;
    m_pStartPicture = startPicture;
    m_pMask = mask;
    m_nCount = ClampWeatherCount(count, GetName());
    m_fDepthThreshold = depthThreshold;
    m_bKilled = 0;
    m_Picture.Free();
    if (m_Picture.Load(pictureName, PictureArchive()) != 0) {
        // The effect runs on; the flakes draw nothing without their picture.
        g_ErrorLog.Printf("snow: picture %s cannot be loaded; no flakes are drawn", std::string(pictureName).c_str());
    }
    if (CTaskList* list = TaskList()) list->AddTask(this, kPriorityWeather);
    m_Wind.SetZero();
    AddParticles(m_nCount);
    UpdateView(m_CameraPosition, m_CameraDirection);
    m_dwLastUpdate = GetTime() + static_cast<uint32_t>(m_nUpdateInterval);
    return 1;
}

int CSnowEffect::Stop() {
    if (!m_bRunning) return 1;
    m_bKilled = 1;
    m_Picture.Free();
    m_bRunning = 0;
    m_Particles.RemoveAllTasks();
    ClearWeatherEffectRunning();
    m_nSurplus = 0;
    return 1;
}

int CSnowEffect::SetCount(int n) {
    // Idle, there are no particles to change: the next start makes its own.
    if (!m_bRunning) return 1;
    const int add = ChangeWeatherCount(n, &m_nCount, &m_nSurplus, GetName());
    if (add < 0) return Stop();
    AddParticles(add);
    return 1;
}

void CSnowEffect::SetCameraPosition(float x, float y, float z) { m_CameraPosition = CVector3(x, y, z); }

void CSnowEffect::SetCameraDirection(int x, int y, int z) { m_CameraDirection = DirectionFromDegrees(x, y, z); }

void CSnowEffect::SetWindDirection(float x, float y, float z) { m_Wind = CVector3(x, y, z); }

void CSnowEffect::UpdateView(const CVector3& position, const CVector3& direction) {
    m_View = WeatherView(position, direction);
}

CTask* CSnowEffect::NewParticle() {
    return new CSnowFlake(WeatherBackBuffer(m_pStartPicture), &m_View, &m_Wind, &m_Picture, m_pMask,
                          m_fDepthThreshold, &m_fWorldX, &m_fWorldY, &m_fWorldZ);
}

void CSnowEffect::AddParticles(int n) {
    for (int i = 0; i < n; ++i) m_Particles.AddOwnedTask(NewParticle(), kPriorityScene, 1);
}

void CSnowEffect::PrepareFrame() {
    UpdateView(m_CameraPosition, m_CameraDirection);
    CopyWeatherStartPicture(m_pStartPicture);
}

void CSnowEffect::RunParticles(bool move) {
    RunWeatherParticles(m_Particles, move, &m_nSurplus,
                        [](const CTask* t) { return static_cast<const CSnowFlake*>(t)->IsVisible(); });
}

int CSnowEffect::EventProc() {
    if (m_bEnabled != 1) return 0;
    PrepareFrame();
    RunParticles(IsWeatherUpdateDue(&m_dwLastUpdate, m_nUpdateInterval));
    return 0;
}
