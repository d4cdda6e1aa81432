// Where the water ripple takes each pixel from, by its own formulas: rings
// about the centre (400, 300), displaced sideways only.
#pragma once

#include <algorithm>
#include <cmath>

namespace effecttest {

// The column the water with strength d and wave offset p shows at (x, y).
inline int RippledFrom(int d, int p, int x, int y) {
    const int bx = x & ~1, by = y & ~1;
    const int ring = static_cast<int>(std::trunc(std::sqrt(double((400 - bx) * (400 - bx) + (by - 300) * (by - 300))) * 0.5)) * 32;
    const int wave = static_cast<int>(std::trunc((std::sin(((ring + p) & 0x3FF) * 2 * M_PI / 1024) + 1) * 127));
    const int dx = d * (wave - 128) / 255;
    return std::clamp(bx + dx, 0, 798) + (x - bx);
}

}  // namespace effecttest
