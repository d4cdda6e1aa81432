/*
 * Draws CP932 text one character at a time, using glyph buffers that the whole object shares. A
 * draw call turns the render mode, and for surfaces the display's pixel format, into a composing
 * member, and DrawEach runs that member once per character with m_nX and m_nY moved to its place.
 * Around buffered drawing, BeginFrame sets the caller's colour and cell aside and makes the font,
 * and EndFrame undoes both. Before each member call, PrepareGlyph leaves either a fresh raster in
 * m_Glyph or a cached plan in m_pPlan. Init has to succeed in making the buffers first, or the
 * draw calls return without drawing.
 */
#include "text/text_renderer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "host/text/encoding.h"
#include "host/text/sj_literal.h"
#include "platform/app/error_log.h"
#include "platform/draw/direct_draw_manager.h"
#include "text/glyph_plan.h"
#include "text/glyph_raster.h"
#include "text/glyph_source.h"

namespace {

// LF_FACESIZE is 32, so 31 bytes are kept and the terminator still fits the LOGFONT field,
// although m_szFace itself is larger.
constexpr int kFaceLimit = LF_FACESIZE - 1;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

CTextRenderer::CTextRenderer()
    : m_Glyph{},
      m_Aux{},
      m_Back{},
      m_Back2x{},
      m_hFont(nullptr),
      m_hFontDC(nullptr),
      m_szFace{},
      m_nWeight(0),
      m_nRed(0),
      m_nGreen(0),
      m_nBlue(0),
      m_nX(0),
      m_nY(0),
      m_nCellWidth(0),
      m_nCellHeight(0),
      m_nMode(0),
      m_pSource(HostGlyphSource()),
      m_bReady(false),
      m_bLoggedNotReady(false),
      m_nRefusedWidth(-1),
      m_nRefusedHeight(-1),
      m_nFrameRed(0),
      m_nFrameGreen(0),
      m_nFrameBlue(0),
      m_nFrameCellWidth(0),
      m_nFrameCellHeight(0),
      m_bFrameDouble(false),
      m_rcGlyph{},
      m_pPlans(std::make_unique<GlyphPlanCache>()),
      m_pPlan(nullptr),
      m_bRasterPending(false),
      m_szPending{},
      m_nPendingBytes(0) {}

CTextRenderer::~CTextRenderer() {
    // The font goes back while m_pSource is still set, because the source that made it also
    // deletes it.
    ReleaseFont();
    m_WorkSurface.Free();
    for (GlyphBuffer* b : {&m_Glyph, &m_Aux, &m_Back, &m_Back2x}) {
        host::DeleteDC(b->hDC);
        host::DeleteObject(b->hBitmap);
        *b = GlyphBuffer{};
    }
}

int CTextRenderer::Init() {
    m_Glyph = m_Aux = m_Back = m_Back2x = GlyphBuffer{};
    m_hFont = nullptr;
    m_hFontDC = nullptr;
    const int buffers = CreateBuffers();
    const int work = m_WorkSurface.Create(kBufferWidth, kBufferHeight, DDSCAPS_SYSTEMMEMORY);
    // The two results have opposite senses: CreateBuffers gives 1 for success, the surface's
    // Create gives 0. Init itself returns 1 either way, so a failure shows only through IsReady
    // and the one log line at the first draw.
    m_bReady = buffers == 1 && work == 0;
    m_bLoggedNotReady = false;
    SetFace(u8"ＭＳ ゴシック"_sj);
    m_nRed = m_nGreen = m_nBlue = 255;
    m_nX = m_nY = 0;
    m_nMode = static_cast<int32_t>(TextRenderMode::Plain);
    m_nWeight = 400;
    m_nCellWidth = m_nCellHeight = 20;
    return 1;
}

int CTextRenderer::CreateBuffers() {
    for (GlyphBuffer* b : {&m_Glyph, &m_Aux, &m_Back, &m_Back2x}) {
        b->hBitmap = host::CreateDibSection(kBufferWidth, kBufferHeight);
        if (!b->hBitmap) return 0;
        b->hDC = host::CreateDibDC(b->hBitmap, kBufferHeight);
        if (!b->hDC) {
            // The bitmap is dropped at once so that a buffer never keeps a bitmap without a DC.
            // Buffers completed earlier in the loop stay, and the destructor frees them.
            host::DeleteObject(b->hBitmap);
            b->hBitmap = nullptr;
            return 0;
        }
        // The pointer goes straight into the bitmap's memory, so it is good only as long as
        // hBitmap lives.
        b->pBits = b->hBitmap->Bits();
    }
    return 1;
}

void CTextRenderer::SetColor(int red, int green, int blue) {
    m_nRed = Clamp(red, 0, 255);
    m_nGreen = Clamp(green, 0, 255);
    m_nBlue = Clamp(blue, 0, 255);
}

void CTextRenderer::SetSize(int cellWidth, int cellHeight) {
    // Only negative sizes are corrected here. A cell too large for the buffers is accepted and
    // then refused at draw time by CanUseBuffers, since plain drawing on a DC has no such limit.
    m_nCellWidth = std::max(cellWidth, 0);
    m_nCellHeight = std::max(cellHeight, 0);
}

void CTextRenderer::SetPos(int x, int y) {
    m_nX = x;
    m_nY = y;
}

// The argument counts hundreds: 4 gives 400, the default from Init, while 25 is cut to 10 and
// gives 1000.
void CTextRenderer::SetWeight(int w) { m_nWeight = w < 0 ? 0 : std::min(w, 10) * 100; }

// Values 1, 5 and 6 pass the clamp but have no composition, so every draw call ignores text in
// those modes.
void CTextRenderer::SetMode(int m) { m_nMode = Clamp(m, 0, 6); }

void CTextRenderer::SetFace(const char* name) {
    if (!name) name = "";
    // The face may come from a fixed field that holds no terminator; it is
    // read no further than one byte past what can be kept.
    const size_t len = strnlen(name, kFaceLimit + 1);
    // The cut falls between characters: with 30 one-byte characters followed by a two-byte one, 30
    // bytes are kept, not 31.
    const size_t keep = host::Cp932FitLength(std::string_view(name, len), kFaceLimit);
    std::memcpy(m_szFace, name, keep);
    m_szFace[keep] = '\0';
}

void CTextRenderer::SetGlyphSource(CGlyphSource* source) {
    // This must come before the source changes, or the old source's font would be handed to the
    // new one for deletion. Cached plans can stay, because their keys include the source's
    // address.
    ReleaseFont();
    m_pSource = source ? source : HostGlyphSource();
}

void CTextRenderer::PrepareFont(HDC dc) {
    LOGFONTA lf{};
    // A positive height asks for a font by cell height rather than character height. lfWidth stays
    // 0, so the glyph widths follow the height, and doubling the height alone doubles the glyph
    // both ways.
    lf.lfHeight = m_nCellHeight;
    lf.lfWeight = m_nWeight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfClipPrecision = 0x90;
    const size_t len = strnlen(m_szFace, kFaceLimit);
    // At most 31 bytes go into the zeroed 32-byte field, so the name stays terminated.
    std::memcpy(lf.lfFaceName, m_szFace, len);
    m_hFont = m_pSource->CreateFont(lf);
    // A font that cannot be made leaves the DC without one: nothing is drawn.
    m_hFontDC = m_hFont ? dc : nullptr;
}

void CTextRenderer::ReleaseFont() {
    if (m_hFont) m_pSource->DeleteFont(m_hFont);
    m_hFont = nullptr;
    m_hFontDC = nullptr;
}

// Must be asked before BeginFrame, which may double m_nCellHeight: a permitted height of 232 would
// then read as 464 and be refused.
bool CTextRenderer::CanUseBuffers() {
    if (!m_bReady) {
        if (!m_bLoggedNotReady) {
            m_bLoggedNotReady = true;
            g_ErrorLog.Write("CTextRenderer: the glyph buffers could not be made; text is not drawn");
        }
        return false;
    }
    // The limits work out at 156 × 232, both still allowed. Only the last refused size is
    // remembered, so repeating one size logs once, while alternating between two logs each time.
    if (m_nCellWidth > kMaxCellWidth || m_nCellHeight > kMaxCellHeight) {
        if (m_nRefusedWidth != m_nCellWidth || m_nRefusedHeight != m_nCellHeight) {
            m_nRefusedWidth = m_nCellWidth;
            m_nRefusedHeight = m_nCellHeight;
            g_ErrorLog.Printf("CTextRenderer: a cell of %d x %d does not fit the glyph buffers", m_nCellWidth,
                              m_nCellHeight);
        }
        return false;
    }
    return true;
}

void CTextRenderer::BeginFrame(bool doubleSize) {
    m_nFrameRed = m_nRed;
    m_nFrameGreen = m_nGreen;
    m_nFrameBlue = m_nBlue;
    m_nFrameCellWidth = m_nCellWidth;
    m_nFrameCellHeight = m_nCellHeight;
    m_bFrameDouble = doubleSize;
    // The raster thus never depends on the caller's colour, which is why the plan key can leave
    // colour out.
    m_nRed = m_nGreen = m_nBlue = 1;
    // Only m_nCellHeight, which the font request reads, is doubled; the frame copy keeps the
    // caller's height for the compositions.
    if (doubleSize) m_nCellHeight = std::max(2 * m_nCellHeight, 0);
    PrepareFont(m_Glyph.hDC);
}

void CTextRenderer::EndFrame() {
    ReleaseFont();
    m_nRed = m_nFrameRed;
    m_nGreen = m_nFrameGreen;
    m_nBlue = m_nFrameBlue;
    m_nCellWidth = m_nFrameCellWidth;
    m_nCellHeight = m_nFrameCellHeight;
}

void CTextRenderer::EnsureRaster() {
    // After a plan is found in the cache, m_Glyph still holds some earlier character, so a member
    // that reads pixels needs this first. RasteriseGlyph clears the flag, so a second call costs
    // nothing. It needs the frame's font, so it belongs before EndFrame.
    if (m_bRasterPending) RasteriseGlyph(m_szPending, m_nPendingBytes);
}

void CTextRenderer::PrepareGlyph(const char* ch, int bytes, uint64_t generation) {
    m_pPlan = nullptr;
    // Plans describe double-size rasters made with a real font. A generation of 0 means that plans
    // may not be kept, and DrawEach also passes it for members that do not use them.
    if (generation == 0 || !m_hFont || m_hFontDC != m_Glyph.hDC || !m_bFrameDouble) {
        RasteriseGlyph(ch, bytes);
        return;
    }
    // Everything the raster follows from: the source, the font request, the
    // cell (the cleared area cuts the raster) and the character.
    const CGlyphSource* source = m_pSource;
    const int32_t numbers[4] = {m_nWeight, m_nCellHeight, m_nFrameCellWidth, m_nFrameCellHeight};
    std::string key;
    key.append(reinterpret_cast<const char*>(&source), sizeof source);
    key.append(reinterpret_cast<const char*>(&generation), sizeof generation);
    key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    key.append(ch, static_cast<size_t>(bytes));
    // The character is one or two bytes long and holds no zero byte, so this zero marks where it
    // ends and the face name begins. The fields before it have fixed sizes.
    key.push_back('\0');
    key.append(m_szFace);
    if (const GlyphPlan* plan = m_pPlans->Find(key)) {
        m_pPlan = plan;
        m_bRasterPending = true;
        // Copies three bytes whatever the character's length, so ch must point at a full
        // three-byte array, as DrawEach supplies.
        std::memcpy(m_szPending, ch, sizeof m_szPending);
        m_nPendingBytes = bytes;
        return;
    }
    RasteriseGlyph(ch, bytes);
    GlyphPlan plan;
    const glyph_compose::Area whole{0, 0, 0, 2 * m_nFrameCellWidth, 0, m_nFrameCellHeight};
    // NearGlyph reads m_rcGlyph, so the raster has to be made before the plan's area is narrowed.
    BuildGlyphPlan(m_Glyph.pBits, NearGlyph(whole, true), plan);
    m_pPlan = &m_pPlans->Add(key, std::move(plan));
}

void CTextRenderer::RasteriseGlyph(const char* ch, int bytes) {
    m_bRasterPending = false;
    const int c = m_nFrameCellWidth;
    const int h = m_nFrameCellHeight;
    // The area is the raster plus its margin on all sides. A 20 × 20 cell at double size clears 96
    // columns by 56 rows; the largest cell, 156 × 232, gives 640 by 480 and fills the buffer
    // exactly. Pixels of a larger earlier glyph may remain outside the area.
    const int rows = m_bFrameDouble ? 2 * h + 16 : h + 8;
    const int cols = m_bFrameDouble ? 4 * c + 16 : 2 * c + 8;
    for (int y = 0; y < rows; ++y)
        std::memset(m_Glyph.pBits + static_cast<intptr_t>(y) * glyph_raster::kPitch, 0, static_cast<size_t>(cols) * 3);
    // Without a font the cleared area stays black, the rectangle below comes out empty and the
    // character is blank, though DrawEach still advances past it.
    if (m_hFont && m_hFontDC == m_Glyph.hDC) {
        const int origin = m_bFrameDouble ? 8 : 4;
        m_pSource->TextOut(m_Glyph.hDC, m_hFont, origin, origin, ch, bytes, RGB(m_nRed, m_nGreen, m_nBlue));
    }
    // Where the glyph landed, so that the compositions can skip the empty
    // part of the cell; only the cleared area can hold the current glyph.
    m_rcGlyph = RECT{cols, rows, 0, 0};
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = m_Glyph.pBits + static_cast<intptr_t>(y) * glyph_raster::kPitch;
        const int bytesInRow = cols * 3;
        int first = 0;
        // Empty stretches are skipped eight bytes at a time; the byte loop after it finds the
        // exact byte, or finishes a tail shorter than eight.
        while (first + 8 <= bytesInRow) {
            uint64_t word;
            std::memcpy(&word, row + first, 8);
            if (word) break;
            first += 8;
        }
        while (first < bytesInRow && !row[first]) ++first;
        if (first == bytesInRow) continue;
        int last = bytesInRow;
        // The row is known to have a set byte at first, so the backward search needs no test for
        // an empty row and stops there at the latest.
        while (last - 8 > first) {
            uint64_t word;
            std::memcpy(&word, row + last - 8, 8);
            if (word) break;
            last -= 8;
        }
        --last;
        while (!row[last]) --last;
        // Byte offsets become pixels by dividing by three: bytes 29 to 31 give left 9 and right
        // 11, the right edge being exclusive.
        m_rcGlyph.left = std::min<LONG>(m_rcGlyph.left, first / 3);
        m_rcGlyph.right = std::max<LONG>(m_rcGlyph.right, last / 3 + 1);
        m_rcGlyph.top = std::min<LONG>(m_rcGlyph.top, y);
        // Rows are visited downwards, so the last row with a set pixel leaves the final value.
        m_rcGlyph.bottom = y + 1;
    }
}

