// One picture slot's record (without its surface). The game state keeps a
// copy of all 100 so that a loaded save can rebuild its pictures.
#pragma once

#include <cstddef>
#include <cstdint>

struct PictureSlot {
    int32_t nRefCount;  // 0 = free
    char szName[32];    // picture archive entry, or the blank picture's name
    uint8_t red;        // fill colour of a blank picture
    uint8_t green;
    uint8_t blue;
    uint8_t padding;
    int32_t nWidth;
    int32_t nHeight;
};
static_assert(sizeof(PictureSlot) == 48);
static_assert(offsetof(PictureSlot, szName) == 4);
static_assert(offsetof(PictureSlot, red) == 36);
static_assert(offsetof(PictureSlot, nWidth) == 40);
static_assert(offsetof(PictureSlot, nHeight) == 44);
