/*
 * Builds a BMP file in memory from a top-down canvas. EncodeBmp works out the final size first,
 * fills a zeroed header through the little-endian writers, then appends the pixel rows and, for
 * Rgb24Alpha, the alpha plane. Canvas::Put sets single pixels and clips at the edges.
 */
#include "bmp_file.h"

namespace demo {

namespace {

constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kInfoHeader = 40;

// Writes in place and never grows the vector, so the bytes must already exist; the shifts make the
// result independent of the machine's byte order.
void Le16(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Le32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

Canvas::Canvas(int w, int h)
    : width(w), height(h), bgr(static_cast<size_t>(w) * h * 3, 0), alpha(static_cast<size_t>(w) * h, 0) {}

void Canvas::Put(int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    // Points off the canvas are dropped, so shapes may run over its edges.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const size_t i = static_cast<size_t>(y) * width + x;
    bgr[i * 3] = b;
    bgr[i * 3 + 1] = g;
    bgr[i * 3 + 2] = r;
    alpha[i] = a;
}

std::vector<uint8_t> EncodeBmp(const Canvas& c, BmpKind kind) {
    const size_t w = static_cast<size_t>(c.width), h = static_cast<size_t>(c.height);
    const bool wide = kind == BmpKind::Argb32;
    // Rounds a 24-bit row up to a multiple of four: 5 pixels give 15 bytes, and 18 & ~3 makes 16,
    // one of them padding.
    const size_t pitch = wide ? w * 4 : (w * 3 + 3) & ~size_t{3};
    const size_t alphaBlock = kind == BmpKind::Rgb24Alpha ? w * h : 0;
    const size_t size = kFileHeader + kInfoHeader + pitch * h + alphaBlock;

    // Header fields not set below, such as the compression type, rely on these zeros.
    std::vector<uint8_t> f(kFileHeader + kInfoHeader, 0);
    f.reserve(size);
    f[0] = 'B';
    f[1] = 'M';
    Le32(f, 2, static_cast<uint32_t>(size));
    Le16(f, 6, alphaBlock ? 1 : 0);
    Le32(f, 10, kFileHeader + kInfoHeader);
    Le32(f, 14, kInfoHeader);
    Le32(f, 18, static_cast<uint32_t>(w));
    Le32(f, 22, static_cast<uint32_t>(h));  // positive: bottom-up rows
    Le16(f, 26, 1);
    Le16(f, 28, wide ? 32 : 24);
    Le32(f, 34, static_cast<uint32_t>(pitch * h));
    Le32(f, 38, 2835);  // 72 dots an inch
    Le32(f, 42, 2835);

    // The test comes before the decrement, so the unsigned counter runs from h - 1 down to 0 and
    // stops without wrapping.
    for (size_t row = h; row-- > 0;) {
        const uint8_t* px = c.bgr.data() + row * w * 3;
        const uint8_t* a = c.alpha.data() + row * w;
        if (wide) {
            for (size_t x = 0; x < w; ++x) {
                f.insert(f.end(), px + x * 3, px + x * 3 + 3);
                f.push_back(a[x]);
            }
        } else {
            f.insert(f.end(), px, px + w * 3);
            f.insert(f.end(), pitch - w * 3, 0);
        }
    }
    if (alphaBlock) {
        for (size_t row = h; row-- > 0;) {
            const uint8_t* a = c.alpha.data() + row * w;
            f.insert(f.end(), a, a + w);
        }
    }
    return f;
}

}  // namespace demo
