/*
 * Reads four key=value tables from an archive into fixed-size records that are then fetched by
 * index. Load takes them in a fixed order: ReadFile puts the raw text in m_pFile, a Parse method
 * builds a temporary CKeyValueFile from it, and ParseRows fills zeroed records before the member
 * array is replaced. SplitLine and GetField share one field buffer, so a value's fields must be
 * used before the next split. A failed read or allocation ends the load, while a row without a
 * value is logged and the rest are still read.
 */
#include "screens/extra_data.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "game/game_app.h"
#include "game/script/script_text.h"
#include "host/text/sj_literal.h"
#include "host/window/message_box.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "platform/files/archive.h"
#include "platform/files/key_value_file.h"

namespace {

constexpr char kCgTable[] = "extra_cg.csv";
constexpr char kMusicTable[] = "extra_bgm.csv";
constexpr char kExtraTable[] = "extra_ext.csv";
constexpr char kReplayTable[] = "extra_mem.csv";

// A lookup that never adds the key: a hostile count must not grow the table.
std::string_view Lookup(const CKeyValueFile& table, const std::string& key) {
    const auto& map = table.GetTable();
    const auto it = map.find(key);
    // A missing key and an empty value look the same to the caller. The view points into the
    // table's own string, so it must not outlive the table.
    return it == map.end() ? std::string_view() : std::string_view(it->second);
}

std::string RowKey(const char* prefix, int32_t i) { return prefix + std::to_string(i); }

// Null stands for a count of zero as well as for a failed allocation; the caller tells them apart
// by the count. The byte-wise clearing relies on records made of plain integers and char arrays,
// and a new record type must stay that way.
template <class T>
std::unique_ptr<T[]> AllocZeroed(int32_t count) {
    if (count <= 0) return nullptr;
    T* p = new (std::nothrow) T[static_cast<size_t>(count)];
    if (p) std::memset(static_cast<void*>(p), 0, sizeof(T) * static_cast<size_t>(count));
    return std::unique_ptr<T[]>(p);
}

// Outside the row reader's template: clang does not instantiate the literal
// operator inside it.
const char* NoMemoryText() { return u8"の領域確保が出来ませんでした。"_sj; }

bool ParseText(CKeyValueFile& table, const char* text, size_t length) {
    // Parse takes an int, so a longer text is refused before the cast could change its length.
    if (!text || length > static_cast<size_t>(INT_MAX)) return false;
    return table.Parse(text, static_cast<int>(length)) == 1;
}

}  // namespace

CExtraData::CExtraData()
    : m_dwFileSize(0), m_nFieldCount(0), m_szFields{}, m_nMusicCount(0), m_nCgCount(0), m_nReplayCount(0),
      m_nExtraCount(0) {}

CExtraData::~CExtraData() { Clear(); }

void CExtraData::Clear() {
    m_pFile.reset();
    m_dwFileSize = 0;
    m_pMusic.reset();
    m_nMusicCount = 0;
    m_pCg.reset();
    m_nCgCount = 0;
    m_pReplay.reset();
    m_nReplayCount = 0;
    m_pExtra.reset();
    m_nExtraCount = 0;
}

void CExtraData::Report(const char* name, const char* what) const {
    const std::string text = std::string(name) + what;
    // The text is passed as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    g_ErrorLog.Printf("%s", text.c_str());
    host::MessageBox(GetAppWindow(), text.c_str(), "ERROR", MB_OK);
}

int CExtraData::ReadFile(CArchive* archive, const char* name) {
    m_pFile.reset();
    m_dwFileSize = 0;
    uint32_t size = 0;
    if (!archive || !archive->GetSize(name, &size)) {
        Report(name, u8"のサイズ取得が出来ませんでした。"_sj);
        return 0;
    }
    // A table far larger than any real one is refused as one that finds no
    // room: parsed, it would take many times its size.
    const bool tooLarge = size > CKeyValueFile::kArchiveTextLimit;
    if (tooLarge)
        g_ErrorLog.Printf("%s is larger than %u bytes; refused", name, CKeyValueFile::kArchiveTextLimit);
    // One zero byte after the text, so that nothing reads past it.
    uint8_t* buffer = tooLarge ? nullptr : new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1];
    if (!buffer) {
        Report(name, u8"の領域確保が出来ませんでした。"_sj);
        return 0;
    }
    m_pFile.reset(buffer);
    buffer[size] = 0;
    if (!archive->Read(name, buffer)) {
        m_pFile.reset();
        Report(name, u8"が読み込めませんでした。"_sj);
        return 0;
    }
    // Set only after the read has succeeded, so a failure leaves no buffer and a size of 0.
    m_dwFileSize = size;
    return 1;
}

