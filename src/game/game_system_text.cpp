// The game system's message text: the inline-picture table it loads, text
// appended to a window page, and pages kept in the backlog.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "game/data/table_entry.h"
#include "game/game_system.h"
#include "host/text/encoding.h"
#include "host/text/sj_literal.h"
#include "host/window/message_box.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "text/history.h"
#include "text/message_page.h"

namespace {

// The longest text one line may append; the rest is dropped with a log line.
constexpr size_t kTextLimit = 511;

}  // namespace

int CGameSystem::LoadIconListCsv(const std::string& fileName) {
    // The old icons go even when the read below fails.
    m_IconList.Clear();
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> data;
    if (!ReadTableEntry(m_pScriptArchive, fileName, data, size)) {
        host::MessageBox(GetAppWindow(), u8"スクリプトがありません"_sj, "ERROR", MB_OK);
        return 0;
    }
    m_IconList.ParseCsv(data.get(), size);
    return 1;
}

// Writes one cell per character or picture from cell first on, then lays the page out again.
// Former cells from there on no longer count: first 5 with "ab" and a line break fills cells 5 to
// 7 and sets the count to 8.
int32_t CGameSystem::AppendText(MessagePage& page, int32_t first, const MessageStyle& style, const char* text,
                                const RECT& bounds) {
    const int32_t start = std::clamp<int32_t>(first, 0, kPageCells);
    // Looking one byte past the limit tells a text of exactly 511 bytes from a longer one without
    // scanning the whole of it.
    size_t length = text ? strnlen(text, kTextLimit + 1) : 0;
    if (length > kTextLimit) {
        g_ErrorLog.Printf("message text of more than %zu bytes: the rest dropped", kTextLimit);
        length = kTextLimit;
    }
    const std::string_view t(text ? text : "", length);
    uint8_t red = style.red, green = style.green, blue = style.blue;
    // A speaker colour of 0 or more picks an entry of the settings' name colours over the style's
    // colour.
    if (const int32_t speaker = PageSpeakerColor(page); speaker >= 0) {
        const uint8_t* c = m_SystemData.GetSettings().nameColors[speaker];
        red = c[0], green = c[1], blue = c[2];
    }
    int32_t i = start;
    for (size_t pos = 0; pos < t.size();) {
        if (i >= kPageCells) {
            g_ErrorLog.Printf("message page full: %zu bytes of text dropped", t.size() - pos);
            break;
        }
        size_t n = 1;
        if (host::IsLeadByte(t[pos])) {
            // The cut at the limit can also split a character; its lone first byte is dropped
            // here.
            if (pos + 1 >= t.size()) break;  // a lead byte without its follower
            n = 2;
        }
        MessageChar cell{};
        if (n == 1 && t[pos] == '{') {
            size_t end = pos + 1;
            while (end < t.size() && t[end] != '}') {
                // The second byte of a two-byte character can equal '}', so such characters are
                // stepped over whole.
                if (host::IsLeadByte(t[end])) {
                    if (end + 1 >= t.size()) break;
                    end += 2;
                } else {
                    ++end;
                }
            }
            const std::string_view name = t.substr(pos + 1, end - pos - 1);
            // An unknown name, or one of 32 bytes or more, still takes a cell, with kUnknownIcon
            // as its picture.
            const int32_t index = name.size() >= 32 ? -1 : m_IconList.Find(name);
            cell.bPicture = 1;
            cell.nPictureIndex = index < 0 ? kUnknownIcon : static_cast<uint8_t>(index);
            std::memcpy(cell.text, kPictureMark, 2);
            n = 2;  // a picture is as wide as a two-byte character
            // Without a closing brace the rest of the text counts as the name and is used up.
            pos = end < t.size() ? end + 1 : t.size();
        } else {
            std::memcpy(cell.text, t.data() + pos, n);
            pos += n;
        }
        const bool lineBreak = n == 1 && cell.text[0] == '\n';
        // Half the font width per byte: at width 24 a one-byte character takes 12 and a two-byte
        // one 24. A line break has no width but keeps the font height.
        cell.nWidth = lineBreak ? 0 : static_cast<int32_t>((int64_t{style.nFontWidth} * static_cast<int64_t>(n)) >> 1);
        cell.nHeight = style.nFontHeight;
        cell.red = red;
        cell.green = green;
        cell.blue = blue;
        page.cells[i++] = cell;
    }
    page.nCharCount = i;
    LayoutPage(page, style, bounds);
    // The count is read back after the layout, so a change made there shows in the result, which
    // never falls below 0.
    return std::max(0, page.nCharCount - start);
}

void CGameSystem::LayoutMessagePage(MessagePage& page, const MessageStyle& style, const RECT& bounds) {
    LayoutPage(page, style, bounds);
}

int CGameSystem::PushPageToHistory(GameState& state) {
    const int32_t w = state.nCurrentWindow;
    // Checked before the backlog, so a bad window gives 0 even when no backlog is set, while a
    // missing backlog alone counts as success.
    if (w < 0 || w >= kWindowCount) {
        g_ErrorLog.Printf("backlog: window %d outside 0..2, page not kept", static_cast<int>(w));
        return 0;
    }
    if (!m_pHistory) return 1;
    // The head entry is filled first and the ring advanced after; the other way round the page
    // would land in the following entry.
    CopyPageToHistoryEntry(state.pages[w], state.styles[w], w, m_pHistory->HeadEntry());
    m_pHistory->Advance();
    return 1;
}
