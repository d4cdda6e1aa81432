/*
 * Lays out, draws and hit-tests a menu bar and its drop-down list, with pictures made in plain
 * pixel vectors. Layout stores the menu and marks the measured titles stale; TopRects measures
 * them at first need, and drawing and hit tests share that result. The open index picks the list
 * that DropDownRect sizes, and drawing and hit tests walk its rows with the same heights, so a
 * click meets the row that was drawn. Choosing an item posts WM_COMMAND to the window.
 */
#include "host/window/menu_bar.h"

#include <algorithm>

#include "host/text/encoding.h"

namespace host {
namespace {

constexpr int kItemPad = 8;
constexpr int kDropItemHeight = 20;
constexpr int kSeparatorHeight = 8;
constexpr uint32_t kFace = 0xF0F0F0, kText = 0x000000, kGray = 0x8C8C8C, kHot = 0x3366CC, kHotText = 0xFFFFFF,
                   kEdge = 0xA0A0A0;

class BlockPainter : public MenuTextPainter {
public:
    // Counts bytes, not characters: a two-byte character is 14 pixels wide.
    int TextWidth(const std::string& s) override { return static_cast<int>(s.size()) * 7; }
    void DrawText(uint32_t*, int, int, int, int, int, const std::string&, uint32_t) override {}
};

MenuTextPainter* g_painter = nullptr;

bool IsSeparator(const MenuItem& i) { return i.id == 0 && i.text.empty() && i.children.empty(); }

void Fill(std::vector<uint32_t>& px, int pitch, int rows, MenuRect r, uint32_t c) {
    // Clips to the buffer on all four sides, so a rectangle partly or wholly outside writes
    // nothing out of bounds.
    for (int y = std::max(0, r.top); y < std::min(rows, r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(pitch, r.right); ++x) px[static_cast<size_t>(y) * pitch + x] = c;
}

}  // namespace

void SetMenuTextPainter(MenuTextPainter* painter) { g_painter = painter; }

MenuTextPainter& GetMenuTextPainter() {
    static BlockPainter fallback;
    return g_painter ? *g_painter : fallback;
}

MenuBar& GetMenuBar() {
    static MenuBar bar;
    return bar;
}

std::string MenuDisplayText(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A trail byte can itself lie in the lead-byte range. Copying the pair together keeps it
        // from being taken for a new lead byte that would carry a following "&" through as its
        // trail.
        if (IsLeadByte(s[i]) && i + 1 < s.size()) {
            out += s[i];
            out += s[++i];
        } else if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') out += s[++i];
        } else {
            out += s[i];
        }
    }
    return out;
}

void MenuBar::Layout(HMENU menu, int width) {
    // The open and pressed indexes refer to the old menu's items. Laying out the same menu again
    // leaves its list open.
    if (menu != m_menu) Close();
    m_menu = menu;
    m_width = width;
    m_laidOut = false;
}

const std::vector<MenuRect>& MenuBar::TopRects() const {
    if (m_laidOut) return m_top;
    m_laidOut = true;
    m_top.clear();
    if (!m_menu) return m_top;
    int x = 0;
    for (const MenuItem& item : m_menu->items) {
        // With the fallback painter "&File" shows as "File": 4 * 7 + 16 = 44 pixels, so the next
        // title starts at 44.
        int w = GetMenuTextPainter().TextWidth(MenuDisplayText(item.text)) + 2 * kItemPad;
        m_top.push_back(MenuRect{x, 0, x + w, kMenuBarHeight});
        x += w;
    }
    return m_top;
}

MenuRect MenuBar::DropDownRect() const {
    // The empty rectangle contains no point and has no area, which stops DropDownItemAt and
    // RenderDropDown before they index the items.
    if (m_open < 0 || !m_menu || m_open >= static_cast<int>(m_menu->items.size())) return {0, 0, 0, 0};
    const MenuItem& top = m_menu->items[m_open];
    // The 4 is two pixels above the rows and two below: two items around a separator give 4 + 20 +
    // 8 + 20 = 52.
    int w = 0, h = 4;
    for (const MenuItem& c : top.children) {
        w = std::max(w, GetMenuTextPainter().TextWidth(MenuDisplayText(c.text)));
        h += IsSeparator(c) ? kSeparatorHeight : kDropItemHeight;
    }
    w += 4 * kItemPad;
    const MenuRect& t = TopRects()[m_open];
    return MenuRect{t.left, kMenuBarHeight, t.left + w, kMenuBarHeight + h};
}

int MenuBar::DropDownItemAt(int x, int y) const {
    MenuRect r = DropDownRect();
    if (!r.Contains(x, y)) return -1;
    int top = r.top + 2;
    const MenuItem& menu = m_menu->items[m_open];
    for (size_t i = 0; i < menu.children.size(); ++i) {
        int h = IsSeparator(menu.children[i]) ? kSeparatorHeight : kDropItemHeight;
        if (y >= top && y < top + h) return static_cast<int>(i);
        top += h;
    }
    return -1;
}

