// The engine's software image: a top-down 24-bit DIB section (blue, green,
// red; two spare zero rows below the picture) with a row table, a memory DC
// over its own rows, an alpha plane of the same size and the name of the file
// it came from. It is the whole picture in GDI mode and the base of every
// surface; its blitters are the GDI-mode twins of the surface blitters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/graphics/gdi.h"
#include "host/window/win_types.h"
#include "platform/app/message_target.h"
#include "platform/draw/alpha_plane.h"
#include "platform/draw/pixel_format.h"

class CArchive;
class CDirectDrawSurface;
struct ImageView;

class CDIB : public CMessageTarget {
public:
    CDIB();
    ~CDIB() override;
    CDIB(const CDIB&) = delete;
    CDIB& operator=(const CDIB&) = delete;

    LRESULT WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    // 0 loaded; 1 the image exists or memory ran out; 3 not a picture this
    // reader takes (depth other than 24 or 32, bad size, or the file too short
    // for what its header describes). The buffer is only read.
    virtual int LoadFromMemory(const uint8_t* data, size_t size);
    virtual int Release();

    // 0 created or already there; 1 for a side ≤ 0 or above 16384 or no memory.
    int Create(int width, int height, int planes, int bitCount);
    // Reads from the archive, or without one from the start-up folder. 1 when
    // the name is longer than 255 bytes or the file cannot be found or read,
    // else the LoadFromMemory result.
    int Read(std::string_view name, CArchive* archive);

    uint8_t* GetBits() const { return m_pBits; }
    uint8_t* GetRow(int y) const { return m_ppRows[y]; }
    HDC GetDC() const { return m_hDC; }
    HBITMAP GetBitmap() const { return m_hBitmap; }
    const char* GetName() const { return m_szName; }
    CAlphaPlane* GetAlphaPlane() { return &m_Alpha; }
    int HasAlpha() const { return m_bHasAlpha; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetPitch() const { return m_nPitch; }
    int IsCreated() const { return m_bCreated; }
    int Unlock() { return 0; }

    int StretchBlt(int dx, int dy, int dw, int dh, CDIB* source, int sx, int sy, int sw, int sh);
    // 1 when the surface's size differs from the image's.
    int CopyFromSurface(CDirectDrawSurface* surface);

    static int ClipRect(ClipRecord& r) { return BltRect::ClipRect(r); }
    static int ClipBlt(BltRect& r) { return BltRect::ClipBlt(r); }
    // Fills the BlendTables. The compiler runs it once, for the tables'
    // constant data (BlendTables::kData), so they exist before any picture is
    // drawn and nothing builds them at start-up.
    static constexpr BlendTables::Data InitBlendTables();
    static int IsMmxAvailable() { return s_bMmx; }

    // The folder that Read opens names in when it has no archive (CP932, game
    // path form): the application's start-up folder, or the process's folder
    // before the application exists. A test may set another; empty removes it.
    static void SetStartupFolder(std::string_view cp932);
    static std::string GetStartupFolder();

    // Copy, colour key, alpha and fill.
    int Blt(int dx, int dy, int w, int h, CDIB* source, int sx, int sy, int mode);
    int InnerAlphaBlt(int dx, int dy, int w, int h, CDIB* source, int sx, int sy);
    int FillRect(int x, int y, int w, int h, int red, int green, int blue);
    int Invert();
    int Noise(int a, int b, int c, int d);
    int AddBrightness(CDIB* source, int level);

    // Blending.
    RECT CrossFadeBlt(CDIB* a, int dx, int dy, int w, int h, CDIB* b, int sx, int sy, int rate);
    int MaskBlend(CDIB* a, CDIB* b, std::span<const uint8_t> mask);
    void TintBlt(int dx, int dy, int w, int h, CDIB* source, int sx, int sy, int red, int green, int blue,
                 int rate);
    int Tint(int rate, int red, int green, int blue);
    int TintRect(int x, int y, int w, int h, int rate, int red, int green, int blue);
    int ScreenBlt(int dx, int dy, int w, int h, CDIB* source, int sx, int sy);

    // Rotating and zooming.
    void RotateZoomBlt(int offsetX, int offsetY, int centreX, int centreY, CDIB* source, int angle, float zoom);
    int RotateZoomKeyBlt(int dx, int dy, CDIB* source, int sx, int sy, int w, int h, int angle, float zoom);
    int RotateZoomKeyBltMasked(int dx, int dy, CDIB* source, int sx, int sy, int w, int h, int angle,
                               float zoom, CAlphaPlane* mask);
    int ZoomAlphaBlt(int dx, int dy, CDIB* source, int scale);
    static void Bilinear(uint8_t* output, int fx, int fy, int a, int b, int c, int d,
                         const uint8_t (*table)[256]);

    // Light lines and additive particles.
    int LightenLine(int x0, int y0, int x1, int y1, int level);
    int LightenLineMasked(int x0, int y0, int x1, int y1, int level, CAlphaPlane* mask);
    int StretchAddBlt(int dx, int dy, int w, int h, CDIB* source);
    int StretchAddBltMasked(int dx, int dy, int w, int h, CDIB* source, CAlphaPlane* mask);
    static int ClipLine(int* x0, int* y0, int* x1, int* y1, int left, int top, int right, int bottom);
    static int ClipLineToEdge(int code, int x0, int y0, int x1, int y1, int* outX, int* outY, int left,
                              int top, int right, int bottom);
    uint8_t* LightenPixel(int x, int y, int level);
    uint8_t* LightenPixelMasked(int x, int y, int level, CAlphaPlane* mask);

protected:
    // The DIB's pixels as the blitters see them (format 0); false when empty.
    bool DibView(ImageView& view) const;
    // Sets the MMX flag again from the host (a test override included).
    static void RefreshMmxFlag();

    uint8_t* m_pBits;
    uint8_t** m_ppRows;
    int32_t m_bHasAlpha;
    CAlphaPlane m_Alpha;
    HDC m_hDC;
    int32_t m_nPitch;
    int32_t m_nWidth;
    int32_t m_nHeight;
    char m_szName[256];
    HBITMAP m_hBitmap;
    uint32_t m_nImageSize;
    int32_t m_bCreated;

private:
    // Makes the section, row table, DC and (unless skipped) a zeroed plane.
    int Allocate(int width, int height, host::BlockUse use);

    static int s_bMmx;
    static uint32_t s_nNoiseState;
};
