// The effects that displace a picture's pixels by precomputed tables:
// "Raster" sways every line sideways by a sine wave, "Whirl" turns the
// picture about the centre by an angle that grows with the distance, "Water"
// ripples it in rings. Their writers work on the locked pixels of an
// 800 × 600 picture and draw nothing on any other.
#pragma once

#include <memory>

#include "effects/effect_base.h"
#include "platform/draw/direct_draw_surface.h"

class CRasterEffect : public CEffectBase {
public:
    CRasterEffect();
    ~CRasterEffect() override;
    void Start(uint32_t duration, CDirectDrawSurface* target, CDirectDrawSurface* oldPicture,
               CDirectDrawSurface* newPicture, int mode, int notify);
    int EventProc();
    void Finish();
    // Each line of the target is the source's line turned right by the
    // shift of its wave position.
    void DrawRaster(CDirectDrawSurface* target, CDirectDrawSurface* source, int amplitude, uint32_t offset);
    // shift[a][j] = trunc(a × sin(j × 2π / 256)), the step in single
    // precision; one table for every raster, made on the first use: most runs
    // never sway a picture.
    static int16_t Shift(int amplitude, int position);

    uint32_t m_dwPhaseDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pRastered;
    CDirectDrawSurface* m_pOld;
    CDirectDrawSurface* m_pNew;
    CDirectDrawSurface m_Work;
    int32_t m_nAmplitude;
    uint8_t m_nPhase;  // 0 rising, 2 crossing, 1 falling
};

class CWhirlEffect : public CEffectBase {
public:
    CWhirlEffect();
    ~CWhirlEffect() override;
    void Start(uint32_t duration, CDirectDrawSurface* target, CDirectDrawSurface* oldPicture,
               CDirectDrawSurface* newPicture, int notify);
    int EventProc();
    void Finish();
    void DrawWhirl(CDirectDrawSurface* target, CDirectDrawSurface* source, int64_t t);

    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pOld;
    CDirectDrawSurface* m_pNew;
    CDirectDrawSurface m_Work;
    uint32_t m_dwStartTime;
    uint32_t m_dwDuration;
    // Made on the first drawing: most runs never whirl.
    const int32_t* Distances();
    std::unique_ptr<int32_t[]> m_pDistance;
    int32_t m_Sin[1024];
    int32_t m_Cos[1024];
};

class CWaterEffect : public CEffectBase {
public:
    CWaterEffect();
    ~CWaterEffect() override;
    // The transition from the old picture to the new one.
    void Start(uint32_t duration, CDirectDrawSurface* target, CDirectDrawSurface* oldPicture,
               CDirectDrawSurface* newPicture, int mode, int notify);
    // The ripple over the current picture; strength 0..255.
    void StartEffect(uint32_t duration, int strength, CDirectDrawSurface* target, CDirectDrawSurface* source,
                     int notify);
    int EventProc();
    void Finish();
    void DrawWater(CDirectDrawSurface* target, CDirectDrawSurface* source, int strength, int offset);

    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pRippled;
    CDirectDrawSurface* m_pOld;
    CDirectDrawSurface* m_pNew;
    CDirectDrawSurface m_Work;
    int32_t m_nStrength;
    uint8_t m_nMode;  // 0 the screen effect, 4 the transition
    const int32_t* m_pAmp;  // [wave value][strength]: constant data, shared
    int32_t m_Wave[1024];
    // Made on the first drawing: most runs never ripple.
    const int32_t* Rings();
    std::unique_ptr<int32_t[]> m_pRing;  // one per pixel
};
