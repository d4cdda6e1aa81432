#include "game/data/name_table.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "game/data/system_settings.h"
#include "game/data/table_entry.h"
#include "game/script/script_text.h"
#include "host/text/sj_literal.h"
#include "host/window/message_box.h"
#include "platform/app/tov_app.h"

namespace {

// Takes the bytes up to the next comma of the line; past the last comma the
// rest of the line. Absent fields are empty.
std::string_view NextField(std::string_view& line, bool* endedLine) {
    const size_t comma = line.find(',');
    std::string_view field = line.substr(0, comma);
    *endedLine = comma == std::string_view::npos;
    line.remove_prefix(*endedLine ? line.size() : comma + 1);
    return field;
}

}  // namespace

int CNameTable::LoadNameCsv(SystemSettings& settings) {
    static const std::string kEntry = "name.csv";
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> data;
    if (!ReadTableEntry(m_pScriptArchive, kEntry, data, size)) {
        host::MessageBox(GetAppWindow(), u8"NAME.csv がありません"_sj, "ERROR", MB_OK);
        return 0;
    }
    ParseNameCsv(data.get(), size, settings);
    return 1;
}

int CNameTable::ParseNameCsv(const uint8_t* data, size_t size, SystemSettings& settings) {
    if (!data) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const size_t header = rest.find('\n');
    if (header == std::string_view::npos) return 0;
    rest.remove_prefix(header + 1);
    int speaker = 0;
    // A final line feed ends the last line: no empty speaker follows it.
    while (speaker < kSpeakerNames && !rest.empty()) {
        const size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);

        bool ended = false;
        const int32_t red = ReadDecimal(NextField(line, &ended));
        const int32_t green = ReadDecimal(NextField(line, &ended));
        const int32_t blue = ReadDecimal(NextField(line, &ended));
        std::string_view name = NextField(line, &ended);
        // A name that ends its line keeps no CR: speaker lines never hold one.
        if (ended && !name.empty() && name.back() == '\r') name.remove_suffix(1);

        uint8_t* color = settings.nameColors[speaker];
        color[0] = static_cast<uint8_t>(red);
        color[1] = static_cast<uint8_t>(green);
        color[2] = static_cast<uint8_t>(blue);
        color[3] = 0;
        char* field = settings.szSpeakerNames[speaker];
        std::memset(field, 0, sizeof settings.szSpeakerNames[speaker]);
        CopyToField(field, sizeof settings.szSpeakerNames[speaker], name);
        ++speaker;
    }
    return speaker;
}
