/*
 * Keeps an image either as a layer surface in the display's format or, when the format is
 * kPixelFormatGdi, as the CDIB base alone, and most accessors branch on that format first.
 * Creating, loading, copying and attaching all set the format, then call TakeDescription, which
 * caches the size, pitch and pixel pointer that Lock, GetDC and the size getters use afterwards.
 * ReleaseSurface empties that cache again. Create, Load and LoadCopyOf then register the surface
 * with the manager, while CreateWith, LoadWith, Attach and AdoptPrimary leave registration to the
 * caller. Drawing code marks changed areas in one dirty rectangle, which the owner reads and
 * clears.
 */
#include "platform/draw/direct_draw_surface.h"

#include <cstring>

#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "platform/draw/blit_kernels.h"
#include "platform/draw/direct_draw_manager.h"

uint32_t CDirectDrawSurface::s_nNoiseState = 1;

namespace {

// The description of a surface to create: the asked size with two spare rows
// and the layout of the format.
DDSURFACEDESC DescribeNew(int width, int height, DWORD caps, PixelFormat format) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof(d);
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    d.dwWidth = static_cast<DWORD>(width);
    // The two spare rows exist only in the layer's surface. A 640x480 request makes 482 rows, and
    // TakeDescription(2) brings the reported height back to 480, so blitters clip to the asked
    // size.
    d.dwHeight = static_cast<DWORD>(height) + 2;
    d.ddsCaps.dwCaps = caps | DDSCAPS_OFFSCREENPLAIN;
    d.ddpfPixelFormat = host::DescribeLayout(LayoutOf(format));
    return d;
}

// Checked before DescribeNew because the sizes are cast to DWORD there: a width of -1 would turn
// into a huge unsigned number. GDI format is refused since it has no layer surface to describe.
bool CanDescribe(int width, int height, PixelFormat format) {
    return width > 0 && height > 0 && width <= host::kMaxImageSide && height <= host::kMaxImageSide &&
           format != kPixelFormatGdi && IsKnownPixelFormat(format);
}

}  // namespace

CDirectDrawSurface::CDirectDrawSurface()
    : m_lpDDS(nullptr),
      m_dwCaps(DDSCAPS_SYSTEMMEMORY),
      m_pLockedBits(nullptr),
      m_ddsd{},
      m_bBackBuffer(0),
      m_bPrimary(0),
      m_nPixelFormat(kPixelFormatGdi),
      m_rcDirty{0, 0, 0, 0},
      m_bAttached(false) {
    m_strName = "CDirectDrawSurface";
}

// Unregistering here keeps the manager's list from holding a pointer to a dead object. It runs for
// every surface, including those that were never registered, such as attached ones.
CDirectDrawSurface::~CDirectDrawSurface() {
    ReleaseSurface();
    GetDirectDrawManager()->UnregisterSurface(this);
}

LRESULT CDirectDrawSurface::WndProc(HWND, UINT message, WPARAM, LPARAM) {
    if (message != WM_PAINT) return 0;
    // In GDI mode a paint goes straight to Flip, which sends the whole picture without looking at
    // a dirty rectangle. Otherwise only the back buffer reacts, and it must mark itself fully
    // dirty first, or a windowed Flip would have nothing to show.
    if (m_nPixelFormat != kPixelFormatGdi) {
        if (!m_bBackBuffer) return 0;
        AddDirtyRect(0, 0, GetWidth(), GetHeight());
    }
    if (CTOVApp* app = GetApp()) app->GetDraw()->Flip();
    return 0;
}

// Requires a live m_lpDDS. It locks once to learn the pixel address and keeps that pointer after
// unlocking, so the address is good only while this surface exists; ReleaseSurface therefore
// clears it. A failed lock leaves the pointer null. lowerHeightBy is 2 for surfaces described by
// DescribeNew and 0 for those made elsewhere, which have no spare rows to hide.
void CDirectDrawSurface::TakeDescription(int lowerHeightBy) {
    m_bZeroPixels = false;
    DDSURFACEDESC locked{};
    locked.dwSize = sizeof(locked);
    m_pLockedBits = nullptr;
    if (m_lpDDS->Lock(nullptr, &locked, 0, nullptr) == DD_OK) {
        m_pLockedBits = static_cast<uint8_t*>(locked.lpSurface);
        m_lpDDS->Unlock(nullptr);
    }
    m_ddsd = DDSURFACEDESC{};
    m_ddsd.dwSize = sizeof(m_ddsd);
    m_lpDDS->GetSurfaceDesc(&m_ddsd);
    m_ddsd.dwHeight -= static_cast<DWORD>(lowerHeightBy);
}

