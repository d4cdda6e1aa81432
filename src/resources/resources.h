// The program's resources, compiled in: the string table and the icon.
#pragma once

#include <cstdint>

#include "host/window/win_types.h"

constexpr UINT IDI_APP_ICON = 103;
constexpr UINT IDS_WINDOW_TITLE = 1;
constexpr UINT IDS_WINDOW_CLASS = 2;
constexpr UINT IDR_MAIN_MENU = 115;

struct ResourceIcon {
    int width;
    int height;
    const uint32_t* argb;  // width × height pixels, 0xAARRGGBB
};

// Copies string id into the buffer, at most size - 1 bytes and the NUL;
// returns the bytes copied (0 when there is no such string).
int LoadResourceString(UINT id, char* buffer, int size);
// The icon of that id, or null.
const ResourceIcon* LoadResourceIcon(UINT id);
