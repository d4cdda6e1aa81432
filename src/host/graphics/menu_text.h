// The menu bar's text, drawn with the layer's fonts.
#pragma once

namespace host {

// Makes the menu bar measure and draw its texts with a Japanese gothic.
void InstallMenuFontPainter();
// The face it asks for (CP932), regular.
const char* MenuBarFace();

}  // namespace host
