// The engine's sound manager: the DirectSound device and the permanent
// message target of the sound system.
#pragma once

#include "platform/app/message_target.h"

class CSoundManager : public CMessageTarget {
public:
    CSoundManager();
    ~CSoundManager() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // 1 when the device is up; without it the game runs silent.
    int Init(HWND window);
};
