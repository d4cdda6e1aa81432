/*
 * Holds a table of keys and values read from "key=value" text. Load takes the bytes from an
 * archive if given one, else from disk, and hands them to Parse. Parse only adds keys the table
 * lacks, so of several loaded texts the first wins unless Clear comes between, whereas Set
 * overwrites. Save writes the pairs alone; comment lines are not kept.
 */
#include "platform/files/key_value_file.h"

#include <cstdint>
#include <vector>

#include "host/system/files.h"
#include "platform/app/error_log.h"
#include "platform/files/archive.h"

CKeyValueFile::CKeyValueFile() = default;

CKeyValueFile::~CKeyValueFile() = default;

int CKeyValueFile::Parse(const char* text, int length) {
    std::vector<std::string> lines;
    std::string line;
    const int n = text ? length : 0;
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        // Blanks go everywhere, inside values too: "a b = c d" is read as "ab=cd".
        if (c == ' ' || c == '\t') continue;
        // CR LF, a lone CR and a lone LF (a file edited where lines end so)
        // each end the line; the LF of a CR LF ends an empty one.
        if (c == '\r' || c == '\n') {
            if (!line.empty()) lines.push_back(std::move(line));
            line.clear();
            continue;
        }
        line += c;
    }
    if (!line.empty()) lines.push_back(std::move(line));

    for (const std::string& l : lines) {
        if (l.size() >= 2 && l[0] == '/' && l[1] == '/') continue;
        const size_t eq = l.find('=');
        // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c"; a line with
        // nothing after it, as "a=", is skipped.
        if (eq == std::string::npos || eq + 1 >= l.size()) continue;
        m_Table.emplace(l.substr(0, eq), l.substr(eq + 1));
    }
    return 1;
}

int CKeyValueFile::Load(const std::string& path, CArchive* archive) {
    std::vector<uint8_t> bytes;
    if (archive) {
        uint32_t size = 0;
        if (!archive->GetSize(path, &size)) return 0;
        // The size comes from the index, so an oversized entry is refused before memory is taken
        // for it.
        if (size > kArchiveTextLimit) {
            g_ErrorLog.Printf("%s is larger than %u bytes; refused", path.c_str(), kArchiveTextLimit);
            return 0;
        }
        bytes.resize(size);
        if (!archive->Read(path, bytes.data())) return 0;
    } else {
        host::ReadError why = host::ReadError::kNone;
        if (!host::ReadWholeFile(path, bytes, kDiskFileLimit, &why)) {
            if (why == host::ReadError::kTooLarge)
                g_ErrorLog.Printf("%s is larger than %llu bytes; refused", path.c_str(),
                                  static_cast<unsigned long long>(kDiskFileLimit));
            return 0;
        }
    }
    if (bytes.size() > INT32_MAX) return 0;
    return Parse(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Looking up a missing key adds it with an empty value; a later Parse then leaves it empty, and
// Save writes it as "key=".
std::string CKeyValueFile::Get(const std::string& key) { return m_Table[key]; }

int CKeyValueFile::Set(const std::string& key, const std::string& value) {
    m_Table[key] = value;
    return 1;
}

void CKeyValueFile::Clear() { m_Table.clear(); }

int CKeyValueFile::Save(const std::string& path) const {
    std::string text;
    for (const auto& [key, value] : m_Table) {
        text += key;
        text += '=';
        text += value;
        text += "\r\n";
    }
    return host::WriteWholeFile(path, text.data(), text.size()) ? 1 : 0;
}
