/*
 * Checks the pixel tests and the byte division behind glyph drawing on small buffers whose answers
 * can be counted by hand. Buffer sets chosen pixels, and Coverage, ClassifyEdge and AnyNeighbour
 * are then asked about positions around them. The division is compared with the plain operator
 * over its whole input range instead of by samples.
 */
#include "text/glyph_raster.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "text/glyph_pixel_codec.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

// A glyph buffer with the given pixels set, as the glyph renderer sees one.
std::vector<uint8_t> Buffer(const Points& set) {
    // A pixel takes three bytes and only its first is set, so (20, 20) is byte 20 * kPitch + 60.
    // Points are not range checked: they must lie within the buffer.
    std::vector<uint8_t> b(static_cast<size_t>(glyph_raster::kPitch) * glyph_raster::kHeight, 0);
    for (auto [x, y] : set) b[static_cast<size_t>(y) * glyph_raster::kPitch + x * 3] = 1;
    return b;
}

// One pattern of set pixels and the count Coverage must give at its centre.
struct CoverageCase {
    const char* label;
    Points set;  // relative to the centre (20, 20)
    int expected;
};

// The seven samples are the 3 x 3 block without NW and SE, one point each. One more point comes
// when the centre and both pixels of an opposite pair are set, and it is given once however many
// pairs there are: the solid block has four pairs and gets 7 + 1 = 8. NW and SE are no samples but
// still form a pair, so with the centre they give 1 + 1 = 2.
TEST(GlyphRasterTest, CoverageCountsSevenSamplesAndOneForAnOppositePair) {
    const std::vector<CoverageCase> cases = {
        {"empty", {}, 0},
        {"centre alone", {{0, 0}}, 1},
        {"solid 3 x 3", {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}, 8},
        {"centre with west and east", {{0, 0}, {-1, 0}, {1, 0}}, 4},
        {"north and south without the centre", {{0, -1}, {0, 1}}, 2},
        {"centre with NW and SE: only the pair's bonus", {{0, 0}, {-1, -1}, {1, 1}}, 2},
        {"centre with NE and SW", {{0, 0}, {1, -1}, {-1, 1}}, 4},
        {"NW alone is not sampled", {{-1, -1}}, 0},
        {"SE alone is not sampled", {{1, 1}}, 0},
        {"NE alone", {{1, -1}}, 1},
        {"centre and north only", {{0, 0}, {0, -1}}, 2},
        {"two samples away is outside", {{2, 0}, {0, 2}}, 0},
    };
    for (const CoverageCase& c : cases) {
        SCOPED_TRACE(c.label);
        Points abs;
        // Moves the pattern well inside the buffer, so that the neighbours of the centre exist.
        for (auto [dx, dy] : c.set) abs.push_back({20 + dx, 20 + dy});
        const auto b = Buffer(abs);
        EXPECT_EQ(glyph_raster::Coverage(b.data(), 20, 20), c.expected);
    }
}

TEST(GlyphRasterTest, ASinglePixelHasFourInnerAndFourOuterRingPixels) {
    const auto b = Buffer({{20, 20}});
    int inner = 0, outer = 0, glyph = 0;
    // Scans five pixels out on each side, well past the outer ring at distance two, so a ring
    // pixel set too far out would show in the totals.
    for (int y = 15; y <= 25; ++y)
        for (int x = 15; x <= 25; ++x) {
            switch (glyph_raster::ClassifyEdge(b.data(), x, y)) {
                case glyph_raster::kEdgeGlyph: ++glyph; break;
                case glyph_raster::kEdgeInner: ++inner; break;
                case glyph_raster::kEdgeOuter: ++outer; break;
                default: break;
            }
        }
    EXPECT_EQ(glyph, 1);
    EXPECT_EQ(inner, 4);
    EXPECT_EQ(outer, 4);
    // The rings run along the axes: one step away is inner, two steps outer, three steps empty,
    // and a diagonal neighbour such as (21, 21) belongs to neither.
    const std::vector<std::pair<std::pair<int, int>, glyph_raster::EdgeClass>> expected = {
        {{20, 20}, glyph_raster::kEdgeGlyph}, {{21, 20}, glyph_raster::kEdgeInner},
        {{20, 19}, glyph_raster::kEdgeInner}, {{22, 20}, glyph_raster::kEdgeOuter},
        {{20, 18}, glyph_raster::kEdgeOuter}, {{21, 21}, glyph_raster::kEdgeEmpty},
        {{19, 19}, glyph_raster::kEdgeEmpty}, {{23, 20}, glyph_raster::kEdgeEmpty},
    };
    for (const auto& [p, cls] : expected) {
        SCOPED_TRACE(std::to_string(p.first) + "," + std::to_string(p.second));
        EXPECT_EQ(glyph_raster::ClassifyEdge(b.data(), p.first, p.second), cls);
    }
    // A glyph pixel's inner ring wins over another's outer ring.
    const auto two = Buffer({{20, 20}, {22, 20}});
    EXPECT_EQ(glyph_raster::ClassifyEdge(two.data(), 21, 20), glyph_raster::kEdgeInner);
    // The one-pixel outline sees all eight neighbours, diagonals included.
    EXPECT_TRUE(glyph_raster::AnyNeighbour(b.data(), 21, 21));
    // Two steps away is outside this outline, though ClassifyEdge calls the same pixel outer.
    EXPECT_FALSE(glyph_raster::AnyNeighbour(b.data(), 22, 20));
}

// The blends divide sums of two byte products by their weight; every such
// quotient, against the plain division.
TEST(GlyphCodecTest, DivideByteIsTheQuotientForEveryBlendSum) {
    // Divisors start at 1, as 0 has no quotient. The sums run to 255 * 255 = 65025, the most two
    // byte products reach when their weights add up to 255.
    for (int j = 1; j < 256; ++j) {
        uint32_t wrong = 0, first = 0;
        for (uint32_t x = 0; x <= 255u * 255u; ++x)
            if (glyph_codec::DivideByte(x, j) != x / static_cast<uint32_t>(j) && wrong++ == 0) first = x;
        // One assertion for a divisor, not one for a sum: 255 divisors by 65026 sums make over 16
        // million comparisons, and a fault would flood the log. wrong++ == 0 keeps the first bad
        // sum for the message.
        ASSERT_EQ(wrong, 0u) << "divisor " << j << ", first at " << first;
    }
}

}  // namespace
