/*
 * Keeps the flags of all scripts in one heap block laid out as the file is, so the file form is a
 * copy with its names scrambled. Build makes a zeroed block from a list and Load adopts one read
 * from disk; both install block, size and count together after the last check. A lookup goes from
 * FindName to an index, then through GetOffset and GetFlagCount to FlagAt, which yields the byte
 * itself.
 */
#include "game/data/read_flag_table.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

int32_t ReadInt(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void WriteInt(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

uint8_t FoldByte(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b - 'A' + 'a') : b; }

}  // namespace

void ReadFlagTable::Reset() {
    m_pBlob.reset();
    m_nSize = 0;
    m_nCount = 0;
}

bool ReadFlagTable::Build(const std::vector<std::pair<std::string, int32_t>>& entries) {
    if (entries.size() > static_cast<size_t>(INT32_MAX / 36)) return false;
    const int32_t n = static_cast<int32_t>(entries.size());
    uint64_t flags = 0;
    for (const auto& e : entries) flags += e.second > 0 ? static_cast<uint64_t>(e.second) : 0;
    // Offsets are int32 in the file.
    if (flags > static_cast<uint64_t>(INT32_MAX)) return false;
    const uint64_t size = 4 + 36 * static_cast<uint64_t>(n) + flags + kRoom;
    std::unique_ptr<uint8_t[]> blob(new (std::nothrow) uint8_t[size]);
    if (!blob) return false;
    // Every flag starts at 0 and names are padded with NULs; as at most 31 bytes of a name are
    // copied, the 32nd always ends it.
    std::memset(blob.get(), 0, size);
    WriteInt(blob.get(), n);
    int32_t offset = 0;
    for (int32_t i = 0; i < n; ++i) {
        const std::string& name = entries[i].first;
        std::memcpy(blob.get() + 4 + kNameSize * i, name.data(), std::min(name.size(), kNameSize - 1));
        // Each offset is the sum of the counts before it: counts 3, 0 and 5 give offsets 0, 3 and
        // 3, with 8 flag bytes in all.
        WriteInt(blob.get() + 4 + kNameSize * n + 4 * static_cast<size_t>(i), offset);
        offset += entries[i].second > 0 ? entries[i].second : 0;
    }
    m_pBlob = std::move(blob);
    m_nSize = size;
    m_nCount = n;
    return true;
}

bool ReadFlagTable::Load(std::unique_ptr<uint8_t[]> bytes, size_t size, std::string_view key, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (!bytes || size < 4) return fail("shorter than its count");
    const int32_t n = ReadInt(bytes.get());
    if (n < 0) return fail("negative count");
    const uint64_t area = 4 + 36 * static_cast<uint64_t>(n);
    if (area > size) return fail("count beyond the file");
    const uint8_t* offsets = bytes.get() + 4 + kNameSize * static_cast<size_t>(n);
    int32_t previous = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t o = ReadInt(offsets + 4 * static_cast<size_t>(i));
        // previous starts at 0 and never falls, so this one test catches negative offsets too.
        // Equal neighbours pass: the first of them has no flags.
        if (o < previous) return fail(o < 0 ? "negative offset" : "offsets out of order");
        previous = o;
    }
    // The offsets do not fall, so the last is the largest and stands for them all.
    if (n > 0 && area + static_cast<uint64_t>(previous) >= size) return fail("offset beyond the file");
    ScrambleNames(bytes.get() + 4, kNameSize * static_cast<size_t>(n), key, true);
    m_pBlob = std::move(bytes);
    m_nSize = size;
    m_nCount = n;
    return true;
}

bool ReadFlagTable::MakeFile(std::string_view key, std::unique_ptr<uint8_t[]>* out) const {
    if (!m_pBlob || !out) return false;
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[m_nSize]);
    if (!copy) return false;
    std::memcpy(copy.get(), m_pBlob.get(), m_nSize);
    ScrambleNames(copy.get() + 4, kNameSize * static_cast<size_t>(m_nCount), key, false);
    *out = std::move(copy);
    return true;
}

void ReadFlagTable::ScrambleNames(uint8_t* names, size_t length, std::string_view key, bool unscramble) {
    if (key.empty()) return;
    for (size_t j = 0; j < length; ++j) {
        // The key runs on over the whole name area, not afresh for each name. Sums wrap at 256, so
        // subtracting undoes adding exactly.
        uint8_t k = static_cast<uint8_t>(key[j % key.size()]);
        names[j] = static_cast<uint8_t>(unscramble ? names[j] - k : names[j] + k);
    }
}

std::string_view ReadFlagTable::GetName(int32_t i) const {
    if (!m_pBlob || i < 0 || i >= m_nCount) return {};
    const char* p = reinterpret_cast<const char*>(m_pBlob.get() + 4 + kNameSize * static_cast<size_t>(i));
    // The view points into the block, so it ends with the next Reset, Build or Load that replaces
    // it.
    return std::string_view(p, strnlen(p, kNameSize));
}

int32_t ReadFlagTable::GetOffset(int32_t i) const {
    if (!m_pBlob || i < 0 || i >= m_nCount) return 0;
    return ReadInt(m_pBlob.get() + 4 + kNameSize * static_cast<size_t>(m_nCount) + 4 * static_cast<size_t>(i));
}

int32_t ReadFlagTable::GetFlagCount(int32_t i) const {
    if (!m_pBlob || i < 0 || i >= m_nCount) return 0;
    int64_t f;
    if (i + 1 < m_nCount) {
        f = static_cast<int64_t>(GetOffset(i + 1)) - GetOffset(i);
    } else {
        // The last script has no successor; its count is what remains before the room, 8 - 3 = 5
        // for counts 3, 0 and 5. A loaded file shorter than that gives a negative value, returned
        // as 0.
        f = static_cast<int64_t>(m_nSize) - static_cast<int64_t>(FlagAreaStart()) - static_cast<int64_t>(kRoom) -
            GetOffset(i);
    }
    if (f < 0) return 0;
    return f > INT32_MAX ? INT32_MAX : static_cast<int32_t>(f);
}

int32_t ReadFlagTable::FindName(std::string_view name) const {
    for (int32_t i = 0; i < m_nCount; ++i) {
        std::string_view candidate = GetName(i);
        if (candidate.size() != name.size()) continue;
        size_t k = 0;
        while (k < name.size() && FoldByte(static_cast<uint8_t>(candidate[k])) == FoldByte(static_cast<uint8_t>(name[k])))
            ++k;
        if (k == name.size()) return i;
    }
    return -1;
}

const uint8_t* ReadFlagTable::FlagAt(int32_t script, int32_t ordinal) const {
    if (!m_pBlob || script < 0 || script >= m_nCount) return nullptr;
    if (ordinal < 1 || ordinal > GetFlagCount(script)) return nullptr;
    // Ordinals start at 1 and are added as they are, so byte 0 of the area belongs to no script.
    // With counts 3, 0 and 5, script 2 has bytes 4 to 8, and byte 8 is already the first of the
    // room.
    uint64_t at = FlagAreaStart() + static_cast<uint64_t>(GetOffset(script)) + static_cast<uint64_t>(ordinal);
    if (at >= m_nSize) return nullptr;
    return m_pBlob.get() + at;
}

uint8_t* ReadFlagTable::FlagAt(int32_t script, int32_t ordinal) {
    return const_cast<uint8_t*>(static_cast<const ReadFlagTable*>(this)->FlagAt(script, ordinal));
}
