// Off-screen surfaces and the display's pixel format, standing in for
// DirectDraw. A surface is one zeroed block of memory in a given layout that
// stays at one address for the surface's life; surfaces are never lost unless
// a test says so. Results use DirectDraw's numeric codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/graphics/gdi.h"
#include "host/system/large_blocks.h"
#include "host/window/win_types.h"

using HRESULT = int32_t;

constexpr HRESULT MakeDdResult(uint32_t code) { return static_cast<HRESULT>(0x88760000u | code); }
constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DDERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DDERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DDERR_INVALIDOBJECT = MakeDdResult(130);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDdResult(225);
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDdResult(380);
constexpr HRESULT DDERR_SURFACELOST = MakeDdResult(450);
constexpr HRESULT DDERR_WRONGMODE = MakeDdResult(587);
constexpr HRESULT DDERR_IMPLICITLYCREATED = MakeDdResult(588);

constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_LPSURFACE = 0x00000800;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;

constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;

constexpr DWORD DDLOCK_WAIT = 0x00000001;
constexpr DWORD DDPF_RGB = 0x00000040;

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};

struct DDSCAPS {
    DWORD dwCaps;
};

struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    void* lpSurface;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};

namespace host {

// The pixel-format descriptor of a layout (bit count 32, 24 or 16 and masks).
DDPIXELFORMAT DescribeLayout(PixelLayout layout);
// The layout a descriptor names; false for anything else.
bool LayoutFromDescriptor(const DDPIXELFORMAT& pf, PixelLayout* layout);

class DirectDraw;

// One surface: off-screen (memory of the asked rows, pitch = width × bytes per
// pixel rounded up to 4), primary (a format and a size, no pixels), or a
// movie frame buffer (true height, no spare rows).
class DisplaySurface {
public:
    HRESULT Lock(const RECT* rect, DDSURFACEDESC* desc, DWORD flags, void* event);
    HRESULT Unlock(const RECT* rect);
    HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) const;
    HRESULT GetPixelFormat(DDPIXELFORMAT* pf) const;
    // A DC over the surface's own memory (all its rows).
    HRESULT GetDC(HDC* dc);
    HRESULT ReleaseDC(HDC dc);
    HRESULT Restore();
    HRESULT IsLost() const;
    // Frees the surface; the pointer is invalid afterwards.
    void Release();

    // Test hook: the surface reports itself lost and its next Restore answers
    // the given code (DD_OK restores it).
    void SimulateLost(HRESULT restoreResult);

private:
    friend class DirectDraw;
    friend DisplaySurface* CreateFrameSurface(int width, int height, PixelLayout layout);
    DisplaySurface() = default;
    ~DisplaySurface();

    uint8_t* m_bits = nullptr;
    int m_width = 0;
    int m_rows = 0;
    int m_pitch = 0;
    DWORD m_caps = 0;
    PixelLayout m_layout = PixelLayout::Bgrx32;
    bool m_lost = false;
    HRESULT m_restoreResult = DD_OK;
};

class DirectDraw {
public:
    // Off-screen: DDSD_WIDTH and DDSD_HEIGHT required, layout from
    // DDSD_PIXELFORMAT or else the display's. Fails only for a side ≤ 0, a
    // width above kMaxImageSide or more than kMaxImageSide + 2 rows, when
    // memory runs out, or when a test asked it to. The caps are recorded.
    HRESULT CreateSurface(const DDSURFACEDESC* desc, DisplaySurface** out, void* outer);
    // The display's pixel format, as the primary reports it.
    HRESULT GetDisplayPixelFormat(DDPIXELFORMAT* pf) const;
    void Release();

private:
    friend HRESULT DirectDrawCreate(void* guid, DirectDraw** out, void* outer);
    DirectDraw() = default;
    ~DirectDraw() = default;
};

HRESULT DirectDrawCreate(void* guid, DirectDraw** out, void* outer);

// The display's layout: 8888 unless TORVELUN_PIXEL_FORMAT (555, 565, 888 or
// 8888) or a test override asks for another.
PixelLayout DisplayLayout();
// Test hook: code 555, 565, 888 or 8888 forces the layout; 0 removes it.
void SetDisplayLayoutOverride(int code);
// Test hook: after skip calls, the next count CreateSurface calls fail with the code.
void FailNextSurfaceCreations(int count, HRESULT code, int skip = 0);

// A movie frame buffer in the given layout whose address and pitch stay fixed
// until Release; its description reports the true height.
DisplaySurface* CreateFrameSurface(int width, int height, PixelLayout layout);

// Zeroed blocks for a surface's pixels (null when there is no memory); see
// host/system/large_blocks.h for the uses. Blocks given back are kept for a
// while and handed out again, zeroed, for the same size: a loaded save frees
// and rebuilds a dozen screens at once.
uint8_t* TakePixels(size_t size, BlockUse use);
void GivePixels(uint8_t* bits, size_t size);

// While one lives, the surfaces this thread makes are written whole at once
// (a picture is loaded onto them); other surfaces are drawn on here and there.
class WholeSurfaces {
public:
    WholeSurfaces();
    ~WholeSurfaces();
    WholeSurfaces(const WholeSurfaces&) = delete;
    WholeSurfaces& operator=(const WholeSurfaces&) = delete;

private:
    bool m_outer;
};

}  // namespace host

using LPDIRECTDRAW = host::DirectDraw*;
using LPDIRECTDRAWSURFACE = host::DisplaySurface*;
