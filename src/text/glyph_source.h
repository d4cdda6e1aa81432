// Where the glyph renderer gets its glyphs: fonts made from a LOGFONT and one
// character drawn with a cell's top-left at a point. The host's fonts serve
// the game; tests put hand-made rasters in their place.
#pragma once

#include <cstdint>

#include "host/graphics/font.h"
#include "host/graphics/gdi.h"

class CGlyphSource {
public:
    virtual ~CGlyphSource() = default;
    // Null when no font can be had; a null font draws nothing.
    virtual HFONT CreateFont(const LOGFONTA& lf) = 0;
    virtual void DeleteFont(HFONT font) = 0;
    // Writes exactly the colour on the glyph's set pixels, clipped to the DC,
    // and nothing else.
    virtual void TextOut(HDC dc, HFONT font, int x, int y, const char* text, int bytes, COLORREF color) = 0;
    // Non-zero while one font request and one character always give the same
    // raster, and another value once that may have changed; 0 for a source
    // whose rasters may change at any time, whose glyphs are then never kept.
    virtual uint64_t RasterGeneration() const { return 0; }
};

// The host layer's fonts.
CGlyphSource* HostGlyphSource();
