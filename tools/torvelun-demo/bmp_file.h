// BMP files as the game's picture reader takes them: 24 bits with rows
// padded to four bytes, or 32 bits of blue, green, red and alpha; rows stored
// bottom-up. A 24-bit picture's alpha block (width bytes a row, no padding,
// also bottom-up) follows the pixel rows and is flagged by a non-zero first
// reserved field of the file header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace demo {

enum class BmpKind { Rgb24, Rgb24Alpha, Argb32 };

// A picture being drawn: top-down rows of blue, green, red (3 bytes a pixel,
// no padding) and a top-down alpha plane of width × height.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;
    std::vector<uint8_t> alpha;

    Canvas(int w, int h);
    void Put(int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a);
};

// The whole file; sizes up to 16384 × 16384.
std::vector<uint8_t> EncodeBmp(const Canvas& canvas, BmpKind kind);

}  // namespace demo
