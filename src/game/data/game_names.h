// Names that belong to this game's data rather than to the program: script
// variables the screens read, the sounds they play, and the names of the five
// heroines as the pictures and variables spell them. These are the demo
// game's values; another game changes only this file.
#pragma once

#include <string_view>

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

// The heroines' names: the abbreviations in the extras gallery's tab pictures,
// the heroine on the training window's stamina panel, and the two event-CG
// flags per heroine that decide the title's clear state and figures.
namespace heroines {

inline constexpr int kCount = 5;

// "chara_change_graph_" / "chara_change_rply_" + abbreviation + ".bmp", by
// gallery tab 0 to 4.
inline constexpr std::string_view kAbbreviations[kCount] = {"akr", "min", "sae", "tom", "yui"};

// The stamina panel picture is this name followed by "体力.BMP".
inline constexpr std::string_view kStaminaHeroine = u8"灯里"_sj;

// Script variables, two per heroine in the order of the title's figure rows:
// [2k] and [2k + 1] are heroine k's pair.
inline constexpr std::string_view kEventCgFlags[2 * kCount] = {
    "g_ev_akr_1", "g_ev_akr_2", "g_ev_min_1", "g_ev_min_2", "g_ev_sae_1",
    "g_ev_sae_2", "g_ev_tom_1", "g_ev_tom_2", "g_ev_yui_1", "g_ev_yui_2",
};

}  // namespace heroines
