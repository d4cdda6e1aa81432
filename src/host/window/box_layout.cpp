/*
 * Works out a message box without drawing it: the wrapped text, the rectangles of its parts, its
 * place on the screen and the answer that input leads to. LayOutBox balances the text, sizes the
 * box around its widest part and then moves everything inward if a frame is wanted. BoxAnswering
 * takes the button rectangles and turns key and pointer events into one answer; once that is set,
 * later presses and releases change nothing. Text is CP932 throughout, so it is walked by whole
 * characters.
 */
#include "host/window/box_layout.h"

#include <algorithm>

#include "host/text/encoding.h"
#include "host/text/sj_literal.h"

namespace host {
namespace {

size_t CharLength(std::string_view s, size_t at) {
    return IsLeadByte(s[at]) && at + 1 < s.size() ? 2 : 1;
}

// Tells the punctuation that may not begin a line. One-byte and two-byte characters are looked up
// apart, so that a trail byte is not taken for ASCII punctuation.
bool IsCloser(std::string_view s, size_t at) {
    const size_t n = CharLength(s, at);
    const std::string_view c = s.substr(at, n);
    if (n == 1) return std::string_view(",.!?;:)]}").find(c[0]) != std::string_view::npos;
    static const std::string_view closers[] = {u8"、"_sj, u8"。"_sj, u8"，"_sj, u8"．"_sj, u8"！"_sj,
                                               u8"？"_sj, u8"）"_sj, u8"」"_sj, u8"』"_sj, u8"ー"_sj};
    return std::find(std::begin(closers), std::end(closers), c) != std::end(closers);
}

bool IsWordChar(std::string_view s, size_t at) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    return c > ' ' && c < 0x80 && c != '/';
}

std::string WithoutTrailingSpaces(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// Fills each line with as many characters as fit, then adjusts the break. With one unit per
// character and a width of 5, "ab cdef" overflows at "e"; both sides of that point are word
// characters, so the break goes back behind the space and gives "ab" and "cdef". Text without such
// a break point is cut where it overflows.
void WrapLine(std::string_view line, int maxWidth, const BoxMeasure& measure, std::vector<std::string>& out) {
    size_t start = 0;
    while (start < line.size()) {
        size_t pos = start, lastBreak = std::string_view::npos;
        while (pos < line.size()) {
            const size_t next = pos + CharLength(line, pos);
            // The first character is taken without measuring, so each round moves on even when the
            // width is less than one character.
            if (pos > start && measure(line.substr(start, next - start)) > maxWidth) break;
            if (line[pos] == ' ' || line[pos] == '/') lastBreak = next;
            pos = next;
        }
        if (pos >= line.size()) {
            out.push_back(WithoutTrailingSpaces(line.substr(start)));
            return;
        }
        size_t end = pos;
        // Hanging makes a line wider than maxWidth: at width 3, "abc.)d" gives "abc.)" and "d".
        // Callers must measure the lines they get back.
        if (IsCloser(line, pos)) {
            // Hung on the line it closes, however many come.
            while (end < line.size() && IsCloser(line, end)) end += CharLength(line, end);
        } else if (lastBreak != std::string_view::npos && lastBreak < pos && IsWordChar(line, pos) &&
                   IsWordChar(line, pos - 1)) {
            end = lastBreak;  // the word that would pass goes down whole
        }
        out.push_back(WithoutTrailingSpaces(line.substr(start, end - start)));
        start = end;
        while (start < line.size() && line[start] == ' ') ++start;
    }
}

}  // namespace

BoxIcon BoxIconOf(UINT type) {
    // The icon sits in the second hex digit of the type and the button set in the lowest, so each
    // is masked out before comparing.
    switch (type & 0xF0) {
        case MB_ICONERROR: return BoxIcon::Error;
        case MB_ICONQUESTION: return BoxIcon::Question;
        case MB_ICONEXCLAMATION: return BoxIcon::Warning;
        case MB_ICONINFORMATION: return BoxIcon::Information;
        default: return BoxIcon::NoIcon;
    }
}

std::vector<BoxButton> BoxButtonsOf(UINT type) {
    std::vector<BoxButton> b{{"OK", IDOK}};
    if ((type & 0x0F) == MB_OKCANCEL) b.push_back({u8"キャンセル"_sj.str(), IDCANCEL});
    return b;
}

// A box with OK alone still needs an answer when dismissed, and gives IDOK.
int BoxDismissAnswer(UINT type) { return (type & 0x0F) == MB_OKCANCEL ? IDCANCEL : IDOK; }

// Line feeds are kept as hard breaks, and a carriage return before one is dropped. "a\n\nb" gives
// three lines with an empty one between, but a final line feed adds none, and empty text gives no
// lines.
std::vector<std::string> WrapBoxText(std::string_view text, int maxWidth, const BoxMeasure& measure) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        const bool last = lf == std::string_view::npos;
        std::string_view line = text.substr(start, last ? std::string_view::npos : lf - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty())
            lines.emplace_back();
        else
            WrapLine(line, maxWidth, measure, lines);
        if (last) break;
        start = lf + 1;
    }
    return lines;
}

