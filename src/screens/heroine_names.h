// The game's own names for its five heroines, as its pictures and script
// variables spell them: the abbreviations in the extras gallery's tab
// pictures, the heroine on the training window's stamina panel, and the two
// event-CG flags per heroine that decide the title's clear state and figures.
// These are the demo game's values; another game changes only this file.
#pragma once

#include <string_view>

#include "host/text/sj_literal.h"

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
