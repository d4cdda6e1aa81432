/*
 * Owns the DirectDraw device and rebuilds surfaces after a display change or a loss. Init comes
 * first; CreatePrimary then reads the pixel format from the primary surface, and later surfaces
 * are created in that format. Surfaces made successfully are entered in g_SurfaceList, which
 * Reload and CheckSurfaceLost walk to make them again from their file name or their size. While
 * the format is kPixelFormatGdi, both return without doing anything.
 */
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

// Returns 0 with a device, 1 when GDI mode was asked for, and otherwise the DirectDraw error, so 1
// is not a failure. A repeated call drops the old device first.
int CDirectDrawManager::Init(HWND hWnd, int, int bGdiMode) {
    g_ErrorLog.Write("CDirectDrawManager::Init()");
    if (m_lpDD) m_lpDD->Release();
    m_lpDD = nullptr;
    // Only the pointers are forgotten; the surfaces themselves are not freed.
    ClearSurfaceList();
    if (bGdiMode) {
        m_bGdiMode = 1;
        return 1;
    }
    m_bGdiMode = 0;
    const HRESULT hr = host::DirectDrawCreate(nullptr, &m_lpDD, nullptr);
    g_ErrorLog.Printf("DirectDrawCreate = %d", hr);
    if (hr != DD_OK) {
        // Three errors are also logged by name; others appear only as the number above.
        const char* name = hr == DDERR_GENERIC         ? "DDERR_GENERIC"
                         : hr == DDERR_OUTOFMEMORY     ? "DDERR_OUTOFMEMORY"
                         : hr == DDERR_INVALIDPARAMS   ? "DDERR_INVALIDPARAMS"
                                                       : nullptr;
        if (name) g_ErrorLog.Write(name);
        // A null device is what CreatePrimary and DecideDisplayFormat test for.
        m_lpDD = nullptr;
        return hr;
    }
    // The layer's device has one cooperative level, the normal one.
    g_ErrorLog.Printf("SetCooperativeLevel = %d", 0);
    m_hWnd = hWnd;
    return 0;
}

// The surface must not hold a DirectDraw surface yet, which is why the rebuilding loops release it
// before they call this.
int CDirectDrawManager::CreatePrimary(CDirectDrawSurface* surface) {
    if (surface->GetDirectDrawSurface() || !m_lpDD) return 1;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    LPDIRECTDRAWSURFACE primary = nullptr;
    const HRESULT hr = m_lpDD->CreateSurface(&desc, &primary, nullptr);
    // A success code without a surface is turned into an error, so 0 always means that a primary
    // was adopted.
    if (hr != DD_OK || !primary) return hr != DD_OK ? hr : DDERR_GENERIC;
    // The presenter's texture is exactly the client area: the clipper has
    // nothing to clip.
    g_ErrorLog.Printf("CreateClipper = %d", 0);
    g_ErrorLog.Printf("SetHWnd = %d", 0);
    DDPIXELFORMAT pf{};
    pf.dwSize = sizeof pf;
    primary->GetPixelFormat(&pf);
    // The format comes from the surface really obtained and is kept for the surfaces created after
    // it.
    m_nPixelFormat = DecodePixelFormat(pf);
    surface->AdoptPrimary(primary, m_nPixelFormat);
    RegisterSurface(surface);
    // This mark lets the rebuilding loops send the surface back here instead of to the file or
    // size path.
    surface->SetPrimary(1);
    surface->SetCaps(DDSCAPS_VIDEOMEMORY);
    return 0;
}

// The load result decides only whether the surface is registered; the return value is 0 either
// way.
int CDirectDrawManager::ReloadSurface(CDirectDrawSurface* surface, const std::string& fileName, DWORD caps) {
    if (surface->LoadWith(m_lpDD, fileName, caps, m_nPixelFormat, m_pArchive) == 0) RegisterSurface(surface);
    return 0;
}

int CDirectDrawManager::Reload() {
    if (m_nPixelFormat == kPixelFormatGdi) return 0;
    g_ErrorLog.Write("CDirectDrawManager::Reload");
    // The primary decides the new format before anything is made in it.
    std::vector<CDirectDrawSurface*> list = g_SurfaceList;
    // Moves the primary to the front and keeps the others in order: A, P, B becomes P, A, B. The
    // list is a copy, because registering during the loop may reallocate the global one.
    std::stable_partition(list.begin(), list.end(), [](CDirectDrawSurface* s) { return s->IsPrimary() != 0; });
    int handled = 0;
    for (CDirectDrawSurface* s : list) {
        // Counts the surfaces met, including those whose rebuilding fails.
        ++handled;
        if (s->IsPrimary()) {
            s->ReleaseSurface();
            CreatePrimary(s);
            continue;
        }
        // Size, name and caps are saved before the release, because the rebuilding below depends
        // on them.
        const int w = s->GetWidth(), h = s->GetHeight();
        const std::string name = s->GetFileName();
        const DWORD caps = s->GetCaps();
        s->ReleaseSurface();
        // A surface with a file name is read again from its file. One without is made anew at its
        // old size, and nothing here brings back what was drawn on it.
        if (!name.empty()) {
            ReloadSurface(s, name, caps);
        } else if (s->CreateWith(m_lpDD, w, h, caps, m_nPixelFormat) == 0) {
            RegisterSurface(s);
        }
    }
    return handled;
}

