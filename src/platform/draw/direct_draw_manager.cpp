#include "platform/draw/direct_draw_manager.h"

#include <algorithm>

#include "platform/app/error_log.h"
#include "platform/draw/direct_draw_surface.h"

CDirectDrawManager* GetDirectDrawManager() { return &g_DirectDrawManager; }

CDirectDrawManager::CDirectDrawManager()
    : m_bGdiMode(0), m_pArchive(nullptr), m_hWnd(nullptr), m_nPixelFormat(kPixelFormatGdi), m_lpDD(nullptr) {
    m_strName = "CDirectDrawManager";
}

CDirectDrawManager::~CDirectDrawManager() {
    if (m_lpDD) m_lpDD->Release();
    m_lpDD = nullptr;
}

LRESULT CDirectDrawManager::WndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

int CDirectDrawManager::Init(HWND hWnd, int, int bGdiMode) {
    g_ErrorLog.Write("CDirectDrawManager::Init()");
    if (m_lpDD) m_lpDD->Release();
    m_lpDD = nullptr;
    ClearSurfaceList();
    if (bGdiMode) {
        m_bGdiMode = 1;
        return 1;
    }
    m_bGdiMode = 0;
    const HRESULT hr = host::DirectDrawCreate(nullptr, &m_lpDD, nullptr);
    g_ErrorLog.Printf("DirectDrawCreate = %d", hr);
    if (hr != DD_OK) {
        m_lpDD = nullptr;
        return hr;
    }
    m_hWnd = hWnd;
    return 0;
}

PixelFormat CDirectDrawManager::DecodePixelFormat(const DDPIXELFORMAT& pf) const {
    if (m_bGdiMode) return kPixelFormatGdi;
    const bool rgb = pf.dwRBitMask == 0xFF0000 && pf.dwGBitMask == 0xFF00 && pf.dwBBitMask == 0xFF;
    switch (pf.dwRGBBitCount) {
        case 32: return rgb ? kPixelFormat8888 : kPixelFormatGdi;
        case 24: return rgb ? kPixelFormat888 : kPixelFormatGdi;
        case 16:
            if (pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x7E0 && pf.dwBBitMask == 0x1F) return kPixelFormat565;
            if (pf.dwRBitMask == 0x7C00 && pf.dwGBitMask == 0x3E0 && pf.dwBBitMask == 0x1F) return kPixelFormat555;
            return kPixelFormatGdi;
        default: return kPixelFormatGdi;
    }
}

PixelFormat CDirectDrawManager::DecideDisplayFormat() {
    DDPIXELFORMAT pf{};
    if (!m_lpDD || m_lpDD->GetDisplayPixelFormat(&pf) != DD_OK) {
        m_nPixelFormat = kPixelFormatGdi;
    } else {
        m_nPixelFormat = DecodePixelFormat(pf);
    }
    return m_nPixelFormat;
}

int CDirectDrawManager::CreateSurface(CDirectDrawSurface* surface, int width, int height, DWORD caps) {
    const int r = surface->CreateWith(m_lpDD, width, height, caps, m_nPixelFormat);
    if (r == 0) RegisterSurface(surface);
    return r;
}

void CDirectDrawManager::RegisterSurface(CDirectDrawSurface* surface) {
    if (std::find(g_SurfaceList.begin(), g_SurfaceList.end(), surface) == g_SurfaceList.end()) {
        g_SurfaceList.push_back(surface);
    }
}

void CDirectDrawManager::UnregisterSurface(CDirectDrawSurface* surface) {
    std::erase(g_SurfaceList, surface);
}

void CDirectDrawManager::ClearSurfaceList() { g_SurfaceList.clear(); }

const std::vector<CDirectDrawSurface*>& CDirectDrawManager::GetSurfaceList() const { return g_SurfaceList; }