int CExtraData::Load() { return Load(GetGameApp()->GetScriptArchive()); }

int CExtraData::Load(CArchive* archive) {
    Clear();
    const char* text = nullptr;
    auto read = [&](const char* name) {
        if (!ReadFile(archive, name)) return false;
        // Taken again for each table, because ReadFile frees the previous table's bytes. The
        // records hold copies, so nothing points into the old buffer.
        text = reinterpret_cast<const char*>(m_pFile.get());
        return true;
    };
    // The chain stops at the first failure: if the music table cannot be read, the CG records stay
    // loaded and the later tables stay empty from Clear. It also makes m_dwFileSize be looked at
    // after the read that sets it.
    int ok = read(kCgTable) && ParseCg(text, m_dwFileSize) && read(kMusicTable) && ParseMusic(text, m_dwFileSize) &&
             read(kExtraTable) && ParseExtra(text, m_dwFileSize) && read(kReplayTable) &&
             ParseReplay(text, m_dwFileSize);
    m_pFile.reset();
    m_dwFileSize = 0;
    return ok ? 1 : 0;
}

int CExtraData::SplitLine(std::string_view value) {
    // Clearing the whole buffer ends each stored piece with a NUL, since a piece of at most 15
    // bytes is copied into 16. Empty pieces are dropped and later ones move up: "a,,b" gives field
    // 0 "a", field 1 "b" and returns 2.
    std::memset(m_szFields, 0, sizeof m_szFields);
    int found = 0;
    size_t start = 0;
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        const std::string_view piece = value.substr(start, comma - start);
        if (!piece.empty()) {
            if (found < kMaxFields) {
                if (piece.size() < kFieldSize) {
                    std::memcpy(m_szFields[found], piece.data(), piece.size());
                } else {
                    g_ErrorLog.Printf("extras table: field \"%.*s\" is longer than %zu bytes and is left empty",
                                      static_cast<int>(piece.size() < 64 ? piece.size() : 64), piece.data(),
                                      kFieldSize - 1);
                }
            }
            // Counts pieces that were not stored too, so a caller checking for an exact number
            // sees the surplus.
            ++found;
        }
        start = comma + 1;
    }
    m_nFieldCount = found;
    return found;
}

std::string_view CExtraData::GetField(int i) const {
    // The count may exceed the 32 stored fields, so the index is checked against the smaller of
    // the two. The returned view is overwritten by the next SplitLine.
    const int stored = m_nFieldCount < kMaxFields ? m_nFieldCount : kMaxFields;
    if (i < 0 || i >= stored) return {};
    return std::string_view(m_szFields[i], strnlen(m_szFields[i], kFieldSize));
}

int32_t CExtraData::ReadCount(CKeyValueFile& table, const char* name, int32_t limit) {
    int32_t count = ReadDecimal(Lookup(table, "count"));
    if (count < 0) count = 0;
    // Bounded before the caller allocates: a count of 500 in the CG table is logged and becomes
    // 192.
    if (count > limit) {
        g_ErrorLog.Printf("%s: count %d is more than the %d records the screens show; %d are read", name, count,
                          limit, limit);
        count = limit;
    }
    return count;
}

// Rows keep their index when one is missing: with a count of 3 and no value for row 1, records 0
// and 2 are filled and record 1 stays zeroed. A text that fails to parse is logged but does not
// end the call; the count then comes from whatever the table holds.
template <class Entry, class Fill>
int CExtraData::ParseRows(const char* text, size_t length, const char* name, const char* prefix, int32_t limit,
                          std::unique_ptr<Entry[]>& records, int32_t& count, Fill fill) {
    records.reset();
    count = 0;
    CKeyValueFile table;
    if (!ParseText(table, text, length)) g_ErrorLog.Printf("%s: the text could not be read", name);
    const int32_t n = ReadCount(table, name, limit);
    auto loaded = AllocZeroed<Entry>(n);
    if (n > 0 && !loaded) {
        Report(name, NoMemoryText());
        return 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        const std::string key = RowKey(prefix, i);
        const std::string_view value = Lookup(table, key);
        if (value.empty()) {
            g_ErrorLog.Printf("%s: %s, a row below the count, has no value; the row stays empty", name, key.c_str());
            continue;
        }
        fill(loaded[i], value, table);
    }
    // Array and count change together, once the rows are done, so the getters do not see one
    // without the other.
    records = std::move(loaded);
    count = n;
    return 1;
}

