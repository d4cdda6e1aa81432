// Falling leaves: the snow box, camera and wind with turning, frame-animated
// leaf sprites of one of three kinds, moved every frame.
#pragma once

#include "effects/snow_effect.h"

struct LeafPicture {
    const char* file;
    int frameWidth;
    int frameHeight;
    int frames;
    int hold;
};
// Indexed by kind × 3 + variant.
extern const LeafPicture kLeafPictures[9];

class CFallingObject : public CSnowFlake {
public:
    CFallingObject(CDirectDrawSurface* target, CMatrix4* view, int pictureIndex, CVector3* wind,
                   CDirectDrawSurface* picture, CAlphaPlane* mask, float depthThreshold, float* worldX, float* worldY,
                   float* worldZ);

    int Update();
    int Draw();

    int GetPictureIndex() const { return m_nPictureIndex; }
    int GetFrame() const { return m_nFrame; }
    int GetHoldCounter() const { return m_nHoldCounter; }
    int GetSpin() const { return m_nSpin; }
    int GetAngle() const { return m_nAngle; }

private:
    int m_nPictureIndex;
    int m_nFrameWidth;
    int m_nFrameHeight;
    int m_nFrames;
    int m_nHold;
    int m_nFrame;
    int m_nHoldCounter;
    int m_nSpin;
    int m_nAngle;
};

class CLeafEffect : public CSnowEffect {
public:
    CLeafEffect();
    ~CLeafEffect() override;

    // Kind 0 cherry, 1 green, 2 brown; any other kind is taken as 0.
    int Start(int count, CDirectDrawSurface* startPicture, int kind, CAlphaPlane* mask, float depthThreshold);
    int Stop() override;
    int EventProc();

    int GetKind() const { return m_nKind; }
    CDirectDrawSurface* GetLeafPicture(int index) { return &m_Pictures[index]; }

protected:
    CTask* NewParticle() override;

private:
    CDirectDrawSurface m_Pictures[9];
    int32_t m_nKind;
};
