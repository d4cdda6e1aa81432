// The one main window: it owns the target list and hands every message of
// its window procedure to it.
#pragma once

#include "platform/app/message_target.h"

class CTOVWindow : public CMessageTarget {
public:
    CTOVWindow();
    ~CTOVWindow() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    int Create();
    void Destroy();
    void Show(int command);
    void Move(int x, int y, int width, int height, int repaint);
    void Center();
    void SetClientSize(int width, int height);
    HMENU SetMenu(HMENU menu);
    CMessageTargetList* GetTargetList() { return &m_TargetList; }
    void SetSwallowMessage(UINT message) { m_uSwallowMsg = message; }
    HWND GetHandle() const { return m_hWnd; }

    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_uSwallowMsg;
    CMessageTargetList m_TargetList;
    WNDCLASSA m_WndClass;
    HWND m_hWnd;
};

// Where the main window's top left corner goes to centre a window of that
// client size on the screen. The menu bar counts whether it is attached yet or
// not: the game attaches it just after the start centres the window, and the
// return from full screen centres the window with it; both come to one place.
POINT CenteredWindowOrigin(HWND window, int clientWidth, int clientHeight);

// The window property that leads from a window to its CTOVWindow.
inline constexpr char kWindowClassProperty[] = "TOV_CLASS";