bool MenuBar::HandleMouse(HWND window, const NativeEvent& e, int x, int y, bool overBar) {
    if (!m_menu) return false;
    int topHit = -1;
    if (overBar)
        for (size_t i = 0; i < TopRects().size(); ++i)
            if (m_top[i].Contains(x, y)) topHit = static_cast<int>(i);
    const bool listOpen = m_open >= 0;
    if (!overBar && !listOpen && m_pressedTop < 0 && !m_swallowUp) return false;

    switch (e.type) {
        case NativeEvent::MouseMove:
            if (listOpen) {
                // While a list is open, sliding onto another title with children switches to its
                // list; a plain title leaves the open one.
                if (topHit >= 0 && topHit != m_open && !m_menu->items[topHit].children.empty()) m_open = topHit;
                m_hover = DropDownItemAt(x, y);
            }
            return true;
        case NativeEvent::ButtonDown:
            if (topHit >= 0) {
                const MenuItem& item = m_menu->items[topHit];
                if (!item.children.empty()) {
                    m_open = (m_open == topHit) ? -1 : topHit;
                    m_hover = -1;
                } else {
                    Close();
                    // Set after Close, which resets it. The command waits for the release on the
                    // same title.
                    m_pressedTop = topHit;
                }
                return true;
            }
            if (listOpen && DropDownItemAt(x, y) < 0) {
                Close();  // a click elsewhere only closes the list
                // Also after Close, which clears this flag; without it the release would reach the
                // window with no press before it.
                m_swallowUp = true;  // and its release is the bar's too
            }
            return true;
        case NativeEvent::ButtonUp: {
            if (m_swallowUp) {
                m_swallowUp = false;
                return true;
            }
            if (m_pressedTop >= 0) {
                const MenuItem& item = m_menu->items[m_pressedTop];
                const bool same = topHit == m_pressedTop;
                // Cleared wherever the release lands, so letting go off the title cancels the
                // press.
                m_pressedTop = -1;
                if (same && !item.grayed) PostMessage(window, WM_COMMAND, item.id, 0);
                return true;
            }
            if (listOpen) {
                // The release picks the row, not the press. After the click that opened the list,
                // the release on the title finds no row and the list stays open.
                int i = DropDownItemAt(x, y);
                if (i >= 0) {
                    // Fetched before Close resets m_open; Close leaves the menu itself alone, so
                    // the reference stays good for the post.
                    const MenuItem& item = m_menu->items[m_open].children[i];
                    if (IsSeparator(item) || item.grayed) return true;
                    Close();
                    PostMessage(window, WM_COMMAND, item.id, 0);
                }
            }
            return true;
        }
        default:
            return overBar || listOpen;
    }
}

bool MenuBar::HandleKey(const NativeEvent& e) {
    if (m_open < 0) return false;
    // Other keys are swallowed without effect while the list is open.
    if (e.type == NativeEvent::KeyDown && e.vk == VK_ESCAPE) Close();
    return true;
}

std::vector<uint32_t> MenuBar::RenderBar(int width) {
    std::vector<uint32_t> px(static_cast<size_t>(width) * kMenuBarHeight, kFace);
    // Drawn before the titles: a highlighted title is as high as the bar and covers its stretch of
    // this line.
    Fill(px, width, kMenuBarHeight, MenuRect{0, kMenuBarHeight - 1, width, kMenuBarHeight}, kEdge);
    if (!m_menu) return px;
    MenuTextPainter& p = GetMenuTextPainter();
    for (size_t i = 0; i < TopRects().size() && i < m_menu->items.size(); ++i) {
        const MenuItem& item = m_menu->items[i];
        const bool hot = static_cast<int>(i) == m_open || static_cast<int>(i) == m_pressedTop;
        if (hot) Fill(px, width, kMenuBarHeight, m_top[i], kHot);
        p.DrawText(px.data(), width, width, kMenuBarHeight, m_top[i].left + kItemPad, 3, MenuDisplayText(item.text),
                   item.grayed ? kGray : hot ? kHotText : kText);
    }
    return px;
}

std::vector<uint32_t> MenuBar::RenderDropDown(MenuRect* place) {
    MenuRect r = DropDownRect();
    if (place) *place = r;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return {};
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, kFace);
    Fill(px, w, h, MenuRect{0, 0, w, 1}, kEdge);
    Fill(px, w, h, MenuRect{0, h - 1, w, h}, kEdge);
    Fill(px, w, h, MenuRect{0, 0, 1, h}, kEdge);
    Fill(px, w, h, MenuRect{w - 1, 0, w, h}, kEdge);
    MenuTextPainter& p = GetMenuTextPainter();
    int top = 2;
    const MenuItem& menu = m_menu->items[m_open];
    for (size_t i = 0; i < menu.children.size(); ++i) {
        const MenuItem& c = menu.children[i];
        if (IsSeparator(c)) {
            // One pixel high in the middle of the gap: after one item top is 22, so the line lies
            // at row 26.
            Fill(px, w, h, MenuRect{4, top + kSeparatorHeight / 2, w - 4, top + kSeparatorHeight / 2 + 1}, kEdge);
            top += kSeparatorHeight;
            continue;
        }
        const bool hot = static_cast<int>(i) == m_hover && !c.grayed;
        if (hot) Fill(px, w, h, MenuRect{2, top, w - 2, top + kDropItemHeight}, kHot);
        p.DrawText(px.data(), w, w, h, 2 * kItemPad, top + 3, MenuDisplayText(c.text),
                   c.grayed ? kGray : hot ? kHotText : kText);
        top += kDropItemHeight;
    }
    return px;
}

}  // namespace host
