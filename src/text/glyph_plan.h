// What a double-size glyph gives each output pixel of its whole cell in the
// layer compositions, kept per font request and character so that a glyph
// drawn again needs neither its raster nor its rings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text/glyph_compose.h"

// One output pixel (x, y) of the cell on which some mode draws: the glyph's
// coverage (anti-aliased mode), the coverage of its rings (anti-aliased and
// edged), whether the block's top-left pixel lies on a ring (edged), and how
// many of the block's four pixels are the glyph's and the inner ring's.
struct GlyphPlanPixel {
    uint16_t x;
    uint16_t y;
    uint8_t coverage;
    uint8_t ringCoverage;
    uint8_t marked;
    uint8_t text;
    uint8_t grey;
};

struct GlyphPlan {
    std::vector<GlyphPlanPixel> pixels;
};

class GlyphPlanCache {
public:
    // Past this many bytes of plans the cache starts over: a page of text in
    // two sizes takes a fraction of it.
    static constexpr size_t kByteLimit = size_t{1} << 20;

    const GlyphPlan* Find(const std::string& key) const {
        const auto it = m_plans.find(key);
        return it == m_plans.end() ? nullptr : &it->second;
    }
    // Keeps the plan under the key; earlier plans stay valid unless the cache
    // started over.
    const GlyphPlan& Add(const std::string& key, GlyphPlan&& plan) {
        const size_t bytes = plan.pixels.size() * sizeof(GlyphPlanPixel) + key.size() + kEntryBytes;
        if (m_nBytes + bytes > kByteLimit) {
            m_plans.clear();
            m_nBytes = 0;
        }
        m_nBytes += bytes;
        GlyphPlan& kept = m_plans[key];
        kept = std::move(plan);
        return kept;
    }

private:
    // What a map entry costs besides its key and pixels, about.
    static constexpr size_t kEntryBytes = 96;
    std::unordered_map<std::string, GlyphPlan> m_plans;
    size_t m_nBytes = 0;
};

// The plan of the glyph in the glyph buffer (double size) over the area, which
// must be the whole cell narrowed to the pixels the glyph can change.
void BuildGlyphPlan(const uint8_t* glyph, const glyph_compose::Area& a, GlyphPlan& plan);