// Searches by halving for the narrowest width that needs no more lines than maxWidth does, so that
// the last line is not left short. With one unit per character, "aa bb cc dd" at 8 wraps to "aa bb
// cc" and "dd"; the search tries 4, 6 and 5 and settles on 5, giving "aa bb" and "cc dd".
std::vector<std::string> BalanceBoxText(std::string_view text, int maxWidth, const BoxMeasure& measure) {
    const size_t count = WrapBoxText(text, maxWidth, measure).size();
    int least = 1, most = std::max(maxWidth, 1);
    while (least < most) {
        const int mid = least + (most - least) / 2;
        if (WrapBoxText(text, mid, measure).size() <= count)
            most = mid;
        else
            least = mid + 1;
    }
    return WrapBoxText(text, least, measure);
}

BoxLayout LayOutBox(std::string_view text, BoxIcon icon, const std::vector<std::string>& labels, int cellHeight,
                    const BoxMeasure& measure, bool framed, std::string_view title) {
    using M = BoxMetrics;
    BoxLayout l;
    l.lines = BalanceBoxText(text, M::kMaxTextWidth, measure);
    l.lineStep = cellHeight + M::kLineGap;
    int textWidth = 0;
    // Measured anew, as hung punctuation can pass the width that the wrapping aimed at.
    for (const std::string& line : l.lines) textWidth = std::max(textWidth, measure(line));
    const int n = static_cast<int>(l.lines.size());
    // The gap stands between lines, so the one after the last line comes off.
    const int textHeight = n > 0 ? n * l.lineStep - M::kLineGap : 0;

    l.textLeft = M::kMargin;
    l.textTop = M::kMargin;
    int contentBottom = M::kMargin + textHeight;
    if (icon != BoxIcon::NoIcon) {
        l.icon = BoxRect{M::kMargin, M::kMargin, M::kMargin + M::kIconSize, M::kMargin + M::kIconSize};
        l.textLeft = l.icon.right + M::kIconGap;
        // Text shorter than the icon is centred on it; taller text starts level with the icon's
        // top.
        if (textHeight < M::kIconSize) l.textTop = M::kMargin + (M::kIconSize - textHeight) / 2;
        contentBottom = std::max(contentBottom, l.icon.bottom);
    }
    l.stripTop = contentBottom + M::kMargin;

    // All buttons share one width, that of the widest label with its padding if it exceeds the
    // standard.
    int buttonWidth = M::kButtonWidth;
    for (const std::string& label : labels)
        buttonWidth = std::max(buttonWidth, measure(label) + 2 * M::kLabelPadding);
    const int count = static_cast<int>(labels.size());
    const int rowWidth = count * buttonWidth + std::max(count - 1, 0) * M::kButtonGap;

    const int titleWidth = framed ? measure(title) + 2 * M::kMargin : 0;
    // The widest of the text with its icon, the button row, the minimum and the title decides.
    l.width = std::max({l.textLeft + textWidth + M::kMargin, rowWidth + 2 * M::kMargin, M::kMinWidth, titleWidth});
    l.height = l.stripTop + M::kStripPadding + M::kButtonHeight + M::kStripPadding;
    const int top = l.stripTop + M::kStripPadding;
    int left = (l.width - rowWidth) / 2;
    for (int i = 0; i < count; ++i) {
        l.buttons.push_back(BoxRect{left, top, left + buttonWidth, top + M::kButtonHeight});
        left += buttonWidth + M::kButtonGap;
    }
    l.body = BoxRect{0, 0, l.width, l.height};
    if (!framed) return l;
    l.framed = true;
    // Up to here all positions are relative to the body's corner; a frame pushes them right by its
    // border and down by the border and title bar.
    const int dx = M::kFrame, dy = M::kFrame + M::kTitleHeight;
    auto shift = [&](BoxRect& r) {
        // A missing icon has an empty rectangle, which stays as it is.
        if (!r.Empty()) r = BoxRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    };
    shift(l.icon);
    shift(l.body);
    for (BoxRect& b : l.buttons) shift(b);
    l.textLeft += dx;
    l.textTop += dy;
    l.stripTop += dy;
    // Must come before the width grows below: the title bar spans the body, not the borders.
    l.title = BoxRect{M::kFrame, M::kFrame, M::kFrame + l.width, M::kFrame + M::kTitleHeight};
    l.titleText = std::string(title);
    l.width += 2 * M::kFrame;
    l.height += 2 * M::kFrame + M::kTitleHeight;
    return l;
}

