// The layer's own message boxes apart from any window system: which buttons
// a box type has, where its icon, text lines and buttons go, where the box
// stands on the screen, and which answer a key or a click gives.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/window/win_types.h"

namespace host {

struct BoxRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const BoxRect&) const = default;
};

enum class BoxIcon { NoIcon, Information, Question, Warning, Error };
BoxIcon BoxIconOf(UINT type);

struct BoxButton {
    std::string label;  // CP932
    int answer;         // IDOK, IDCANCEL
};
// The buttons of the type, left to right; the first is the default. Types
// other than OK/Cancel show OK alone, as they always have here.
std::vector<BoxButton> BoxButtonsOf(UINT type);
// What Escape and the window's close box answer: Cancel where the box has
// it, else OK.
int BoxDismissAnswer(UINT type);

// The width in pixels of CP932 text in the box's font.
using BoxMeasure = std::function<int(std::string_view cp932)>;

// The text's lines: a line feed (with or without a carriage return before it)
// ends one, a final one adds none. A line wider than maxWidth breaks after
// its last space or slash that keeps it within, else before the character
// that passes it; closing punctuation stays on the line it closes.
std::vector<std::string> WrapBoxText(std::string_view cp932, int maxWidth, const BoxMeasure& measure);

// The lines of WrapBoxText at maxWidth, broken instead at the least width
// that gives no more of them: a text that needs two lines shows as two of
// about one length, not as a full line and a word.
std::vector<std::string> BalanceBoxText(std::string_view cp932, int maxWidth, const BoxMeasure& measure);

// The box's measures in pixels.
struct BoxMetrics {
    static constexpr int kMargin = 20;         // around the icon and the text
    static constexpr int kIconSize = 32;
    static constexpr int kIconGap = 12;        // between the icon and the text
    static constexpr int kLineGap = 4;         // between two text lines' cells
    static constexpr int kMaxTextWidth = 560;  // wider lines are broken
    static constexpr int kButtonWidth = 88;    // at least; wider for a long label
    static constexpr int kButtonHeight = 26;
    static constexpr int kLabelPadding = 12;   // on each side of the widest label
    static constexpr int kButtonGap = 10;
    static constexpr int kStripPadding = 11;   // above and below the buttons
    static constexpr int kMinWidth = 220;
    // Where no window manager frames the box, it draws a frame and a title
    // bar of its own.
    static constexpr int kFrame = 1;
    static constexpr int kTitleHeight = 26;
};

struct BoxLayout {
    int width = 0, height = 0;  // the client area
    bool framed = false;        // a frame and a title bar of its own
    BoxRect title;              // the title bar inside the frame; empty unless framed
    std::string titleText;      // CP932, shown in it
    BoxRect body;               // what lies inside the frame and below the title bar
    BoxRect icon;               // empty without an icon
    int textLeft = 0, textTop = 0;
    int lineStep = 0;           // from one line's top to the next
    std::vector<std::string> lines;
    int stripTop = 0;           // the button strip runs from here to the bottom
    std::vector<BoxRect> buttons;  // in the buttons' order, all one size
};

// Lays a box out: the icon at the top left, the text (balanced at
// kMaxTextWidth) beside it (centred on
// the icon's height when shorter), the strip of buttons below, the buttons
// centred in it; the box as wide as the widest of its rows (and of its
// title, when framed). Framed, the body moves right by the frame and down by
// the frame and the title bar, and the box grows by them.
BoxLayout LayOutBox(std::string_view cp932Text, BoxIcon icon, const std::vector<std::string>& labels,
                    int cellHeight, const BoxMeasure& measure, bool framed = false,
                    std::string_view cp932Title = {});

// The top-left of a box of width × height centred on the anchor (the game's
// window, or the screen), moved back inside the screen where it would pass
// an edge (the top and left edges win when it is larger than the screen).
POINT CentreBox(const BoxRect& anchor, const BoxRect& screen, int width, int height);

// The keys a box answers to.
enum class BoxKey { Enter, Escape, Space, Left, Right, Up, Down, Tab, Other };

// What the player did to a box and what it shows for it. A key answers when
// it is let go after being pressed in the box: the release of a key pressed
// before the box opened (the one that asked the question) does nothing, and
// none is left over to reach the game after the box.
class BoxAnswering {
public:
    BoxAnswering(std::vector<BoxButton> buttons, int dismissAnswer, std::vector<BoxRect> rects);

    void KeyDown(BoxKey key, bool shift, bool repeat);
    void KeyUp(BoxKey key);
    void PointerMove(int x, int y);
    void ButtonDown(int x, int y);  // the left button
    void ButtonUp(int x, int y);
    void CloseRequest();

    bool Answered() const { return m_answer != 0; }
    int Answer() const { return m_answer; }
    int Focus() const { return m_focus; }
    int Hover() const { return m_hover; }
    // The button shown pressed (a key held on it, or the pointer pressed on
    // it and still over it), or -1.
    int Pressed() const;

private:
    int At(int x, int y) const;
    void MoveFocus(int step);

    std::vector<BoxButton> m_buttons;
    std::vector<BoxRect> m_rects;
    int m_dismiss;
    int m_focus = 0;
    int m_hover = -1;
    int m_mouseDown = -1;      // the button the pointer was pressed on
    BoxKey m_armed = BoxKey::Other;  // a key pressed in the box and not yet let go
    int m_answer = 0;
};

}  // namespace host
