/*
 * Passes font creation, deletion, drawing and the raster generation straight on to the host
 * layer's font functions. HostGlyphSource hands out one stateless object, built on its first call
 * and owned here, so callers must not delete it.
 */
#include "text/glyph_source.h"

namespace {

class CHostGlyphSource final : public CGlyphSource {
public:
    HFONT CreateFont(const LOGFONTA& lf) override { return host::CreateFontIndirect(lf); }
    void DeleteFont(HFONT font) override { host::DeleteFont(font); }
    void TextOut(HDC dc, HFONT font, int x, int y, const char* text, int bytes, COLORREF color) override {
        host::TextOut(dc, font, x, y, text, bytes, color);
    }
    uint64_t RasterGeneration() const override { return host::FontGeneration(); }
};

}  // namespace

CGlyphSource* HostGlyphSource() {
    static CHostGlyphSource source;
    return &source;
}