POINT CentreBox(const BoxRect& anchor, const BoxRect& screen, int width, int height) {
    // Halves rounded down on both sides of zero: a box wider than its anchor
    // stands as far left of it as a narrower one stands right.
    auto half = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
    // For a box 5 wider than its anchor half gives -3, where plain division would give -2.
    int x = anchor.left + half(anchor.Width() - width);
    int y = anchor.top + half(anchor.Height() - height);
    // The left and top limits are applied last, so a box larger than the screen keeps its upper
    // left corner visible.
    x = std::max(std::min(x, screen.right - width), screen.left);
    y = std::max(std::min(y, screen.bottom - height), screen.top);
    return POINT{x, y};
}

// Rectangles and buttons are matched by index, so there must not be more rectangles than buttons.
BoxAnswering::BoxAnswering(std::vector<BoxButton> buttons, int dismissAnswer, std::vector<BoxRect> rects)
    : m_buttons(std::move(buttons)), m_rects(std::move(rects)), m_dismiss(dismissAnswer) {}

int BoxAnswering::At(int x, int y) const {
    for (size_t i = 0; i < m_rects.size(); ++i)
        if (m_rects[i].Contains(x, y)) return static_cast<int>(i);
    return -1;
}

void BoxAnswering::MoveFocus(int step) {
    const int n = static_cast<int>(m_buttons.size());
    if (n == 0) return;
    // The second modulo brings negatives back into range: from button 0 of 2, a step of -1 gives
    // (-1 + 2) % 2 = 1.
    m_focus = ((m_focus + step) % n + n) % n;
    m_armed = BoxKey::Other;  // Enter or Space held on the button left behind
}

void BoxAnswering::KeyDown(BoxKey key, bool shift, bool repeat) {
    if (Answered()) return;
    switch (key) {
        case BoxKey::Enter:
        case BoxKey::Space:
        case BoxKey::Escape:
            // Pressing just arms the key; its release answers. Repeats do not arm, so a key
            // already held when the box appears cannot answer it.
            if (!repeat) m_armed = key;
            return;
        case BoxKey::Left:
        case BoxKey::Up:
            MoveFocus(-1);
            return;
        case BoxKey::Right:
        case BoxKey::Down:
            MoveFocus(1);
            return;
        case BoxKey::Tab:
            MoveFocus(shift ? -1 : 1);
            return;
        case BoxKey::Other:
            return;
    }
}

void BoxAnswering::KeyUp(BoxKey key) {
    // The release must match the key armed last: after Enter down and then Space down, letting go
    // of Enter does nothing.
    if (Answered() || key == BoxKey::Other || key != m_armed) return;
    m_armed = BoxKey::Other;
    if (key == BoxKey::Escape)
        m_answer = m_dismiss;
    else if (m_focus >= 0 && m_focus < static_cast<int>(m_buttons.size()))
        m_answer = m_buttons[m_focus].answer;
}

void BoxAnswering::PointerMove(int x, int y) { m_hover = At(x, y); }

// A press on a button also takes the focus and disarms a held key, so that one gesture cannot
// answer for another. A press beside the buttons leaves both alone.
void BoxAnswering::ButtonDown(int x, int y) {
    if (Answered()) return;
    m_hover = At(x, y);
    m_mouseDown = m_hover;
    if (m_mouseDown >= 0) {
        m_focus = m_mouseDown;
        m_armed = BoxKey::Other;
    }
}

void BoxAnswering::ButtonUp(int x, int y) {
    if (Answered()) return;
    m_hover = At(x, y);
    const int down = m_mouseDown;
    // Forgotten whether or not it answers, so the next release needs its own press.
    m_mouseDown = -1;
    // Press and release must meet on the same button; sliding off before letting go cancels, and
    // sliding back restores it.
    if (down >= 0 && down == m_hover) m_answer = m_buttons[down].answer;
}

void BoxAnswering::CloseRequest() {
    if (!Answered()) m_answer = m_dismiss;
}

// The index of the button to show as held down, or -1. A mouse press takes precedence over a key,
// and an armed Escape shows none, as it belongs to no button.
int BoxAnswering::Pressed() const {
    if (m_mouseDown >= 0) return m_mouseDown == m_hover ? m_mouseDown : -1;
    if (m_armed == BoxKey::Enter || m_armed == BoxKey::Space) return m_focus;
    return -1;
}

}  // namespace host
