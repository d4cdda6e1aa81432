// The mouse's last position, one per program, kept up to date by the
// permanent mouse target.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/app/message_target.h"

class CMouse : public CMessageTarget {
public:
    CMouse();
    ~CMouse() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // x and y of the last move; a captured drag past the left or top edge
    // gives negative values.
    std::pair<int32_t, int32_t> GetPosition() const;
    void SetPosition(int32_t x, int32_t y);
    void Register();
};

class CGlobalMouse : public CMouse {};

extern CGlobalMouse g_Mouse;
