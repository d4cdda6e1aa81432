#include "platform/app/tov_app.h"

CTOVApp* GetApp() { return nullptr; }
HWND GetAppWindow() { return nullptr; }
