// The menu bar that the layer draws above the client area: its layout, hit
// tests, the drop-down lists, and the clicks that send WM_COMMAND.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/window.h"

namespace host {

// Measures and draws CP932 text for the bar; the fonts plug in here.
class MenuTextPainter {
public:
    virtual ~MenuTextPainter() = default;
    virtual int TextWidth(const std::string& cp932) = 0;
    // Draws into 0x00RRGGBB pixels (pitch in pixels), clipped to width × height.
    virtual void DrawText(uint32_t* pixels, int pitch, int width, int height, int x, int y,
                          const std::string& cp932, uint32_t rgb) = 0;
};
void SetMenuTextPainter(MenuTextPainter* painter);
MenuTextPainter& GetMenuTextPainter();

struct MenuRect {
    int left, top, right, bottom;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class MenuBar {
public:
    // Lays the top items out for a bar of the given width. Their titles are
    // measured when the bar is first drawn or handles the pointer: the font
    // a bar's text needs is not wanted before.
    void Layout(HMENU menu, int width);
    // Handles a pointer event in bar coordinates (the bar's top-left at 0, 0;
    // the drop-down below it). True when the event belonged to the menu.
    bool HandleMouse(HWND window, const NativeEvent& e, int x, int y, bool overBar);
    // True when the event belonged to the menu (a key while a list is open).
    bool HandleKey(const NativeEvent& e);
    bool IsOpen() const { return m_open >= 0; }
    // True while the bar takes every pointer event (a list open, a press held).
    bool HoldsPointer() const { return m_open >= 0 || m_pressedTop >= 0 || m_swallowUp; }
    void Close() { m_open = -1, m_hover = -1, m_pressedTop = -1, m_swallowUp = false; }

    // The bar's picture, width × kMenuBarHeight.
    std::vector<uint32_t> RenderBar(int width);
    // The open list's picture and place; empty when no list is open.
    std::vector<uint32_t> RenderDropDown(MenuRect* place);

    const std::vector<MenuRect>& TopRects() const;
    MenuRect DropDownRect() const;
    int DropDownItemAt(int x, int y) const;

private:
    HMENU m_menu = nullptr;
    int m_width = 0;
    mutable std::vector<MenuRect> m_top;
    mutable bool m_laidOut = false;
    int m_open = -1;        // the top item whose list is open
    int m_hover = -1;       // the hovered item of the open list
    int m_pressedTop = -1;  // a plain top item pressed and not yet released
    bool m_swallowUp = false;  // the release of the click that closed a list
};

MenuBar& GetMenuBar();

// Menu text as shown: "&" marks go, "&&" stays one "&".
std::string MenuDisplayText(const std::string& cp932);

}  // namespace host
