// The display task: presents what changed in the back buffer once per frame,
// as the last task of phase 0, then waits for the next frame slot. Its
// display-mode part keeps the window geometry, switches between windowed and
// full screen, and shows the menu bar in full screen while the pointer is at
// the top.
#pragma once

#include <cstdint>

#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "platform/draw/dib.h"
#include "platform/draw/direct_draw_surface.h"
#include "platform/draw/frame_rate.h"

class CDisplayMode : public CMessageTarget {
public:
    CDisplayMode();
    ~CDisplayMode() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    int Init(HWND window, int width, int height, int fullScreen);
    int IsFullscreen() const { return m_bFullscreen; }
    RECT GetFullscreenWindowRect() const;
    void CenterWindow();
    void UpdateMenuBar(int x, int y);
    int GetMenuOffset() const { return m_nMenuOffset; }

    // The auto-hiding bar's state, one per program.
    static int IsMenuHidden();
    static void ResetMenuStateForTest();

protected:
    int32_t m_nMenuOffset;
    int32_t m_nDesktopWidth;
    int32_t m_nDesktopHeight;
    int32_t m_nWidth;
    int32_t m_nHeight;
    HWND m_hWnd;
    int32_t m_bFullscreen;
};

class CDraw : public CTask, public CDisplayMode {
public:
    CDraw();
    ~CDraw() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    int Init(HWND window, int width, int height, int fullScreen, DWORD backBufferCaps, int gdi);
    int Flip();
    void Present();
    void PresentGdi();
    CDirectDrawSurface* GetBackBuffer() { return &m_BackBuffer; }
    CDirectDrawSurface* GetPrimary() { return &m_Primary; }
    CDIB* GetBackup() { return &m_Backup; }
    void SetFlipSuspended(int flag) { m_bFlipSuspended = flag; }
    int IsFlipSuspended() const { return m_bFlipSuspended; }
    void SetFrameRate(uint32_t fps) { m_FrameRate.SetFrameRate(fps); }
    uint32_t GetFrameRate() { return m_FrameRate.GetClock().GetFrameRate(); }
    // 1 when the pacing has slept since the last call.
    int TakeSlept() { return m_FrameRate.GetClock().TakeSlept(); }
    int SetFullscreen(int on);
    int SetFullscreenGdi(int on);
    int IsSwitching() const { return m_bSwitching; }

private:
    int32_t m_bFlipSuspended;
    int32_t m_bSwitching;
    CFrameRate m_FrameRate;
    CDirectDrawSurface m_Primary;
    CDirectDrawSurface m_BackBuffer;
    CDIB m_Backup;
};
