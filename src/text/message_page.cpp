/*
 * Gives a page's cells their positions: it breaks lines, sets ruby above its base text and drops
 * what goes beyond the last line. LayoutPage works from the cells' text and sizes alone and
 * rebuilds the ruby glyphs, so it can run again whenever text is added. What it drops is summed up
 * in a static list keyed by the page's address and logged when the page is cleared, when a backlog
 * entry is finished or when ReportDroppedPageText is called. CopyPageToHistoryEntry lays a copy
 * out anew at the backlog's glyph size.
 */
#include "text/message_page.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "game/data/system_settings.h"
#include "game/script/script_text.h"
#include "host/text/encoding.h"
#include "host/text/sj_literal.h"
#include "platform/app/error_log.h"

namespace {

constexpr int kSoftLineChars = 23;  // from the 24th character on a line may end
constexpr int kHardLineChars = 24;  // the 25th always ends it
// The end of line n brings the offset to n gaps, so this limit is first met when line kPageLines +
// 1 ends.
constexpr int64_t kStopOffset = int64_t{kLineGap} * (kPageLines + 1);
constexpr RECT kBacklogBounds{0, 0, 800, 600};

// Keeps the low 32 bits, so a coordinate out of range wraps around instead of overflowing in
// signed arithmetic: 2147483648 becomes -2147483648.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

int64_t ToInt32Range(int64_t v) {
    return std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

int32_t ClampCount(int32_t n, int32_t limit) { return std::clamp(n, 0, limit); }

// Whether the cell after a line's 24th character lets that character stay
// without ending the line: a picture, a closing mark, or nothing at all.
bool LetsLineRunOn(const MessagePage& page, int32_t next, int32_t count) {
    if (next >= count) return true;
    const MessageChar& cell = page.cells[next];
    const std::string_view text = CellText(cell);
    if (text.empty()) return true;
    if (cell.bPicture == 1 && text == kPictureMark) return true;
    return IsClosingMark(text);
}

// Makes the glyphs of one ruby entry over its base cell, as long as the page
// has room; returns false when glyphs were dropped.
bool MakeRubyGlyphs(MessagePage& page, const RubyEntry& ruby, const MessageChar& base, int64_t lineOffset,
                    int32_t& glyphs) {
    const std::string_view text = FieldText(ruby.szRuby);
    if (text.empty()) return true;
    // Counts two-byte characters, so a single-byte one adds only half to the length.
    const int64_t L = static_cast<int64_t>(text.size()) / 2;
    // The width of the base text in pixels: its byte length halved gives the characters, each
    // followed by one pixel except the last. Four bytes at a width of 23 give 2 x 24 - 1 = 47.
    const int64_t W = ToInt32Range((int64_t{ruby.nBaseLength} / 2) * (int64_t{base.nWidth} + 1) - 1);
    int64_t spare = 0, gap = 0;
    // Ruby narrower than its base is spread out. With a ruby size of 10, say, three glyphs over 47
    // pixels leave 17 spare; that is more than one glyph, so 10 stay free at the ends and the
    // other 7 make gaps of 3. Asking for more than one glyph also keeps the division below from
    // dividing by zero.
    if (W > kRubyGlyphSize * L && L > 1) {
        spare = W - kRubyGlyphSize * L;
        if (spare > kRubyGlyphSize) spare -= kRubyGlyphSize;
        gap = spare / (L - 1);
    }
    // Centres the run on the base; ruby wider than its base has no spare and hangs over on both
    // sides.
    const int64_t left = int64_t{base.nX} + W / 2 - (spare + kRubyGlyphSize * L) / 2;
    int64_t k = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t n = 1;
        if (host::IsLeadByte(text[pos])) {
            // Half a character at the end of the text is left out and not counted as dropped.
            if (pos + 1 >= text.size()) break;
            n = 2;
        }
        if (glyphs >= kPageRubyGlyphs) return false;
        MessageChar& g = page.rubyGlyphs[glyphs++];
        std::memset(&g, 0, sizeof g);
        std::memcpy(g.text, text.data() + pos, n);
        g.nWidth = kRubyGlyphSize;
        g.nHeight = kRubyGlyphSize;
        g.nX = Wrap(left + k * (kRubyGlyphSize + gap));
        // The base cell still holds the bare line top here. When its line ends, LayoutPage adds an
        // offset one kLineGap larger to the cells, so the ruby ends up one kLineGap above them.
        g.nY = Wrap(int64_t{base.nY} + lineOffset);
        pos += n;
        ++k;
    }
    return true;
}

// What a page's layouts dropped, told once when the page ends. Each text
// appended to a full page is laid out and dropped again; a line for each
// would flood the log (a script that writes on after its page is full).
struct DroppedText {
    const MessagePage* page;
    int32_t kept;        // the cells the page kept when its characters were dropped
    int32_t characters;  // characters beyond the 18th line, 0 for none
    bool ruby;           // ruby glyphs beyond the page's room
};

std::vector<DroppedText>& Dropped() {
    static std::vector<DroppedText> pages;
    return pages;
}

void Report(const DroppedText& d) {
    if (d.characters > 0)
        g_ErrorLog.Printf("message page: %d characters beyond the 18th line dropped", static_cast<int>(d.characters));
    if (d.ruby) g_ErrorLog.Printf("message page: ruby beyond %d glyphs dropped", kPageRubyGlyphs);
}

void ReportDroppedTextOf(const MessagePage& page) {
    auto& pages = Dropped();
    auto it = std::find_if(pages.begin(), pages.end(), [&](const DroppedText& d) { return d.page == &page; });
    if (it == pages.end()) return;
    // Copied out first, because erasing the element would invalidate the iterator that Report
    // would read from.
    const DroppedText d = *it;
    pages.erase(it);
    Report(d);
}

// The reference points into the vector and holds only until an element is added or erased, which
// is why NoteDroppedCharacters fetches it again after a report.
DroppedText& DroppedTextOf(const MessagePage& page) {
    auto& pages = Dropped();
    for (DroppedText& d : pages)
        if (d.page == &page) return d;
    return pages.emplace_back(DroppedText{&page, 0, 0, false});
}

void NoteDroppedCharacters(const MessagePage& page, int32_t kept, int32_t count) {
    DroppedText* d = &DroppedTextOf(page);
    // Text appended to a full page is dropped at the same cell each time, so drops of 5 and then 3
    // characters add up to one line about 8. A different cell means that another page now uses
    // this address.
    if (d->characters > 0 && d->kept != kept) {
        // Not the page that dropped before at this place: that one has ended.
        ReportDroppedTextOf(page);
        d = &DroppedTextOf(page);
    }
    d->kept = kept;
    d->characters += count;
}

}  // namespace

