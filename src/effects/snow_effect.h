// Snow, and the weather base the falling leaves build on: particles in a
// 10 x 10 x 10 box in front of a camera, moved at an update interval and
// drawn over the finished scene every frame. Each particle is an owned task
// of the effect's own list (phase 0 moves, phase 1 draws); the effect is a
// task of the application's list after the scene and the transitions.
#pragma once

#include <cstdint>
#include <string_view>

#include "effects/vector_matrix.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_surface.h"

class CAlphaPlane;
class CArchive;

// What every script number that sets a particle count is held to: each
// particle is an allocated task that the list places by walking itself.
constexpr int kMaxWeatherParticles = 10000;

// The integer screen values of a point projected at m = 400 / depth; not
// visible when the depth is behind the camera or m is not finite.
struct ProjectedPoint {
    int32_t x;
    int32_t y;
    int32_t scale;
    int32_t visible;
};
ProjectedPoint ProjectParticle(const CVector3& c, int centreX, int centreY);

// One uniform value of about -1 ... 1 from the one generator.
float WeatherRandomUnit();

// The camera's view: translation by the negated position, then the negated
// angles about y, x and z.
CMatrix4 WeatherView(const CVector3& position, const CVector3& direction);

// The steps every weather takes at the start of its frame: while no
// transition draws, the start picture goes onto the whole back buffer.
void CopyWeatherStartPicture(CDirectDrawSurface* startPicture);

// Whether the particles move in this frame; the clock is then reset.
bool IsWeatherUpdateDue(uint32_t* lastUpdate, int32_t interval);

// Runs the particles' phases (movement only when asked), retires up to
// surplus particles that are not visible, then ends the list's frame.
// IsVisible reads a particle's visible flag.
void RunWeatherParticles(CTaskList& particles, bool move, int32_t* surplus, int (*isVisible)(const CTask*));

// A particle's world: identity × its rotations (z, x, y) × translation to its
// position × the view. Particles never turn, and for zero angles this is the
// view with only its fourth row moved, the same values the whole chain gives.
CMatrix4 ParticleWorld(const CVector3& rotation, const CVector3& position, const CMatrix4& view);

// A running effect's new count: the particles to add (0 when the count
// falls, which adds to the surplus still to retire), or -1 when n <= 0 asks
// the effect to stop. The count is held to kMaxWeatherParticles.
int ChangeWeatherCount(int n, int32_t* count, int32_t* surplus, std::string_view what);

// Script degrees as the radians the cameras keep.
CVector3 DirectionFromDegrees(int x, int y, int z);

// Holds a script count to 0 ... kMaxWeatherParticles with one log line
// naming the command when it had to cut.
int ClampWeatherCount(int count, std::string_view what);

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

class CSnowEffect : public CTask {
public:
    CSnowEffect();
    ~CSnowEffect() override;

    // Enables the effect; when idle and count > 0 starts it with count flakes
    // of the named picture. A picture that cannot be loaded is logged and the
    // flakes draw nothing.
    int Start(int count, CDirectDrawSurface* startPicture, std::string_view pictureName, CAlphaPlane* mask,
              float depthThreshold);
    // When running: ends the task, frees the pictures, deletes every particle
    // and clears the application's effect-running flag.
    virtual int Stop();
    // While running: n <= 0 stops, a smaller n retires particles as they turn
    // invisible, a larger one adds particles. Nothing while idle.
    int SetCount(int n);
    void SetUpdateInterval(int32_t ms) { m_nUpdateInterval = ms; }
    int32_t GetUpdateInterval() const { return m_nUpdateInterval; }
    void SetCameraPosition(float x, float y, float z);
    // Whole degrees.
    void SetCameraDirection(int x, int y, int z);
    void SetWindDirection(float x, float y, float z);
    void UpdateView(const CVector3& position, const CVector3& direction);
    CTaskList* GetParticleList() { return &m_Particles; }

    int EventProc();

    // The backlog pauses the weather through this flag.
    void SetEnabled(int value) { m_bEnabled = value; }
    int IsEnabled() const { return m_bEnabled; }
    int IsRunning() const { return m_bRunning; }
    int GetCount() const { return m_nCount; }
    int GetSurplus() const { return m_nSurplus; }
    const CVector3& GetCameraPosition() const { return m_CameraPosition; }
    // Radians.
    const CVector3& GetCameraDirection() const { return m_CameraDirection; }
    const CVector3& GetWind() const { return m_Wind; }
    float GetDepthThreshold() const { return m_fDepthThreshold; }
    const CMatrix4& GetView() const { return m_View; }
    uint32_t GetLastUpdateTime() const { return m_dwLastUpdate; }

    // The list the effect adds itself to and the archive its pictures come
    // from; the application's unless set.
    void SetTaskList(CTaskList* list) { m_pTaskList = list; }
    void SetPictureArchive(CArchive* archive) { m_pArchive = archive; }

protected:
    // A new particle for the list; the leaves make leaves.
    virtual CTask* NewParticle();
    CTaskList* TaskList() const;
    CArchive* PictureArchive() const;
    // Steps 2 and 3 of every frame: the view, then the start picture copied
    // onto the back buffer while no transition draws.
    void PrepareFrame();
    // Runs the particle list's phases, then retires the surplus.
    void RunParticles(bool move);
    void AddParticles(int n);

    int32_t m_bEnabled;
    float m_fDepthThreshold;
    float m_fWorldX;
    float m_fWorldY;
    float m_fWorldZ;
    CTaskList m_Particles;
    CVector3 m_Wind;
    CVector3 m_CameraPosition;
    CVector3 m_CameraDirection;
    CMatrix4 m_View;
    CDirectDrawSurface m_Picture;
    CDirectDrawSurface* m_pStartPicture;
    CAlphaPlane* m_pMask;
    uint32_t m_dwLastUpdate;
    int32_t m_nCount;
    int32_t m_bRunning;
    int32_t m_nUpdateInterval;
    int32_t m_nSurplus;

    CTaskList* m_pTaskList;
    CArchive* m_pArchive;
};

// The back buffer the weather draws on: the application's, or without an
// application the given picture.
CDirectDrawSurface* WeatherBackBuffer(CDirectDrawSurface* fallback);
// The application's effect-running flag (0 without an application).
int IsWeatherUnderEffect();
void ClearWeatherEffectRunning();
// An int32 from a real number: saturated at the ends, 0 for NaN.
int32_t SaturateToInt32(double v);
