// The display task: presents the back buffer once per frame as the last task
// of phase 0 and paces the frames. Its message-target part follows display
// changes.
#pragma once

#include <cstdint>

#include "platform/app/message_target.h"
#include "platform/app/task.h"

class CDisplayMode : public CMessageTarget {
public:
    CDisplayMode();
    ~CDisplayMode() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CDraw : public CTask, public CDisplayMode {
public:
    CDraw();
    ~CDraw() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    int Init(HWND window, int width, int height, int fullScreen, uint32_t backBufferCaps, int gdi);
    int Flip();
    CMessageTarget* GetBackBuffer();
    void SetFlipSuspended(int flag) { m_bFlipSuspended = flag; }
    void SetFrameRate(uint32_t fps) { m_dwFps = fps; }
    uint32_t GetFrameRate() const { return m_dwFps; }

private:
    // Stands in for the back buffer surface until the drawing core is wired.
    class CBackBufferTarget : public CMessageTarget {
    public:
        CBackBufferTarget() { m_strName = "CDirectDrawSurface"; }
        LRESULT WndProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    };

    int m_bFlipSuspended;
    uint32_t m_dwFps;
    CBackBufferTarget m_BackBuffer;
};
