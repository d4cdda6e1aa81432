// What rain, snow and the falling leaves share: particles in a 10 x 10 x 10
// box in front of a camera, moved at an update interval and drawn over the
// finished scene every frame. Each particle is an owned task of the effect's
// own list (phase 0 moves, phase 1 draws); the effect is a task of the
// application's list after the scene and the transitions.
#pragma once

#include <cstdint>
#include <string_view>

#include "effects/vector_matrix.h"
#include "platform/app/task.h"

class CAlphaPlane;
class CDirectDrawSurface;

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

// The back buffer the weather draws on: the application's.
CDirectDrawSurface* WeatherBackBuffer();
// The application's effect-running flag.
int IsWeatherUnderEffect();
void ClearWeatherEffectRunning();
// An int32 from a real number: saturated at the ends, 0 for NaN.
int32_t SaturateToInt32(double v);

// The state and the script's setters every weather has: whether it runs and
// is enabled, its count and the surplus still to retire, its camera and
// view, its update interval and its particles.
class CWeatherEffect : public CTask {
public:
    explicit CWeatherEffect(int32_t updateInterval);
    ~CWeatherEffect() override;

    // When running: ends the task and deletes every particle; the
    // application's effect-running flag is left alone.
    virtual int Stop();
    // While running: n <= 0 stops, a smaller n retires particles as they turn
    // invisible, a larger one adds particles. Nothing while idle: the next
    // start makes its own.
    int SetCount(int n);
    void SetUpdateInterval(int32_t ms) { m_nUpdateInterval = ms; }
    int32_t GetUpdateInterval() const { return m_nUpdateInterval; }
    void SetCameraPosition(float x, float y, float z);
    // Whole degrees.
    void SetCameraDirection(int x, int y, int z);
    CTaskList* GetParticleList() { return &m_Particles; }

    // The backlog pauses the weather through this flag.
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

protected:
    virtual void AddParticles(int n) = 0;
    CTaskList* TaskList() const;

    int32_t m_bEnabled;
    CDirectDrawSurface* m_pStartPicture;
    CAlphaPlane* m_pMask;
    float m_fWorldX;
    float m_fWorldY;
    float m_fWorldZ;
    CTaskList m_Particles;
    CVector3 m_CameraPosition;
    CVector3 m_CameraDirection;
    CMatrix4 m_View;
    uint32_t m_dwLastUpdate;
    int32_t m_nCount;
    int32_t m_nSurplus;
    int32_t m_bRunning;
    int32_t m_nUpdateInterval;
    CTaskList* m_pTaskList;
};
