// Names that belong to this game's data rather than to the program: script
// variables the screens read and the sounds they play.
#pragma once

#include "host/text/sj_literal.h"

namespace game_names {

// The story's end flag; 0 until the first ending.
inline constexpr const char* kClearFlag = "g_clear_flg";
// The scene-skip switch of the settings screen.
inline constexpr auto kSceneSkip = u8"g_シーンスキップ"_sj;

// Two event-CG flags per heroine; pair k lays heroine k's figure on the
// title of clear state 1.
inline constexpr int kHeroines = 5;
inline constexpr const char* kEventCgFlags[kHeroines][2] = {
    {"g_cg_h1_a", "g_cg_h1_b"}, {"g_cg_h2_a", "g_cg_h2_b"}, {"g_cg_h3_a", "g_cg_h3_b"},
    {"g_cg_h4_a", "g_cg_h4_b"}, {"g_cg_h5_a", "g_cg_h5_b"},
};

// The heroines' three-letter abbreviations in the extras gallery's tab
// pictures ("chara_change_graph_" or "chara_change_rply_" + abbreviation +
// ".bmp"), by tab 0 to 4.
inline constexpr const char* kHeroineAbbreviations[kHeroines] = {"aka", "nag", "shi", "mio", "kae"};
// The training window's stamina panel is this name followed by "体力.BMP".
inline constexpr auto kStaminaHeroine = u8"灯里"_sj;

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
