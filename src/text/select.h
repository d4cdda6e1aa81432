// The choices window: up to five text rows in a band across the screen, drawn
// from "SELECT_BASE.BMP" with the hovered row lit, and up to sixteen areas of
// a mask picture told apart by colour. The in-game scene calls it directly
// while a choice waits; it is never run as a task.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/window/win_types.h"
#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_surface.h"

class CArchive;
struct GameState;

constexpr int kSelectRows = 5;
constexpr int kSelectMaskColors = 16;

class CSelect : public CTask, public CMessageTarget {
public:
    static constexpr int kWindowY = 172;
    static constexpr int kWindowHeight = 224;
    static constexpr int kRowHeight = 31;
    static constexpr int kWidth = 800;

    CSelect();
    ~CSelect() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    int EventProc() { return 0; }

    // Where the pictures come from; null means the game's picture archive.
    void SetPictureArchive(CArchive* archive) { m_pPictures = archive; }

    // Clears the rows' values, flags and choices (their texts stay) and loads
    // the window picture.
    int LoadBase();
    // Row 0..4 shows the choice-table entry `choice`; 0 for another row. The
    // text keeps at most 259 bytes.
    int AddChoice(int row, int32_t v0, int32_t v1, int32_t v2, int32_t v3, int32_t enabled, std::string_view text,
                  int32_t choice);
    // The rows in use, always the first ones.
    int GetRowCount() const;
    bool IsRowEnabled(int row) const { return row >= 0 && row < kSelectRows && m_bRowEnabled[row] != 0; }
    // The choice-table entry the row shows; -1 for a row not in use.
    int32_t GetRowChoice(int row) const;
    const char* GetRowText(int row) const { return (row >= 0 && row < kSelectRows) ? m_szRowText[row] : ""; }
    // The row's top, or -1 for a row beyond the rows in use.
    int GetRowY(int row) const;
    // 0 (and an empty rectangle) for a row beyond the rows in use.
    int GetRowRect(int row, RECT* rect) const;
    // The row whose rectangle (edges included) holds the point, or -1; a row
    // whose choice is marked without a target is never given.
    int HitTest(int x, int y, RECT* rect, const GameState& state) const;
    // The window, the hovered row in its hovered or pressed look, and the
    // texts centred in white.
    int Draw(CDirectDrawSurface* target, int hoveredRow, int pressed);

    // Mask choices.
    int LoadMask(std::string_view fileName);
    int ClearMaskColors();
    // 0 for an index outside 0..15.
    int SetMaskColor(int index, int red, int green, int blue);
    // The colour under (x, y) as the surface's device context reads it; 0
    // when there is none.
    static int GetMaskPixel(CDirectDrawSurface* surface, int x, int y, uint8_t* red, uint8_t* green, uint8_t* blue);
    // The id of the first mask colour equal to the pixel at the mask's own
    // precision; -1 when none is, or there is no pixel there.
    int MaskHitTest(int x, int y);
    CDirectDrawSurface* GetBase() { return &m_Base; }
    CDirectDrawSurface* GetMask() { return &m_Mask; }

private:
    CArchive* Pictures() const;

    int32_t m_nRowValues[kSelectRows][4];
    char m_szRowText[kSelectRows][260];
    int32_t m_nMaskId[kSelectMaskColors];
    uint8_t m_MaskRed[kSelectMaskColors];
    uint8_t m_MaskGreen[kSelectMaskColors];
    uint8_t m_MaskBlue[kSelectMaskColors];
    CDirectDrawSurface m_Base;
    CDirectDrawSurface m_Mask;
    int32_t m_bRowEnabled[kSelectRows];
    int32_t m_nRowChoice[kSelectRows];
    CArchive* m_pPictures;
};