void ReportDroppedPageText() {
    std::vector<DroppedText> pages;
    // The list is emptied before anything is logged, so later drops start from fresh sums.
    pages.swap(Dropped());
    for (const DroppedText& d : pages) Report(d);
}

int ClearMessagePage(MessagePage& page) {
    // Has to come before the memory is reused, since the next page at this address would otherwise
    // inherit the sums.
    ReportDroppedTextOf(page);
    std::memset(&page, 0, sizeof page);
    // Zero is a valid colour index, so "none" needs a value of its own.
    page.nSpeakerColor = -1;
    return 1;
}

// The stored counts are clamped where they are read, so a damaged page cannot lead a loop past its
// arrays.
int32_t PageCellCount(const MessagePage& page) { return ClampCount(page.nCharCount, kPageCells); }
int32_t PageRubyCount(const MessagePage& page) { return ClampCount(page.nRubyCount, kPageRubies); }
int32_t PageRubyGlyphCount(const MessagePage& page) { return ClampCount(page.nRubyGlyphCount, kPageRubyGlyphs); }

int32_t PageSpeakerColor(const MessagePage& page) {
    const int32_t c = page.nSpeakerColor;
    return (c >= 0 && c < kSpeakerNames) ? c : -1;
}

int32_t PageFirstBacklogCell(const MessagePage& page) {
    const int32_t first = page.nFirstBacklogCell;
    // A first cell equal to the count is valid and means that the page has nothing for the
    // backlog.
    return (first >= 0 && first <= PageCellCount(page)) ? first : 0;
}

