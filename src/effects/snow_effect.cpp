#include "effects/snow_effect.h"

ProjectedPoint ProjectParticle(const CVector3&, int, int) { return ProjectedPoint{0, 0, 0, 0}; }
float WeatherRandomUnit() { return 0.0f; }
int ClampWeatherCount(int count, std::string_view) { return count; }
CDirectDrawSurface* WeatherBackBuffer() { return nullptr; }

CSnowFlake::CSnowFlake(CDirectDrawSurface* target, CMatrix4* view, CVector3* wind, CDirectDrawSurface* picture,
                       CAlphaPlane* mask, float depthThreshold, float* worldX, float* worldY, float* worldZ)
    : m_pWorldX(worldX), m_pWorldY(worldY), m_pWorldZ(worldZ), m_fFloor(-*worldY / 2), m_fHalfWidth(*worldX / 2),
      m_fHalfDepth(*worldZ / 2), m_pMask(mask), m_nCentreX(0), m_nCentreY(0), m_pTarget(target),
      m_pPicture(picture), m_pView(view), m_pWind(wind), m_LocalOffset(0, 0, 0.01f), m_nScreenX(0), m_nScreenY(0),
      m_nScale(0), m_bVisible(0), m_fDepthThreshold(depthThreshold) {
    SetName("snow");
}
int CSnowFlake::Update() { return 0; }
int CSnowFlake::Draw() { return 0; }
void CSnowFlake::Respawn() {}
void CSnowFlake::Move(float) {}

CSnowEffect::CSnowEffect()
    : m_bEnabled(1), m_fDepthThreshold(0), m_fWorldX(10), m_fWorldY(10), m_fWorldZ(10),
      m_CameraPosition(0, 0, -2.0f), m_pStartPicture(nullptr), m_pMask(nullptr), m_dwLastUpdate(0), m_nCount(0),
      m_bRunning(0), m_nUpdateInterval(32), m_nSurplus(0), m_pTaskList(nullptr), m_pArchive(nullptr) {
    SetName("CSnowEffect");
}
CSnowEffect::~CSnowEffect() { m_Particles.RemoveAllTasks(); }

int CSnowEffect::Start(int count, CDirectDrawSurface*, std::string_view, CAlphaPlane*, float) {
    m_bEnabled = 1;
    if (count <= 0 || m_bRunning) return 1;
    m_bRunning = 1;
    m_nCount = count;
    return 1;
}
int CSnowEffect::Stop() {
    m_bRunning = 0;
    m_nSurplus = 0;
    return 1;
}
int CSnowEffect::SetCount(int n) {
    if (m_bRunning) m_nCount = n;
    return 1;
}
void CSnowEffect::SetCameraPosition(float x, float y, float z) { m_CameraPosition = CVector3(x, y, z); }
void CSnowEffect::SetCameraDirection(int, int, int) {}
void CSnowEffect::SetWindDirection(float x, float y, float z) { m_Wind = CVector3(x, y, z); }
void CSnowEffect::UpdateView(const CVector3&, const CVector3&) {}
int CSnowEffect::EventProc() { return 0; }
CTask* CSnowEffect::NewParticle() { return nullptr; }
CTaskList* CSnowEffect::TaskList() const { return m_pTaskList; }
CArchive* CSnowEffect::PictureArchive() const { return m_pArchive; }
void CSnowEffect::PrepareFrame() {}
void CSnowEffect::RunParticles(bool) {}
void CSnowEffect::AddParticles(int) {}
void CSnowEffect::ClearEffectRunning() {}