int CExtraData::ParseCg(const char* text, size_t length) {
    return ParseRows(text, length, kCgTable, "cg", kMaxCg, m_pCg, m_nCgCount,
                     [this](ExtraCgEntry& group, std::string_view value, const CKeyValueFile& table) {
                         const int n = SplitLine(value);
                         // The first piece of a row is not a picture, so a row of four pieces has
                         // three, taken from fields 1 to 3. With the cap of 30 the highest field
                         // used is 30, within the 32 stored.
                         int variants = n - 1;
                         if (variants > kExtraCgVariants) variants = kExtraCgVariants;
                         if (variants < 0) variants = 0;
                         group.nVariants = variants;
                         // The names are all copied before the next loop, whose SplitLine calls
                         // overwrite the field buffer.
                         for (int k = 0; k < variants; ++k) CopyToField(group.images[k].szName, GetField(k + 1));
                         for (int k = 0; k < variants; ++k) {
                             ExtraCgImage& image = group.images[k];
                             const std::string_view name = FieldText(image.szName);
                             const std::string_view look =
                                 name.empty() ? std::string_view() : Lookup(table, std::string(name));
                             if (look.empty()) {
                                 // A picture without a row of its own keeps the zeros for type and
                                 // position, which makes it a plain fade at 0, 0.
                                 image.nMs = 1000;
                                 continue;
                             }
                             if (SplitLine(look) != 6) {
                                 g_ErrorLog.Printf("%s: %.*s does not hold six numbers", kCgTable,
                                                   static_cast<int>(name.size()), name.data());
                                 continue;
                             }
                             // The order of the numbers in the row: "1,0,0,0,600,3000" pans from
                             // 0, 0 to 0, 600 in 3000 milliseconds.
                             int32_t* out[6] = {&image.nType, &image.nX, &image.nY, &image.nX2, &image.nY2, &image.nMs};
                             for (int f = 0; f < 6; ++f) *out[f] = ReadDecimal(GetField(f));
                         }
                     });
}

int CExtraData::ParseNames(const char* text, size_t length, const char* name, const char* prefix, int32_t limit,
                           std::unique_ptr<ExtraNameEntry[]>& records, int32_t& count) {
    return ParseRows(text, length, name, prefix, limit, records, count,
                     [this](ExtraNameEntry& entry, std::string_view value, const CKeyValueFile&) {
                         SplitLine(value);
                         CopyToField(entry.szName, GetField(0));
                     });
}

int CExtraData::ParseMusic(const char* text, size_t length) {
    return ParseNames(text, length, kMusicTable, "bgm", kMaxMusic, m_pMusic, m_nMusicCount);
}

int CExtraData::ParseExtra(const char* text, size_t length) {
    return ParseNames(text, length, kExtraTable, "ext", kMaxExtra, m_pExtra, m_nExtraCount);
}

int CExtraData::ParseReplay(const char* text, size_t length) {
    return ParseRows(text, length, kReplayTable, "mem", kMaxReplay, m_pReplay, m_nReplayCount,
                     [this](ExtraMemEntry& entry, std::string_view value, const CKeyValueFile&) {
                         SplitLine(value);
                         // A field holds at most 15 bytes, mark included, so a longer script name
                         // arrives here empty. With a single piece in the row, field 1 is an empty
                         // view.
                         CopyToField(entry.szScript, GetField(0));
                         CopyToField(entry.szCondition, GetField(1));
                     });
}

const ExtraCgEntry* CExtraData::GetCg(int32_t i) const {
    // The other getters follow the same pattern: the index is compared with the loaded count, not
    // with the table's limit.
    return (i >= 0 && i < m_nCgCount && m_pCg) ? &m_pCg[i] : nullptr;
}
const ExtraNameEntry* CExtraData::GetMusic(int32_t i) const {
    return (i >= 0 && i < m_nMusicCount && m_pMusic) ? &m_pMusic[i] : nullptr;
}
const ExtraNameEntry* CExtraData::GetExtra(int32_t i) const {
    return (i >= 0 && i < m_nExtraCount && m_pExtra) ? &m_pExtra[i] : nullptr;
}
const ExtraMemEntry* CExtraData::GetReplay(int32_t i) const {
    return (i >= 0 && i < m_nReplayCount && m_pReplay) ? &m_pReplay[i] : nullptr;
}