// The format is left alone, so outside GDI mode the size getters now return 0 and LockView refuses
// the surface.
void CDirectDrawSurface::ForgetPixels() {
    m_pLockedBits = nullptr;
    m_ddsd.dwWidth = 0;
    m_ddsd.dwHeight = 0;
    m_ddsd.lPitch = 0;
    m_ddsd.lpSurface = nullptr;
}

int CDirectDrawSurface::CreateWith(LPDIRECTDRAW dd, int width, int height, DWORD caps, PixelFormat format) {
    if (format == kPixelFormatGdi) {
        m_nPixelFormat = kPixelFormatGdi;
        m_dwCaps = caps;
        return CDIB::Create(width, height, 1, 24);
    }
    // An existing surface is never replaced: the caller has to call ReleaseSurface or Free first,
    // otherwise the pointer to the old one would be overwritten and its reference lost.
    if (m_lpDDS) return 1;
    if (!dd || !CanDescribe(width, height, format)) return DDERR_INVALIDPARAMS;
    DDSURFACEDESC desc = DescribeNew(width, height, caps, format);
    HRESULT hr = dd->CreateSurface(&desc, &m_lpDDS, nullptr);
    // Any failure leads to a second try in system memory. caps is changed along with the
    // descriptor because m_dwCaps must tell where the surface really ended up: Lock and Unlock
    // choose their path from it.
    if (hr != DD_OK) {
        desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN;
        caps = DDSCAPS_SYSTEMMEMORY;
        hr = dd->CreateSurface(&desc, &m_lpDDS, nullptr);
    }
    if (hr != DD_OK || !m_lpDDS) {
        m_lpDDS = nullptr;
        return hr != DD_OK ? hr : DDERR_GENERIC;
    }
    // A plane kept across a re-creation of the same size keeps its bytes.
    if (m_Alpha.IsCreated() && (m_Alpha.GetWidth() != width || m_Alpha.GetHeight() != height)) m_Alpha.Free();
    m_Alpha.Create(width, height);
    m_nPixelFormat = format;
    TakeDescription(2);
    // Stored without the DDSCAPS_OFFSCREENPLAIN bit that DescribeNew adds, since Lock, Unlock and
    // LoadCopyOf compare m_dwCaps for equality with a single flag.
    m_dwCaps = caps;
    ClearDirtyRect();
    // Has to come after TakeDescription, which resets the flag. Only this path sets it, as the
    // loading and copying paths fill the surface with a picture.
    m_bZeroPixels = m_pLockedBits != nullptr;
    return 0;
}

// Every failure of CreateWith, including the layer's own error codes, is reported as 1, and
// nothing is registered then.
int CDirectDrawSurface::Create(int width, int height, DWORD caps) {
    CDirectDrawManager* manager = GetDirectDrawManager();
    if (CreateWith(manager->GetDirectDraw(), width, height, caps, manager->GetPixelFormat()) != 0) return 1;
    manager->RegisterSurface(this);
    ClearDirtyRect();
    return 0;
}

int CDirectDrawSurface::LoadWith(LPDIRECTDRAW dd, std::string_view name, DWORD caps, PixelFormat format,
                                 CArchive* archive) {
    if (format == kPixelFormatGdi) {
        m_nPixelFormat = kPixelFormatGdi;
        m_dwCaps = caps;
        return CDIB::Read(name, archive);
    }
    if (m_lpDDS) return 1;
    // The file is read into a temporary DIB before any surface is made, so a missing or unreadable
    // picture returns the reader's code and leaves this object without a surface. The size of the
    // new surface also comes from this DIB.
    CDIB picture;
    const int read = picture.Read(name, archive);
    if (read != 0) return read;
    const int w = picture.GetWidth();
    const int h = picture.GetHeight();
    if (!dd || !CanDescribe(w, h, format)) return 1;
    DDSURFACEDESC desc = DescribeNew(w, h, caps, format);
    HRESULT hr;
    {
        host::WholeSurfaces whole;  // the picture covers it
        hr = dd->CreateSurface(&desc, &m_lpDDS, nullptr);
        // Unlike CreateWith, only a lack of video memory leads to the system memory retry; other
        // errors end the load with 1.
        if (hr == DDERR_OUTOFVIDEOMEMORY) {
            desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN;
            caps = DDSCAPS_SYSTEMMEMORY;
            hr = dd->CreateSurface(&desc, &m_lpDDS, nullptr);
        }
    }
    if (hr != DD_OK || !m_lpDDS) {
        m_lpDDS = nullptr;
        return 1;
    }
    // The format and description must be in place before GetDC, which builds its device context
    // from the cached pointer, size, pitch and layout. The BitBlt through that context then
    // converts the DIB's pixels to the display's format.
    m_nPixelFormat = format;
    TakeDescription(2);
    HDC dc = nullptr;
    if (GetDC(&dc) == 0) {
        host::BitBlt(dc, 0, 0, w, h, picture.GetDC(), 0, 0, SRCCOPY);
        ReleaseDC(dc);
    }
    // The plane is freed and made anew so that no bytes of an earlier picture remain; m_bHasAlpha
    // says whether the new plane was filled from the file.
    m_Alpha.Free();
    m_Alpha.Create(w, h);
    if (picture.HasAlpha()) {
        m_bHasAlpha = 1;
        m_Alpha.SetData(picture.GetAlphaPlane()->GetBuffer(), static_cast<size_t>(w) * static_cast<size_t>(h));
    } else {
        m_bHasAlpha = 0;
    }
    m_dwCaps = caps;
    m_strFileName.assign(name);
    ClearDirtyRect();
    return 0;
}

