// The timing arithmetic every effect shares. Durations, distances and scales
// come from scripts: products and quotients are formed in 64 bits or in double
// and saturate where they are stored, so no value makes an effect wrap back to
// its start or never reach its end.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace effectmath {

inline uint32_t Saturate(uint64_t v) {
    return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
}

// trunc(v) for v ≥ 0, saturated; NaN and negatives give 0.
inline uint32_t SaturateTrunc(double v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

// a / b as the unsigned division, 1 when it gives 0 (b = 0 included).
inline uint32_t AtLeastOne(uint64_t a, uint64_t b) {
    if (b == 0) return 1;
    return std::max<uint32_t>(Saturate(a / b), 1);
}

// trunc(a / b) in double, at least 1.
inline uint32_t AtLeastOne(double a, double b) { return std::max<uint32_t>(SaturateTrunc(a / b), 1); }

// Steps elapsed since start: the unsigned difference survives the clock's wrap.
inline uint32_t Elapsed(uint32_t now, uint32_t start, uint32_t interval) {
    return (now - start) / std::max<uint32_t>(interval, 1);
}

// k × step, at most limit.
inline uint32_t Level(uint32_t k, uint32_t step, uint32_t limit) {
    return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(k) * step, limit));
}

inline int32_t ClampInt(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace effectmath
