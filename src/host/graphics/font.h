// Fonts for CP932 text on the layer's DCs, standing in for GDI's font objects:
// a face name resolves through an alias table and fontconfig to an installed
// Japanese face, FreeType scales it so that a positive height is the cell
// height, and characters are drawn bilevel in one colour at a cell's top-left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/graphics/gdi.h"
#include "host/window/win_types.h"

constexpr int LF_FACESIZE = 32;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// The font request, field for field as the system fills it. A positive
// height is the cell height in pixels; 0 or a negative one is the em height.
struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];  // CP932, zero-terminated
};
static_assert(sizeof(LOGFONTA) == 60);
static_assert(offsetof(LOGFONTA, lfFaceName) == 28);

namespace host {
class Font;
}
using HFONT = host::Font*;

namespace host {

// Null only when no Japanese face can be opened at all (logged once). A
// weight of 600 or more takes the face's bold style, or emboldens the regular
// one where there is none.
HFONT CreateFontIndirect(const LOGFONTA& lf);

// Starts reading fontconfig's configuration and caches (some 10 ms of files)
// on a thread of its own, then finds and opens the regular faces named, so
// that the first fonts find them ready. Call it once the window system has
// started: that start sets the process's locale for a moment, which
// fontconfig reads. Without it the first font reads them itself. Any other
// call of this file's waits for that thread to be done.
void PrepareFontsInBackground(std::vector<std::string> regularFacesCp932 = {});
// Waits for that thread, if one runs: a start that ends before its first
// font (a missing archive) leaves no thread of its own reading the process's
// environment and files behind it.
void EndPreparingFonts();
bool DeleteFont(HFONT font);

// Draws the CP932 text (usually one character of one or two bytes) with the
// cell's top-left at (x, y): every set pixel of the bilevel glyph becomes
// exactly the colour, nothing else is written, and the glyph is clipped at the
// DC's bounds. The pen advances by each glyph's advance. Bytes that do not
// decode, and a null DC or font, draw nothing. FALSE only for a null DC or font.
BOOL TextOut(HDC dc, HFONT font, int x, int y, const char* cp932, int bytes, COLORREF color);

struct TextExtent {
    int cx;  // the sum of the advances
    int cy;  // the cell height
};
// The extent of the text as TextOut would draw it; {0, 0} for a null font.
TextExtent GetTextExtent(HFONT font, const char* cp932, int bytes);

// What a font was resolved to: fontconfig's family name (UTF-8), the file and
// whether its bold is synthesised.
std::string FontFamily(HFONT font);
std::string FontFile(HFONT font);
bool FontIsSyntheticBold(HFONT font);

// Starts at 1 and changes whenever a font request may resolve to another
// face than before (SetFontFileFilter): while it stays, one request and one
// character always draw the same raster.
uint64_t FontGeneration();

// Test hook: files for which the filter answers false count as missing.
// Setting or clearing it (an empty function) drops every cached resolution
// and face, and re-arms the one log line; fonts made before must be deleted
// first.
void SetFontFileFilter(std::function<bool(const std::string& path)> usable);

}  // namespace host
