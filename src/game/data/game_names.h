// Names that belong to this game's data rather than to the program: script
// variables the screens read and the sounds they play.
#pragma once

#include "host/text/sj_literal.h"

namespace game_names {

// The story's end flag; 0 until the first ending.
inline constexpr const char* kClearFlag = "g_clear_flg";
// The scene-skip switch of the settings screen.
inline constexpr auto kSceneSkip = u8"g_シーンスキップ"_sj;

// The title's music and first script.
inline constexpr const char* kTitleMusic = "m09b.ogg";
inline constexpr const char* kFirstScript = "main.txt";

// The settings screen's samples: one sound effect, one line per voice.
inline constexpr const char* kSeSample = "sesample.ogg";
inline constexpr int kVoiceSamples = 6;
inline constexpr const char* kVoiceSampleNames[kVoiceSamples] = {
    "akari0001.ogg", "nagisa0001.ogg", "shiori0001.ogg", "mio0001.ogg", "kaede0001.ogg", "sayo0001.ogg",
};

}  // namespace game_names
