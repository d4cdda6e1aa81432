// Reader of one archive file: a small header, an index of 44-byte entries
// scrambled with a key string, and the entries' data, stored plain or
// LZSS-compressed (one flag for the whole archive).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The header and one index record as the file holds them (little-endian; the
// index after unscrambling). A name of 32 bytes has no terminator.
struct ArchiveHeader {
    uint32_t dwCount;
    uint32_t dwCompressed;  // 0: stored; any other value: LZSS
};
static_assert(sizeof(ArchiveHeader) == 8);

struct ArchiveIndexRecord {
    char szName[32];
    uint32_t dwExpandedSize;
    uint32_t dwStoredSize;  // 0: the entry is absent
    uint32_t dwOffset;      // from the start of the file

    static ArchiveIndexRecord Load(const uint8_t* bytes);
    void Store(uint8_t* bytes) const;
};
static_assert(sizeof(ArchiveIndexRecord) == 44);
static_assert(offsetof(ArchiveIndexRecord, dwExpandedSize) == 32);
static_assert(offsetof(ArchiveIndexRecord, dwStoredSize) == 36);
static_assert(offsetof(ArchiveIndexRecord, dwOffset) == 40);

// The index is stored as (plain - key[i mod L]) mod 256 from its first byte on;
// an empty key leaves it plain.
void ScrambleArchiveIndex(uint8_t* index, size_t size, std::string_view key);
void UnscrambleArchiveIndex(uint8_t* index, size_t size, std::string_view key);

// No entry is believed to expand beyond this: callers allocate what GetSize
// gives, so a small damaged file must not ask for gigabytes.
inline constexpr uint32_t kArchiveMaxEntrySize = 512u << 20;
// Nor is an index believed to list more entries than this (the largest of
// the game's archives, its voices, holds some tens of thousands): the index is
// read whole and mapped, so a count read from a damaged or hostile file must
// not cost more than some tens of megabytes.
inline constexpr uint32_t kArchiveMaxEntries = 1u << 18;

// An index entry in memory: the record's fields with its position in the
// index, which the game uses as the entry's number. The name is the record's,
// in its own case, always zero-terminated.
struct CArchiveEntry {
    char szName[33];
    uint32_t dwExpandedSize;
    uint32_t dwStoredSize;
    uint32_t dwOffset;
    uint32_t dwIndex;  // 0-based position in the index

    std::string_view Name() const { return szName; }
};

struct CArchiveCacheItem {
    std::string strName;
    uint32_t dwSize;
    uint32_t dwHits;
    std::vector<uint8_t> data;
    uint32_t dwTime;
};

// Keeps expanded entries in memory up to a byte limit (0 switches it off),
// dropping those with the fewest hits first.
class CArchiveCache {
public:
    CArchiveCache();
    virtual ~CArchiveCache();
    CArchiveCache(const CArchiveCache&) = delete;
    CArchiveCache& operator=(const CArchiveCache&) = delete;

    // Items beyond a lowered limit are dropped at once, so that a cache
    // switched off never answers from what it held before.
    void SetLimit(uint32_t bytes);
    int Contains(const std::string& name) const;
    // 0x80000000 + position of the first item of that name, 0 when none.
    uint32_t Find(const std::string& name) const;
    // Copies the item at position into the buffer, at most the item's own size,
    // zeroing the rest of size. 0 (buffer untouched) when the cache is off or
    // the position names no item.
    int CopyOut(uint32_t position, void* buffer, uint32_t size);
    int Insert(const std::string& name, const void* data, uint32_t size);
    void Clear();

    uint32_t GetLimit() const { return m_dwLimit; }
    uint32_t GetBytesHeld() const { return m_dwHeld; }
    size_t GetItemCount() const { return m_Items.size(); }
    const CArchiveCacheItem* GetItem(size_t i) const { return i < m_Items.size() ? m_Items[i] : nullptr; }

private:
    void Sort();
    void Evict();

    uint32_t m_dwLimit;
    uint32_t m_dwHeld;
    std::vector<CArchiveCacheItem*> m_Items;
};

class CArchive {
public:
    CArchive();
    virtual ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    void SetKey(const std::string& key);
    // path is in the game's form (CP932, "\" separators). A file that cannot be
    // opened shows the missing-file box; a damaged header or index is logged.
    // On failure the archive keeps what it had.
    int Open(const std::string& path);
    // Null when the name is not listed, is absent (stored size 0), has sizes
    // that cannot be true or data that lie past the end of the file as it was
    // opened, or is longer than any name the lookup takes.
    const CArchiveEntry* Find(const std::string& name) const;
    int GetSize(const std::string& name, uint32_t* size) const;
    // The buffer must hold the entry's expanded size. When the entry is found
    // but cannot be read whole, the buffer is zeroed over that size and 0
    // returned.
    int Read(const std::string& name, void* buffer);
    // The first bytes of an entry, at most size of them and never more than
    // it expands to, for a look at what it holds: the bytes filled, 0 when
    // the entry is not found or cannot be read. Reads only what those bytes
    // need; no message, and the cache is left alone.
    uint32_t ReadHead(const std::string& name, void* buffer, uint32_t size) const;
    CArchiveCache* GetCache() { return &m_Cache; }

    const std::string& GetPath() const { return m_strPath; }
    uint32_t IsCompressed() const { return m_bCompressed; }
    uint32_t GetCount() const { return m_nCount; }
    // Entries by folded name, as read from the index.
    const std::map<std::string, CArchiveEntry>& GetEntries() const { return m_Entries; }

    // Reads the header and the whole index in file order, names unfolded.
    // 1: read; 0: the file cannot be opened; -1: header or index cut short
    // (logged).
    // fileSize, when given, receives the file's size in bytes.
    static int LoadIndex(const std::string& path, const std::string& key, uint32_t* compressed,
                         std::vector<CArchiveEntry>* entries, uint64_t* fileSize = nullptr);
    // Folds only the bytes "A" to "Z", trail bytes included.
    static std::string FoldName(const std::string& name);
    // Expands LZSS input into exactly outSize bytes. False when the input ends
    // before the output is complete; the rest of the output is then zero.
    static bool ExpandLzss(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

private:
    std::string m_strPath;
    std::string m_strKey;
    uint32_t m_bCompressed;
    uint32_t m_nCount;
    uint64_t m_qwFileSize;
    std::map<std::string, CArchiveEntry> m_Entries;
    CArchiveCache m_Cache;
};