int CDirectDrawSurface::Load(std::string_view name, CArchive* archive) {
    CDirectDrawManager* manager = GetDirectDrawManager();
    const int r = LoadWith(manager->GetDirectDraw(), name, DDSCAPS_SYSTEMMEMORY, manager->GetPixelFormat(), archive);
    if (r != 0) return r;
    manager->RegisterSurface(this);
    ClearDirtyRect();
    return 0;
}

int CDirectDrawSurface::LoadCopyOf(const CDirectDrawSurface& loaded) {
    CDirectDrawManager* manager = GetDirectDrawManager();
    const PixelFormat format = loaded.m_nPixelFormat;
    // The bytes are copied raw, so the source must be in the manager's present format, lie in
    // system memory with a known pixel pointer and carry a file name. Anything else returns 1
    // before this object is touched, and the caller can still use Load.
    if (m_lpDDS || format == kPixelFormatGdi || format != manager->GetPixelFormat() || !loaded.m_pLockedBits ||
        loaded.m_strFileName.empty() || loaded.m_dwCaps != DDSCAPS_SYSTEMMEMORY)
        return 1;
    LPDIRECTDRAW dd = manager->GetDirectDraw();
    const int w = loaded.GetWidth();
    const int h = loaded.GetHeight();
    if (!dd || !CanDescribe(w, h, format)) return 1;
    DDSURFACEDESC desc = DescribeNew(w, h, DDSCAPS_SYSTEMMEMORY, format);
    host::WholeSurfaces whole;  // the copy covers it
    if (dd->CreateSurface(&desc, &m_lpDDS, nullptr) != DD_OK || !m_lpDDS) {
        m_lpDDS = nullptr;
        return 1;
    }
    m_nPixelFormat = format;
    TakeDescription(2);
    // One memcpy covers all rows only if both surfaces have the same pitch; with 1280 bytes a row
    // and 480 rows it moves 614400 bytes. On a mismatch the new surface is released again, because
    // a surface left in m_lpDDS would make a following Load return 1.
    if (!m_pLockedBits || GetPitch() != loaded.GetPitch()) {
        ReleaseSurface();
        return 1;
    }
    // The spare rows below stay zero, as a load leaves them.
    std::memcpy(m_pLockedBits, loaded.m_pLockedBits, static_cast<size_t>(GetPitch()) * static_cast<size_t>(h));
    m_Alpha.Free();
    m_Alpha.Create(w, h);
    m_bHasAlpha = loaded.m_bHasAlpha;
    if (m_bHasAlpha)
        m_Alpha.SetData(loaded.m_Alpha.GetBuffer(), static_cast<size_t>(w) * static_cast<size_t>(h));
    m_dwCaps = DDSCAPS_SYSTEMMEMORY;
    m_strFileName = loaded.m_strFileName;
    manager->RegisterSurface(this);
    ClearDirtyRect();
    return 0;
}

