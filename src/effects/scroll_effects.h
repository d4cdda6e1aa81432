// The transitions that brighten or move a whole picture: "Cross2" brightens
// it to white; "Scroll" slides a screen-sized window across a larger picture
// (also the gallery's pans); "Scroll2" slides it with an overlay blended over
// every frame.
#pragma once

#include "effects/effect_base.h"
#include "platform/draw/direct_draw_surface.h"

class CCross2Effect : public CEffectBase {
public:
    CCross2Effect();
    void Start(uint32_t duration, CDirectDrawSurface* target, CDirectDrawSurface* source, int notify,
               const RECT* area);
    int EventProc();
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Draws the white end picture and asks for the skip.
    void SkipToEnd();

    RECT m_rcArea;
    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pSource;

private:
    // Target := source brightened by level, marked for the display.
    void Brighten(int level);
};

class CScrollEffect : public CEffectBase {
public:
    CScrollEffect();
    void Start(uint32_t duration, int x0, int y0, int x1, int y1, CDirectDrawSurface* target,
               CDirectDrawSurface* source, int notify);
    int EventProc();
    void Finish();
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    int IsClicked() const { return m_bClicked; }
    void SetClicked(int value) { m_bClicked = value; }
    void SetHold(int value) { m_bHold = value; }

    int32_t m_nX0, m_nY0, m_nX1, m_nY1;
    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    int32_t m_nDistance;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pSource;
    double m_dAngle;
    int32_t m_nSignX, m_nSignY;
    int32_t m_bHold;
    int32_t m_bClicked;

protected:
    // Sets up the path; false when it has length 0.
    bool SetUpPath(uint32_t duration, int x0, int y0, int x1, int y1, CDirectDrawSurface* target,
                   CDirectDrawSurface* source, int notify);
    // The window's top-left corner for the elapsed steps k; true at the end.
    bool WindowAt(uint32_t k, int* x, int* y) const;
    virtual void DrawWindow(int x, int y);
    // The end window, on the target and in the scene's frame surface.
    virtual void DrawFinal();
};

class CScroll2Effect : public CScrollEffect {
public:
    CScroll2Effect();
    ~CScroll2Effect() override;
    void Start(uint32_t duration, int x0, int y0, int x1, int y1, CDirectDrawSurface* target,
               CDirectDrawSurface* source, int notify, int overlayX, int overlayY, CDirectDrawSurface* overlay);
    int EventProc();
    void Finish();

    CDirectDrawSurface* m_pOverlay;
    CDirectDrawSurface m_Work;
    int32_t m_nOverlayX, m_nOverlayY;

protected:
    void Compose(int x, int y);
    void DrawWindow(int x, int y) override;
    void DrawFinal() override;
};
