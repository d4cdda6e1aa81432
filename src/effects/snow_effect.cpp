/*
 * Simulates and draws snow as a list of flake tasks owned by one effect task. Each frame EventProc
 * rebuilds the view, lays down the start picture and runs the flakes: phase 0 moves and projects
 * them when an update is due, phase 1 draws them every time. The flakes hold pointers to the
 * effect's view, wind, picture and box size, so changes there reach them at once, and they must be
 * removed before the effect's members go.
 */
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

// With the damping of 0.97 in Move, the fall in still air settles at 0.0012 * 0.97 / 0.03, about
// 0.039 units per update.
constexpr float kSnowGravity = 0.0012f;

}  // namespace

// ---- flakes ---------------------------------------------------------------------------------

CSnowFlake::CSnowFlake(CDirectDrawSurface* target, CMatrix4* view, CVector3* wind, CDirectDrawSurface* picture,
                       CAlphaPlane* mask, float depthThreshold, float* worldX, float* worldY, float* worldZ)
    : CSnowFlake(target, view, wind, picture, mask, depthThreshold, worldX, worldY, worldZ, true) {}

// Floor and side limits are computed once here, while Respawn reads the box size through the
// pointers each time. A box of 10 gives a floor of -5 and sides at -5 and 5.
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

// With a box height of 10 the new y lies between about 5 and 15, so flakes enter at different
// times. The flake stays hidden until Move projects it.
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
    // The wind's y is a switch, not a force: any nonzero value turns on random jitter on all three
    // axes, and its size is not used.
    if (m_pWind->y != 0.0f) {
        const float jx = WeatherRandomUnit();
        m_Velocity.x += jx * 0.002f;
        const float jy = WeatherRandomUnit();
        m_Velocity.y += jy * 0.002f;
        const float jz = WeatherRandomUnit();
        m_Velocity.z += jz * 0.002f;
    }
    // Wind is added on every update and so acts as an acceleration; damping limits the resulting
    // drift to about 32 times its value.
    m_Velocity.x += m_pWind->x;
    m_Velocity.z += m_pWind->z;
    m_Velocity.x *= 0.97f;
    m_Velocity.y *= 0.97f;
    m_Velocity.z *= 0.97f;
    m_Position.x += m_Velocity.x;
    m_Position.y += m_Velocity.y;
    m_Position.z += m_Velocity.z;
    if (m_Position.y < m_fFloor) Respawn();
    // A flake leaving one side re-enters at the opposite one. The strict comparisons keep a flake
    // placed exactly on a limit from being sent straight back by the later tests.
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
    // At distance 5 the scale is 400 / 5 = 80 and the flake is 6 pixels wide; far ones are held at
    // 2 so they do not vanish.
    int size = m_nScale / 12;
    if (size < 2) size = 2;
    // Compares depth in the world, not distance from the camera: flakes below the threshold ignore
    // the mask.
    if (m_Position.z < m_fDepthThreshold) {
        m_pTarget->StretchAddBlt(m_nScreenX, m_nScreenY, size, size, m_pPicture);
    } else {
        m_pTarget->StretchAddBltMasked(m_nScreenX, m_nScreenY, size, size, m_pPicture, m_pMask);
    }
    // Screen positions may be saturated at the int32 limit, so the far edges are added in 64 bits.
    MarkChanged(m_pTarget, m_nScreenX, m_nScreenY, int64_t{m_nScreenX} + size, int64_t{m_nScreenY} + size);
    return 0;
}

// ---- the effect -----------------------------------------------------------------------------

CSnowEffect::CSnowEffect() : CWeatherEffect(32), m_fDepthThreshold(0), m_pArchive(nullptr) {
    SetName("CSnowEffect");
    SetHandler(0, &CSnowEffect::EventProc);
}

// The flakes go before the picture they draw.
CSnowEffect::~CSnowEffect() { m_Particles.RemoveAllTasks(); }

CArchive* CSnowEffect::PictureArchive() const {
    return m_pArchive ? m_pArchive : GetGameApp()->GetPictureArchive();
}

// A call with no count, or while running, just enables the effect again and leaves its flakes and
// picture alone.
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
    TaskList()->AddTask(this, kPriorityWeather);
    // Drops any earlier wind, so SetWindDirection has to be called after Start.
    m_Wind.SetZero();
    AddParticles(m_nCount);
    UpdateView(m_CameraPosition, m_CameraDirection);
    // Dated one interval ahead: started at 1000, this holds 1032 and the first movement is due at
    // 1064.
    m_dwLastUpdate = GetTime() + static_cast<uint32_t>(m_nUpdateInterval);
    return 1;
}

int CSnowEffect::Stop() {
    if (!m_bRunning) return 1;
    m_Picture.Free();
    CWeatherEffect::Stop();
    ClearWeatherEffectRunning();
    return 1;
}

void CSnowEffect::SetWindDirection(float x, float y, float z) { m_Wind = CVector3(x, y, z); }

void CSnowEffect::UpdateView(const CVector3& position, const CVector3& direction) {
    m_View = WeatherView(position, direction);
}

CTask* CSnowEffect::NewParticle() {
    return new CSnowFlake(WeatherBackBuffer(), &m_View, &m_Wind, &m_Picture, m_pMask,
                          m_fDepthThreshold, &m_fWorldX, &m_fWorldY, &m_fWorldZ);
}

void CSnowEffect::AddParticles(int n) {
    // RunWeatherParticles retires surplus tasks of this priority only, so the two must agree.
    for (int i = 0; i < n; ++i) m_Particles.AddOwnedTask(NewParticle(), kPriorityScene, 1);
}

void CSnowEffect::PrepareFrame() {
    UpdateView(m_CameraPosition, m_CameraDirection);
    CopyWeatherStartPicture(m_pStartPicture);
}

// The cast requires every task in the list to be a CSnowFlake or derived from it.
void CSnowEffect::RunParticles(bool move) {
    RunWeatherParticles(m_Particles, move, &m_nSurplus,
                        [](const CTask* t) { return static_cast<const CSnowFlake*>(t)->IsVisible(); });
}

// While disabled, the task stays listed but neither moves nor draws. A late frame still makes a
// single move, without catching up.
int CSnowEffect::EventProc() {
    if (m_bEnabled != 1) return 0;
    PrepareFrame();
    RunParticles(IsWeatherUpdateDue(&m_dwLastUpdate, m_nUpdateInterval));
    return 0;
}
