/*
 * Keeps the choice rows and the mask colours, draws the rows, and turns a point into a row or a
 * mask id. LoadBase empties the rows and AddChoice fills them, so LoadBase comes first; drawing
 * and hit testing then both work from the number of enabled rows, which picks the row positions.
 * The mask half shares nothing with the rows but the archive its picture comes from: LoadMask and
 * SetMaskColor prepare it, MaskHitTest reads it.
 */
#include "text/select.h"

#include <cstring>

#include "game/data/game_state.h"
#include "game/game_app.h"
#include "game/script/script_text.h"
#include "host/graphics/gdi.h"
#include "host/text/encoding.h"
#include "platform/draw/pixel_format.h"
#include "text/text_drawing.h"

namespace {

constexpr int kPressedY = 224;  // pressed rows of the base picture
constexpr int kHoveredY = 379;  // hovered rows
// Screen tops, indexed by the rows in use minus one, then by row: with two rows in use, row 1
// starts at 285. Rows lie 33 pixels apart and are 31 high, so even with both edges counted (252 to
// 283, then 285 on) no point belongs to two rows.
constexpr int kRowTops[kSelectRows][kSelectRows] = {
    {236},
    {252, 285},
    {236, 269, 302},
    {219, 252, 285, 318},
    {203, 236, 269, 302, 335},
};

// A mask colour as a surface of the layout can hold it, so that it compares
// with what its device context reads back.
uint8_t AtPrecision(uint8_t v, PixelFormat format, bool green) {
    // Five bits a channel: 255 becomes 248. In the 565 format green keeps six, so 255 becomes 252
    // there.
    if (format == kPixelFormat555) return static_cast<uint8_t>((v >> 3) << 3);
    if (format == kPixelFormat565) return green ? static_cast<uint8_t>((v >> 2) << 2) : static_cast<uint8_t>((v >> 3) << 3);
    return v;
}

// A row's text is centred at 11 pixels a byte, and the drawers give every
// character a 22-pixel cell, drawing one only when its cell ends inside the
// surface. The longest run of whole characters from the text's start that
// stays inside the window once centred: the rest is cut. It is never longer
// than this, which starts at the window's left edge.
constexpr size_t kRowTextBytes = CSelect::kWidth / 11;

// Each pass tests the text as if it ended after n bytes, because every added byte moves the
// centred start to the left. 36 two-byte characters fit (72 bytes: left 4, last cell ending at
// 796). Of one-byte characters 70 fit: with 71 the last cell would run from 780 to 802.
size_t FittingBytes(const char* text, size_t length) {
    size_t fit = 0;
    for (size_t n = 0; n < length;) {
        const size_t c = host::IsLeadByte(text[n]) && n + 1 < length ? 2 : 1;
        n += c;
        const int64_t left = CSelect::kWidth / 2 - static_cast<int64_t>(n * 22 / 4);
        const int64_t end = left + 11 * static_cast<int64_t>(n - c) + 22;
        if (left < 0 || end >= CSelect::kWidth) break;
        fit = n;
    }
    return fit;
}

}  // namespace

CSelect::CSelect() : m_pPictures(nullptr) {
    SetName("CSelect::EventProc");
    SetHandler(0, &CSelect::EventProc);
    std::memset(m_nRowValues, 0, sizeof m_nRowValues);
    std::memset(m_szRowText, 0, sizeof m_szRowText);
    std::memset(m_bRowEnabled, 0, sizeof m_bRowEnabled);
    for (int32_t& c : m_nRowChoice) c = -1;
    ClearMaskColors();
}

CSelect::~CSelect() = default;

LRESULT CSelect::WndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Looked up at each load, so SetPictureArchive affects only pictures loaded after it.
CArchive* CSelect::Pictures() const {
    return m_pPictures ? m_pPictures : GetGameApp()->GetPictureArchive();
}

int CSelect::LoadBase() {
    std::memset(m_nRowValues, 0, sizeof m_nRowValues);
    std::memset(m_bRowEnabled, 0, sizeof m_bRowEnabled);
    for (int32_t& c : m_nRowChoice) c = -1;
    m_Base.Free();
    m_Base.Load("SELECT_BASE.BMP", Pictures());
    return 1;
}

int CSelect::AddChoice(int row, int32_t v0, int32_t v1, int32_t v2, int32_t v3, int32_t enabled,
                       std::string_view text, int32_t choice) {
    if (row < 0 || row >= kSelectRows) return 0;
    m_nRowValues[row][0] = v0;
    m_nRowValues[row][1] = v1;
    m_nRowValues[row][2] = v2;
    m_nRowValues[row][3] = v3;
    m_bRowEnabled[row] = enabled;
    // Cleared before the copy, so the text passed in must not point into this row's own buffer.
    std::memset(m_szRowText[row], 0, sizeof m_szRowText[row]);
    CopyToField(m_szRowText[row], text);
    m_nRowChoice[row] = choice;
    return 1;
}

// Any nonzero flag counts. GetRowY takes this count as its limit for row numbers, so rows have to
// be filled from 0 without gaps.
int CSelect::GetRowCount() const {
    int n = 0;
    for (int32_t e : m_bRowEnabled) n += e != 0;
    return n;
}

int32_t CSelect::GetRowChoice(int row) const { return IsRowEnabled(row) ? m_nRowChoice[row] : -1; }

