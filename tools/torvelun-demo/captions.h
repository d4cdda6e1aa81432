// Captions on the demo's pictures: UTF-8 text drawn anti-aliased with the
// Japanese face the game itself resolves for "ＭＳ Ｐゴシック" (through
// fontconfig, normally IPA P Gothic), so that the buttons read in the same
// type as the story.
#pragma once

#include <string>

#include "bmp_file.h"
#include "recipe_file.h"

namespace demo {

enum class CaptionAlign { Centre, Left };

struct CaptionBox {
    int64_t x, y, w, h;
};

// Draws the text in one line inside the box, centred vertically on the face's
// line and, by align, centred or at the box's left edge; the glyphs' coverage
// is laid over the picture at the colour's alpha. False with error when no
// Japanese face is installed, a character has no glyph in it, the size is out
// of 4 to 200 pixels or the line is wider than the box.
bool DrawCaption(Canvas& canvas, const CaptionBox& box, int64_t size, const Colour& colour, const std::string& utf8,
                 CaptionAlign align, std::string& error);

}  // namespace demo
