// The one DirectDraw object of the process: the layer's DirectDraw, the
// display's pixel format and the list of every surface made through it, so
// that surfaces can be re-created after a display change.
#pragma once

#include <string>
#include <vector>

#include "host/display/ddraw.h"
#include "host/window/win_types.h"
#include "platform/app/message_target.h"
#include "platform/draw/pixel_format.h"

class CArchive;
class CDirectDrawSurface;

class CDirectDrawManager : public CMessageTarget {
public:
    CDirectDrawManager();
    ~CDirectDrawManager() override;
    CDirectDrawManager(const CDirectDrawManager&) = delete;
    CDirectDrawManager& operator=(const CDirectDrawManager&) = delete;

    LRESULT WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Releases what exists and empties the surface list; with the GDI flag
    // set it only records GDI mode and returns 1, otherwise it creates the
    // layer's DirectDraw (0, or its error).
    int Init(HWND hWnd, int unused, int bGdiMode);
    // 0 in GDI mode; 8888, 888, 565 or 555 for the descriptors of those
    // layouts; 0 for anything else.
    PixelFormat DecodePixelFormat(const DDPIXELFORMAT& pf) const;
    // The display's format decided from the layer's primary descriptor.
    PixelFormat DecideDisplayFormat();
    int CreateSurface(CDirectDrawSurface* surface, int width, int height, DWORD caps);
    // Makes the primary and decides the display's format from it: 0, 1 when
    // it exists already or there is no DirectDraw, or the layer's error.
    int CreatePrimary(CDirectDrawSurface* surface);
    int ReloadSurface(CDirectDrawSurface* surface, const std::string& fileName, DWORD caps);
    // Re-creates every listed surface in the display's (new) format; the
    // number handled.
    int Reload();
    // Restores every listed surface and re-creates those that cannot be.
    void CheckSurfaceLost();

    void RegisterSurface(CDirectDrawSurface* surface);
    void UnregisterSurface(CDirectDrawSurface* surface);
    void ClearSurfaceList();
    const std::vector<CDirectDrawSurface*>& GetSurfaceList() const;

    LPDIRECTDRAW GetDirectDraw() const { return m_lpDD; }
    PixelFormat GetPixelFormat() const { return m_nPixelFormat; }
    void SetPixelFormat(PixelFormat format) { m_nPixelFormat = format; }
    int IsGdiMode() const { return m_bGdiMode; }
    void SetArchive(CArchive* archive) { m_pArchive = archive; }
    CArchive* GetArchive() const { return m_pArchive; }

private:
    int32_t m_bGdiMode;
    CArchive* m_pArchive;
    HWND m_hWnd;
    PixelFormat m_nPixelFormat;
    LPDIRECTDRAW m_lpDD;
};

CDirectDrawManager* GetDirectDrawManager();

// Every surface registered with the manager, in registration order.
extern std::vector<CDirectDrawSurface*> g_SurfaceList;
extern CDirectDrawManager g_DirectDrawManager;
