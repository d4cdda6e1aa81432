// The pixel loops behind the copy, key, alpha and fill blitters, shared by
// the surfaces (over their locked memory) and the CDIB twins (over the DIB,
// format 0). Each works on an already clipped rectangle.
#pragma once

#include <cstdint>

#include "platform/draw/alpha_plane.h"
#include "platform/draw/pixel_format.h"

// Pixel memory of one image as a blitter sees it.
struct ImageView {
    uint8_t* bits;
    int32_t pitch;
    int32_t width;
    int32_t height;
    PixelFormat format;

    uint8_t* Row(int y) const { return bits + static_cast<intptr_t>(y) * pitch; }
    uint8_t* At(int x, int y) const { return Row(y) + static_cast<intptr_t>(x) * BytesPerPixel(format); }
};

namespace blit {

// Reads a little-endian 16- or 32-bit pixel and writes one back.
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void Store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void Store32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// True when the pixel at p is the format's ColorKey.
bool IsKey(PixelFormat format, const uint8_t* p);

// Copies the clipped rectangle (keyed: skipping ColorKey pixels). Handles a
// source that is the destination itself.
void CopyRect(const ImageView& dst, const ImageView& src, const BltRect& r, bool keyed);

// Blends w × h source pixels from (sx, sy) over the destination at (dx, dy)
// by the source's alpha plane (row stride = plane width), by the formula of
// the destination's format and path. The rectangle must lie inside both
// images and the plane.
void AlphaRect(const ImageView& dst, const ImageView& src, const CAlphaPlane& alpha, int dx, int dy, int w, int h,
               int sx, int sy, bool mmx);

// The colour packed for the format, as FillRect stores it.
uint32_t PackColour(PixelFormat format, int red, int green, int blue);
void FillRect(const ImageView& dst, const BltRect& r, int red, int green, int blue);

void Invert(const ImageView& dst);
void Noise(const ImageView& dst, uint32_t& state);
// dst = src + level per field with saturation; both of one size.
void AddBrightness(const ImageView& dst, const ImageView& src, int level);

}  // namespace blit
