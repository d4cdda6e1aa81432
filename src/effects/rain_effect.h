// Rain: streaks of light between two projected points, falling straight
// through a box of its own in front of a camera of its own.
#pragma once

#include <cstdint>

#include "effects/vector_matrix.h"
#include "platform/app/task.h"

class CAlphaPlane;
class CDirectDrawSurface;

class CRainDrop : public CTask {
public:
    CRainDrop(CDirectDrawSurface* target, CMatrix4* view, CAlphaPlane* mask, float nearLimit, float* worldX,
              float* worldY, float* worldZ);

    int Update();
    int Draw();
    void Respawn();

    const CVector3& GetPosition() const { return m_Position; }
    void SetPosition(const CVector3& p) { m_Position = p; }
    const CVector3& GetStreakPoint() const { return m_StreakPoint; }
    void SetStreakPoint(const CVector3& p) { m_StreakPoint = p; }
    int GetX0() const { return m_nX0; }
    int GetY0() const { return m_nY0; }
    int GetX1() const { return m_nX1; }
    int GetY1() const { return m_nY1; }
    int IsVisible() const { return m_bVisible; }

private:
    float* m_pWorldX;
    float* m_pWorldY;
    float* m_pWorldZ;
    float m_fNearLimit;
    float m_fFloor;
    CAlphaPlane* m_pMask;
    CDirectDrawSurface* m_pTarget;
    CMatrix4* m_pView;
    CVector3 m_Position;
    CVector3 m_Rotation;
    CVector3 m_HeadOffset;
    CVector3 m_StreakPoint;
    int32_t m_nX0;
    int32_t m_nY0;
    int32_t m_nX1;
    int32_t m_nY1;
    int m_nCentreX;
    int m_nCentreY;
    int32_t m_bVisible;
};

class CRainEffect : public CTask {
public:
    CRainEffect();
    ~CRainEffect() override;

    int Start(int count, CDirectDrawSurface* startPicture, CAlphaPlane* mask, float nearLimit);
    // Leaves the application's effect-running flag alone.
    int Stop();
    int SetCount(int n);
    void SetCameraPosition(float x, float y, float z);
    // Whole degrees.
    void SetCameraDirection(int x, int y, int z);
    void SetUpdateInterval(int32_t ms) { m_nUpdateInterval = ms; }
    int32_t GetUpdateInterval() const { return m_nUpdateInterval; }
    void UpdateView();
    CTaskList* GetParticleList() { return &m_Particles; }

    int EventProc();

    void SetEnabled(int value) { m_bEnabled = value; }
    int IsEnabled() const { return m_bEnabled; }
    int IsRunning() const { return m_bRunning; }
    int GetCount() const { return m_nCount; }
    int GetSurplus() const { return m_nSurplus; }
    const CVector3& GetCameraPosition() const { return m_CameraPosition; }
    // Radians.
    const CVector3& GetCameraDirection() const { return m_CameraDirection; }
    const CMatrix4& GetView() const { return m_View; }

    // The list the effect adds itself to; the application's unless set.
    void SetTaskList(CTaskList* list) { m_pTaskList = list; }

private:
    CTaskList* TaskList() const;
    void AddDrops(int n);

    int32_t m_bEnabled;
    CDirectDrawSurface* m_pStartPicture;
    float m_fNearLimit;
    CTaskList m_Particles;
    CVector3 m_CameraPosition;
    CVector3 m_CameraDirection;
    CMatrix4 m_View;
    CAlphaPlane* m_pMask;
    uint32_t m_dwLastUpdate;
    int32_t m_nCount;
    int32_t m_nSurplus;
    int32_t m_bRunning;
    int32_t m_nUpdateInterval;
    float m_fWorldX;
    float m_fWorldY;
    float m_fWorldZ;

    CTaskList* m_pTaskList;
};
