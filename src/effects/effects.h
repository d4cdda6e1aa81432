// The transitions, screen effects, weather and the date card, as the game
// application owns them.
#pragma once

#include <cstdint>
#include <string_view>

#include "effects/blind_circle_effects.h"
#include "effects/cross_effect.h"
#include "effects/distortion_effects.h"
#include "effects/effect_base.h"
#include "effects/instant_change_effect.h"
#include "effects/mask_effects.h"
#include "effects/noise_pattern_effects.h"
#include "effects/screen_effects.h"
#include "effects/scroll_effects.h"
#include "effects/zoom_effects.h"
#include "platform/app/message_target.h"
#include "platform/app/task.h"
// The weather and the date card live in their own headers.
#include "effects/date_display.h"
#include "effects/leaf_effect.h"
#include "effects/rain_effect.h"
#include "effects/snow_effect.h"


