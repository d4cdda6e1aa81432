/*
 * Creates, places and sizes the main window and routes its messages to the target list. The window
 * leads to its object through the kWindowClassProperty property, which WindowProc reads for each
 * message; until Create has set it, the creation messages supply the object in lpCreateParams.
 * Move, Center and SetClientSize do nothing while m_hWnd is null, so Create has to succeed first.
 * SetClientSize takes the client area and adds the frame, while Move takes the outer size.
 */
#include "platform/app/tov_window.h"

#include "host/window/window.h"
#include "platform/app/tov_app.h"

CTOVWindow::CTOVWindow() : m_uSwallowMsg(0), m_WndClass{}, m_hWnd(nullptr) { m_strName = "CTOVWindow"; }

CTOVWindow::~CTOVWindow() = default;

LRESULT CTOVWindow::WndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

LRESULT CTOVWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CTOVWindow*>(host::GetProp(window, kWindowClassProperty));
    if (!self) {
        if ((message == WM_NCCREATE || message == WM_CREATE) && lParam)
            self = static_cast<CTOVWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        if (!self) return host::DefWindowProc(window, message, wParam, lParam);
    }
    if (self->m_uSwallowMsg != 0 && message == self->m_uSwallowMsg) return 0;
    LRESULT result = self->m_TargetList.Dispatch(window, message, wParam, lParam);
    // Comes after the dispatch, so the property and the handle are still in place while targets
    // handle WM_DESTROY.
    if (message == WM_DESTROY) {
        host::RemoveProp(window, kWindowClassProperty);
        // A window destroyed by another road leaves nothing for Destroy to do.
        if (self->m_hWnd == window) self->m_hWnd = nullptr;
    }
    return result;
}

int CTOVWindow::Create() {
    CTOVApp* app = GetApp();
    m_WndClass = WNDCLASSA{};
    m_WndClass.lpfnWndProc = &CTOVWindow::WindowProc;
    m_WndClass.hInstance = CTOVApp::GetInstance();
    m_WndClass.hIcon = CTOVApp::GetIcon();
    m_WndClass.lpszClassName = CTOVApp::GetWindowClassName();
    if (!host::RegisterClass(m_WndClass)) return 0;
    (void)app;
    HWND h = host::CreateWindowEx(0, m_WndClass.lpszClassName, CTOVApp::GetWindowTitle(),
                                  WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 400, 400, nullptr, nullptr,
                                  m_WndClass.hInstance, this);
    if (!h) return 0;
    m_hWnd = h;
    m_TargetList.Register(this, 1);
    host::SetProp(h, kWindowClassProperty, this);
    CTOVApp::ApplyIcon(h);
    return 1;
}

void CTOVWindow::Destroy() {
    if (!m_hWnd) return;
    HWND h = m_hWnd;
    // With the property gone, WindowProc passes the WM_DESTROY that DestroyWindow sends to
    // DefWindowProc: the targets do not see it, and CTOVApp::WndProc posts no quit message for it.
    host::RemoveProp(h, kWindowClassProperty);
    host::DestroyWindow(h);
    m_hWnd = nullptr;
}

void CTOVWindow::Show(int command) { host::ShowWindow(m_hWnd, command); }

void CTOVWindow::Move(int x, int y, int width, int height, int repaint) {
    if (m_hWnd) host::MoveWindow(m_hWnd, x, y, width, height, repaint != 0);
}

void CTOVWindow::Center() {
    if (!m_hWnd) return;
    RECT r, client;
    host::GetWindowRect(m_hWnd, &r);
    host::GetClientRect(m_hWnd, &client);
    const POINT at = CenteredWindowOrigin(m_hWnd, client.right, client.bottom);
    host::MoveWindow(m_hWnd, at.x, at.y, r.right - r.left, r.bottom - r.top, true);
}

POINT CenteredWindowOrigin(HWND window, int clientWidth, int clientHeight) {
    RECT r{0, 0, clientWidth, clientHeight};
    host::AdjustWindowRectEx(&r, host::GetWindowStyle(window), true, host::GetWindowExStyle(window));
    // The adjusted rectangle can have a negative left and top, hence the differences. If a 640 ×
    // 480 client grows to {-3, -45, 643, 483}, the window is 646 × 528, and on a 1024 × 768 screen
    // its corner goes to (189, 120).
    return POINT{(host::GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2,
                 (host::GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2};
}

void CTOVWindow::SetClientSize(int width, int height) {
    if (!m_hWnd) return;
    RECT r{0, 0, width, height};
    host::AdjustWindowRectEx(&r, host::GetWindowStyle(m_hWnd), host::GetMenu(m_hWnd) != nullptr,
                             host::GetWindowExStyle(m_hWnd));
    RECT w;
    host::GetWindowRect(m_hWnd, &w);
    host::MoveWindow(m_hWnd, w.left, w.top, r.right - r.left, r.bottom - r.top, true);
}

HMENU CTOVWindow::SetMenu(HMENU menu) {
    HMENU prev = host::SetMenu(m_hWnd, menu);
    int w = 0, h = 0;
    if (CTOVApp* app = GetApp()) app->GetScreenSize(&w, &h);
    // Has to follow the menu change: SetClientSize asks GetMenu whether to leave room for a bar,
    // and the client area then keeps the application's screen size.
    SetClientSize(w, h);
    return prev;
}
