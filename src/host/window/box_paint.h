// The picture of one of the layer's message boxes, drawn in software with
// the layer's Japanese font: the text area with its icon, the strip of
// buttons below it showing the focus, the hover and the press, and where no
// window manager frames the box, a frame and a title bar of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "host/graphics/font.h"
#include "host/window/box_layout.h"

namespace host {

// The box's font: the game's proportional gothic, one size for the text and
// every button. Null when no Japanese face can be had.
HFONT CreateBoxFont();
// The cell height of the font (what LayOutBox takes).
int BoxFontCellHeight();

// Draws the whole box into 0x00RRGGBB pixels of layout.width × layout.height,
// rows pitch pixels apart. A null font draws every part but the text.
void PaintBox(uint32_t* pixels, int pitch, const BoxLayout& layout, BoxIcon icon,
              const std::vector<BoxButton>& buttons, const BoxAnswering& state, HFONT font);

// The colours the picture is made of.
struct BoxColours {
    static constexpr uint32_t kText = 0x000000;
    static constexpr uint32_t kPanel = 0xFFFFFF;       // behind the icon and the text
    static constexpr uint32_t kStrip = 0xF0F0F0;       // behind the buttons
    static constexpr uint32_t kStripEdge = 0xDFDFDF;   // the strip's top row
    static constexpr uint32_t kFace = 0xE1E1E1;
    static constexpr uint32_t kBorder = 0xADADAD;
    static constexpr uint32_t kHoverFace = 0xE5F1FB;
    static constexpr uint32_t kPressedFace = 0xCCE4F7;
    static constexpr uint32_t kAccent = 0x0078D7;      // the focused button's frame, the hover's
    static constexpr uint32_t kPressedBorder = 0x005499;
    static constexpr uint32_t kTitleText = 0xFFFFFF;   // on the accent, in the box's own title bar
};

}  // namespace host
