/*
 * Builds BMP files in memory from a top-down picture. Header makes the zero-filled start of the
 * file and sets its fields, then the writers append the rows, last one first, as a positive height
 * requires. PutLe16 and PutLe32 overwrite bytes and do not grow the vector, so the offset must
 * already lie within it.
 */
#include "support/bmp_writer.h"

namespace testsupport {

void PutLe16(std::vector<uint8_t>& file, size_t offset, uint16_t v) {
    file[offset] = static_cast<uint8_t>(v);
    file[offset + 1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(std::vector<uint8_t>& file, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

BmpPicture MakeTestPicture(int width, int height, uint32_t seed, bool withAlpha) {
    BmpPicture p;
    p.width = width;
    p.height = height;
    p.bgr.resize(static_cast<size_t>(width) * height * 3);
    uint32_t s = seed * 2654435761u + 1;
    for (uint8_t& b : p.bgr) {
        s = s * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after a short period.
        b = static_cast<uint8_t>(s >> 24);
    }
    if (withAlpha) {
        p.alpha.resize(static_cast<size_t>(width) * height);
        for (uint8_t& a : p.alpha) {
            // Continues the colour sequence, so a seed gives the same colours with or without
            // alpha.
            s = s * 1664525u + 1013904223u;
            a = static_cast<uint8_t>(s >> 24);
        }
    }
    return p;
}

namespace {

std::vector<uint8_t> Header(const BmpPicture& p, uint16_t bits, uint32_t pixelBytes, uint32_t fileSize,
                            uint32_t infoSize = 40) {
    // Fields not set below stay zero, among them the compression field, which marks the pixels as
    // uncompressed. An infoSize under 32 would put the write at offset 42 past the end.
    std::vector<uint8_t> f(14 + infoSize, 0);
    f[0] = 'B';
    f[1] = 'M';
    PutLe32(f, 2, fileSize);
    PutLe32(f, kBmpPixelOffset, 14 + infoSize);
    PutLe32(f, 14, infoSize);
    PutLe32(f, kBmpWidth, static_cast<uint32_t>(p.width));
    PutLe32(f, kBmpHeight, static_cast<uint32_t>(p.height));
    PutLe16(f, 26, 1);
    PutLe16(f, kBmpBitCount, bits);
    PutLe32(f, 34, pixelBytes);
    PutLe32(f, 38, 2835);
    PutLe32(f, 42, 2835);
    return f;
}

}  // namespace

std::vector<uint8_t> WriteBmp24(const BmpPicture& p, uint32_t infoHeaderSize) {
    // Rounds the row up to a multiple of 4: a width of 5 gives 15 bytes, so the pitch is 16 and
    // one zero byte is added.
    const size_t pitch = (static_cast<size_t>(p.width) * 3 + 3) & ~size_t{3};
    const size_t pixelBytes = pitch * p.height;
    // Counted in the file size but not in the header's pixel byte count. The plane must hold width
    // × height values, since the copy below goes by the dimensions.
    const size_t alphaBytes = p.alpha.empty() ? 0 : static_cast<size_t>(p.width) * p.height;
    std::vector<uint8_t> f = Header(p, 24, static_cast<uint32_t>(pixelBytes),
                                    static_cast<uint32_t>(14 + infoHeaderSize + pixelBytes + alphaBytes),
                                    infoHeaderSize);
    if (alphaBytes) PutLe16(f, kBmpReserved1, 1);
    for (int y = p.height - 1; y >= 0; --y) {
        const uint8_t* row = p.Pixel(0, y);
        f.insert(f.end(), row, row + static_cast<size_t>(p.width) * 3);
        f.insert(f.end(), pitch - static_cast<size_t>(p.width) * 3, 0);
    }
    // Without alpha the condition fails at once; with it, rows follow each other unpadded.
    for (int y = p.height - 1; alphaBytes && y >= 0; --y) {
        const uint8_t* row = p.alpha.data() + static_cast<size_t>(y) * p.width;
        f.insert(f.end(), row, row + p.width);
    }
    return f;
}

std::vector<uint8_t> WriteBmp32(const BmpPicture& p) {
    const size_t pixelBytes = static_cast<size_t>(p.width) * 4 * p.height;
    // 54 is the 14-byte file header plus the default 40-byte info header.
    std::vector<uint8_t> f = Header(p, 32, static_cast<uint32_t>(pixelBytes), static_cast<uint32_t>(54 + pixelBytes));
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* px = p.Pixel(x, y);
            f.insert(f.end(), px, px + 3);
            f.push_back(p.alpha.empty() ? 255 : p.alpha[static_cast<size_t>(y) * p.width + x]);
        }
    }
    return f;
}

}  // namespace testsupport
