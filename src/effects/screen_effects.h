// The effects that act on the current picture rather than change it into
// another: "Shake" jolts it, "Rotate" turns it once about the centre, "Blur"
// blends it with a zooming copy of itself, "Blur2" smears it along an axis.
#pragma once

#include "effects/effect_base.h"
#include "platform/draw/dib.h"
#include "platform/draw/direct_draw_surface.h"

class CShakeEffect : public CEffectBase {
public:
    CShakeEffect();
    // mode 0 along x, 1 along y, 2 diagonally with a random horizontal sign.
    void Start(int mode, int repeats, CDirectDrawSurface* target, CDirectDrawSurface* source, int notify);
    int EventProc();
    static int GetAmplitude(int step);

    uint32_t m_dwLastStepTime;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pSource;
    int32_t m_nRepeatsLeft;
    int32_t m_nStep;
    int32_t m_nMode;
    int32_t m_nSign;
    int32_t m_nStepTime;
    // The first step lasts one frame, whatever the clock reads.
    int32_t m_bFirstStep;
};

class CRotateEffect : public CEffectBase {
public:
    CRotateEffect();
    ~CRotateEffect() override;
    void Start(uint32_t duration, int reverse, CDirectDrawSurface* target, CDirectDrawSurface* source, int notify);
    int EventProc();
    void Finish();

    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    int32_t m_bReverse;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pSource;
    CDirectDrawSurface m_Work;
};

class CBlurEffect : public CEffectBase {
public:
    CBlurEffect();
    void Start(uint32_t duration, float startScale, float endScale, CDirectDrawSurface* target,
               CDirectDrawSurface* source, int rate, int spin, int notify);
    int EventProc();
    void Finish();

    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    int32_t m_bGrowing;
    float m_fStartScale;
    float m_fEndScale;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pSource;
    CDIB m_Accumulator[2];
    CDIB m_Zoom;
    CDIB m_Source;
    int32_t m_nToggle;
    int32_t m_bSpin;
    int32_t m_nRate;
};

class CBlur2Effect : public CEffectBase {
public:
    CBlur2Effect();
    void Start(uint32_t duration, CDirectDrawSurface* target, CDirectDrawSurface* source, int axis, int rate,
               int notify);
    int EventProc();
    void Finish();

    uint32_t m_dwDuration;  // × 10
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    int32_t m_nAxis;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pSource;
    CDIB m_Picture[3];
    int32_t m_nState;
    int32_t m_nRate;
};
