// One picture layer of the scene as the game state (and so every save file)
// holds it, and the block of six scene layers with the view, the overlay and
// the reversal switch.
#pragma once

#include <cstddef>
#include <cstdint>

struct LayerRecord {
    int32_t nShown;       // window layers: 1 = drawn
    int32_t nInUse;       // 1 = the layer holds a picture
    int32_t nBlitMode;    // 0 copy, 1 green colour key, 2 alpha plane
    char szFile[32];      // picture archive entry; empty for a solid colour
    int32_t nSlot;        // picture slot 0..99, -1 = none
    int32_t nX;
    int32_t nY;
    int32_t nPriority;    // higher is drawn earlier; -1 = not drawn
    int32_t nRate;        // zoom in per cent
    int32_t nTintOn;
    uint8_t tint[4];      // alpha, red, green, blue
    uint8_t color[3];     // red, green, blue of a solid-colour picture
    uint8_t padding;
};
static_assert(sizeof(LayerRecord) == 76);
static_assert(offsetof(LayerRecord, nBlitMode) == 8);
static_assert(offsetof(LayerRecord, szFile) == 12);
static_assert(offsetof(LayerRecord, nSlot) == 44);
static_assert(offsetof(LayerRecord, nX) == 48);
static_assert(offsetof(LayerRecord, nPriority) == 56);
static_assert(offsetof(LayerRecord, nRate) == 60);
static_assert(offsetof(LayerRecord, nTintOn) == 64);
static_assert(offsetof(LayerRecord, tint) == 68);
static_assert(offsetof(LayerRecord, color) == 72);

// Layer 0 is the background, layers 1 to 5 are character slots 0 to 4.
struct LayerBlock {
    LayerRecord layers[6];
    int32_t nOrder[6];
    uint8_t reserved[276];  // carried in saves, read by nothing
    int32_t nViewX;         // subtracted from every layer's position
    int32_t nViewY;
    char szOverlay[32];
    int32_t nOverlayOn;
    int32_t nReversalOn;
};
static_assert(sizeof(LayerBlock) == 804);
static_assert(offsetof(LayerBlock, nOrder) == 456);
static_assert(offsetof(LayerBlock, nViewX) == 756);
static_assert(offsetof(LayerBlock, szOverlay) == 764);
static_assert(offsetof(LayerBlock, nOverlayOn) == 796);
static_assert(offsetof(LayerBlock, nReversalOn) == 800);
