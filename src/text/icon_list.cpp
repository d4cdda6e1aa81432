/*
 * Fills a fixed table of name and file pairs from CSV bytes and looks them up by name or by index.
 * ParseCsv splits a line with NextField, has CutField shorten and log long fields, and passes the
 * result to Add, whose count then bounds Find and GetFile.
 */
#include "text/icon_list.h"

#include <cstring>
#include <memory>
#include <string>

#include "host/text/encoding.h"
#include "platform/app/error_log.h"

namespace {

constexpr size_t kLineLimit = 259;
constexpr size_t kFieldLimit = 31;

// Copies at most 31 bytes of whole characters and terminates.
void CopyName(char (&field)[32], std::string_view text) {
    const size_t n = host::Cp932FitLength(text, kFieldLimit);
    std::memcpy(field, text.data(), n);
    // n is at most 31, so at least one zero follows the text, and no earlier content stays behind
    // it.
    std::memset(field + n, 0, sizeof field - n);
}

// The field starting at pos: up to a comma, a CR or the end of the line; a
// lead byte carries the byte after it. pos moves past the delimiter.
std::string_view NextField(std::string_view line, size_t& pos) {
    const size_t start = pos;
    while (pos < line.size() && line[pos] != ',' && line[pos] != '\r') {
        // A lead byte that ends the line counts as one byte, which keeps pos from passing the end.
        pos += (host::IsLeadByte(line[pos]) && pos + 1 < line.size()) ? 2 : 1;
    }
    std::string_view field = line.substr(start, pos - start);
    // At the end of the line pos stays put, so asking for further fields yields empty ones.
    if (pos < line.size()) ++pos;
    return field;
}

std::string_view CutField(std::string_view field, const char* what) {
    if (field.size() <= kFieldLimit) return field;
    const std::string shown = host::Cp932ToUtf8Lossy(field.substr(0, 64));
    g_ErrorLog.Printf("iconlist.csv: %s \"%s\" cut to 31 bytes", what, shown.c_str());
    return field.substr(0, host::Cp932FitLength(field, kFieldLimit));
}

}  // namespace

CIconList::CIconList() { Clear(); }

int CIconList::Clear() {
    std::memset(m_Entries, 0, sizeof m_Entries);
    m_nCount = 0;
    return 1;
}

int CIconList::Add(std::string_view name, std::string_view file) {
    if (m_nCount < 0 || m_nCount >= kIconLimit) return 0;
    IconEntry& e = m_Entries[m_nCount];
    CopyName(e.szName, name);
    CopyName(e.szFile, file);
    ++m_nCount;
    return 1;
}

int32_t CIconList::Find(std::string_view name) const {
    for (int32_t i = 0; i < m_nCount && i < kIconLimit; ++i) {
        const IconEntry& e = m_Entries[i];
        const size_t len = strnlen(e.szName, sizeof e.szName);
        if (len == 0) return -1;
        if (std::string_view(e.szName, len) == name) return i;
    }
    return -1;
}

int CIconList::GetFile(int32_t index, char (&file)[32]) const {
    if (index < 0 || index >= m_nCount || index >= kIconLimit) return 0;
    const IconEntry& e = m_Entries[index];
    if (e.szName[0] == '\0') return 0;
    CopyName(file, std::string_view(e.szFile, strnlen(e.szFile, sizeof e.szFile)));
    return 1;
}

int32_t CIconList::ParseCsv(const uint8_t* data, size_t size) {
    // Null data is read as an empty text, which has no heading and stores nothing.
    const std::string_view text(reinterpret_cast<const char*>(data), data ? size : 0);
    size_t pos = text.find('\n');
    if (pos == std::string_view::npos) return m_nCount;
    ++pos;  // past the heading
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // This may lie one past the end when the last line has no newline; the loop condition then
        // stops.
        pos = end + 1;
        if (line.size() > kLineLimit) {
            g_ErrorLog.Printf("iconlist.csv: a line of %zu bytes cut to %zu", line.size(), kLineLimit);
            line = line.substr(0, kLineLimit);
        }
        size_t at = 0;
        NextField(line, at);  // the number is not used
        // A line "12,heart,HEART.BMP" with a CR behind it gives the name "heart" and the file
        // "HEART.BMP"; the CR ends the last field and is not stored.
        const std::string_view name = CutField(NextField(line, at), "name");
        const std::string_view file = CutField(NextField(line, at), "file name");
        // Add fails only when the table is full, so the remaining lines could not be stored
        // either.
        if (!Add(name, file)) break;
    }
    return m_nCount;
}
