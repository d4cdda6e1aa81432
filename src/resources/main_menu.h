// Menu 115, the main window's menu, with its command ids.
#pragma once

#include "host/window/window.h"

constexpr UINT IDM_SAVE = 40102;
constexpr UINT IDM_LOAD = 40103;
constexpr UINT IDM_RETURN_TO_TITLE = 40088;
constexpr UINT IDM_EXIT = 40047;
constexpr UINT IDM_SYSTEM = 40121;
constexpr UINT IDM_VERSION = 40046;

// A fresh copy of the menu, every item enabled.
HMENU LoadMainMenu();
