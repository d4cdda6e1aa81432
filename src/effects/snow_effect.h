// Snow, and the flakes' movement that the falling leaves build on: flakes
// that drift with the wind and fall slowly through the weather's box.
#pragma once

#include <cstdint>
#include <string_view>

#include "effects/vector_matrix.h"
#include "effects/weather_effect.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_surface.h"

class CAlphaPlane;
class CArchive;

class CSnowFlake : public CTask {
public:
    CSnowFlake(CDirectDrawSurface* target, CMatrix4* view, CVector3* wind, CDirectDrawSurface* picture,
               CAlphaPlane* mask, float depthThreshold, float* worldX, float* worldY, float* worldZ);

    int Update();
    int Draw();
    void Respawn();

    const CVector3& GetPosition() const { return m_Position; }
    const CVector3& GetVelocity() const { return m_Velocity; }
    void SetPosition(const CVector3& p) { m_Position = p; }
    int GetScreenX() const { return m_nScreenX; }
    int GetScreenY() const { return m_nScreenY; }
    int GetScale() const { return m_nScale; }
    int IsVisible() const { return m_bVisible; }

protected:
    // Without the respawn, for particles that draw their own numbers first.
    CSnowFlake(CDirectDrawSurface* target, CMatrix4* view, CVector3* wind, CDirectDrawSurface* picture,
               CAlphaPlane* mask, float depthThreshold, float* worldX, float* worldY, float* worldZ, bool respawn);

    // The movement and projection every falling particle shares; gravity per
    // update differs between snow and leaves.
    void Move(float gravity);

    float* m_pWorldX;
    float* m_pWorldY;
    float* m_pWorldZ;
    float m_fFloor;
    float m_fHalfWidth;
    float m_fHalfDepth;
    CAlphaPlane* m_pMask;
    int m_nCentreX;
    int m_nCentreY;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pPicture;
    CMatrix4* m_pView;
    CVector3* m_pWind;
    CVector3 m_Position;
    CVector3 m_Rotation;
    CVector3 m_LocalOffset;
    CVector3 m_Velocity;
    int32_t m_nScreenX;
    int32_t m_nScreenY;
    int32_t m_nScale;
    int32_t m_bVisible;
    float m_fDepthThreshold;
};

class CSnowEffect : public CWeatherEffect {
public:
    CSnowEffect();
    ~CSnowEffect() override;

    // Enables the effect; when idle and count > 0 starts it with count flakes
    // of the named picture. A picture that cannot be loaded is logged and the
    // flakes draw nothing.
    int Start(int count, CDirectDrawSurface* startPicture, std::string_view pictureName, CAlphaPlane* mask,
              float depthThreshold);
    // When running: also frees the picture and clears the application's
    // effect-running flag.
    int Stop() override;
    void SetWindDirection(float x, float y, float z);
    void UpdateView(const CVector3& position, const CVector3& direction);

    int EventProc();

    const CVector3& GetWind() const { return m_Wind; }
    float GetDepthThreshold() const { return m_fDepthThreshold; }
    uint32_t GetLastUpdateTime() const { return m_dwLastUpdate; }

    // The archive the pictures come from; the application's unless set.
    void SetPictureArchive(CArchive* archive) { m_pArchive = archive; }

protected:
    // A new particle for the list; the leaves make leaves.
    virtual CTask* NewParticle();
    CArchive* PictureArchive() const;
    // The view, then the start picture copied onto the back buffer while no
    // transition draws: what every frame of snow and leaves begins with.
    void PrepareFrame();
    // Runs the particle list's phases, then retires the surplus.
    void RunParticles(bool move);
    void AddParticles(int n) override;

    float m_fDepthThreshold;
    CVector3 m_Wind;
    CDirectDrawSurface m_Picture;
    CArchive* m_pArchive;
};
