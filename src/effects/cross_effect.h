// The cross-fade of a rectangle from one picture to another in 256 levels:
// the script's "Cross" and nearly every screen's fade.
#pragma once

#include "effects/effect_base.h"

class CDirectDrawSurface;

class CCrossEffect : public CEffectBase {
public:
    CCrossEffect();
    ~CCrossEffect() override;

    // area null: the whole screen. A duration of 0 is taken as 1 ms.
    void Start(uint32_t duration, CDirectDrawSurface* target, CDirectDrawSurface* from, CDirectDrawSurface* to,
               int notify, const RECT* area);
    int EventProc();
    void Finish();
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    int IsClicked() const { return m_bClicked; }
    void SetClicked(int value) { m_bClicked = value; }
    void SetKeepTarget(int value) { m_bKeepTarget = value; }
    void SetHold(int value) { m_bHold = value; }

    // x, y, and in right and bottom the width and height.
    RECT m_rcArea;
    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pFrom;
    CDirectDrawSurface* m_pTo;
    int32_t m_bKeepTarget;
    int32_t m_bHold;
    int32_t m_bClicked;
};
