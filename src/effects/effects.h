// The transitions, screen effects, weather and the date card, as the game
// application owns them. Until the effects are built these hold only what
// the application's start-up, frame loop and shut-down call on them.
#pragma once

#include <cstdint>
#include <string_view>

#include "effects/cross_effect.h"
#include "effects/effect_base.h"
#include "platform/app/message_target.h"
#include "platform/app/task.h"

class CAlphaPlane;
class CDirectDrawSurface;

class CAlphaCEffect : public CEffectBase {};
class CBlindEffect : public CEffectBase {};
class CCircleEffect : public CEffectBase {};
class CCross2Effect : public CEffectBase {};
class CNoiseCEffect : public CEffectBase {};
class CScrollEffect : public CEffectBase {};
class CScroll2Effect : public CEffectBase {};
class CWaterEffect : public CEffectBase {};
class CWhirlEffect : public CEffectBase {};
class CZoomEffect : public CEffectBase {};
class CZoomREffect : public CEffectBase {};
class CRasterEffect : public CEffectBase {};
class CImageCrossEffect : public CEffectBase {};
class CImageCross2Effect : public CEffectBase {};
class CBlurEffect : public CEffectBase {};
class CBlur2Effect : public CEffectBase {};
class CPatternEffect : public CEffectBase {};
class CRotateEffect : public CEffectBase {};
class CShakeEffect : public CEffectBase {};

class CInstantChangeEffect : public CEffectBase {
public:
    // Reads "InstantChange.csv"; 1 when the definitions could be had.
    int LoadDefinitions() { return 1; }
};

// Rain, snow and leaves run as their own tasks over the scene. Until they
// are built they keep only whether they run, their particle count and how
// often they move.
class CWeatherEffect : public CTask {
public:
    explicit CWeatherEffect(uint32_t defaultInterval)
        : m_dwDefaultInterval(defaultInterval), m_dwInterval(defaultInterval) {}
    int Stop() {
        m_bRunning = 0;
        return 1;
    }
    int IsRunning() const { return m_bRunning; }
    int GetCount() const { return m_nCount; }
    void SetUpdateInterval(uint32_t ms) { m_dwInterval = ms; }
    uint32_t GetUpdateInterval() const { return m_dwInterval; }

protected:
    int Run(int count) {
        m_bRunning = 1;
        m_nCount = count;
        m_dwInterval = m_dwDefaultInterval;
        return 1;
    }

private:
    uint32_t m_dwDefaultInterval;
    uint32_t m_dwInterval;
    int m_bRunning = 0;
    int m_nCount = 0;
};

class CRainEffect : public CWeatherEffect {
public:
    CRainEffect() : CWeatherEffect(64) {}
    int Start(int count, CDirectDrawSurface*, CAlphaPlane*, int) { return Run(count); }
};

class CSnowEffect : public CWeatherEffect {
public:
    CSnowEffect() : CWeatherEffect(32) {}
    int Start(int count, CDirectDrawSurface*, std::string_view, CAlphaPlane*, int) { return Run(count); }
};

class CLeafEffect : public CSnowEffect {
public:
    int Start(int count, CDirectDrawSurface*, int, CAlphaPlane*, int) { return Run(count); }
};

class CDateDisplay : public CTask, public CMessageTarget {
public:
    LRESULT WndProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    CTaskWaitLink m_WaitLink;
};
