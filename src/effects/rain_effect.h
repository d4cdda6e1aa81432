// Rain: streaks of light between two projected points, falling straight
// through a box of its own in front of a camera of its own.
#pragma once

#include <cstdint>

#include "effects/vector_matrix.h"
#include "effects/weather_effect.h"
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

class CRainEffect : public CWeatherEffect {
public:
    CRainEffect();

    int Start(int count, CDirectDrawSurface* startPicture, CAlphaPlane* mask, float nearLimit);
    void UpdateView();

    int EventProc();

private:
    void AddParticles(int n) override;

    float m_fNearLimit;
};
