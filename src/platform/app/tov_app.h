// The engine's application object. (Being built; this header grows with it.)
#pragma once

#include "host/window/win_types.h"

class CTOVApp;

// The one application object, null until CTOVApp::Init sets it.
CTOVApp* GetApp();
// The main window's handle, or null when there is none (owner of the game's boxes).
HWND GetAppWindow();
