// The transitions that show the new page scaled about its centre, the scale
// moving from a start value to an end value: "Zoom" only scales, "ZoomR" also
// turns the picture by an angle that follows the scale.
#pragma once

#include "effects/effect_base.h"
#include "platform/draw/direct_draw_surface.h"

class CZoomEffect : public CEffectBase {
public:
    CZoomEffect();
    ~CZoomEffect() override;
    void Start(uint32_t duration, float startScale, float endScale, CDirectDrawSurface* target,
               CDirectDrawSurface* source, int notify);
    int EventProc();
    void Finish();
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Shows the end frame and asks for the skip.
    void SkipToEnd();

    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    int32_t m_bGrowing;
    float m_fStartScale;
    float m_fEndScale;
    CDirectDrawSurface m_Work;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pSource;

protected:
    // Sets up the run; false when the scales are equal.
    bool SetUp(uint32_t duration, float startScale, float endScale, CDirectDrawSurface* target,
               CDirectDrawSurface* source, int notify);
    // The scale after k steps, clamped at the end scale.
    float ScaleAt(uint32_t k) const;
    // work := source at the scale and angle; target := work.
    void DrawAt(float scale, int angle);
};

class CZoomREffect : public CZoomEffect {
public:
    CZoomREffect();
    void Start(uint32_t duration, float startScale, float endScale, CDirectDrawSurface* target,
               CDirectDrawSurface* source, int notify);
    int EventProc();
    void Finish();
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};
