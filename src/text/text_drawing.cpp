/*
 * Draws strings and whole message pages one character at a time through the game's text renderer,
 * using the player's text settings. The string functions end in DrawString, which splits the text
 * into one- and two-byte characters and moves a pen along. DrawMessagePage instead takes positions
 * and sizes from the page's cells, so the layout must have run before it. Both build a TextPen for
 * the call, which sets up the renderer and handles read colour and shadow. Opaque strings go
 * straight to the surface and mark what they change; everything else goes to the layer.
 */
#include "text/text_drawing.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "game/game_app.h"
#include "game/game_system.h"
#include "host/text/encoding.h"
#include "platform/draw/direct_draw_surface.h"
#include "text/icon_list.h"
#include "text/message_page.h"
#include "text/text_renderer.h"

namespace {

// A picture of 25 pixels fills a cell's width at this scale.
constexpr int kPictureSide = 25;
constexpr int kNaturalScale = 1024;
// Edged text drawn opaquely has a one-pixel outline at single size that the
// renderer copies back up to three pixels beyond the cells on every side.
constexpr int kEdgedMode = 3;
constexpr int kOutlineReach = 3;

// The player's text settings as one draw call uses them, and the renderer
// set up for the call.
class TextPen {
public:
    // The weight holds for the whole call and is set here; mode, colour, size, position and face
    // are set again for each character in Draw.
    TextPen(CTextRenderer& renderer, const CGameSystem& system, bool opaque)
        : m_Renderer(renderer), m_pSettings(&system.GetSystemData().GetSettings()), m_bOpaque(opaque) {
        const SystemSettings& s = *m_pSettings;
        m_bPageRead = system.GetSystemData().GetPageRead() == 1;
        const bool antiAlias = s.nAntiAlias != 0;
        const bool edge = s.nEdge != 0;
        // Both settings on give 4, anti-aliasing alone 2, the edge alone 3, neither 0. The shadow
        // ignores the edge setting, so its mode is 2 or 0.
        m_nTextMode = antiAlias && edge ? 4 : antiAlias ? 2 : edge ? 3 : 0;
        m_nShadowMode = antiAlias ? 2 : 0;
        // Widened before the multiplication so that a huge setting cannot overflow: 1 and above
        // give 10, 0 and below give 0.
        m_Renderer.SetWeight(static_cast<int>(std::clamp<int64_t>(int64_t{s.nBold} * 10, 0, 10)));
    }

    const SystemSettings& Settings() const { return *m_pSettings; }

    // The read-text colour replaces the colour for text already read.
    void ApplyReadColor(int readFlag, int& red, int& green, int& blue) const {
        // All three must hold, the caller's flag, the page's read state and the player's switch;
        // otherwise the colour stays as it came in.
        if (readFlag == 1 && m_bPageRead && m_pSettings->nReadColorOn == 1) {
            red = m_pSettings->readColor[0];
            green = m_pSettings->readColor[1];
            blue = m_pSettings->readColor[2];
        }
    }

    // One character (terminated), its shadow first when the settings ask.
    void Character(CDirectDrawSurface* surface, const char* ch, int x, int y, int w, int h, int red, int green,
                   int blue, bool withShadow) {
        // Black, two pixels right and down, and drawn first so that the character covers it where
        // they overlap.
        if (withShadow && m_pSettings->nShadow == 1) Draw(surface, ch, m_nShadowMode, x + 2, y + 2, w, h, 0, 0, 0);
        Draw(surface, ch, m_nTextMode, x, y, w, h, red, green, blue);
    }

private:
    void Draw(CDirectDrawSurface* surface, const char* ch, int mode, int x, int y, int w, int h, int red, int green,
              int blue) {
        // Set in full each time, because a shadow and its character differ in mode, colour and
        // position.
        m_Renderer.SetMode(mode);
        m_Renderer.SetColor(red, green, blue);
        m_Renderer.SetSize(w, h);
        m_Renderer.SetPos(x, y);
        m_Renderer.SetFace(m_pSettings->szFace);
        if (m_bOpaque) {
            m_Renderer.DrawToSurface(surface, ch);
            MarkCharacter(surface, x, y, w, h, mode == kEdgedMode ? kOutlineReach : 0);
        } else {
            m_Renderer.DrawToLayer(surface, ch);
        }
    }

