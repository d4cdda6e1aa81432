// The four pixel layouts as the glyph compositions see them: a pixel is a
// packed value of three fields (red, green, blue) of 5, 6 or 8 bits, read back
// as 8-bit values by shifting left and stored from 8-bit values by shifting
// right; the spare bit of 555 and the fourth byte of 8888 are written 0.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace glyph_codec {

template <int Bpp, int RShift, int RBits, int GShift, int GBits, int BShift, int BBits>
struct Codec {
    static constexpr int kBpp = Bpp;
    static constexpr int kShift[3] = {RShift, GShift, BShift};
    static constexpr int kBits[3] = {RBits, GBits, BBits};

    static uint32_t Load(const uint8_t* p) {
        if constexpr (std::endian::native == std::endian::little && Bpp != 3) {
            if constexpr (Bpp == 2) {
                uint16_t v;
                std::memcpy(&v, p, 2);
                return v;
            } else {
                uint32_t v;
                std::memcpy(&v, p, 4);
                return v & 0xFFFFFF;
            }
        } else if constexpr (Bpp == 2) {
            return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
        } else {
            return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[2]) << 16);
        }
    }
    static void Store(uint8_t* p, uint32_t v) {
        if constexpr (std::endian::native == std::endian::little && Bpp != 3) {
            if constexpr (Bpp == 2) {
                const uint16_t w = static_cast<uint16_t>(v);
                std::memcpy(p, &w, 2);
            } else {
                const uint32_t w = v & 0xFFFFFF;
                std::memcpy(p, &w, 4);
            }
            return;
        }
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        if constexpr (Bpp >= 3) p[2] = static_cast<uint8_t>(v >> 16);
        if constexpr (Bpp == 4) p[3] = 0;
    }
    static uint32_t Field(uint32_t v, int c) { return (v >> kShift[c]) & ((1u << kBits[c]) - 1); }
    static uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) {
        return (r << RShift) | (g << GShift) | (b << BShift);
    }
    // A field read as an 8-bit value, and an 8-bit value cut to a field.
    static uint32_t To8(uint32_t field, int c) { return field << (8 - kBits[c]); }
    static uint32_t From8(uint32_t v8, int c) { return v8 >> (8 - kBits[c]); }
    static uint32_t Pack8(uint32_t r, uint32_t g, uint32_t b) { return Pack(From8(r, 0), From8(g, 1), From8(b, 2)); }
    // The text colour of the double-size work image: each channel scaled to
    // its field by × max / 255, truncated.
    static uint32_t PackScaled(uint32_t r, uint32_t g, uint32_t b) {
        return Pack(r * ((1u << RBits) - 1) / 255, g * ((1u << GBits) - 1) / 255, b * ((1u << BBits) - 1) / 255);
    }
    // The per-field truncated mean of four pixels.
    static uint32_t Average4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        uint32_t f[3];
        for (int i = 0; i < 3; ++i) f[i] = (Field(a, i) + Field(b, i) + Field(c, i) + Field(d, i)) / 4;
        return Pack(f[0], f[1], f[2]);
    }
};

// x / j for x ≤ 255 × 255 and 1 ≤ j ≤ 255, as (x × ⌈2^32 / j⌉) >> 32: the
// rounding error adds less than x / 2^32 to the quotient's fraction, which is
// at most (j − 1) / j, so the integer part never moves.
struct ByteReciprocals {
    uint64_t r[256];
    constexpr ByteReciprocals() : r{} {
        for (uint64_t j = 1; j < 256; ++j) r[j] = ((uint64_t{1} << 32) + j - 1) / j;
    }
};
inline constexpr ByteReciprocals kByteReciprocals;
inline uint32_t DivideByte(uint32_t x, int j) {
    return static_cast<uint32_t>((x * kByteReciprocals.r[j]) >> 32);
}

using Codec555 = Codec<2, 10, 5, 5, 5, 0, 5>;
using Codec565 = Codec<2, 11, 5, 5, 6, 0, 5>;
using Codec888 = Codec<3, 16, 8, 8, 8, 0, 8>;
using Codec8888 = Codec<4, 16, 8, 8, 8, 0, 8>;

}  // namespace glyph_codec
