#include "platform/files/archive.h"

// Placeholder bodies; the archive reader replaces them.
CArchiveCache::CArchiveCache() : m_dwLimit(20000000), m_dwHeld(0) {}
CArchiveCache::~CArchiveCache() { Clear(); }
void CArchiveCache::SetLimit(uint32_t bytes) { m_dwLimit = bytes; }
int CArchiveCache::Contains(const std::string&) const { return 0; }
uint32_t CArchiveCache::Find(const std::string&) const { return 0; }
void CArchiveCache::CopyOut(uint32_t, void*, uint32_t) {}
int CArchiveCache::Insert(const std::string&, const void*, uint32_t) { return 0; }
void CArchiveCache::Clear() {
    for (CArchiveCacheItem* i : m_Items) delete i;
    m_Items.clear();
    m_dwHeld = 0;
}
void CArchiveCache::Sort() {}
void CArchiveCache::Evict() {}

CArchive::CArchive() : m_bCompressed(0), m_nCount(0) {}
CArchive::~CArchive() = default;
void CArchive::SetKey(const std::string& key) { m_strKey = key.substr(0, 255); }
int CArchive::Open(const std::string&) { return 0; }
const CArchiveEntry* CArchive::Find(const std::string&) const { return nullptr; }
int CArchive::GetSize(const std::string&, uint32_t* size) const {
    if (size) *size = 0;
    return 0;
}
int CArchive::Read(const std::string&, void*) { return 0; }
std::string CArchive::FoldName(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
bool CArchive::ExpandLzss(const uint8_t*, size_t, uint8_t*, size_t) { return false; }
