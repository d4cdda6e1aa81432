// highlight.csv: which mask picture marks a picture in a save thumbnail.
#include <cstring>
#include <memory>
#include <string_view>

#include "game/data/table_entry.h"
#include "game/game_system.h"
#include "game/script/script_text.h"
#include "host/text/sj_literal.h"
#include "host/window/message_box.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"

// The table is emptied before the read, so after a failed read the box is shown and later lookups
// find nothing. A result of 1 means the entry was read, even if none of its lines was usable.
int CGameSystem::LoadHighlightCsv(const std::string& fileName) {
    std::memset(m_Highlights, 0, sizeof m_Highlights);
    m_nHighlightCount = 0;
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> data;
    if (!ReadTableEntry(m_pScriptArchive, fileName, data, size)) {
        host::MessageBox(GetAppWindow(), u8"スクリプトがありません"_sj, "ERROR", MB_OK);
        return 0;
    }
    ParseHighlightCsv(data.get(), size);
    return 1;
}

int32_t CGameSystem::ParseHighlightCsv(const uint8_t* data, size_t size) {
    std::memset(m_Highlights, 0, sizeof m_Highlights);
    m_nHighlightCount = 0;
    if (!data) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int line = 1; !rest.empty(); ++line) {
        const size_t lf = rest.find('\n');
        const std::string_view text = rest.substr(0, lf);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        // A CR counts: a line of CR LF alone ends the table too.
        if (text.size() <= 2) break;
        // Tested after the end-of-table check, so a full table followed by a blank line logs
        // nothing.
        if (m_nHighlightCount == kHighlightEntries) {
            g_ErrorLog.Printf("highlight.csv: more than %d entries; the rest is ignored", kHighlightEntries);
            break;
        }
        // Each field ends at a comma, a CR or the end of its own line.
        const size_t firstEnd = text.find_first_of(",\r");
        // A CR found before the first comma also counts as a missing comma.
        if (firstEnd == std::string_view::npos || text[firstEnd] != ',') {
            g_ErrorLog.Printf("highlight.csv line %d: no comma; skipped", line);
            continue;
        }
        const std::string_view picture = text.substr(0, firstEnd);
        const std::string_view after = text.substr(firstEnd + 1);
        // Further columns are dropped: "a.bmp,b.bmp,c" gives the picture a.bmp and the mask b.bmp.
        const std::string_view mask = after.substr(0, after.find_first_of(",\r"));
        if (picture.empty() || mask.empty() || picture.size() >= sizeof(HighlightEntry::szPicture) ||
            mask.size() >= sizeof(HighlightEntry::szMask)) {
            g_ErrorLog.Printf("highlight.csv line %d: a field is empty or longer than 31 bytes; skipped", line);
            continue;
        }
        HighlightEntry& e = m_Highlights[m_nHighlightCount++];
        // No terminator is copied: the table was zeroed above and the length check leaves at least
        // one zero byte after each field.
        std::memcpy(e.szPicture, picture.data(), picture.size());
        std::memcpy(e.szMask, mask.data(), mask.size());
    }
    return m_nHighlightCount;
}

// Searches in file order, so the first of duplicate pictures wins, and mask is left untouched when
// nothing matches. Names are compared byte for byte, so case matters.
int CGameSystem::LookupHighlight(std::string_view picture, char (&mask)[32]) const {
    const std::string_view key = picture.substr(0, sizeof(HighlightEntry::szPicture));
    for (int32_t i = 0; i < m_nHighlightCount; ++i) {
        if (key != FieldText(m_Highlights[i].szPicture)) continue;
        std::memcpy(mask, m_Highlights[i].szMask, sizeof mask);
        return 1;
    }
    return 0;
}
