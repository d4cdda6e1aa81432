// The image every part of the system draws with and into: an off-screen
// surface in the display's pixel format, or in GDI mode (format 0) its CDIB
// part alone, with a dirty rectangle and the family of software blitters.
// Surfaces made through Create or Load register with the manager so they can
// be re-created after a display change.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/display/ddraw.h"
#include "platform/draw/dib.h"

struct ImageView;

class CDirectDrawSurface : public CDIB {
public:
    CDirectDrawSurface();
    ~CDirectDrawSurface() override;

    LRESULT WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // 0, 1 when a surface already exists (or, in GDI mode, the image could
    // not be made), or the layer's error.
    int CreateWith(LPDIRECTDRAW dd, int width, int height, DWORD caps, PixelFormat format);
    // CreateWith with the manager's object and format; registers on success.
    int Create(int width, int height, DWORD caps);
    int LoadWith(LPDIRECTDRAW dd, std::string_view name, DWORD caps, PixelFormat format, CArchive* archive);
    int Load(std::string_view name, CArchive* archive);
    // Wraps a surface made elsewhere (the movie frame); not registered.
    int Attach(LPDIRECTDRAWSURFACE surface);
    // Takes ownership of the primary the manager made.
    void AdoptPrimary(LPDIRECTDRAWSURFACE surface, PixelFormat format);
    int Free();
    int ReleaseSurface();

    // The picture of a surface that Load has just made, taken over without
    // reading the file again: the same pixels, alpha plane and name, and
    // registered as Load registers. 1 (nothing made) in GDI mode, when the
    // surface exists already or when the other one is no loaded picture.
    int LoadCopyOf(const CDirectDrawSurface& loaded);
    uint8_t* Lock();
    int Unlock();
    // 1 and a null handle for a surface without pixels.
    int GetDC(HDC* dc);
    int ReleaseDC(HDC dc);
    HRESULT Restore();

    // Whoever takes the surface itself may draw on it.
    LPDIRECTDRAWSURFACE GetDirectDrawSurface() const {
        m_bZeroPixels = false;
        return m_lpDDS;
    }
    PixelFormat GetPixelFormat() const { return m_nPixelFormat; }
    void SetPixelFormat(PixelFormat format) { m_nPixelFormat = format; }
    void SetBackBuffer(int flag) { m_bBackBuffer = flag; }
    int IsBackBuffer() const { return m_bBackBuffer; }
    int IsPrimary() const { return m_bPrimary; }
    void SetPrimary(int flag) { m_bPrimary = flag; }
    DWORD GetCaps() const { return m_nPixelFormat == kPixelFormatGdi ? DDSCAPS_SYSTEMMEMORY : m_dwCaps; }
    void SetCaps(DWORD caps) { m_dwCaps = caps; }
    const DDSURFACEDESC& GetSurfaceDesc() const { return m_ddsd; }
    std::string GetFileName() const;
    int GetWidth() const;
    int GetHeight() const;
    int GetPitch() const;
    // True when this surface holds pixels to draw on or read.
    bool HasPixels() const;

    void AddDirtyRect(int left, int top, int right, int bottom);
    void ClearDirtyRect() { m_rcDirty = RECT{0, 0, 0, 0}; }
    int IsDirty() const;
    void GetDirtyRect(RECT* rect) const { *rect = m_rcDirty; }

    // Copy, colour key, alpha and fill.
    int Blt(int dx, int dy, int w, int h, CDirectDrawSurface* source, int sx, int sy, int mode);
    int InnerAlphaBlt(int dx, int dy, int w, int h, CDirectDrawSurface* source, int sx, int sy);
    int FillRect(int x, int y, int w, int h, int red, int green, int blue);
    int CopyFromDib(CDIB* dib);
    int Invert();
    int Noise(int a, int b, int c, int d);
    int AddBrightness(CDirectDrawSurface* source, int level);

    // Blending.
    RECT CrossFadeBlt(CDirectDrawSurface* a, int dx, int dy, int w, int h, CDirectDrawSurface* b, int sx, int sy,
                      int rate);
    int MaskBlend(CDirectDrawSurface* a, CDirectDrawSurface* b, std::span<const uint8_t> mask);
    void TintBlt(int dx, int dy, int w, int h, CDirectDrawSurface* source, int sx, int sy, int red, int green,
                 int blue, int rate);
    int Tint(int rate, int red, int green, int blue);
    int TintRect(int x, int y, int w, int h, int rate, int red, int green, int blue);
    int ScreenBlt(int dx, int dy, int w, int h, CDirectDrawSurface* source, int sx, int sy);

    // Rotating and zooming.
    void RotateZoomBlt(int offsetX, int offsetY, int centreX, int centreY, CDirectDrawSurface* source, int angle,
                       float zoom);
    int RotateZoomKeyBlt(int dx, int dy, CDirectDrawSurface* source, int sx, int sy, int w, int h, int angle,
                         float zoom);
    int RotateZoomKeyBltMasked(int dx, int dy, CDirectDrawSurface* source, int sx, int sy, int w, int h,
                               int angle, float zoom, CAlphaPlane* mask);
    int ZoomAlphaBlt(int dx, int dy, CDirectDrawSurface* source, int scale);

    // Light lines and additive particles.
    int LightenLine(int x0, int y0, int x1, int y1, int level);
    int LightenLineMasked(int x0, int y0, int x1, int y1, int level, CAlphaPlane* mask);
    int StretchAddBlt(int dx, int dy, int w, int h, CDirectDrawSurface* source);
    int StretchAddBltMasked(int dx, int dy, int w, int h, CDirectDrawSurface* source, CAlphaPlane* mask);

protected:
    // A two-image blit reads the source only in its own layout: false when
    // the formats differ.
    bool SameFormat(const CDirectDrawSurface* source) const { return source->m_nPixelFormat == m_nPixelFormat; }
    // Locks the pixels and describes them; false (nothing locked) when there
    // are none. Callers Unlock when they are done.
    bool LockView(ImageView& view);
    // Locks this surface and the source, or neither.
    bool LockViews(CDirectDrawSurface* source, ImageView& view, ImageView& sourceView);
    // Takes the surface description and pixel pointer after creation.
    void TakeDescription(int lowerHeightBy);
    // Empties the description so that Lock gives null and blitters draw nothing.
    void ForgetPixels();

    LPDIRECTDRAWSURFACE m_lpDDS;
    std::string m_strFileName;
    DWORD m_dwCaps;
    uint8_t* m_pLockedBits;
    DDSURFACEDESC m_ddsd;
    int32_t m_bBackBuffer;
    int32_t m_bPrimary;
    PixelFormat m_nPixelFormat;
    RECT m_rcDirty;
    bool m_bAttached;
    // The pixels are known to be all zero: the surface was created from fresh
    // zeroed memory and nothing has locked it or taken its device context
    // since. A fill with zero then changes only the dirty rectangle.
    mutable bool m_bZeroPixels = false;

    static uint32_t s_nNoiseState;
};
