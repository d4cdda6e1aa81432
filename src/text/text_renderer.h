// The glyph renderer: draws CP932 text one character at a time. Each glyph is
// drawn in colour (1, 1, 1) on black into a private 640 × 480 buffer, at the
// cell's size or at double size, and the renderer's own code composes that
// raster into a text layer (colour and alpha), opaquely onto a surface, or
// onto a device context, by the render mode and the display's pixel layout.
// Its state is shared by every caller and persists between calls.
#pragma once

#include <cstdint>
#include <memory>

#include "host/graphics/font.h"
#include "host/graphics/gdi.h"
#include "platform/draw/direct_draw_surface.h"
#include "platform/draw/pixel_format.h"
#include "text/glyph_compose.h"

class CGlyphSource;
class GlyphPlanCache;
struct GlyphPlan;

enum class TextRenderMode : int32_t {
    Plain = 0,
    None1 = 1,  // draws nothing
    AntiAlias = 2,
    Edge = 3,
    AntiAliasEdge = 4,
    None5 = 5,  // draws nothing
    None6 = 6,  // draws nothing
};

// One 640 × 480 24-bit top-down DIB section with a memory DC over it.
struct GlyphBuffer {
    HBITMAP hBitmap;
    HDC hDC;
    uint8_t* pBits;
};

class CTextRenderer {
public:
    static constexpr int kBufferWidth = 640;
    static constexpr int kBufferHeight = 480;
    // Characters one draw call takes at most.
    static constexpr int kMaxChars = 1024;
    // The largest cell the buffers hold: the double-size raster of a
    // character is 4 × width by 2 × height, with 8 pixels around it.
    static constexpr int kMaxCellWidth = (kBufferWidth - 16) / 4;
    static constexpr int kMaxCellHeight = (kBufferHeight - 16) / 2;

    CTextRenderer();
    virtual ~CTextRenderer();
    CTextRenderer(const CTextRenderer&) = delete;
    CTextRenderer& operator=(const CTextRenderer&) = delete;

    // Makes the four buffers and the work image, then sets the defaults.
    int Init();
    // 1, or 0 at the first DIB section that cannot be made.
    int CreateBuffers();

    void SetColor(int red, int green, int blue);
    void SetSize(int cellWidth, int cellHeight);
    void SetPos(int x, int y);
    void SetWeight(int w);
    void SetMode(int m);
    // Keeps at most 31 bytes of the name, never half a two-byte character.
    void SetFace(const char* name);

    // Creates the font of the current state on the DC, with a transparent
    // background and the current colour.
    void PrepareFont(HDC dc);

    int DrawToLayer(CDirectDrawSurface* surface, const char* text);
    int DrawToSurface(CDirectDrawSurface* surface, const char* text);
    int DrawToDC(HDC dc, const char* text);

    // Compositions into a text layer, one per mode and layout; each runs
    // inside a draw call's frame with the position set to the character's.
    int DrawLayerPlain555(CDirectDrawSurface* s, const char* ch);
    int DrawLayerPlain565(CDirectDrawSurface* s, const char* ch);
    int DrawLayerPlain888(CDirectDrawSurface* s, const char* ch);
    int DrawLayerPlain8888(CDirectDrawSurface* s, const char* ch);
    int DrawLayerAntiAlias555(CDirectDrawSurface* s, const char* ch);
    int DrawLayerAntiAlias565(CDirectDrawSurface* s, const char* ch);
    int DrawLayerAntiAlias888(CDirectDrawSurface* s, const char* ch);
    int DrawLayerAntiAlias8888(CDirectDrawSurface* s, const char* ch);
    int DrawLayerAntiAliasDIB(CDirectDrawSurface* s, const char* ch);
    int DrawLayerEdge555(CDirectDrawSurface* s, const char* ch);
    int DrawLayerEdge565(CDirectDrawSurface* s, const char* ch);
    int DrawLayerEdge888(CDirectDrawSurface* s, const char* ch);
    int DrawLayerEdge8888(CDirectDrawSurface* s, const char* ch);
    int DrawLayerAntiAliasEdge555(CDirectDrawSurface* s, const char* ch);
    int DrawLayerAntiAliasEdge565(CDirectDrawSurface* s, const char* ch);
    int DrawLayerAntiAliasEdge888(CDirectDrawSurface* s, const char* ch);
    int DrawLayerAntiAliasEdge8888(CDirectDrawSurface* s, const char* ch);

    // Opaque compositions onto a surface.
    int DrawSurfaceAntiAlias555(CDirectDrawSurface* s, const char* ch);
    int DrawSurfaceAntiAlias565(CDirectDrawSurface* s, const char* ch);
    int DrawSurfaceAntiAlias888(CDirectDrawSurface* s, const char* ch);
    int DrawSurfaceAntiAlias8888(CDirectDrawSurface* s, const char* ch);
    int DrawSurfaceAntiAliasEdge555(CDirectDrawSurface* s, const char* ch);
    int DrawSurfaceAntiAliasEdge565(CDirectDrawSurface* s, const char* ch);
    int DrawSurfaceAntiAliasEdge888(CDirectDrawSurface* s, const char* ch);
    int DrawSurfaceAntiAliasEdge8888(CDirectDrawSurface* s, const char* ch);