glyph_compose::Area CTextRenderer::NearGlyph(const glyph_compose::Area& a, bool doubleSize) const {
    glyph_compose::Area n = a;
    // A blank glyph keeps the inverted starting rectangle and yields an empty area.
    if (m_rcGlyph.left >= m_rcGlyph.right || m_rcGlyph.top >= m_rcGlyph.bottom) {
        n.x1 = n.x0;
        n.y1 = n.y0;
        return n;
    }
    // Every rule reads at most two pixels off a set one, and a block or a
    // coverage centre one more: outside this margin nothing changes.
    auto lo = [&](LONG v) {
        if (!doubleSize) return static_cast<int>(v) - 4;
        // Output pixel X has its centre at raster column 8 + 2X. With the glyph's left edge at 20,
        // d is 9 and the area starts at X = 4.
        const int d = static_cast<int>(v) - 3 - 8;
        // Division in C++ rounds towards zero, so negative values are rounded down by hand: a d of
        // -3 gives -2, where plain division would give -1 and cut off a column.
        return d >= 0 ? d / 2 : -((1 - d) / 2);
    };
    auto hi = [&](LONG v) {  // exclusive
        if (!doubleSize) return static_cast<int>(v) - 4;
        // The edge is exclusive, so 1 comes off before the margin of 3 goes on. A right edge of 30
        // gives d = 24 and an end of 13, making X = 12, with its centre at 32, the last pixel
        // kept.
        const int d = static_cast<int>(v) - 1 + 3 - 8;
        return (d >= 0 ? d / 2 : -((1 - d) / 2)) + 1;
    };
    n.x0 = std::max(a.x0, lo(m_rcGlyph.left));
    n.x1 = std::min(a.x1, hi(m_rcGlyph.right));
    n.y0 = std::max(a.y0, lo(m_rcGlyph.top));
    n.y1 = std::min(a.y1, hi(m_rcGlyph.bottom));
    return n;
}

