// Reader of one archive file: a small header, an index of 44-byte entries
// scrambled with a key string, and the entries' data, stored plain or
// LZSS-compressed (one flag for the whole archive).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One index entry as the file holds it after unscrambling, with its position.
struct CArchiveEntry {
    char szName[32];
    uint32_t dwExpandedSize;
    uint32_t dwStoredSize;
    uint32_t dwOffset;
    uint32_t dwIndex;  // 0-based position in the index
};

struct CArchiveCacheItem {
    std::string strName;
    uint32_t dwSize;
    uint32_t dwHits;
    std::vector<uint8_t> data;
    uint32_t dwTime;
};

class CArchiveCache {
public:
    CArchiveCache();
    virtual ~CArchiveCache();
    CArchiveCache(const CArchiveCache&) = delete;
    CArchiveCache& operator=(const CArchiveCache&) = delete;

    void SetLimit(uint32_t bytes);
    int Contains(const std::string& name) const;
    uint32_t Find(const std::string& name) const;
    // Copies at most the item's own size; the rest of the buffer is zeroed.
    void CopyOut(uint32_t position, void* buffer, uint32_t size);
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
    // path is in the game's form (CP932, "\" separators).
    int Open(const std::string& path);
    const CArchiveEntry* Find(const std::string& name) const;
    int GetSize(const std::string& name, uint32_t* size) const;
    // The buffer must hold the entry's expanded size.
    int Read(const std::string& name, void* buffer);
    CArchiveCache* GetCache() { return &m_Cache; }

    const std::string& GetPath() const { return m_strPath; }
    uint32_t IsCompressed() const { return m_bCompressed; }
    uint32_t GetCount() const { return m_nCount; }
    // Entries by folded name, as read from the index.
    const std::map<std::string, CArchiveEntry>& GetEntries() const { return m_Entries; }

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
    std::map<std::string, CArchiveEntry> m_Entries;
    CArchiveCache m_Cache;
};
