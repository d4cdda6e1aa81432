// The transitions that blend the old screen into the new one through an
// 8-bit mask read from the picture archive: "AlphaC" grows or shrinks a mask
// shape about the centre, "ImageCross" lets the new picture appear first where
// the mask is bright, "ImageCross2" sweeps a soft-edged band across.
#pragma once

#include <string_view>

#include "effects/effect_base.h"
#include "platform/draw/alpha_plane.h"

class CDirectDrawSurface;

class CAlphaCEffect : public CEffectBase {
public:
    CAlphaCEffect();
    void Start(uint32_t duration, std::string_view maskName, float startScale, float endScale,
               CDirectDrawSurface* target, CDirectDrawSurface* oldPicture, CDirectDrawSurface* newPicture, int spin,
               int notify);
    int EventProc();
    void Finish();

    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pOutside;
    CDirectDrawSurface* m_pInside;
    CDirectDrawSurface* m_pNew;
    CAlphaPlane* m_pShape;
    CAlphaPlane m_Work;
    CAlphaPlane m_Mask;
    int32_t m_bSpin;
    float m_fStartScale;
    float m_fEndScale;
    int32_t m_bGrowing;
};

class CImageCrossEffect : public CEffectBase {
public:
    CImageCrossEffect();
    void Start(uint32_t duration, std::string_view maskName, CDirectDrawSurface* target, CDirectDrawSurface* from,
               CDirectDrawSurface* to, int notify);
    int EventProc();
    void Finish();

    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pFrom;
    CDirectDrawSurface* m_pTo;
    // The mask picture, clipped into a screen-sized plane of zeros.
    CAlphaPlane m_Mask;
    CAlphaPlane* m_pMask;
    CAlphaPlane m_Work;
    // The formula of the processor's path, chosen at Start.
    int32_t m_bMmx;
};

class CImageCross2Effect : public CEffectBase {
public:
    CImageCross2Effect();
    void Start(uint32_t duration, std::string_view bandName, CDirectDrawSurface* target, CDirectDrawSurface* from,
               CDirectDrawSurface* to, int side, int notify);
    int EventProc();
    void Finish();

    uint32_t m_dwDuration;
    uint32_t m_dwStartTime;
    uint32_t m_dwInterval;
    uint32_t m_dwStep;
    CDirectDrawSurface* m_pTarget;
    CDirectDrawSurface* m_pFrom;
    CDirectDrawSurface* m_pTo;
    CAlphaPlane m_Work;
    // The band picture, clipped into a screen-sized plane of zeros.
    CAlphaPlane m_Band;
    CAlphaPlane* m_pBand;
    int32_t m_nSide;
    int32_t m_nSteps;

private:
    void BuildMask(uint32_t p);
};

// Reads a mask picture into a screen-sized plane of zeros, clipped at (0, 0);
// a picture that cannot be read leaves the zeros and writes one log line.
// False when the plane itself cannot be made.
bool LoadScreenMask(CAlphaPlane& plane, std::string_view name, const char* effectName);