template <class Target, class Member>
int CTextRenderer::DrawEach(Target target, const char* text, Member member, bool frame, bool doubleSize,
                            bool planned) {
    if (!m_bReady) {
        CanUseBuffers();  // logs once
        return 1;
    }
    if (!text) return 1;
    if (frame) {
        // A refusal comes before BeginFrame, so there is no frame to undo on this return.
        if (!CanUseBuffers()) return 1;
        BeginFrame(doubleSize);
    }
    const int x = m_nX;
    const int y = m_nY;
    // Outside a frame the frame's cell width is left over from an earlier call, so the current one
    // is taken.
    const int c = frame ? m_nFrameCellWidth : m_nCellWidth;
    // Held in 64 bits because the plain DC path sets no upper limit on the width, and 1024
    // characters of a large cell could overflow 32 bits.
    int64_t advance = 0;
    const char* p = text;
    for (int count = 0; *p != '\0' && count < kMaxChars; ++count) {
        const bool lead = host::IsLeadByte(*p);
        // A lead byte right before the terminator counts as one byte, so p cannot step over the
        // end of the text. It still advances a full cell.
        const int n = lead && p[1] != '\0' ? 2 : 1;
        const char ch[3] = {p[0], n == 2 ? p[1] : '\0', '\0'};
        m_nX = static_cast<int32_t>(x + advance);
        m_nY = y;
        if (frame) PrepareGlyph(ch, n, planned ? m_pSource->RasterGeneration() : 0);
        (this->*member)(target, ch);
        m_pPlan = nullptr;
        // With a cell width of 21, a two-byte character advances 21 and a one-byte character 10.
        advance += lead ? c : (c >> 1);
        p += n;
    }
    if (frame) EndFrame();
    m_nX = x;
    m_nY = y;
    return 1;
}

