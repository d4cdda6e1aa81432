// A colour as three 8-bit channels, as tests read it back from a surface or
// write it into a picture; compared whole and printed by gtest as (r, g, b).
#pragma once

#include <ostream>

namespace testsupport {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

}  // namespace testsupport
