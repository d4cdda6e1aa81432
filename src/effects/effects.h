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
// The weather and the date card live in their own headers.
#include "effects/date_display.h"
#include "effects/leaf_effect.h"
#include "effects/rain_effect.h"
#include "effects/snow_effect.h"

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
