/*
 * Moves pixels between surfaces, plain integers and byte copies. A pixel is an integer whose
 * lowest byte comes first in memory, both on a live surface and in a RawImage, so values read from
 * one compare directly with the other. The colour helpers build on the raw ones and lay red, green
 * and blue out from bit 16 downwards. A test usually takes a Snapshot before and after drawing and
 * lets FirstDifference name the byte that changed.
 */
#include "support/draw_fixture.h"

#include <cstdio>
#include <cstring>

#include "support/bmp_writer.h"

namespace testsupport {

const std::vector<PixelFormat>& AllPixelFormats() {
    static const std::vector<PixelFormat> formats{kPixelFormatGdi, kPixelFormat555, kPixelFormat565,
                                                  kPixelFormat888, kPixelFormat8888};
    return formats;
}

std::string FormatName(PixelFormat format) { return format == 0 ? std::string("Gdi") : std::to_string(format); }

LPDIRECTDRAW TestDirectDraw() {
    // The lambda runs on the first call only, so later surfaces are made from the same object.
    static LPDIRECTDRAW dd = [] {
        LPDIRECTDRAW p = nullptr;
        host::DirectDrawCreate(nullptr, &p, nullptr);
        return p;
    }();
    return dd;
}

bool MakeSurface(CDirectDrawSurface& s, PixelFormat format, int width, int height) {
    return s.CreateWith(TestDirectDraw(), width, height, DDSCAPS_SYSTEMMEMORY, format) == 0;
}

void FillRandom(CDirectDrawSurface& s, uint32_t seed) {
    uint8_t* bits = s.Lock();
    // The two extra rows match what Snapshot copies: pitch 16 and height 3 give 16 * 5 = 80 bytes.
    const size_t n = static_cast<size_t>(s.GetPitch()) * (s.GetHeight() + 2);
    // Unsigned arithmetic wraps, so a seed gives the same bytes on every run; seed 0 starts from
    // 7.
    uint32_t v = seed * 2654435761u + 7;
    for (size_t i = 0; i < n; ++i) {
        v = v * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly: the
        // lowest one merely alternates.
        bits[i] = static_cast<uint8_t>(v >> 24);
    }
    s.Unlock();
}

uint32_t RawImage::Get(int x, int y) const {
    const uint8_t* p = At(x, y);
    uint32_t v = 0;
    for (int k = 0; k < Bpp(); ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
    return v;
}

void RawImage::Set(int x, int y, uint32_t v) {
    uint8_t* p = At(x, y);
    // Bits above the pixel's size are dropped: 0x12345 in a two-byte pixel is stored as 45 23.
    for (int k = 0; k < Bpp(); ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

uint32_t GetRaw(CDirectDrawSurface& s, int x, int y) {
    // Rows are stepped by the pitch, since padding may follow the pixels. Neither coordinate is
    // checked, so y equal to the height reads the first spare row.
    const uint8_t* p = s.Lock() + static_cast<size_t>(y) * s.GetPitch() + static_cast<size_t>(x) * BytesPerPixel(s.GetPixelFormat());
    uint32_t v = 0;
    for (int k = 0; k < BytesPerPixel(s.GetPixelFormat()); ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
    s.Unlock();
    return v;
}

Rgb RgbAt(CDirectDrawSurface& s, int x, int y) {
    const uint32_t v = GetRaw(s, x, y);
    return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
}

void PutRgb(CDirectDrawSurface& s, int x, int y, Rgb c) {
    // Channels are not masked and must be 0 to 255: a green of 256 would set the lowest bit of
    // red.
    SetRaw(s, x, y, static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b));
}

void SetRaw(CDirectDrawSurface& s, int x, int y, uint32_t value) {
    uint8_t* p = s.Lock() + static_cast<size_t>(y) * s.GetPitch() + static_cast<size_t>(x) * BytesPerPixel(s.GetPixelFormat());
    for (int k = 0; k < BytesPerPixel(s.GetPixelFormat()); ++k) p[k] = static_cast<uint8_t>(value >> (8 * k));
    s.Unlock();
}

RawImage Snapshot(CDirectDrawSurface& s) {
    RawImage r;
    r.format = s.GetPixelFormat();
    r.width = s.GetWidth();
    r.height = s.GetHeight();
    r.pitch = s.GetPitch();
    const uint8_t* bits = s.Lock();
    // With no memory to read, bytes stays empty although the sizes are set, and At must not be
    // used.
    if (bits) r.bytes.assign(bits, bits + static_cast<size_t>(r.pitch) * (r.height + 2));
    s.Unlock();
    return r;
}

std::string FirstDifference(const RawImage& a, const RawImage& b) {
    if (a.bytes.size() != b.bytes.size()) return "sizes differ";
    for (size_t i = 0; i < a.bytes.size(); ++i) {
        if (a.bytes[i] != b.bytes[i]) {
            // With pitch 8 and two-byte pixels, index 21 is row 2, offset 5, so x 2, byte 1. A hit
            // in the padding or a spare row shows as an x or y past the picture's edge.
            const int y = static_cast<int>(i / a.pitch);
            const int off = static_cast<int>(i % a.pitch);
            return "x " + std::to_string(off / a.Bpp()) + ", y " + std::to_string(y) + ", byte " +
                   std::to_string(off % a.Bpp()) + ": " + std::to_string(a.bytes[i]) + " vs " +
                   std::to_string(b.bytes[i]);
        }
    }
    return {};
}


BmpPicture CapturePicture(CDirectDrawSurface& s) {
    BmpPicture p;
    p.width = s.GetWidth();
    p.height = s.GetHeight();
    p.bgr.resize(static_cast<size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = GetRaw(s, x, y);
            uint8_t* px = p.Pixel(x, y);
            px[0] = static_cast<uint8_t>(v);
            px[1] = static_cast<uint8_t>(v >> 8);
            px[2] = static_cast<uint8_t>(v >> 16);
        }
    return p;
}

bool WriteBmpFile(const BmpPicture& p, const std::string& path) {
    const std::vector<uint8_t> bytes = WriteBmp24(p);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    // The result is kept while the file is closed, so a short write still releases it; fclose
    // flushes the buffer, so its own failure counts too.
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

}  // namespace testsupport