// The descriptor is checked before the old surface is released, so an unknown layout leaves this
// object as it was. No reference is added: m_bAttached makes ReleaseSurface skip Release, and the
// maker must keep the surface alive while it is attached here.
int CDirectDrawSurface::Attach(LPDIRECTDRAWSURFACE surface) {
    if (!surface) return 1;
    DDPIXELFORMAT pf{};
    host::PixelLayout layout;
    if (surface->GetPixelFormat(&pf) != DD_OK || !host::LayoutFromDescriptor(pf, &layout)) return 1;
    ReleaseSurface();
    m_lpDDS = surface;
    m_bAttached = true;
    switch (layout) {
        case host::PixelLayout::Rgb555: m_nPixelFormat = kPixelFormat555; break;
        case host::PixelLayout::Rgb565: m_nPixelFormat = kPixelFormat565; break;
        case host::PixelLayout::Bgr24: m_nPixelFormat = kPixelFormat888; break;
        case host::PixelLayout::Bgrx32: m_nPixelFormat = kPixelFormat8888; break;
    }
    // Marks the surface as system memory so that Lock hands out the cached pointer and Unlock does
    // nothing.
    m_dwCaps = DDSCAPS_SYSTEMMEMORY;
    TakeDescription(0);
    return 0;
}

// With m_bAttached false, ReleaseSurface will release this surface, so the caller must not release
// the reference it hands over.
void CDirectDrawSurface::AdoptPrimary(LPDIRECTDRAWSURFACE surface, PixelFormat format) {
    ReleaseSurface();
    m_lpDDS = surface;
    m_bAttached = false;
    m_nPixelFormat = format;
    TakeDescription(0);
}

// Drops the surface but keeps the format, caps, file name and alpha plane. Free is the full
// clean-up: it also clears the name and the plane and leaves the manager's list.
int CDirectDrawSurface::ReleaseSurface() {
    // An attached surface belongs to whoever made it.
    if (m_lpDDS && !m_bAttached) m_lpDDS->Release();
    m_lpDDS = nullptr;
    m_bAttached = false;
    ForgetPixels();
    m_bZeroPixels = false;
    return 0;
}

int CDirectDrawSurface::Free() {
    CDIB::Release();
    m_Alpha.Free();
    m_bHasAlpha = 0;
    m_strFileName.clear();
    ReleaseSurface();
    GetDirectDrawManager()->UnregisterSurface(this);
    return 0;
}

