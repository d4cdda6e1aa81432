#include "platform/files/archive.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "host/system/files.h"
#include "host/system/little_endian.h"
#include "host/text/sj_literal.h"
#include "host/timer/clock.h"
#include "host/window/message_box.h"
#include "platform/app/error_log.h"

namespace {

bool EqualsFolded(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CArchive::FoldName(a) == CArchive::FoldName(b);
}

void ShowMissingFile(const std::string& path) {
    std::string text = path + u8"ファイルが見当たりません\n"_sj.str();
    host::MessageBox(nullptr, text.c_str(), nullptr, MB_OK);
}

// Allocation that reports failure instead of throwing: sizes here come from
// the file.
std::unique_ptr<uint8_t[]> AllocateBlock(uint64_t size) {
    if (size > SIZE_MAX) return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size ? static_cast<size_t>(size) : 1]);
}

// The longest name a lookup takes; index names are at most 32 bytes anyway.
constexpr size_t kMaxLookupName = 255;

// A reference's copy from d bytes back (1 to 4096) in three 8-byte stores,
// 24 bytes whatever its length (18 at most), with no branch on d: a mix of
// near and far references would keep a branch guessing wrong. For d of 8 or
// more each 8-byte read lies wholly before its own write. For d under 8, the
// d bytes (the low ones of a little-endian value) are laid side by side over 8
// bytes by a product with one bit at every period's start, and the stores
// follow at the largest whole number of periods in 8 (5 at least, so that
// three reach 18), each taking its bytes from the store before it.
struct ReferenceShape {
    uint64_t keep;    // the bytes of the first read that belong to the period
    uint64_t spread;  // a bit at every period's start within 8 bytes
    size_t step;      // how far each store lies past the one before
};

constexpr ReferenceShape Shape(unsigned d) {
    if (d >= 8) return {~uint64_t{0}, 1, 8};
    ReferenceShape s{(uint64_t{1} << (8 * d)) - 1, 0, 8 / d * d};
    for (unsigned k = 0; k < 8; k += d) s.spread |= uint64_t{1} << (8 * k);
    return s;
}

constexpr auto kShapes = [] {
    std::array<ReferenceShape, 9> t{};
    for (unsigned d = 1; d <= 8; ++d) t[d] = Shape(d);
    return t;
}();

