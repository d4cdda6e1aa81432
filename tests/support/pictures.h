// Pictures of one colour for the archives the fixtures build: where a test
// needs a picture to be there, or a colour to tell which one was drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "support/bmp_writer.h"
#include "support/colour.h"

namespace testsupport {

// A picture of one colour; with alpha >= 0 an alpha plane holding alpha
// everywhere, or, with a split column, alpha left of it and 0 from it on.
BmpPicture SolidPicture(int w, int h, Rgb c, int alpha = -1, int splitColumn = -1);
// The same as the 24-bit file the picture archive holds.
std::vector<uint8_t> SolidBmp(int w, int h, Rgb c, int alpha = -1, int splitColumn = -1);

}  // namespace testsupport
