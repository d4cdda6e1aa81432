#include "effects/rain_effect.h"

CRainDrop::CRainDrop(CDirectDrawSurface* target, CMatrix4* view, CAlphaPlane* mask, float nearLimit, float* worldX,
                     float* worldY, float* worldZ)
    : m_pWorldX(worldX), m_pWorldY(worldY), m_pWorldZ(worldZ), m_fNearLimit(nearLimit), m_fFloor(-*worldY / 2),
      m_pMask(mask), m_pTarget(target), m_pView(view), m_HeadOffset(0, 0, 0.1f), m_nX0(0), m_nY0(0), m_nX1(0),
      m_nY1(0), m_nCentreX(0), m_nCentreY(0), m_bVisible(0) {
    SetName("rain");
}
int CRainDrop::Update() { return 0; }
int CRainDrop::Draw() { return 0; }
void CRainDrop::Respawn() {}

CRainEffect::CRainEffect()
    : m_bEnabled(1), m_pStartPicture(nullptr), m_fNearLimit(0), m_CameraPosition(0, 0, -2.0f), m_pMask(nullptr),
      m_dwLastUpdate(0), m_nCount(0), m_nSurplus(0), m_bRunning(0), m_nUpdateInterval(64), m_fWorldX(10),
      m_fWorldY(10), m_fWorldZ(10), m_pTaskList(nullptr) {
    SetName("CRainEffect");
}
CRainEffect::~CRainEffect() { m_Particles.RemoveAllTasks(); }

int CRainEffect::Start(int count, CDirectDrawSurface*, CAlphaPlane*, float) {
    m_bEnabled = 1;
    if (count <= 0 || m_bRunning) return 1;
    m_bRunning = 1;
    m_nCount = count;
    return 1;
}
int CRainEffect::Stop() {
    m_bRunning = 0;
    m_nSurplus = 0;
    return 1;
}
int CRainEffect::SetCount(int n) {
    if (m_bRunning) m_nCount = n;
    return 1;
}
void CRainEffect::SetCameraPosition(float x, float y, float z) { m_CameraPosition = CVector3(x, y, z); }
void CRainEffect::SetCameraDirection(int, int, int) {}
void CRainEffect::UpdateView() {}
int CRainEffect::EventProc() { return 0; }
CTaskList* CRainEffect::TaskList() const { return m_pTaskList; }
void CRainEffect::AddDrops(int) {}
