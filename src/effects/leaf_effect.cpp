#include "effects/leaf_effect.h"

const LeafPicture kLeafPictures[9] = {
    {"sakura00.bmp", 48, 48, 6, 500},   {"sakura01.bmp", 48, 48, 8, 50},   {"sakura02.bmp", 48, 48, 8, 50},
    {"midoriha00.bmp", 80, 64, 6, 500}, {"midoriha01.bmp", 80, 80, 8, 50}, {"midoriha02.bmp", 112, 48, 8, 50},
    {"chaha00.bmp", 80, 64, 6, 500},    {"chaha01.bmp", 80, 80, 8, 50},    {"chaha02.bmp", 112, 48, 8, 50},
};

CFallingObject::CFallingObject(CDirectDrawSurface* target, CMatrix4* view, int pictureIndex, CVector3* wind,
                               CDirectDrawSurface* picture, CAlphaPlane* mask, float depthThreshold, float* worldX,
                               float* worldY, float* worldZ)
    : CSnowFlake(target, view, wind, picture, mask, depthThreshold, worldX, worldY, worldZ),
      m_nPictureIndex(pictureIndex), m_nFrameWidth(kLeafPictures[pictureIndex].frameWidth),
      m_nFrameHeight(kLeafPictures[pictureIndex].frameHeight), m_nFrames(kLeafPictures[pictureIndex].frames),
      m_nHold(kLeafPictures[pictureIndex].hold), m_nFrame(0), m_nHoldCounter(0), m_nSpin(0), m_nAngle(0) {
    SetName("fallingobject");
}
int CFallingObject::Update() { return 0; }
int CFallingObject::Draw() { return 0; }

CLeafEffect::CLeafEffect() : m_nKind(0) { SetName("CLeafEffect"); }
CLeafEffect::~CLeafEffect() = default;

int CLeafEffect::Start(int count, CDirectDrawSurface*, int kind, CAlphaPlane*, float) {
    m_bEnabled = 1;
    if (count <= 0 || m_bRunning) return 1;
    m_bRunning = 1;
    m_nCount = count;
    m_nKind = kind;
    return 1;
}
int CLeafEffect::Stop() { return CSnowEffect::Stop(); }
int CLeafEffect::EventProc() { return 0; }
CTask* CLeafEffect::NewParticle() { return nullptr; }