void CDirectDrawManager::CheckSurfaceLost() {
    if (m_nPixelFormat == kPixelFormatGdi) return;
    g_ErrorLog.Write("check surface lost");
    // A copy: re-created surfaces register again and must not be met twice.
    const std::vector<CDirectDrawSurface*> list = g_SurfaceList;
    for (CDirectDrawSurface* s : list) {
        // A result of 0 leaves the surface as it is; otherwise it is freed and made again.
        if (s->Restore() == 0) continue;
        if (s->IsPrimary()) {
            s->Free();
            CreatePrimary(s);
            continue;
        }
        const int w = s->GetWidth(), h = s->GetHeight();
        const std::string name = s->GetFileName();
        const DWORD caps = s->GetCaps();
        s->Free();
        if (!name.empty()) {
            s->Load(name, m_pArchive);
        } else if (s->CreateWith(m_lpDD, w, h, caps, m_nPixelFormat) == 0) {
            RegisterSurface(s);
        }
    }
}

// Accepts only exact mask layouts. Whatever else the display reports becomes kPixelFormatGdi, as
// does every format in GDI mode.
PixelFormat CDirectDrawManager::DecodePixelFormat(const DDPIXELFORMAT& pf) const {
    if (m_bGdiMode) return kPixelFormatGdi;
    // 24 and 32 bits share these masks, so the bit count tells them apart. A layout with red in
    // the low byte does not match.
    const bool rgb = pf.dwRBitMask == 0xFF0000 && pf.dwGBitMask == 0xFF00 && pf.dwBBitMask == 0xFF;
    switch (pf.dwRGBBitCount) {
        case 32: return rgb ? kPixelFormat8888 : kPixelFormatGdi;
        case 24: return rgb ? kPixelFormat888 : kPixelFormatGdi;
        case 16:
            // A depth of 16 does not settle the layout. Masks F800, 7E0 and 1F give 5, 6 and 5
            // bits; 7C00, 3E0 and 1F give 5 each.
            if (pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x7E0 && pf.dwBBitMask == 0x1F) return kPixelFormat565;
            if (pf.dwRBitMask == 0x7C00 && pf.dwGBitMask == 0x3E0 && pf.dwBBitMask == 0x1F) return kPixelFormat555;
            return kPixelFormatGdi;
        default: return kPixelFormatGdi;
    }
}

// Takes the format from the display itself, so no primary is needed. The answer is stored as well
// as returned, and it replaces the earlier format even when the query fails.
PixelFormat CDirectDrawManager::DecideDisplayFormat() {
    DDPIXELFORMAT pf{};
    if (!m_lpDD || m_lpDD->GetDisplayPixelFormat(&pf) != DD_OK) {
        m_nPixelFormat = kPixelFormatGdi;
    } else {
        m_nPixelFormat = DecodePixelFormat(pf);
    }
    return m_nPixelFormat;
}

// A failed creation is passed back to the caller and leaves the list unchanged.
int CDirectDrawManager::CreateSurface(CDirectDrawSurface* surface, int width, int height, DWORD caps) {
    const int r = surface->CreateWith(m_lpDD, width, height, caps, m_nPixelFormat);
    if (r == 0) RegisterSurface(surface);
    return r;
}

// Adding a surface twice has no effect, so the rebuilding paths can register without checking.
void CDirectDrawManager::RegisterSurface(CDirectDrawSurface* surface) {
    if (std::find(g_SurfaceList.begin(), g_SurfaceList.end(), surface) == g_SurfaceList.end()) {
        g_SurfaceList.push_back(surface);
    }
}

// A surface has to leave the list before it is destroyed, or the next Reload would follow a dead
// pointer. Removing one that is not listed does nothing.
void CDirectDrawManager::UnregisterSurface(CDirectDrawSurface* surface) {
    std::erase(g_SurfaceList, surface);
}

void CDirectDrawManager::ClearSurfaceList() { g_SurfaceList.clear(); }

// This is the live list, not a copy: registering or unregistering during a loop over it can
// invalidate the iterators.
const std::vector<CDirectDrawSurface*>& CDirectDrawManager::GetSurfaceList() const { return g_SurfaceList; }