std::string_view CellText(const MessageChar& cell) {
    const size_t len = strnlen(cell.text, sizeof cell.text);
    if (len == 0) return {};
    // A lead byte with no byte after it gives an empty text rather than half a character.
    if (host::IsLeadByte(cell.text[0])) return len >= 2 ? std::string_view(cell.text, 2) : std::string_view();
    return std::string_view(cell.text, 1);
}

bool IsLineBreakCell(const MessageChar& cell) { return cell.text[0] == '\n'; }
bool IsPictureCell(const MessageChar& cell) { return cell.bPicture == 1; }

bool IsClosingMark(std::string_view c) {
    static constexpr const char* kMarks[] = {
        u8"、"_sj, u8"。"_sj, u8"」"_sj, u8"！"_sj, u8"？"_sj, u8"）"_sj, u8"〕"_sj,
        u8"］"_sj, u8"｝"_sj, u8"〉"_sj, u8"》"_sj, u8"』"_sj, u8"】"_sj,
    };
    return std::any_of(std::begin(kMarks), std::end(kMarks), [c](const char* m) { return c == m; });
}

void LayoutPage(MessagePage& page, const MessageStyle& style, const RECT& bounds) {
    std::memset(page.rubyGlyphs, 0, sizeof page.rubyGlyphs);
    page.nRubyGlyphCount = 0;
    page.nRightExtent = 0;
    page.nBottomExtent = 0;
    const int32_t count = PageCellCount(page);
    const int32_t rubies = PageRubyCount(page);
    const int64_t textX = style.nTextX;
    int64_t penX = textX;
    int64_t lineTop = style.nTextY;
    int64_t lineOffset = 0;
    // Set when the layout ended the line by itself. A line break cell that follows at once is then
    // absorbed, so a full line with a break behind it does not leave a blank line.
    bool autoBreak = false;
    int32_t c = 0;
    int32_t lineFirst = 0;
    int32_t ruby = 0;
    int32_t glyphs = 0;
    bool droppedGlyphs = false;
    int64_t right = 0, bottom = 0;
    // What the page held when the current line began, for dropping that line.
    int32_t lineGlyphs = 0;
    int64_t lineRight = 0, lineBottom = 0;

    for (int32_t i = 0; i < count; ++i) {
        MessageChar& cell = page.cells[i];
        cell.nX = Wrap(penX);
        cell.nY = Wrap(lineTop);
        const int64_t width = cell.nWidth;
        int64_t next = int64_t{cell.nX} + width + 1;
        bool lineEnd = false;
        if (IsLineBreakCell(cell)) {
            next = textX;
            if (autoBreak) {
                // The line before already ended here: the break is absorbed.
                autoBreak = false;
                // The count is 0 at the start of a line, so this makes it -1 and the increment
                // below brings it back to 0: the absorbed break takes no place in the new line.
                --c;
            } else {
                lineEnd = true;
            }
        } else {
            autoBreak = false;
            // With 23 characters before it, this is the 24th. If a full stop follows, the line
            // runs on and ends after that 25th character; if an ordinary character follows, it
            // ends here.
            if (c >= kSoftLineChars && !LetsLineRunOn(page, i + 1, count)) lineEnd = autoBreak = true;
            if (c >= kHardLineChars) lineEnd = autoBreak = true;
        }
        // Only the next ruby entry is compared, so the entries must be in rising order of their
        // first cell, one to a cell. One that does not match holds back those behind it.
        if (ruby < rubies && i == page.ruby[ruby].nFirstCell) {
            if (!MakeRubyGlyphs(page, page.ruby[ruby], cell, lineOffset, glyphs)) droppedGlyphs = true;
            ++ruby;
        }
        page.nRubyGlyphCount = glyphs;

        bool ends = lineEnd;
        // The line also ends when another cell of this width would cross the right bound. The
        // page's last cell closes its line as well, since cells get their final height on the
        // screen only at a line end.
        if (!lineEnd && (next + width > bounds.right || i == count - 1)) {
            autoBreak = true;
            ends = true;
        }
        if (!ends) {
            ++c;
        } else {
            next = textX;
            lineOffset += kLineGap;
            if (lineOffset >= kStopOffset) {
                // No 19th line: its cells leave the page, as cells past the
                // last one would, instead of staying at stale positions.
                std::memset(&page.cells[lineFirst], 0, sizeof(MessageChar) * static_cast<size_t>(count - lineFirst));
                // The count falls back to the last whole line, so the extents and ruby glyphs are
                // taken from the values kept when that line ended.
                page.nCharCount = lineFirst;
                std::memset(&page.rubyGlyphs[lineGlyphs], 0,
                            sizeof(MessageChar) * static_cast<size_t>(glyphs - lineGlyphs));
                page.nRubyGlyphCount = lineGlyphs;
                page.nRightExtent = Wrap(lineRight);
                page.nBottomExtent = Wrap(lineBottom);
                NoteDroppedCharacters(page, lineFirst, count - lineFirst);
                if (droppedGlyphs) DroppedTextOf(page).ruby = true;
                return;
            }
            int64_t tallest = page.cells[lineFirst].nHeight;
            for (int32_t k = lineFirst; k <= i; ++k) {
                // The offset already includes this line's gap, so even the first line starts one
                // kLineGap below nTextY, which leaves room for its ruby.
                page.cells[k].nY = Wrap(lineTop + lineOffset);
                tallest = std::max<int64_t>(tallest, page.cells[k].nHeight);
            }
            // The tallest cell sets the step, so a high picture pushes the next line down.
            lineTop += tallest;
            lineFirst = i + 1;
            c = 0;
        }
        right = std::max(right, int64_t{cell.nX} + cell.nWidth);
        bottom = std::max(bottom, int64_t{cell.nY} + cell.nHeight);
        page.nRightExtent = Wrap(right);
        page.nBottomExtent = Wrap(bottom);
        if (ends) {
            // Taken after the closing cell has entered the extents, so the kept values describe
            // whole lines.
            lineGlyphs = glyphs;
            lineRight = right;
            lineBottom = bottom;
        }
        penX = next;
    }
    if (droppedGlyphs) DroppedTextOf(page).ruby = true;
}