// 8 bytes as a little-endian value and back.
uint64_t LoadLittle(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

void StoreLittle(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

inline void CopyReference(uint8_t* dst, size_t d) {
    const uint8_t* src = dst - d;
    const size_t m = d < 8 ? d : 8;
    const ReferenceShape& s = kShapes[m];
    StoreLittle(dst, (LoadLittle(src) & s.keep) * s.spread);
    uint64_t v;
    // The second and third 8 bytes come from 8 bytes on in the source, or
    // from the stores before them for a period under 8.
    std::memcpy(&v, src + m, 8);
    std::memcpy(dst + s.step, &v, 8);
    std::memcpy(&v, src + m + s.step, 8);
    std::memcpy(dst + 2 * s.step, &v, 8);
}

}  // namespace

ArchiveIndexRecord ArchiveIndexRecord::Load(const uint8_t* bytes) {
    ArchiveIndexRecord r;
    std::memcpy(r.szName, bytes, sizeof r.szName);
    r.dwExpandedSize = host::LoadLe32(bytes + offsetof(ArchiveIndexRecord, dwExpandedSize));
    r.dwStoredSize = host::LoadLe32(bytes + offsetof(ArchiveIndexRecord, dwStoredSize));
    r.dwOffset = host::LoadLe32(bytes + offsetof(ArchiveIndexRecord, dwOffset));
    return r;
}

void ArchiveIndexRecord::Store(uint8_t* bytes) const {
    std::memcpy(bytes, szName, sizeof szName);
    host::StoreLe32(bytes + offsetof(ArchiveIndexRecord, dwExpandedSize), dwExpandedSize);
    host::StoreLe32(bytes + offsetof(ArchiveIndexRecord, dwStoredSize), dwStoredSize);
    host::StoreLe32(bytes + offsetof(ArchiveIndexRecord, dwOffset), dwOffset);
}

void ScrambleArchiveIndex(uint8_t* index, size_t size, std::string_view key) {
    if (key.empty()) return;
    for (size_t i = 0, k = 0; i < size; ++i, k = (k + 1 == key.size()) ? 0 : k + 1)
        index[i] = static_cast<uint8_t>(index[i] - static_cast<uint8_t>(key[k]));
}

void UnscrambleArchiveIndex(uint8_t* index, size_t size, std::string_view key) {
    if (key.empty()) return;
    for (size_t i = 0, k = 0; i < size; ++i, k = (k + 1 == key.size()) ? 0 : k + 1)
        index[i] = static_cast<uint8_t>(index[i] + static_cast<uint8_t>(key[k]));
}

// ---------------------------------------------------------------------------

CArchiveCache::CArchiveCache() : m_dwLimit(20000000), m_dwHeld(0) {}

CArchiveCache::~CArchiveCache() { Clear(); }

void CArchiveCache::SetLimit(uint32_t bytes) {
    m_dwLimit = bytes;
    if (m_dwLimit == 0) Clear();
    Evict();
}

int CArchiveCache::Contains(const std::string& name) const { return Find(name) != 0 ? 1 : 0; }

uint32_t CArchiveCache::Find(const std::string& name) const {
    for (size_t i = 0; i < m_Items.size() && i < 0x80000000u; ++i)
        if (EqualsFolded(m_Items[i]->strName, name)) return 0x80000000u + static_cast<uint32_t>(i);
    return 0;
}

int CArchiveCache::CopyOut(uint32_t position, void* buffer, uint32_t size) {
    const size_t i = position & 0x7FFFFFFFu;
    if (m_dwLimit == 0 || i >= m_Items.size() || (size != 0 && buffer == nullptr)) return 0;
    CArchiveCacheItem* item = m_Items[i];
    const uint32_t n = item->dwSize < size ? item->dwSize : size;
    if (n) std::memcpy(buffer, item->data.data(), n);
    if (size > n) std::memset(static_cast<uint8_t*>(buffer) + n, 0, size - n);
    item->dwHits++;
    Sort();
    Evict();
    return 1;
}

int CArchiveCache::Insert(const std::string& name, const void* data, uint32_t size) {
    if (m_dwLimit == 0) return 0;
    if (Contains(name)) return 1;
    if (size > UINT32_MAX - m_dwHeld) return 0;  // the count of bytes held must stay true
    m_dwHeld += size;
    Sort();
    Evict();
    auto* item = new CArchiveCacheItem;
    item->strName = name;
    item->dwSize = size;
    item->dwHits = 0;
    const auto* p = static_cast<const uint8_t*>(data);
    item->data.assign(p, p + size);
    item->dwTime = host::TimeMs();
    m_Items.push_back(item);
    return 0;
}

void CArchiveCache::Clear() {
    for (CArchiveCacheItem* i : m_Items) delete i;
    m_Items.clear();
    m_dwHeld = 0;
}

void CArchiveCache::Sort() {
    const size_t n = m_Items.size();
    if (n < 2) return;
    // Two sweeps of one exchange sort, by time stamp and then by hits; the
    // second is not stable, which is the order the eviction has always seen.
    for (int sweep = 0; sweep < 2; ++sweep) {
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i; j < n; ++j) {
                const uint32_t ki = sweep == 0 ? m_Items[i]->dwTime : m_Items[i]->dwHits;
                const uint32_t kj = sweep == 0 ? m_Items[j]->dwTime : m_Items[j]->dwHits;
                if (ki < kj) std::swap(m_Items[i], m_Items[j]);
            }
        }
    }
}

void CArchiveCache::Evict() {
    while (m_dwHeld > m_dwLimit && !m_Items.empty()) {
        CArchiveCacheItem* last = m_Items.back();
        m_dwHeld -= last->dwSize;
        delete last;
        m_Items.pop_back();
    }
}

// ---------------------------------------------------------------------------

CArchive::CArchive() : m_bCompressed(0), m_nCount(0), m_qwFileSize(0) {}

CArchive::~CArchive() = default;

void CArchive::SetKey(const std::string& key) {
    m_strKey.assign(key.c_str(), strnlen(key.c_str(), 255));
}

