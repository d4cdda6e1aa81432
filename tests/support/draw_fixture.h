// Helpers for drawing tests: surfaces in each of the five layouts, raw pixel
// access through the surface's own pitch, and whole-memory snapshots that
// include the row padding and the two spare rows, so a test sees any write
// outside the area a blitter may touch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw/direct_draw_surface.h"
#include "support/colour.h"

namespace testsupport {

// The five layouts, GDI mode (0) first.
const std::vector<PixelFormat>& AllPixelFormats();
std::string FormatName(PixelFormat format);

// The layer's DirectDraw object shared by the tests of one program.
LPDIRECTDRAW TestDirectDraw();

// Creates the surface blank in the format (CreateWith, not registered).
bool MakeSurface(CDirectDrawSurface& s, PixelFormat format, int width, int height);
// Fills every byte of the memory (padding and spare rows too) from the seed.
void FillRandom(CDirectDrawSurface& s, uint32_t seed);

// The raw pixel value (16, 24 or 32 bits) at (x, y).
uint32_t GetRaw(CDirectDrawSurface& s, int x, int y);
void SetRaw(CDirectDrawSurface& s, int x, int y, uint32_t value);
// The colour at (x, y) of a surface whose pixels hold 8-bit channels (GDI
// mode, 888 and 8888), and a colour written there as such a pixel.
Rgb RgbAt(CDirectDrawSurface& s, int x, int y);
void PutRgb(CDirectDrawSurface& s, int x, int y, Rgb c);

// A copy of a surface's whole memory: pitch × (height + 2) bytes.
struct RawImage {
    PixelFormat format = 0;
    int width = 0;
    int height = 0;
    int pitch = 0;
    std::vector<uint8_t> bytes;

    int Bpp() const { return BytesPerPixel(format); }
    uint8_t* At(int x, int y) { return bytes.data() + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * Bpp(); }
    const uint8_t* At(int x, int y) const {
        return bytes.data() + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * Bpp();
    }
    uint32_t Get(int x, int y) const;
    void Set(int x, int y, uint32_t v);
};
RawImage Snapshot(CDirectDrawSurface& s);

// The surface's 8-bit channels as a 24-bit picture, and a picture written
// as a BMP file (false when the file cannot be written).
struct BmpPicture;
BmpPicture CapturePicture(CDirectDrawSurface& s);
bool WriteBmpFile(const BmpPicture& p, const std::string& path);
// The first differing byte as "x, y, byte k", or empty when equal.
std::string FirstDifference(const RawImage& a, const RawImage& b);

}  // namespace testsupport