    // Opaque text lands on pictures that may be the back buffer, and the
    // renderer does not mark what it changes: 2 cells wide from the position,
    // widened on every side by the reach of an edged outline.
    static void MarkCharacter(CDirectDrawSurface* surface, int x, int y, int w, int h, int reach) {
        // With x 10, w 22 and reach 3 the marked span is 7 to 57. The 64-bit sums keep positions
        // near the int limits from wrapping, and a character wholly outside the surface leaves an
        // empty span that is not marked.
        const int64_t left = std::max<int64_t>(int64_t{x} - reach, 0), top = std::max<int64_t>(int64_t{y} - reach, 0);
        const int64_t right = std::min<int64_t>(int64_t{x} + 2 * int64_t{w} + reach, surface->GetWidth());
        const int64_t bottom = std::min<int64_t>(int64_t{y} + h + reach, surface->GetHeight());
        if (left < right && top < bottom)
            surface->AddDirtyRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                                  static_cast<int>(bottom));
    }

    // The renderer and the settings are borrowed from the game and must outlive the pen, which
    // lasts for one draw call.
    CTextRenderer& m_Renderer;
    const SystemSettings* m_pSettings;
    bool m_bOpaque;
    bool m_bPageRead;
    int m_nTextMode;
    int m_nShadowMode;
};

// The bytes of the character at pos (0 at the end, or for a lead byte whose
// follower is the terminator).
size_t CharacterAt(const char* text, size_t pos) {
    if (text[pos] == '\0') return 0;
    if (host::IsLeadByte(text[pos])) return text[pos + 1] != '\0' ? 2 : 0;
    return 1;
}

// The comparison is strict: on an 800-pixel surface a 22-pixel cell at 777 passes and one at 778
// does not. Left and top are not tested, so a negative position passes.
bool EndsInside(CDirectDrawSurface* surface, int64_t x, int64_t y, int64_t w, int64_t h) {
    return x + w < surface->GetWidth() && y + h < surface->GetHeight();
}

int DrawString(CDirectDrawSurface* surface, const char* text, int x, int y, int cellWidth, int cellHeight, int red,
               int green, int blue, int readFlag, bool opaque) {
    if (!surface) return 0;
    // Null text counts as nothing to draw, not as a failure.
    if (!text) return 1;
    CGameApp* app = GetGameApp();
    TextPen pen(*app->GetTextRenderer(), *app->GetGameSystem(), opaque);
    pen.ApplyReadColor(readFlag, red, green, blue);
    int64_t penX = x;
    for (size_t pos = 0;;) {
        const size_t n = CharacterAt(text, pos);
        if (n == 0) break;
        char ch[3] = {text[pos], n == 2 ? text[pos + 1] : '\0', '\0'};
        // Has to come before the fit test, whose continue would otherwise meet the same character
        // forever.
        pos += n;
        // A character that does not fit leaves the pen where it is.
        if (!EndsInside(surface, penX, y, cellWidth, cellHeight)) continue;
        pen.Character(surface, ch, static_cast<int>(penX), y, cellWidth, cellHeight, red, green, blue, true);
        // A one-byte character advances by half a cell, 11 of 22 pixels, though the fit test asks
        // for a full cell. Since the pen stays put after a misfit, every later character of the
        // string fails the test too.
        penX += n == 2 ? cellWidth : cellWidth / 2;
    }
    return 1;
}

void DrawPicture(CDirectDrawSurface* surface, CGameApp& app, const MessageChar& cell, int x, int y) {
    char file[32];
    // An index the icon list has no file for leaves the cell blank.
    if (!app.GetGameSystem()->GetIconList().GetFile(cell.nPictureIndex, file)) return;
    CDirectDrawSurface picture;
    if (picture.Load(file, app.GetPictureArchive()) == 0) {
        // A cell 25 wide gives 1024, one 22 wide gives 901. The width may come from a save file,
        // hence the 64-bit product and the clamp.
        const int64_t scale = int64_t{cell.nWidth} * kNaturalScale / kPictureSide;
        surface->ZoomAlphaBlt(x, y, &picture, static_cast<int>(std::clamp<int64_t>(scale, INT32_MIN, INT32_MAX)));
    }
    picture.Free();
}

}  // namespace

int DrawTextString(CDirectDrawSurface* surface, const char* text, int x, int y, int cellWidth, int cellHeight,
                   int red, int green, int blue, int readFlag) {
    return DrawString(surface, text, x, y, cellWidth, cellHeight, red, green, blue, readFlag, false);
}