int CSelect::GetRowY(int row) const {
    const int n = GetRowCount();
    if (row < 0 || row >= n) return -1;
    return kRowTops[n - 1][row];
}

int CSelect::GetRowRect(int row, RECT* rect) const {
    if (!rect) return 0;
    const int y = GetRowY(row);
    if (y < 0) {
        *rect = RECT{0, 0, 0, 0};
        return 0;
    }
    *rect = RECT{0, y, kWidth, y + kRowHeight};
    return 1;
}

int CSelect::HitTest(int x, int y, RECT* rect, const GameState& state) const {
    for (int row = 0; row < kSelectRows; ++row) {
        if (!IsRowEnabled(row)) return -1;
        RECT r;
        if (!GetRowRect(row, &r)) return -1;
        if (x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
        const int32_t choice = m_nRowChoice[row];
        // The range is tested before the choice indexes the table. A disabled choice ends the
        // search and leaves *rect as it was.
        if (choice < 0 || choice >= kTextChoices || state.choices[choice].nDisabled != 0) return -1;
        if (rect) *rect = r;
        return row;
    }
    return -1;
}

int CSelect::Draw(CDirectDrawSurface* target, int hoveredRow, int pressed) {
    if (!target) return 0;
    target->Blt(0, kWindowY, kWidth, kWindowHeight, &m_Base, 0, 0, 2);
    const int n = GetRowCount();
    // Row 0 passes even with no rows in use; GetRowY then gives -1 and nothing is lit.
    if (hoveredRow >= 0 && hoveredRow < kSelectRows && (hoveredRow == 0 || n > hoveredRow)) {
        const int y = GetRowY(hoveredRow);
        // Five pressed strips start at 224 and five hovered ones at 379 (224 + 5 × 31). The strip
        // goes by row number, not by screen position: row 2 comes from 286 pressed or 441 hovered,
        // wherever it is shown.
        const int sourceY = (pressed == 1 ? kPressedY : kHoveredY) + kRowHeight * hoveredRow;
        if (y >= 0) target->Blt(0, y, kWidth, kRowHeight, &m_Base, 0, sourceY, 2);
    }
    for (int row = 0; row < n; ++row) {
        char text[kRowTextBytes + 1] = {};
        const size_t bytes = FittingBytes(m_szRowText[row], strnlen(m_szRowText[row], sizeof m_szRowText[row]));
        std::memcpy(text, m_szRowText[row], bytes);
        // Must round as FittingBytes does, so that the start tested there is the one drawn here:
        // 10 bytes give 55 and start at 345.
        const unsigned half = static_cast<unsigned>(bytes) * 22u / 4u;
        DrawTextStringOpaque22(target, text, 400 - static_cast<int>(half), GetRowY(row) + 4, 255, 255, 255, 0);
    }
    return 1;
}

int CSelect::LoadMask(std::string_view fileName) {
    m_Mask.Free();
    // Load gives 0 for success, which becomes 1 here. The mask colours stay as they were set.
    return m_Mask.Load(fileName, Pictures()) == 0 ? 1 : 0;
}

int CSelect::ClearMaskColors() {
    for (int i = 0; i < kSelectMaskColors; ++i) {
        // An entry not set is black with id -1, so a black pixel that matches it still gives -1.
        m_nMaskId[i] = -1;
        m_MaskRed[i] = m_MaskGreen[i] = m_MaskBlue[i] = 0;
    }
    return 1;
}

int CSelect::SetMaskColor(int index, int red, int green, int blue) {
    if (index < 0 || index >= kSelectMaskColors) return 0;
    m_MaskRed[index] = static_cast<uint8_t>(red);
    m_MaskGreen[index] = static_cast<uint8_t>(green);
    m_MaskBlue[index] = static_cast<uint8_t>(blue);
    m_nMaskId[index] = index;
    return 1;
}

int CSelect::GetMaskPixel(CDirectDrawSurface* surface, int x, int y, uint8_t* red, uint8_t* green, uint8_t* blue) {
    if (!surface) return 0;
    HDC dc = nullptr;
    if (surface->GetDC(&dc) != 0 || !dc) return 0;
    const COLORREF c = host::GetPixel(dc, x, y);
    surface->ReleaseDC(dc);
    if (c == CLR_INVALID) return 0;
    *red = GetRValue(c);
    *green = GetGValue(c);
    *blue = GetBValue(c);
    return 1;
}

int CSelect::MaskHitTest(int x, int y) {
    if (!m_Mask.HasPixels()) return -1;
    uint8_t r = 0, g = 0, b = 0;
    if (!GetMaskPixel(&m_Mask, x, y, &r, &g, &b)) return -1;
    const PixelFormat format = m_Mask.GetPixelFormat();
    for (int i = 0; i < kSelectMaskColors; ++i) {
        // Only the stored colour is reduced, since the pixel was read back from the surface.
        // Colours that differ just in the dropped bits compare equal, such as 248 and 255 at five
        // bits, and the lowest index wins.
        if (AtPrecision(m_MaskRed[i], format, false) == r && AtPrecision(m_MaskGreen[i], format, true) == g &&
            AtPrecision(m_MaskBlue[i], format, false) == b)
            return m_nMaskId[i];
    }
    return -1;
}