    // Device-context members. The plain one lets the font draw on the DC
    // itself and needs no frame; the others run inside one.
    int DrawPlainDC(HDC dc, const char* ch);
    int DrawAntiAliasDC(HDC dc, const char* ch);
    int DrawEdgeDC(HDC dc, const char* ch);
    int DrawAntiAliasEdgeDC(HDC dc, const char* ch);

    // State, for the callers that read it back and for tests.
    int GetRed() const { return m_nRed; }
    int GetGreen() const { return m_nGreen; }
    int GetBlue() const { return m_nBlue; }
    int GetX() const { return m_nX; }
    int GetY() const { return m_nY; }
    int GetCellWidth() const { return m_nCellWidth; }
    int GetCellHeight() const { return m_nCellHeight; }
    int GetWeight() const { return m_nWeight; }
    int GetMode() const { return m_nMode; }
    const char* GetFace() const { return m_szFace; }
    bool HasFont() const { return m_hFont != nullptr; }
    // True once Init made every buffer and the work image.
    bool IsReady() const { return m_bReady; }

    // Where glyphs come from; null restores the host's fonts.
    void SetGlyphSource(CGlyphSource* source);

private:
    using LayerMember = int (CTextRenderer::*)(CDirectDrawSurface*, const char*);
    using DcMember = int (CTextRenderer::*)(HDC, const char*);

    // The draw call's frame: glyph colour (1, 1, 1), the font at double or
    // single size on the glyph buffer's DC; EndFrame releases and restores.
    void BeginFrame(bool doubleSize);
    void EndFrame();
    void ReleaseFont();
    // Clears the glyph buffer over the area the compositions read, then draws
    // the character at the glyph origin.
    void RasteriseGlyph(const char* ch, int bytes);
    // Rasterises the current character if its plan stood in for the raster.
    void EnsureRaster();
    // Readies the character for the member: its plan when the generation is
    // non-zero and a font is drawn with (made from the raster the first time),
    // else its raster.
    void PrepareGlyph(const char* ch, int bytes, uint64_t generation);
    // The area narrowed to the output pixels whose result the glyph can
    // change, at double size (centre 8 + 2X) or single size (4 + X).
    glyph_compose::Area NearGlyph(const glyph_compose::Area& a, bool doubleSize) const;
    // False (and one log line) when nothing may be drawn through the buffers.
    bool CanUseBuffers();

    // Runs the member for each character of the text at its advance, inside
    // a frame when the member needs one, and puts the position back.
    template <class Target, class Member>
    // With planned, the member composes a whole cell from the character's
    // plan where the source lets plans be kept.
    int DrawEach(Target target, const char* text, Member member, bool frame, bool doubleSize, bool planned);

    template <class C>
    int LayerPlain(CDirectDrawSurface* s);
    template <class C>
    int LayerAntiAlias(CDirectDrawSurface* s, bool gdiWeights);
    template <class C>
    int LayerEdgeModes(CDirectDrawSurface* s, uint32_t grey, bool antiAlias);
    template <class C>
    int SurfaceAntiAlias(CDirectDrawSurface* s);
    template <class C>
    int SurfaceAntiAliasEdge(CDirectDrawSurface* s, uint32_t grey);

    CDirectDrawSurface m_WorkSurface;
    GlyphBuffer m_Glyph;
    GlyphBuffer m_Aux;
    GlyphBuffer m_Back;
    GlyphBuffer m_Back2x;
    HFONT m_hFont;
    // The DC the font was prepared on; the layer's DCs hold no font of their
    // own, so a glyph is drawn only on this one.
    HDC m_hFontDC;
    char m_szFace[260];
    int32_t m_nWeight;
    int32_t m_nRed;
    int32_t m_nGreen;
    int32_t m_nBlue;
    int32_t m_nX;
    int32_t m_nY;
    int32_t m_nCellWidth;
    int32_t m_nCellHeight;
    int32_t m_nMode;

    CGlyphSource* m_pSource;
    bool m_bReady;
    bool m_bLoggedNotReady;
    int32_t m_nRefusedWidth;   // the last cell refused, logged once
    int32_t m_nRefusedHeight;
    // Inside a frame: the caller's colour and cell, which the compositions use.
    int32_t m_nFrameRed;
    int32_t m_nFrameGreen;
    int32_t m_nFrameBlue;
    int32_t m_nFrameCellWidth;
    int32_t m_nFrameCellHeight;
    bool m_bFrameDouble;
    // The set pixels of the current glyph lie inside this rectangle of the
    // glyph buffer (right and bottom exclusive; empty for a blank glyph).
    RECT m_rcGlyph;
    // Plans by font request and character, and the current character's (null
    // without one). While m_bRasterPending the glyph buffer does not hold the
    // current character, m_szPending.
    std::unique_ptr<GlyphPlanCache> m_pPlans;
    const GlyphPlan* m_pPlan;
    bool m_bRasterPending;
    char m_szPending[3];
    int32_t m_nPendingBytes;
};