int DrawTextStringSized(CDirectDrawSurface* surface, const char* text, int x, int y, int cellWidth,
                        int cellHeight, int red, int green, int blue, int readFlag) {
    return DrawTextString(surface, text, x, y, cellWidth, cellHeight, red, green, blue, readFlag);
}

int DrawTextString22(CDirectDrawSurface* surface, const char* text, int x, int y, int red, int green, int blue,
                     int readFlag) {
    return DrawTextString(surface, text, x, y, 22, 22, red, green, blue, readFlag);
}

// The only entry here that draws opaquely; CSelect::Draw uses it for the row texts.
int DrawTextStringOpaque22(CDirectDrawSurface* surface, const char* text, int x, int y, int red, int green,
                           int blue, int readFlag) {
    return DrawString(surface, text, x, y, 22, 22, red, green, blue, readFlag, true);
}

int DrawMessagePage(CDirectDrawSurface* surface, const MessagePage& page, int xOffset, int yOffset, int readFlag) {
    if (!surface) return 0;
    CGameApp* app = GetGameApp();
    TextPen pen(*app->GetTextRenderer(), *app->GetGameSystem(), false);
    const SystemSettings& settings = pen.Settings();
    // The reader has checked the range, so speaker >= 0 is the only test needed before it indexes
    // nameColors.
    const int32_t speaker = PageSpeakerColor(page);
    const int32_t count = PageCellCount(page);
    for (int32_t i = 0; i < count; ++i) {
        const MessageChar& cell = page.cells[i];
        const int64_t x = int64_t{cell.nX} + xOffset;
        const int64_t y = int64_t{cell.nY} + yOffset;
        if (!EndsInside(surface, x, y, cell.nWidth, cell.nHeight) || IsLineBreakCell(cell)) continue;
        // The test above bounds the position from above only.
        if (x < INT32_MIN || y < INT32_MIN) continue;
        // Tested before the text is read, because a picture cell carries a mark character as its
        // text, which would otherwise be drawn.
        if (IsPictureCell(cell)) {
            DrawPicture(surface, *app, cell, static_cast<int>(x), static_cast<int>(y));
            continue;
        }
        const std::string_view text = CellText(cell);
        if (text.empty()) continue;
        int red = cell.red, green = cell.green, blue = cell.blue;
        if (speaker >= 0 && settings.bSpeakerColors == 1) {
            red = settings.nameColors[speaker][0];
            green = settings.nameColors[speaker][1];
            blue = settings.nameColors[speaker][2];
        }
        // Comes after the speaker colour, so the read colour wins when both apply.
        pen.ApplyReadColor(readFlag, red, green, blue);
        char ch[3] = {text[0], text.size() == 2 ? text[1] : '\0', '\0'};
        pen.Character(surface, ch, static_cast<int>(x), static_cast<int>(y), cell.nWidth, cell.nHeight, red, green,
                      blue, true);
    }
    // Ruby is drawn after the cells, in white and without a shadow; neither the speaker colour nor
    // the read colour touches it.
    const int32_t glyphs = PageRubyGlyphCount(page);
    for (int32_t i = 0; i < glyphs; ++i) {
        const MessageChar& glyph = page.rubyGlyphs[i];
        const std::string_view text = CellText(glyph);
        if (text.empty()) continue;
        char ch[3] = {text[0], text.size() == 2 ? text[1] : '\0', '\0'};
        // Ruby does not pass through EndsInside, so the sum needs a limit at both ends before it
        // is narrowed to int.
        const int64_t x = std::clamp<int64_t>(int64_t{glyph.nX} + xOffset, INT32_MIN, INT32_MAX);
        const int64_t y = std::clamp<int64_t>(int64_t{glyph.nY} + yOffset, INT32_MIN, INT32_MAX);
        pen.Character(surface, ch, static_cast<int>(x), static_cast<int>(y), glyph.nWidth, glyph.nHeight, 255, 255,
                      255, false);
    }
    return 1;
}

int ClearAndDrawMessagePage(CDirectDrawSurface* surface, const MessagePage& page, int xOffset, int yOffset,
                            int readFlag) {
    if (!surface) return 0;
    // Colour and alpha are both cleared over the whole surface, and before the drawing, so that
    // nothing of an earlier page remains around the new text.
    surface->FillRect(0, 0, surface->GetWidth(), surface->GetHeight(), 0, 0, 0);
    surface->GetAlphaPlane()->Fill(0);
    return DrawMessagePage(surface, page, xOffset, yOffset, readFlag);
}