int CArchive::LoadIndex(const std::string& path, const std::string& key, uint32_t* compressed,
                        std::vector<CArchiveEntry>* entries, uint64_t* fileSize) {
    host::InputFile file;
    if (!file.Open(path)) return 0;
    if (fileSize) *fileSize = file.Size();
    uint8_t header[sizeof(ArchiveHeader)];
    if (file.Read(header, sizeof header) != sizeof header) {
        g_ErrorLog.Printf("%s: the archive header is cut short", path.c_str());
        return -1;
    }
    const uint32_t count = host::LoadLe32(header);
    if (count > kArchiveMaxEntries) {
        g_ErrorLog.Printf("%s: an index of %u entries is more than the %u an archive may list; refused", path.c_str(),
                          count, kArchiveMaxEntries);
        return -1;
    }
    const uint64_t indexSize = uint64_t{count} * sizeof(ArchiveIndexRecord);
    if (sizeof header + indexSize > file.Size()) {
        g_ErrorLog.Printf("%s: the index of %u entries does not fit in the file", path.c_str(), count);
        return -1;
    }
    std::unique_ptr<uint8_t[]> index = AllocateBlock(indexSize);
    if (!index) {
        g_ErrorLog.Printf("%s: no memory for an index of %u entries", path.c_str(), count);
        return -1;
    }
    if (file.Read(index.get(), static_cast<size_t>(indexSize)) != indexSize) {
        g_ErrorLog.Printf("%s: the archive index is cut short", path.c_str());
        return -1;
    }
    UnscrambleArchiveIndex(index.get(), static_cast<size_t>(indexSize), key);
    std::vector<CArchiveEntry> list(count);
    for (uint32_t i = 0; i < count; ++i) {
        const ArchiveIndexRecord r = ArchiveIndexRecord::Load(index.get() + uint64_t{i} * sizeof r);
        CArchiveEntry& e = list[i];
        const size_t len = strnlen(r.szName, sizeof r.szName);
        std::memcpy(e.szName, r.szName, len);
        e.szName[len] = '\0';
        e.dwExpandedSize = r.dwExpandedSize;
        e.dwStoredSize = r.dwStoredSize;
        e.dwOffset = r.dwOffset;
        e.dwIndex = i;
    }
    *compressed = host::LoadLe32(header + offsetof(ArchiveHeader, dwCompressed));
    *entries = std::move(list);
    return 1;
}

int CArchive::Open(const std::string& path) {
    uint32_t compressed = 0;
    std::vector<CArchiveEntry> list;
    uint64_t fileSize = 0;
    const int loaded = LoadIndex(path, m_strKey, &compressed, &list, &fileSize);
    if (loaded == 0) ShowMissingFile(path);
    if (loaded != 1) return 0;

    std::map<std::string, CArchiveEntry> entries;
    for (const CArchiveEntry& e : list) entries[FoldName(e.szName)] = e;

    m_Entries.swap(entries);
    m_bCompressed = compressed;
    m_nCount = static_cast<uint32_t>(list.size());
    m_qwFileSize = fileSize;
    m_strPath = path;
    m_Cache.Clear();
    return 1;
}

const CArchiveEntry* CArchive::Find(const std::string& name) const {
    const size_t len = strnlen(name.c_str(), name.size());
    if (len > kMaxLookupName) return nullptr;
    auto it = m_Entries.find(FoldName(name.substr(0, len)));
    if (it == m_Entries.end() || it->second.dwStoredSize == 0) return nullptr;
    const CArchiveEntry& e = it->second;
    const bool impossible = e.dwExpandedSize > kArchiveMaxEntrySize ||
                            (m_bCompressed == 0 && e.dwExpandedSize > e.dwStoredSize) ||
                            (m_bCompressed != 0 && e.dwExpandedSize > uint64_t{e.dwStoredSize} * 9 + 18) ||
                            uint64_t{e.dwOffset} + e.dwStoredSize > m_qwFileSize;
    if (impossible) {
        g_ErrorLog.Printf("%s: entry %s is taken as absent (expanded %u, stored %u bytes at %u of %llu)",
                          m_strPath.c_str(), e.szName, e.dwExpandedSize, e.dwStoredSize, e.dwOffset,
                          static_cast<unsigned long long>(m_qwFileSize));
        return nullptr;
    }
    return &e;
}

int CArchive::GetSize(const std::string& name, uint32_t* size) const {
    const CArchiveEntry* e = Find(name);
    if (size) *size = e ? e->dwExpandedSize : 0;
    return e ? 1 : 0;
}

int CArchive::Read(const std::string& name, void* buffer) {
    const CArchiveEntry* e = Find(name);
    if (!e) return 0;
    const uint32_t expanded = e->dwExpandedSize;
    if (buffer == nullptr) return expanded == 0 ? 1 : 0;
    auto* out = static_cast<uint8_t*>(buffer);
    auto fail = [&](const char* why) {
        if (why) g_ErrorLog.Printf("%s: entry %s %s", m_strPath.c_str(), e->szName, why);
        std::memset(out, 0, expanded);
        return 0;
    };

    host::InputFile file;
    if (!file.Open(m_strPath)) {
        ShowMissingFile(m_strPath);
        return fail(nullptr);
    }
    if (uint64_t{e->dwOffset} + e->dwStoredSize > file.Size()) return fail("lies beyond the end of the file");
    if (!file.Seek(e->dwOffset)) return fail("cannot be reached");

    if (m_bCompressed == 0) {
        if (file.Read(out, expanded) != expanded) return fail("is cut short");
        return 1;
    }

    std::unique_ptr<uint8_t[]> block = AllocateBlock(e->dwStoredSize);
    if (!block) return fail("does not fit in memory");
    if (file.Read(block.get(), e->dwStoredSize) != e->dwStoredSize) return fail("is cut short");
    const uint32_t cached = m_Cache.Find(name);
    if (cached != 0 && m_Cache.CopyOut(cached, out, expanded)) return 1;
    if (!ExpandLzss(block.get(), e->dwStoredSize, out, expanded)) return fail("ends before its expanded size");
    m_Cache.Insert(name, out, expanded);
    return 1;
}

