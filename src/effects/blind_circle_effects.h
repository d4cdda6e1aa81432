// The transitions that change the old screen into the new one region by
// region: "Blind" sweeps cross-fading strips across, "Waip" strips that fill
// pixel by pixel; "Circle" opens the new picture through a soft mask from the
// centre outward ("Inside") or sweeping about it like a clock hand.
#pragma once

#include <memory>

#include "effects/effect_base.h"
#include "platform/draw/direct_draw_surface.h"

class CBlindEffect : public CEffectBase {
public:
    CBlindEffect();
    ~CBlindEffect() override;
    void Start(uint32_t duration, int axis, int pixelFill, CDirectDrawSurface* target, CDirectDrawSurface* from,
               CDirectDrawSurface* to, int notify);
    int EventProc();
    void Finish();

    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    int32_t m_nSteps;
    int32_t m_nLastStep;
    int32_t m_nAxis;
    int32_t m_bPixelFill;
    CDirectDrawSurface m_Work;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pFrom;
    CDirectDrawSurface* m_pTo;

private:
    void DrawStrips(int step);
};

class CCircleEffect : public CEffectBase {
public:
    CCircleEffect();
    ~CCircleEffect() override;
    void Start(uint32_t duration, int variant, CDirectDrawSurface* target, CDirectDrawSurface* from,
               CDirectDrawSurface* to, int notify);
    int EventProc();

    // Screen-sized, made by the first Start that gets the memory.
    std::unique_ptr<uint8_t[]> m_pMask;
    uint32_t m_dwStartTime;
    uint32_t m_dwDuration;
    int32_t m_nVariant;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pFrom;
    CDirectDrawSurface* m_pTo;

private:
    void BuildMask(int level);
};
