#include "platform/app/mouse.h"

#include "host/window/window.h"
#include "platform/app/tov_app.h"

namespace {
// Shared by every CMouse object.
int32_t g_nMouseX = 0;
int32_t g_nMouseY = 0;
}  // namespace

CMouse::CMouse() {
    m_strName = "CMouse";
    g_nMouseX = 0;
    g_nMouseY = 0;
}

CMouse::~CMouse() = default;

LRESULT CMouse::WndProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE:
            // Read signed, as the coordinate macros do: a drag held past the
            // left or top edge must not read as 65535.
            g_nMouseX = GET_X_LPARAM(lParam);
            g_nMouseY = GET_Y_LPARAM(lParam);
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            host::SetCapture(window);
            break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            host::ReleaseCapture();
            break;
        default:
            break;
    }
    return 0;
}

std::pair<int32_t, int32_t> CMouse::GetPosition() const { return {g_nMouseX, g_nMouseY}; }

void CMouse::SetPosition(int32_t x, int32_t y) {
    g_nMouseX = x;
    g_nMouseY = y;
}

void CMouse::Register() {
    if (CTOVApp* app = GetApp()) app->GetWindow()->GetTargetList()->Register(this, 1);
}