uint8_t* CDirectDrawSurface::Lock() {
    // The caller may write through the returned pointer, so the surface can no longer be taken as
    // all zero, even if the call then fails.
    m_bZeroPixels = false;
    if (m_nPixelFormat == kPixelFormatGdi) return m_bCreated ? m_pBits : nullptr;
    if (!m_lpDDS) return nullptr;
    // System memory is served from the pointer TakeDescription cached, with no call to the layer.
    // A video memory surface is locked anew each time and needs the matching Unlock.
    if (m_dwCaps == DDSCAPS_SYSTEMMEMORY) return m_pLockedBits;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof(desc);
    if (m_lpDDS->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return nullptr;
    return static_cast<uint8_t*>(desc.lpSurface);
}

int CDirectDrawSurface::Unlock() {
    if (m_nPixelFormat != kPixelFormatGdi && m_dwCaps == DDSCAPS_VIDEOMEMORY && m_lpDDS) m_lpDDS->Unlock(nullptr);
    return 0;
}

bool CDirectDrawSurface::LockView(ImageView& view) {
    if (m_nPixelFormat == kPixelFormatGdi) return DibView(view);
    if (!IsKnownPixelFormat(m_nPixelFormat)) return false;
    uint8_t* bits = Lock();
    if (!bits) return false;
    view = ImageView{bits, GetPitch(), GetWidth(), GetHeight(), m_nPixelFormat};
    // The pixels are already locked here, so an empty view must undo the lock before returning
    // false; callers unlock only after true.
    if (view.width <= 0 || view.height <= 0) {
        Unlock();
        return false;
    }
    return true;
}

bool CDirectDrawSurface::LockViews(CDirectDrawSurface* source, ImageView& view, ImageView& sourceView) {
    if (!LockView(view)) return false;
    // If the source cannot be locked, this surface's lock is given back, so a false result leaves
    // the caller nothing to unlock.
    if (source->LockView(sourceView)) return true;
    Unlock();
    return false;
}

int CDirectDrawSurface::GetDC(HDC* dc) {
    if (!dc) return 1;
    m_bZeroPixels = false;
    *dc = nullptr;
    // The DIB's own device context is lent out, which is why ReleaseDC does nothing in GDI mode.
    if (m_nPixelFormat == kPixelFormatGdi) {
        if (!m_bCreated) return 1;
        *dc = m_hDC;
        return 0;
    }
    // With a cached pointer a new memory device context is built over the surface's own pixels, so
    // drawing on it changes the surface directly. ReleaseDC deletes it, so each successful GetDC
    // needs one ReleaseDC.
    if (m_pLockedBits && IsKnownPixelFormat(m_nPixelFormat)) {
        *dc = host::CreateMemoryDC(m_pLockedBits, GetWidth(), GetHeight(), GetPitch(), LayoutOf(m_nPixelFormat));
        return *dc ? 0 : 1;
    }
    if (!m_lpDDS || m_lpDDS->GetDC(dc) != DD_OK) {
        *dc = nullptr;
        return 1;
    }
    return 0;
}

int CDirectDrawSurface::ReleaseDC(HDC dc) {
    if (m_nPixelFormat == kPixelFormatGdi) return 0;
    if (!dc) return 1;
    host::DeleteDC(dc);
    return 0;
}

// Returns 1 when there is no surface, so callers should compare with DD_OK. Only the codes in the
// switch are logged; others are just returned.
HRESULT CDirectDrawSurface::Restore() {
    if (!m_lpDDS) return 1;
    m_bZeroPixels = false;
    const HRESULT hr = m_lpDDS->Restore();
    const char* name = nullptr;
    switch (hr) {
        case DDERR_UNSUPPORTED: name = "Restore DDERR_UNSUPPORTED"; break;
        case DDERR_GENERIC: name = "Restore DDERR_GENERIC"; break;
        case DDERR_OUTOFMEMORY: name = "Restore DDERR_OUTOFMEMORY"; break;
        case DDERR_INVALIDPARAMS: name = "Restore DDERR_INVALIDPARAMS"; break;
        case DDERR_INVALIDOBJECT: name = "Restore DDERR_INVALIDOBJECT"; break;
        case DDERR_NOEXCLUSIVEMODE: name = "Restore DDERR_NOEXCLUSIVEMODE"; break;
        case DDERR_WRONGMODE: name = "Restore DDERR_WRONGMODE"; break;
        case DDERR_IMPLICITLYCREATED: name = "Restore DDERR_IMPLICITLYCREATED"; break;
        default: break;
    }
    if (name) g_ErrorLog.Write(name);
    return hr;
}

std::string CDirectDrawSurface::GetFileName() const {
    return m_nPixelFormat == kPixelFormatGdi ? std::string(m_szName) : m_strFileName;
}

int CDirectDrawSurface::GetWidth() const {
    return m_nPixelFormat == kPixelFormatGdi ? m_nWidth : static_cast<int>(m_ddsd.dwWidth);
}
int CDirectDrawSurface::GetHeight() const {
    return m_nPixelFormat == kPixelFormatGdi ? m_nHeight : static_cast<int>(m_ddsd.dwHeight);
}
int CDirectDrawSurface::GetPitch() const {
    return m_nPixelFormat == kPixelFormatGdi ? m_nPitch : static_cast<int>(m_ddsd.lPitch);
}

bool CDirectDrawSurface::HasPixels() const {
    if (m_nPixelFormat == kPixelFormatGdi) return m_bCreated != 0;
    // A video memory surface counts even without a cached pointer, because Lock asks the layer for
    // the address.
    return m_pLockedBits != nullptr || (m_lpDDS && m_dwCaps == DDSCAPS_VIDEOMEMORY);
}

// Grows one bounding rectangle rather than keeping a list. With (10,10,20,20) stored, adding
// (15,5,40,18) gives (10,5,40,20). The first rectangle must replace the empty one outright, since
// merging with all zeros would stretch it to the top left corner. Nothing is clipped here.
void CDirectDrawSurface::AddDirtyRect(int left, int top, int right, int bottom) {
    if (!IsDirty()) {
        m_rcDirty = RECT{left, top, right, bottom};
        return;
    }
    if (left < m_rcDirty.left) m_rcDirty.left = left;
    if (top < m_rcDirty.top) m_rcDirty.top = top;
    if (right > m_rcDirty.right) m_rcDirty.right = right;
    if (bottom > m_rcDirty.bottom) m_rcDirty.bottom = bottom;
}

// Four zeros are the mark for clean, as ClearDirtyRect sets them; a rectangle without area such as
// (5,5,5,5) still counts as dirty.
int CDirectDrawSurface::IsDirty() const {
    return m_rcDirty.left != 0 || m_rcDirty.top != 0 || m_rcDirty.right != 0 || m_rcDirty.bottom != 0;
}
