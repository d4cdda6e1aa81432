// The read-text flags as sys\kidoku.dat holds them: a count n, n names of 32
// bytes (scrambled in the file, plain in memory), n int32 offsets into the
// flag area, then one byte per "KW" of every script and 100,000 bytes of room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ReadFlagTable {
public:
    static constexpr size_t kNameSize = 32;
    static constexpr size_t kRoom = 100000;

    bool IsEmpty() const { return !m_pBlob; }
    int32_t GetNameCount() const { return m_nCount; }
    size_t GetSize() const { return m_nSize; }
    const uint8_t* GetBytes() const { return m_pBlob.get(); }
    void Reset();

    // Builds the table for (name, "KW" count) pairs in the given order.
    // False when the size cannot be represented or allocated; the table is
    // then unchanged.
    bool Build(const std::vector<std::pair<std::string, int32_t>>& entries);
    // Takes a file's bytes, checks them and unscrambles the names. False
    // (with the reason) when the file is not a table; the table is then
    // unchanged.
    bool Load(std::unique_ptr<uint8_t[]> bytes, size_t size, std::string_view key, std::string* why);
    // The file form: the name table scrambled with the key.
    bool MakeFile(std::string_view key, std::unique_ptr<uint8_t[]>* out) const;

    // Name i without its padding.
    std::string_view GetName(int32_t i) const;
    int32_t GetOffset(int32_t i) const;
    // Flags that script i owns (ordinals 1..F).
    int32_t GetFlagCount(int32_t i) const;
    // The first name equal to name without regard to the case of "A" to "Z"
    // on every byte; -1 when none.
    int32_t FindName(std::string_view name) const;
    // The flag byte of (script, ordinal); null unless 0 <= script < n,
    // 1 <= ordinal <= F(script) and the byte lies inside the table.
    uint8_t* FlagAt(int32_t script, int32_t ordinal);
    const uint8_t* FlagAt(int32_t script, int32_t ordinal) const;

    static void ScrambleNames(uint8_t* names, size_t length, std::string_view key, bool unscramble);

private:
    size_t FlagAreaStart() const { return 4 + 36 * static_cast<size_t>(m_nCount); }

    std::unique_ptr<uint8_t[]> m_pBlob;
    size_t m_nSize = 0;
    int32_t m_nCount = 0;
};