uint32_t CArchive::ReadHead(const std::string& name, void* buffer, uint32_t size) const {
    const CArchiveEntry* e = Find(name);
    if (!e || !buffer) return 0;
    const uint32_t want = std::min(size, e->dwExpandedSize);
    if (want == 0) return 0;
    host::InputFile file;
    if (!file.Open(m_strPath) || !file.Seek(e->dwOffset)) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    if (m_bCompressed == 0) return file.Read(out, want) == want ? want : 0;
    // Eight tokens under each control byte, each taking at least one byte
    // and giving at least one.
    const uint32_t stored = static_cast<uint32_t>(std::min<uint64_t>(e->dwStoredSize, uint64_t{want} * 9 / 8 + 2));
    std::unique_ptr<uint8_t[]> block = AllocateBlock(stored);
    if (!block || file.Read(block.get(), stored) != stored) return 0;
    return ExpandLzss(block.get(), stored, out, want) ? want : 0;
}

std::string CArchive::FoldName(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool CArchive::ExpandLzss(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
    // The ring of 4096 bytes, zeros at first, with its write position starting
    // at 4078, always holds the last 4096 bytes of output over those zeros: a
    // reference to ring position p is a copy from d bytes back in the output,
    // where d is p's distance behind the write position (4096 when equal), and
    // the output itself serves as the ring.
    constexpr size_t kRing = 4096, kStart = kRing - 18, kMaxMatch = 18;
    size_t ip = 0, op = 0;
    unsigned flags = 0;  // the control byte's remaining bits, with a marker above them
    while (op < outSize) {
        // Whole control bytes away from both ends: eight tokens read at most
        // 23 input bytes (the last literal run's 8-byte copy), and write at
        // most 7 x 18 output bytes before the last token and 24 with it.
        if ((flags & 0x200) == 0 && inSize - ip >= 23 && outSize - op >= 7 * kMaxMatch + 24) {
            unsigned c = in[ip++];
            int used = 0;
            while (used < 8) {
                // A run of literals goes over in one 8-byte copy; only its
                // length counts. The bits above the byte's unused ones are 0,
                // so the run ends inside the byte.
                const int run = std::countr_one(c);
                std::memcpy(out + op, in + ip, 8);
                op += run;
                ip += run;
                c >>= run;
                used += run;
                if (used == 8) break;
                const size_t p = in[ip] | static_cast<size_t>(in[ip + 1] & 0xF0) << 4;
                const size_t n = (in[ip + 1] & 0x0F) + 3;
                ip += 2;
                c >>= 1;
                ++used;
                const size_t d = ((kStart - 1 + op - p) & (kRing - 1)) + 1;  // 1..4096
                const size_t at = op;
                op += n;
                // Bytes written past n are rewritten by what follows: the
                // room test above keeps them inside the buffer.
                if (__builtin_expect(d > at, 0)) {
                    // The ring's first turn: positions not written yet still
                    // hold their zeros.
                    for (size_t k = 0; k < n; ++k) out[at + k] = at + k >= d ? out[at + k - d] : 0;
                } else {
                    CopyReference(out + at, d);
                }
            }
            flags = 0;
            continue;
        }
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            if (ip >= inSize) break;
            flags = in[ip++] | 0xFF00u;
        }
        if (flags & 1) {
            if (ip >= inSize) break;
            out[op++] = in[ip++];
            continue;
        }
        if (inSize - ip < 2) break;
        const size_t p = in[ip] | static_cast<size_t>(in[ip + 1] & 0xF0) << 4;
        size_t n = (in[ip + 1] & 0x0F) + 3;
        ip += 2;
        if (n > outSize - op) n = outSize - op;
        size_t d = (kStart + op - p) & (kRing - 1);
        if (d == 0) d = kRing;
        if (d > op) {
            // Ring positions not written yet still hold their zeros.
            const size_t zeros = d - op < n ? d - op : n;
            std::memset(out + op, 0, zeros);
            op += zeros;
            n -= zeros;
            if (n == 0) continue;
        }
        uint8_t* dst = out + op;
        const uint8_t* src = dst - d;
        if (d >= kMaxMatch && outSize - op >= kMaxMatch) {
            // Whole-length copy: bytes past n are rewritten by what follows.
            std::memcpy(dst, src, kMaxMatch);
        } else {
            // A source closer than the length repeats what it has just produced.
            for (size_t k = 0; k < n; ++k) dst[k] = src[k];
        }
        op += n;
    }
    if (op < outSize) {
        std::memset(out + op, 0, outSize - op);
        return false;
    }
    return true;
}