void CopyPageToHistoryEntry(const MessagePage& source, const MessageStyle& style, int32_t window,
                            HistoryEntry& entry) {
    std::memset(&entry, 0, sizeof entry);
    entry.nWindow = window;
    entry.style = style;
    MessagePage& page = entry.page;
    const int32_t first = PageFirstBacklogCell(source);
    const int32_t count = PageCellCount(source);
    // With 40 cells and a first backlog cell of 12, the entry gets 28 cells, copied from 12
    // onwards. Ruby is not copied, and the cleared entry has a ruby count of 0, so the layout
    // makes none.
    page.nCharCount = count - first;
    page.nSpeakerColor = PageSpeakerColor(source);
    page.nRightExtent = source.nRightExtent;
    page.nBottomExtent = source.nBottomExtent;
    CopyToField(page.szSpeaker, FieldText(source.szSpeaker));
    for (int v = 0; v < kVoiceChannels; ++v) CopyToField(page.szVoice[v], FieldText(source.szVoice[v]));
    for (int32_t k = 0; k < page.nCharCount; ++k) {
        MessageChar& cell = page.cells[k];
        cell = source.cells[first + k];
        // The sizes must be set before LayoutPage runs, because the line ends depend on them.
        cell.nWidth = kBacklogGlyphSize;
        cell.nHeight = kBacklogGlyphSize;
        cell.red = cell.green = cell.blue = 255;
    }
    LayoutPage(page, entry.style, kBacklogBounds);
    ReportDroppedTextOf(page);  // laid out once, whole
}