namespace {

// The column of a format in the family tables: GDI mode, 555, 565, 888, 8888.
int FormatColumn(PixelFormat format) {
    switch (format) {
        case kPixelFormatGdi: return 0;
        case kPixelFormat555: return 1;
        case kPixelFormat565: return 2;
        case kPixelFormat888: return 3;
        case kPixelFormat8888: return 4;
        default: return -1;
    }
}

// The row of a drawing mode: plain, anti-aliased, edged, both.
int ModeRow(int32_t mode) {
    switch (static_cast<TextRenderMode>(mode)) {
        case TextRenderMode::Plain: return 0;
        case TextRenderMode::AntiAlias: return 1;
        case TextRenderMode::Edge: return 2;
        case TextRenderMode::AntiAliasEdge: return 3;
        default: return -1;
    }
}

}  // namespace

// For example, mode 4 (AntiAliasEdge) on a 565 display takes row 3, column 2:
// DrawLayerAntiAliasEdge565.
int CTextRenderer::DrawToLayer(CDirectDrawSurface* surface, const char* text) {
    using R = CTextRenderer;
    // GDI mode takes the 24-bit member, except for its own anti-aliasing.
    static constexpr LayerMember kFamily[4][5] = {
        {&R::DrawLayerPlain888, &R::DrawLayerPlain555, &R::DrawLayerPlain565, &R::DrawLayerPlain888,
         &R::DrawLayerPlain8888},
        {&R::DrawLayerAntiAliasDIB, &R::DrawLayerAntiAlias555, &R::DrawLayerAntiAlias565, &R::DrawLayerAntiAlias888,
         &R::DrawLayerAntiAlias8888},
        {&R::DrawLayerEdge888, &R::DrawLayerEdge555, &R::DrawLayerEdge565, &R::DrawLayerEdge888,
         &R::DrawLayerEdge8888},
        {&R::DrawLayerAntiAliasEdge888, &R::DrawLayerAntiAliasEdge555, &R::DrawLayerAntiAliasEdge565,
         &R::DrawLayerAntiAliasEdge888, &R::DrawLayerAntiAliasEdge8888},
    };
    if (!surface) return 1;
    const int row = ModeRow(m_nMode);
    const int column = FormatColumn(GetDirectDrawManager()->GetPixelFormat());
    // A mode or format without an entry gives -1 and has to stop here, before it is used as an
    // index.
    if (row < 0 || column < 0) return 1;
    // Plain is drawn at single size.
    return DrawEach(surface, text, kFamily[row][column], true, row != 0, row != 0);
}

