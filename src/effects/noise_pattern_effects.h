// "NoiseC" fades the old screen into fresh grey noise and the noise into the
// new page; "Pattern" covers the screen with tiles of an animated pattern over
// the new page, running through the pattern's frames once.
#pragma once

#include <string_view>

#include "effects/effect_base.h"
#include "platform/draw/direct_draw_surface.h"

class CNoiseCEffect : public CEffectBase {
public:
    CNoiseCEffect();
    ~CNoiseCEffect() override;
    void Start(uint32_t duration, CDirectDrawSurface* target, CDirectDrawSurface* from, CDirectDrawSurface* to,
               int notify, const RECT* area);
    int EventProc();
    void Finish();

    RECT m_rcArea;  // x, y, width, height
    uint32_t m_dwHalfDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pFrom;
    CDirectDrawSurface* m_pTo;
    CDirectDrawSurface m_Noise;
    int32_t m_nHalf;
};

class CPatternEffect : public CEffectBase {
public:
    CPatternEffect();
    ~CPatternEffect() override;
    void Start(uint32_t duration, std::string_view patternName, uint32_t frames, int tileWidth, int tileHeight,
               CDirectDrawSurface* target, CDirectDrawSurface* base, int notify);
    int EventProc();
    void Finish();

    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    uint32_t m_nFrames;
    int32_t m_nTileWidth;
    int32_t m_nTileHeight;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pBase;
    CDirectDrawSurface m_Pattern;
    CDirectDrawSurface* m_pPattern;
    int32_t m_nColumns;
    int32_t m_nRows;

private:
    void DrawTiles(uint32_t frame);
};
