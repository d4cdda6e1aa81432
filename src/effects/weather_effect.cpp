#include "effects/weather_effect.h"

#include <cmath>
#include <string>

#include "game/game_app.h"
#include "host/system/system.h"
#include "platform/app/clock.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "platform/draw/direct_draw_surface.h"
#include "platform/draw/display_task.h"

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

CDirectDrawSurface* WeatherBackBuffer() { return GetApp()->GetDraw()->GetBackBuffer(); }

int IsWeatherUnderEffect() { return GetGameApp()->IsEffectRunning(); }

void ClearWeatherEffectRunning() { GetGameApp()->SetEffectRunning(0); }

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
    CDirectDrawSurface* back = WeatherBackBuffer();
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

// ---- the effect -----------------------------------------------------------------------------

CWeatherEffect::CWeatherEffect(int32_t updateInterval)
    : m_bEnabled(1), m_pStartPicture(nullptr), m_pMask(nullptr), m_fWorldX(10), m_fWorldY(10), m_fWorldZ(10),
      m_CameraPosition(0, 0, -2.0f), m_dwLastUpdate(0), m_nCount(0), m_nSurplus(0), m_bRunning(0),
      m_nUpdateInterval(updateInterval), m_pTaskList(nullptr) {}

CWeatherEffect::~CWeatherEffect() { m_Particles.RemoveAllTasks(); }

CTaskList* CWeatherEffect::TaskList() const {
    return m_pTaskList ? m_pTaskList : GetApp()->GetTaskList();
}

int CWeatherEffect::Stop() {
    if (!m_bRunning) return 1;
    m_bKilled = 1;
    m_bRunning = 0;
    m_Particles.RemoveAllTasks();
    m_nSurplus = 0;
    return 1;
}

int CWeatherEffect::SetCount(int n) {
    if (!m_bRunning) return 1;
    const int add = ChangeWeatherCount(n, &m_nCount, &m_nSurplus, GetName());
    if (add < 0) return Stop();
    AddParticles(add);
    return 1;
}

void CWeatherEffect::SetCameraPosition(float x, float y, float z) { m_CameraPosition = CVector3(x, y, z); }

void CWeatherEffect::SetCameraDirection(int x, int y, int z) { m_CameraDirection = DirectionFromDegrees(x, y, z); }