int CTextRenderer::DrawToSurface(CDirectDrawSurface* surface, const char* text) {
    using R = CTextRenderer;
    // The surface's own compositions: anti-aliased and both, 555 to 8888.
    static constexpr LayerMember kFamily[2][4] = {
        {&R::DrawSurfaceAntiAlias555, &R::DrawSurfaceAntiAlias565, &R::DrawSurfaceAntiAlias888,
         &R::DrawSurfaceAntiAlias8888},
        {&R::DrawSurfaceAntiAliasEdge555, &R::DrawSurfaceAntiAliasEdge565, &R::DrawSurfaceAntiAliasEdge888,
         &R::DrawSurfaceAntiAliasEdge8888},
    };
    if (!surface) return 1;
    const int row = ModeRow(m_nMode);
    const int column = FormatColumn(GetDirectDrawManager()->GetPixelFormat());
    if (row < 0 || column < 0) return 1;
    // This table has no GDI column, hence column - 1. Plain and edged text in every format, and
    // every mode in GDI mode, take the DC path below.
    if (column > 0 && (row == 1 || row == 3)) {
        return DrawEach(surface, text, kFamily[row == 1 ? 0 : 1][column - 1], true, true, false);
    }
    // Everything else goes through the surface's DC.
    if (!m_bReady) {
        CanUseBuffers();  // logs once
        return 1;
    }
    HDC dc = nullptr;
    if (surface->GetDC(&dc) != 0 || !dc) return 1;
    DrawToDC(dc, text);
    // Paired with the GetDC above; DrawToDC has finished with the DC by the time it returns,
    // whatever the mode.
    surface->ReleaseDC(dc);
    return 1;
}

int CTextRenderer::DrawToDC(HDC dc, const char* text) {
    if (!dc) return 1;
    switch (static_cast<TextRenderMode>(m_nMode)) {
        // Plain runs without a frame, so no font is prepared on the glyph buffer and the cell
        // limits do not apply. The framed modes prepare their font on m_Glyph's DC, and dc only
        // receives the result.
        case TextRenderMode::Plain: return DrawEach(dc, text, &CTextRenderer::DrawPlainDC, false, false, false);
        case TextRenderMode::AntiAlias:
            return DrawEach(dc, text, &CTextRenderer::DrawAntiAliasDC, true, true, false);
        case TextRenderMode::Edge: return DrawEach(dc, text, &CTextRenderer::DrawEdgeDC, true, false, false);
        case TextRenderMode::AntiAliasEdge:
            return DrawEach(dc, text, &CTextRenderer::DrawAntiAliasEdgeDC, true, true, false);
        default: return 1;
    }
}
