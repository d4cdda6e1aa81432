// A table of key=value pairs read from a small text file on disk or in an
// archive (settings, flip-book and extras tables) and written back to disk.
// Keys and values are CP932 byte strings; blanks and tabs never belong to them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CArchive;

class CKeyValueFile {
public:
    CKeyValueFile();
    virtual ~CKeyValueFile();

    // Adds the text's pairs; a key already in the table keeps its value.
    int Parse(const char* text, int length);
    // The most a file on disk may hold. The one the game keeps there
    // (sys\setting.ini) holds one line; the rest is room for hand edits.
    static constexpr uint64_t kDiskFileLimit = 1u << 20;
    // The most a table of an archive may hold (the flip-book and extras
    // tables): the game's own are some kilobytes. Parsed, a text takes up to
    // some twenty times its size, so the archive's own bound for an entry,
    // hundreds of megabytes, would let a table cost gigabytes.
    static constexpr uint32_t kArchiveTextLimit = 4u << 20;

    // With an archive, path names an entry of it; without, a file in the game's
    // path form. 0, with the table as it was, when the bytes cannot all be read
    // or the file is larger than kDiskFileLimit, the entry than
    // kArchiveTextLimit (logged).
    int Load(const std::string& path, CArchive* archive);
    // A missing key is added with an empty value.
    std::string Get(const std::string& key);
    int Set(const std::string& key, const std::string& value);
    void Clear();
    // Replaces the file as a whole; on failure the old file stays as it was.
    int Save(const std::string& path) const;

    const std::map<std::string, std::string>& GetTable() const { return m_Table; }

private:
    std::map<std::string, std::string> m_Table;  // byte-wise (unsigned) key order
};
