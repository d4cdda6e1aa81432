// What a script sound channel plays, as the game state (and so every save
// file) remembers it, so that a loaded game starts its sounds again.
#pragma once

#include <cstddef>
#include <cstdint>

struct ChannelRecord {
    char szFile[32];       // entry last loaded or played by the script; empty = none
    int32_t nLooping;      // 1 after a play with loop; 0 after the script stops the channel
    int32_t nLoop;         // loop argument of the script's last play
};
static_assert(sizeof(ChannelRecord) == 40);
static_assert(offsetof(ChannelRecord, nLooping) == 32);
static_assert(offsetof(ChannelRecord, nLoop) == 36);
