/*
 * Draws a line of text onto a canvas with FreeType. DrawCaption decodes the UTF-8 and walks it
 * twice with the same face: first to measure it and find missing glyphs, then to render each glyph
 * and blend it through Cover. A caption that has no glyph for a character or is too wide is
 * therefore refused before any pixel changes. The face is opened on first use and shared by later
 * captions, so its pixel size is set again on each call.
 */
#include "captions.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/graphics/font.h"
#include "host/text/sj_literal.h"

namespace demo {

namespace {

constexpr int64_t kMinSize = 4;
constexpr int64_t kMaxSize = 200;

// One face for the whole run: every caption of the demo uses it.
struct CaptionFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // Set even when opening fails, so later captions get the stored problem again without another
    // font search.
    bool tried = false;
    std::string problem;

    // The face belongs to the library and has to be released first.
    ~CaptionFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    FT_Face Get(std::string& error) {
        if (!tried) {
            tried = true;
            Open();
        }
        if (!face) error = problem;
        return face;
    }

    void Open() {
        LOGFONTA lf{};
        lf.lfHeight = 24;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        constexpr std::string_view kFace = u8"ＭＳ Ｐゴシック"_sj;
        // The structure was zeroed, so the 15 bytes copied here are followed by a terminator.
        std::memcpy(lf.lfFaceName, kFace.data(), kFace.size());
        // The handle serves only to learn which file the font resolves to; FreeType then opens
        // that file itself.
        HFONT font = host::CreateFontIndirect(lf);
        const std::string file = font ? host::FontFile(font) : std::string();
        if (font) host::DeleteFont(font);
        if (file.empty()) {
            problem = "no Japanese font is installed (fontconfig finds none; fonts-ipafont-gothic has one)";
            return;
        }
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            problem = "FreeType does not start";
            return;
        }
        if (FT_New_Face(library, file.c_str(), 0, &face) != 0) {
            face = nullptr;
            problem = file + ": FreeType cannot open the font";
        }
    }
};

CaptionFace& Face() {
    static CaptionFace face;
    return face;
}

// Code points of UTF-8 text; false at a byte sequence that is not UTF-8.
bool Decode(const std::string& s, std::vector<uint32_t>& out) {
    for (size_t i = 0; i < s.size();) {
        const uint8_t b = static_cast<uint8_t>(s[i]);
        // The lead byte tells how many bytes follow; -1 marks a stray continuation byte or a value
        // that cannot start a sequence.
        const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || s.size() - i <= static_cast<size_t>(extra)) return false;
        // Keeps the lead byte's payload bits. For E3 81 82, extra is 2 and the mask 0x0F, leaving
        // 3; the loop then makes 0xC1 and finally 0x3042.
        uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const uint8_t c = static_cast<uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Lays one pixel of coverage over the canvas: the colour at alpha × coverage
// over what is there, colour and alpha alike ("over" in straight alpha).
void Cover(Canvas& c, int64_t x, int64_t y, const Colour& k, unsigned coverage) {
    if (x < 0 || y < 0 || x >= c.width || y >= c.height || coverage == 0) return;
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x);
    // The old pixel's share shrinks as the new one covers it. Dividing by the combined alpha keeps
    // the colour straight: over a fully transparent pixel, under is 0 and the caption's colour
    // comes out unchanged instead of darkened.
    const double a = k.a / 255.0 * coverage / 255.0, under = c.alpha[i] / 255.0 * (1 - a);
    const double out = a + under;
    // Happens when a fully transparent colour meets a transparent pixel, and avoids dividing by
    // zero.
    if (out <= 0) return;
    const uint8_t src[3] = {k.b, k.g, k.r};
    for (int ch = 0; ch < 3; ++ch)
        c.bgr[i * 3 + ch] = static_cast<uint8_t>(std::lround((src[ch] * a + c.bgr[i * 3 + ch] * under) / out));
    c.alpha[i] = static_cast<uint8_t>(std::lround(out * 255));
}

}  // namespace

bool DrawCaption(Canvas& canvas, const CaptionBox& box, int64_t size, const Colour& colour, const std::string& utf8,
                 CaptionAlign align, std::string& error) {
    if (size < kMinSize || size > kMaxSize) {
        error = "a size outside 4 to 200 pixels";
        return false;
    }
    if (box.w < 0 || box.h < 0) {
        error = "a width or height below 0";
        return false;
    }
    std::vector<uint32_t> text;
    if (!Decode(utf8, text)) {
        error = "the caption is not UTF-8";
        return false;
    }
    FT_Face face = Face().Get(error);
    if (!face) return false;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) {
        error = "the font does not take the size " + std::to_string(size);
        return false;
    }
    int64_t width = 0;  // 26.6
    for (uint32_t cp : text) {
        if (FT_Get_Char_Index(face, cp) == 0 || FT_Load_Char(face, cp, FT_LOAD_DEFAULT) != 0) {
            error = "the font has no glyph for U+" + std::to_string(cp) + " of \"" + utf8 + "\"";
            return false;
        }
        width += face->glyph->advance.x;
    }
    // Rounds up from 64ths of a pixel: 641 units count as 11 pixels.
    const int64_t pixels = (width + 63) / 64;
    if (pixels > box.w) {
        error = "\"" + utf8 + "\" is " + std::to_string(pixels) + " pixels wide, more than its box's " +
                std::to_string(box.w);
        return false;
    }
    const int64_t ascent = (face->size->metrics.ascender + 63) / 64;
    // FreeType gives the descender as a negative number below the baseline, hence the sign change.
    const int64_t descent = (-face->size->metrics.descender + 63) / 64;
    // With y 10, height 40, ascent 20 and descent 4, the baseline is 10 + 8 + 20 = 38.
    const int64_t baseline = box.y + (box.h - (ascent + descent)) / 2 + ascent;
    // Kept in 64ths so that fractions of an advance add up along the line; only each glyph's
    // drawing position is cut to whole pixels.
    int64_t pen = (align == CaptionAlign::Centre ? box.x + (box.w - pixels) / 2 : box.x) * 64;
    for (uint32_t cp : text) {
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) {
            error = "the font cannot draw U+" + std::to_string(cp);
            return false;
        }
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        const int64_t left = pen / 64 + g->bitmap_left, top = baseline - g->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            // The pitch is signed, so the row is made signed before multiplying.
            const unsigned char* line = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
            for (unsigned col = 0; col < bm.width; ++col) {
                // A monochrome bitmap packs eight pixels a byte, leftmost in the highest bit, and
                // is widened to 0 or 255.
                const unsigned coverage =
                    bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((line[col / 8] >> (7 - col % 8)) & 1) * 255 : line[col];
                Cover(canvas, left + col, top + row, colour, coverage);
            }
        }
        pen += g->advance.x;
    }
    return true;
}

}  // namespace demo
