// Device contexts over pixel memory, standing in for GDI: 24-bit top-down DIB
// sections, memory DCs over a DIB or over a surface of any of the four pixel
// layouts, BitBlt and StretchBlt (SRCCOPY) with fixed conversion rules between
// layouts, and GetPixel. A DC never owns or copies pixels: drawing through it
// and pointer access to the same memory see each other at once.
#pragma once

#include <cstdint>

#include "host/system/large_blocks.h"
#include "host/window/win_types.h"

namespace host {

// The pixel layouts a DC can work on. Bgr24 serves 888 and GDI mode.
enum class PixelLayout : int {
    Bgr24,   // bytes blue, green, red
    Bgrx32,  // bytes blue, green, red, then one byte never shown
    Rgb565,  // little-endian word: red 11-15, green 5-10, blue 0-4
    Rgb555,  // little-endian word: red 10-14, green 5-9, blue 0-4, bit 15 = 0
};
int BytesPerPixel(PixelLayout layout);

// A 24-bit top-down DIB section: zeroed memory of rows × pitch bytes, pitch
// (3 × width + 3) & ~3. The memory stays at one address until DeleteObject.
class DibSection {
public:
    int Width() const { return m_width; }
    int Rows() const { return m_rows; }
    int Pitch() const { return m_pitch; }
    uint8_t* Bits() const { return m_bits; }

private:
    friend DibSection* CreateDibSection(int width, int rows, BlockUse use);
    friend bool DeleteObject(DibSection* bitmap);
    DibSection() = default;
    ~DibSection();
    uint8_t* m_bits = nullptr;
    int m_width = 0;
    int m_rows = 0;
    int m_pitch = 0;
};

// What a DC draws on: memory; a window's client area, whose pixels are the
// presented picture and which is presented after each drawing; or the screen,
// read only, whose pixels are the same picture seen at the client's screen
// origin, black wherever the client is not.
enum class DcKind { Memory, Window, Screen };

// A memory DC: a view of width × height pixels at bits, rows pitch bytes apart.
// Every operation clips to these bounds.
class DeviceContext {
public:
    DeviceContext(uint8_t* bits, int width, int height, int pitch, PixelLayout layout)
        : m_bits(bits), m_width(width), m_height(height), m_pitch(pitch), m_layout(layout) {}

    DcKind Kind() const { return m_kind; }
    HWND Window() const { return m_window; }
    // Screen DCs: the screen point of the view's (0, 0).
    int OriginX() const { return m_originX; }
    int OriginY() const { return m_originY; }
    void SetKind(DcKind kind, HWND window, int originX, int originY) {
        m_kind = kind;
        m_window = window;
        m_originX = originX;
        m_originY = originY;
    }

    uint8_t* Bits() const { return m_bits; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Pitch() const { return m_pitch; }
    PixelLayout Layout() const { return m_layout; }
    uint8_t* PixelAt(int x, int y) const {
        return m_bits + static_cast<intptr_t>(y) * m_pitch + static_cast<intptr_t>(x) * BytesPerPixel(m_layout);
    }

private:
    uint8_t* m_bits;
    int m_width;
    int m_height;
    int m_pitch;
    PixelLayout m_layout;
    DcKind m_kind = DcKind::Memory;
    HWND m_window = nullptr;
    int m_originX = 0, m_originY = 0;
};

}  // namespace host

using HBITMAP = host::DibSection*;
using HDC = host::DeviceContext*;

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

namespace host {

// The largest width or height an image of the system may have.
constexpr int kMaxImageSide = 16384;

// Null for a width ≤ 0 or above kMaxImageSide, rows ≤ 0 or above
// kMaxImageSide + 2, or when memory runs out. A section that a picture is
// read into at once is asked for as written whole (host/system/large_blocks.h).
HBITMAP CreateDibSection(int width, int rows, BlockUse use = BlockUse::Sparse);
bool DeleteObject(HBITMAP bitmap);

// Null when bits is null or a size is not positive.
HDC CreateMemoryDC(uint8_t* bits, int width, int height, int pitch, PixelLayout layout);
// A DC over the first height rows of a DIB section.
HDC CreateDibDC(HBITMAP bitmap, int height);
void DeleteDC(HDC dc);

// One colour as the conversion rules see it: 8 bits a channel.
struct Rgb8 {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};
// Reading a 16-bit pixel expands each field by a shift (<< 3, the 6-bit green
// of 565 by << 2); writing truncates (v >> 3, v >> 2) and clears bit 15 of
// 555; the fourth byte of Bgrx32 is written 0. Equal layouts copy unchanged.
Rgb8 ReadPixel(PixelLayout layout, const uint8_t* p);
void WritePixel(PixelLayout layout, uint8_t* p, Rgb8 c);

// Copies w × h pixels, clipped to both DCs' bounds; destination pixels without
// a source pixel keep their value, except that a screen source gives black
// where it has no pixel. Drawing on a screen DC draws nothing; drawing on a
// window DC presents what was drawn. A null DC or a rop other than SRCCOPY draws
// nothing. TRUE unless a DC is null or a size is not positive.
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
// Enlarging repeats source pixels: destination (i, j) takes source
// (sx + floor(i × sw / dw), sy + floor(j × sh / dh)). Shrinking ANDs, byte by
// byte, every source pixel that falls on one destination pixel. Clipped to both
// DCs; a destination pixel without a source pixel keeps its value. A size that
// is not positive draws nothing and gives FALSE.
BOOL StretchBlt(HDC dst, int dx, int dy, int dw, int dh, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop);
// The pixel as 0x00BBGGRR, or CLR_INVALID outside the DC or for a null DC
// (a screen DC reads black off the client).
COLORREF GetPixel(HDC dc, int x, int y);

// Presents the given rectangle of a window DC's picture; the window DCs'
// owner defines it.
void PresentWindowDcRect(HDC dc, const RECT& r);

}  // namespace host
