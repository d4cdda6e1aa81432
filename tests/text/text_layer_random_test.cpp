// The layer compositions of anti-aliased, edged and both modes on random
// rasters, cells and positions, against the rules written out pixel by pixel
// on the raster as drawn: the glyph's rings over the whole clipped cell, the
// block means and the straight blend with an exact division.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "renderer_fixture.h"
#include "text/glyph_raster.h"

namespace rendertest {
namespace {

// Where each colour channel sits in a raw pixel, indexed 0 red, 1 green, 2 blue: the right shift
// that brings it down and its width in bits. grey is already packed in the same format and is used
// for the inner edge ring.
struct Fields {
    int shift[3];
    int bits[3];
    uint32_t grey;
};

// The two 8-bit layouts place their channels alike and differ only in the grey; kPixelFormatGdi
// takes the default branch.
Fields FieldsOf(PixelFormat f) {
    switch (f) {
        case kPixelFormat555: return {{10, 5, 0}, {5, 5, 5}, 0x3DEF};
        case kPixelFormat565: return {{11, 5, 0}, {5, 6, 5}, 0x7BEF};
        case kPixelFormat8888: return {{16, 8, 0}, {8, 8, 8}, 0xAAAAAA};
        default: return {{16, 8, 0}, {8, 8, 8}, 0x808080};
    }
}

// The value keeps its own width and is not widened to 8 bits: in 565, channel 1 of 0x7BEF is 31
// out of 63.
uint32_t FieldOf(const Fields& f, uint32_t v, int c) { return (v >> f.shift[c]) & ((1u << f.bits[c]) - 1); }

// One layer pixel as the rules make it.
struct Pixel {
    uint32_t raw;
    uint8_t alpha;
};

// Lays colour m8 with weight q over p. The old pixel keeps weight s, so q = 127 over alpha 255
// gives s = 128, j = 255, and a channel of 200 under 100 becomes (200 x 128 + 100 x 127) / 255 =
// 150. Over alpha 0 the new colour stands alone with alpha q. q must not be 0, or j could be 0 and
// the division fail; callers skip pixels without coverage.
void RefOver(const Fields& f, Pixel& p, const uint32_t m8[3], int q) {
    const int s = (255 - q) * p.alpha / 255;
    const int j = q + s;
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        // Widening fills the low bits with zeros, so a full 5-bit channel counts as 248, not 255.
        const uint32_t old8 = FieldOf(f, p.raw, c) << (8 - f.bits[c]);
        const uint32_t v = (old8 * static_cast<uint32_t>(s) + m8[c] * static_cast<uint32_t>(q)) / static_cast<uint32_t>(j);
        out |= (v >> (8 - f.bits[c])) << f.shift[c];
    }
    p.raw = out;
    p.alpha = static_cast<uint8_t>(j);
}

TEST_F(RendererTest, LayerCompositionsOfRandomRastersFollowTheRules) {
    // A fixed seed makes a failing trial repeatable; one more or one fewer pick shifts all later
    // cases.
    std::mt19937 rng(20);
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    constexpr int kLayerW = 48, kLayerH = 36;
    std::vector<uint8_t> buffer(static_cast<size_t>(glyph_raster::kPitch) * glyph_raster::kHeight);
    for (PixelFormat format : Formats()) {
        const Fields fields = FieldsOf(format);
        for (int trial = 0; trial < 24; ++trial) {
            // Each mode gets 8 of the 24 trials per format.
            const int mode = trial % 3 == 0 ? 2 : trial % 3 == 1 ? 3 : 4;
            const int c = pick(2, 12), h = pick(2, 16);
            // The cell is 2c wide and h high, so both ends of these ranges put it wholly outside
            // the layer, where nothing may change.
            const int x = pick(-2 * c, kLayerW), y = pick(-h, kLayerH);
            const int r = pick(0, 255), g = pick(0, 255), b = pick(0, 255);
            SCOPED_TRACE(FormatName(format) + " mode " + std::to_string(mode) + " trial " + std::to_string(trial));
            Use(format);
            // A raster over the whole cleared double-size area, about a third set.
            Points raster;
            std::fill(buffer.begin(), buffer.end(), 0);
            for (int v = -8; v < 2 * h + 8; ++v)
                for (int u = -8; u < 4 * c + 8; ++u)
                    if (pick(0, 2) == 0) {
                        raster.push_back({u, v});
                        // Raster pixels are three bytes apart and offset by the 8-pixel margin,
                        // which keeps neighbour lookups at -1 inside the buffer.
                        buffer[static_cast<size_t>(8 + v) * glyph_raster::kPitch + 3 * (8 + u)] = 1;
                    }
            glyphs.points = raster;
            auto s = Surface(kLayerW, kLayerH);
            std::vector<Pixel> expect(static_cast<size_t>(kLayerW) * kLayerH);
            for (int py = 0; py < kLayerH; ++py)
                for (int px = 0; px < kLayerW; ++px) {
                    const uint32_t raw = static_cast<uint32_t>(rng()) & (format == kPixelFormat555   ? 0x7FFFu
                                                                         : format == kPixelFormat565 ? 0xFFFFu
                                                                                                     : 0xFFFFFFFFu);
                    SetRaw(*s, px, py, raw);
                    Alpha(*s, px, py) = static_cast<uint8_t>(pick(0, 3) == 0 ? 0 : pick(0, 255));
                    // Read back from the surface, so pixels the drawing leaves alone are compared
                    // with what it really held.
                    expect[static_cast<size_t>(py) * kLayerW + px] = {Raw(*s, px, py), Alpha(*s, px, py)};
                }

            // The clipped cell, in output pixels relative to (x, y).
            const int X0 = std::max(0, -x), X1 = std::min(2 * c, kLayerW - x);
            const int Y0 = std::max(0, -y), Y1 = std::min(h, kLayerH - y);
            // Not limited to the clipped cell: in mode 2, glyph pixels beyond the clip still add
            // coverage.
            const auto set = [&](int u, int v) { return glyph_raster::Sample(buffer.data(), 8 + u, 8 + v); };
            // Marks and the edge image over the clipped cell's double-size pixels.
            const auto inside = [&](int u, int v) { return u >= 2 * X0 && u < 2 * X1 && v >= 2 * Y0 && v < 2 * Y1; };
            // Outside the clipped cell nothing is marked, though the classification inside it is
            // given the whole raster.
            const auto ring = [&](int u, int v) {
                return inside(u, v) ? glyph_raster::ClassifyEdge(buffer.data(), 8 + u, 8 + v) : glyph_raster::kEdgeEmpty;
            };
            // Scaled by the channel's maximum, not shifted: 200 in 5 bits is 200 x 31 / 255 = 24,
            // where a shift would give 25.
            const uint32_t text = (static_cast<uint32_t>(r) * ((1u << fields.bits[0]) - 1) / 255) << fields.shift[0] |
                                  (static_cast<uint32_t>(g) * ((1u << fields.bits[1]) - 1) / 255) << fields.shift[1] |
                                  (static_cast<uint32_t>(b) * ((1u << fields.bits[2]) - 1) / 255) << fields.shift[2];
            const auto work = [&](int u, int v) {
                switch (ring(u, v)) {
                    case glyph_raster::kEdgeGlyph: return text;
                    case glyph_raster::kEdgeInner: return fields.grey;
                    default: return 0u;
                }
            };
            for (int Y = Y0; Y < Y1; ++Y)
                for (int X = X0; X < X1; ++X) {
                    Pixel& p = expect[static_cast<size_t>(y + Y) * kLayerW + (x + X)];
                    const int u = 2 * X, v = 2 * Y;
                    if (mode == 2) {
                        // Seven samples count one each: the centre, its four sides, upper right
                        // and lower left. A set centre between two set opposite neighbours adds
                        // one, the only place the other diagonal counts, so k is at most 8.
                        // Centre, left and right give 3 + 1 = 4.
                        int k = set(u, v) + set(u, v - 1) + set(u, v + 1) + set(u - 1, v) + set(u + 1, v) +
                                set(u + 1, v - 1) + set(u - 1, v + 1);
                        if (set(u, v) && ((set(u, v - 1) && set(u, v + 1)) || (set(u - 1, v) && set(u + 1, v)) ||
                                          (set(u + 1, v - 1) && set(u - 1, v + 1)) ||
                                          (set(u - 1, v - 1) && set(u + 1, v + 1))))
                            ++k;
                        if (!k) continue;
                        const uint32_t m8[3] = {static_cast<uint32_t>(r), static_cast<uint32_t>(g),
                                                static_cast<uint32_t>(b)};
                        // For k = 4 the weight is 127 in the GDI format and 191 in the others; k =
                        // 8 gives 255 in both.
                        RefOver(fields, p, m8, format == kPixelFormatGdi ? (k * 255) >> 3 : ((k + 8) * 255) >> 4);
                        continue;
                    }
                    uint32_t mean = 0;
                    for (int ch = 0; ch < 3; ++ch) {
                        // Summed channel by channel so no carry spills into a neighbouring
                        // channel; unmarked pixels of the block count as black.
                        const uint32_t sum = FieldOf(fields, work(u, v), ch) + FieldOf(fields, work(u + 1, v), ch) +
                                             FieldOf(fields, work(u, v + 1), ch) +
                                             FieldOf(fields, work(u + 1, v + 1), ch);
                        mean |= (sum / 4) << fields.shift[ch];
                    }
                    const auto marked = [&](int uu, int vv) { return ring(uu, vv) != glyph_raster::kEdgeEmpty ? 1 : 0; };
                    if (mode == 3) {
                        // The block's top-left pixel alone decides; marks on the other three only
                        // affect the mean.
                        if (!marked(u, v)) continue;
                        p = {mean, 255};
                        continue;
                    }
                    // The same weighting as mode 2, but over ring marks, so neighbours beyond the
                    // clip count as empty.
                    int k = marked(u, v) + marked(u, v - 1) + marked(u, v + 1) + marked(u - 1, v) + marked(u + 1, v) +
                            marked(u + 1, v - 1) + marked(u - 1, v + 1);
                    if (marked(u, v) && ((marked(u, v - 1) && marked(u, v + 1)) || (marked(u - 1, v) && marked(u + 1, v)) ||
                                         (marked(u + 1, v - 1) && marked(u - 1, v + 1)) ||
                                         (marked(u - 1, v - 1) && marked(u + 1, v + 1))))
                        ++k;
                    if (!k) continue;
                    uint32_t m8[3];
                    for (int ch = 0; ch < 3; ++ch) m8[ch] = FieldOf(fields, mean, ch) << (8 - fields.bits[ch]);
                    // Unlike mode 2, this weight is the same for every format.
                    RefOver(fields, p, m8, (k * 255) >> 3);
                }

            renderer->SetSize(c, h);
            renderer->SetColor(r, g, b);
            renderer->SetMode(mode);
            renderer->SetPos(x, y);
            ASSERT_EQ(renderer->DrawToLayer(s.get(), "A"), 1);
            // The whole layer is compared, so a write outside the cell fails too.
            for (int py = 0; py < kLayerH; ++py)
                for (int px = 0; px < kLayerW; ++px) {
                    const Pixel& e = expect[static_cast<size_t>(py) * kLayerW + px];
                    ASSERT_EQ(Raw(*s, px, py), e.raw) << std::hex << px << "," << py;
                    ASSERT_EQ(Alpha(*s, px, py), e.alpha) << px << "," << py;
                }
        }
    }
}

}  // namespace
}  // namespace rendertest
