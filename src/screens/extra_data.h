// The extras tables of the script archive: which pictures form each CG group
// and how each is shown, the music room's and the extras list's sound files,
// and the replay scenes with what unlocks them. Read once at start-up into
// fixed records that the extras screens address by index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class CArchive;
class CKeyValueFile;

struct ExtraNameEntry {
    char szName[33];  // a sound file name without ".ogg"
};

struct ExtraCgImage {
    char szName[36];  // picture file name without ".bmp"
    int32_t nType;    // 0 plain fade, 1 fade then pan
    int32_t nX, nY;   // where the picture is first shown
    int32_t nX2, nY2; // where the pan ends
    int32_t nMs;      // pan duration
};
static_assert(sizeof(ExtraCgImage) == 60);

constexpr int kExtraCgVariants = 30;

struct ExtraCgEntry {
    int32_t nVariants;
    ExtraCgImage images[kExtraCgVariants];
};

struct ExtraMemEntry {
    char szScript[33];    // script name without ".txt", optionally after a mark
    char szCondition[17]; // a variable name or an integer
};

class CExtraData {
public:
    static constexpr int kMaxFields = 32;
    static constexpr size_t kFieldSize = 16;
    // What the screens can address: six tabs of two pages of 16 groups, 22
    // tracks, the list's four rows, five tabs of 16 replays.
    static constexpr int kMaxCg = 192;
    static constexpr int kMaxMusic = 22;
    static constexpr int kMaxExtra = 4;
    static constexpr int kMaxReplay = 80;

    CExtraData();
    virtual ~CExtraData();
    CExtraData(const CExtraData&) = delete;
    CExtraData& operator=(const CExtraData&) = delete;

    // The four tables from the game's script archive (or the one given); 1
    // when all four were read. A table that cannot be read shows its box and
    // the ones after it are not read.
    int Load();
    int Load(CArchive* archive);
    int ReadFile(CArchive* archive, const char* name);
    // Splits a value at its commas into the fields; returns the number of
    // non-empty pieces (at most 32 are kept). A piece longer than 15 bytes
    // is kept as an empty field, never cut.
    int SplitLine(std::string_view value);
    std::string_view GetField(int i) const;
    void Clear();

    // Each table's text on its own, for the loader and the fuzzer; 0 only when
    // the records cannot be allocated.
    int ParseCg(const char* text, size_t length);
    int ParseMusic(const char* text, size_t length);
    int ParseExtra(const char* text, size_t length);
    int ParseReplay(const char* text, size_t length);

    int32_t GetCgCount() const { return m_nCgCount; }
    int32_t GetMusicCount() const { return m_nMusicCount; }
    int32_t GetExtraCount() const { return m_nExtraCount; }
    int32_t GetReplayCount() const { return m_nReplayCount; }
    // Null for an index outside the table.
    const ExtraCgEntry* GetCg(int32_t i) const;
    const ExtraNameEntry* GetMusic(int32_t i) const;
    const ExtraNameEntry* GetExtra(int32_t i) const;
    const ExtraMemEntry* GetReplay(int32_t i) const;

private:
    int32_t ReadCount(CKeyValueFile& table, const char* name, int32_t limit);
    // Reads the table's count and each row "<prefix><i>" that has a value
    // into a zeroed record through fill(record, value, table); the records
    // and the count change only when the table was read.
    template <class Entry, class Fill>
    int ParseRows(const char* text, size_t length, const char* name, const char* prefix, int32_t limit,
                  std::unique_ptr<Entry[]>& records, int32_t& count, Fill fill);
    int ParseNames(const char* text, size_t length, const char* name, const char* prefix, int32_t limit,
                   std::unique_ptr<ExtraNameEntry[]>& records, int32_t& count);
    void Report(const char* name, const char* what) const;

    std::unique_ptr<uint8_t[]> m_pFile;
    uint32_t m_dwFileSize;
    int32_t m_nFieldCount;
    char m_szFields[kMaxFields][kFieldSize];
    int32_t m_nMusicCount;
    std::unique_ptr<ExtraNameEntry[]> m_pMusic;
    int32_t m_nCgCount;
    std::unique_ptr<ExtraCgEntry[]> m_pCg;
    int32_t m_nReplayCount;
    std::unique_ptr<ExtraMemEntry[]> m_pReplay;
    int32_t m_nExtraCount;
    std::unique_ptr<ExtraNameEntry[]> m_pExtra;
};
