// Writes BMP files as the picture archive holds them: 24 bits (rows padded to
// 4 bytes, optionally followed by an alpha block flagged in the first
// reserved field) or 32 bits (blue, green, red, alpha), rows bottom-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// A picture in memory: top-down rows, 3 bytes (blue, green, red) a pixel
// without padding, and an optional top-down alpha plane of width × height.
struct BmpPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;
    std::vector<uint8_t> alpha;

    uint8_t* Pixel(int x, int y) { return bgr.data() + (static_cast<size_t>(y) * width + x) * 3; }
    const uint8_t* Pixel(int x, int y) const { return bgr.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

// A picture of pseudo-random bytes from the seed; with alpha when asked.
BmpPicture MakeTestPicture(int width, int height, uint32_t seed, bool withAlpha);

// 24 bits; a non-empty alpha plane is written as the alpha block. The info
// header may be the longer one of newer writers (108 or 124 bytes).
std::vector<uint8_t> WriteBmp24(const BmpPicture& picture, uint32_t infoHeaderSize = 40);
// 32 bits; the fourth byte of each pixel is its alpha (255 without a plane).
std::vector<uint8_t> WriteBmp32(const BmpPicture& picture);

// Header offsets a test may patch.
constexpr size_t kBmpReserved1 = 6;
constexpr size_t kBmpPixelOffset = 10;
constexpr size_t kBmpWidth = 18;
constexpr size_t kBmpHeight = 22;
constexpr size_t kBmpBitCount = 28;
void PutLe16(std::vector<uint8_t>& file, size_t offset, uint16_t v);
void PutLe32(std::vector<uint8_t>& file, size_t offset, uint32_t v);

}  // namespace testsupport
