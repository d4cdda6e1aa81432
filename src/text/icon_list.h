// The inline pictures that message text names between braces: a name and the
// picture archive entry it stands for, filled once from iconlist.csv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct IconEntry {
    char szName[32];  // the text written between the braces
    char szFile[32];  // the picture's entry in the picture archive
};
static_assert(sizeof(IconEntry) == 64);
static_assert(offsetof(IconEntry, szFile) == 32);

constexpr int kIconEntries = 256;
// Entry 255 is never stored, so that the cell byte 255 of an unknown name
// always finds an empty entry.
constexpr int kIconLimit = 255;
constexpr int kUnknownIcon = 255;

class CIconList {
public:
    CIconList();

    int Clear();
    // 0 once 255 entries are stored. Each string keeps at most 31 bytes,
    // never half a two-byte character.
    int Add(std::string_view name, std::string_view file);
    // The index of the first entry of that name; -1 when none has it. The
    // walk ends at the first entry with an empty name.
    int32_t Find(std::string_view name) const;
    // 1 and the entry's file name (32 bytes, terminated) for an index that
    // holds a named entry; 0 otherwise.
    int GetFile(int32_t index, char (&file)[32]) const;
    int32_t GetCount() const { return m_nCount; }
    const IconEntry& GetEntry(int32_t i) const { return m_Entries[i]; }

    // The bytes of iconlist.csv: a heading line, then "number,name,file" per
    // line. Returns the number of entries stored.
    int32_t ParseCsv(const uint8_t* data, size_t size);

private:
    IconEntry m_Entries[kIconEntries];
    int32_t m_nCount;
};
