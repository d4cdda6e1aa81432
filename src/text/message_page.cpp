// Stand-in for the page buffer's append, layout and backlog copy: cells are
// appended with their text, size and colour, within the page's limits; there
// is no line layout, no inline-picture lookup and no backlog yet.
#include "text/message_page.h"

#include <cstring>
#include <string_view>

#include "game/game_system.h"
#include "game/script/script_text.h"
#include "platform/app/error_log.h"

int ClearMessagePage(MessagePage& page) {
    std::memset(&page, 0, sizeof page);
    page.nSpeakerColor = -1;
    return 1;
}

int32_t CGameSystem::AppendText(MessagePage& page, int32_t first, const MessageStyle& style, const char* text,
                                const RECT& bounds) {
    if (first < 0 || first > kPageCells) return 0;
    std::string_view t(text ? text : "");
    t = t.substr(0, std::min<size_t>(t.size(), 511));
    const SystemSettings& settings = m_SystemData.GetSettings();
    int32_t i = first;
    for (size_t pos = 0; pos < t.size();) {
        if (i >= kPageCells) {
            g_ErrorLog.Printf("page full: %zu bytes of text dropped", t.size() - pos);
            break;
        }
        size_t n = CharLengthAt(t, pos);
        MessageChar& cell = page.cells[i];
        std::memset(&cell, 0, sizeof cell);
        std::memcpy(cell.text, t.data() + pos, n);
        cell.nWidth = t[pos] == '\n' && n == 1 ? 0 : (style.nFontWidth * static_cast<int32_t>(n)) >> 1;
        cell.nHeight = style.nFontHeight;
        if (page.nSpeakerColor >= 0 && page.nSpeakerColor < kSpeakerNames) {
            cell.red = settings.nameColors[page.nSpeakerColor][0];
            cell.green = settings.nameColors[page.nSpeakerColor][1];
            cell.blue = settings.nameColors[page.nSpeakerColor][2];
        } else {
            cell.red = style.red;
            cell.green = style.green;
            cell.blue = style.blue;
        }
        pos += n;
        ++i;
    }
    page.nCharCount = i;
    LayoutMessagePage(page, style, bounds);
    return i - first;
}

void CGameSystem::LayoutMessagePage(MessagePage&, const MessageStyle&, const RECT&) {}

int CGameSystem::PushPageToHistory(GameState&) { return 1; }
