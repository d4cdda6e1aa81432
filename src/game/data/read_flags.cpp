// CSystemData's read-text flags: building, reading and writing sys\kidoku.dat
// and addressing one flag per "KW" of every script.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "game/data/system_data.h"
#include "game/game_system.h"
#include "host/system/files.h"
#include "host/text/sj_literal.h"
#include "host/window/message_box.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "platform/files/archive.h"

namespace {

constexpr const char* kKidokuDat = "sys\\kidoku.dat";

void ShowError(const char* text, const char* caption = "ERROR") {
    host::MessageBox(GetAppWindow(), text, caption, MB_OK);
}

bool HasCsvExtension(std::string_view name) {
    if (name.size() < 4) return false;
    std::string ext(CArchive::FoldName(std::string(name.substr(name.size() - 4))));
    return ext == ".csv";
}

// The largest kidoku.dat worth reading: a name and an offset for each entry
// of the script archive, a flag for each "<KW>" its entries could hold (a tag
// takes four bytes; the last may lack its ">") and the room. A table built
// from an earlier, larger archive may hold more, so anything up to 16 MiB
// (some hundred times a real table) is read all the same. The sizes are the
// ones the archive's index claims, which a damaged index can make as large as
// it likes: past 64 MiB no table is read, whatever the archive says.
uint64_t ReadFlagFileLimit(const CArchive* archive) {
    constexpr uint64_t kFloor = 16u << 20;
    constexpr uint64_t kCeiling = 64u << 20;
    uint64_t entries = 0, tags = 0;
    if (archive) {
        for (const auto& [name, entry] : archive->GetEntries()) {
            ++entries;
            if (entry.dwStoredSize != 0) tags += std::min(entry.dwExpandedSize, kArchiveMaxEntrySize) / 4 + 1;
        }
    }
    return std::min(kCeiling, std::max(kFloor, 4 + (ReadFlagTable::kNameSize + 4) * entries + tags + ReadFlagTable::kRoom));
}

}  // namespace

void CSystemData::SetReadFlagKey(std::string_view key) {
    if (key.size() != 4) {
        g_ErrorLog.Printf("read-flag key of %zu bytes refused; the key stays as it was", key.size());
        return;
    }
    m_strReadFlagKey.assign(key);
}

int32_t CSystemData::CountKwTags(const uint8_t* data, size_t size) {
    if (!data) return 0;
    int32_t count = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '<') continue;
        // The bytes up to the next ">" (or the end) must be exactly "KW".
        if (i + 2 < size && data[i + 1] == 'K' && data[i + 2] == 'W' && (i + 3 == size || data[i + 3] == '>'))
            ++count;
    }
    return count;
}

int32_t CSystemData::CountKwInFile(const std::string& entryName) {
    if (HasCsvExtension(entryName)) return 0;
    CArchive* archive = m_Owner.GetScriptArchive();
    uint32_t size = 0;
    if (!archive || !archive->GetSize(entryName, &size)) {
        ShowError(u8"既読情報がありません"_sj, entryName.c_str());
        return 0;
    }
    // A script larger than the game reads scripts is refused whenever it is
    // to run, so none of its pages is ever read: it needs no flags, and it is
    // not read whole to count them (the archive's bound for an entry would let
    // each such entry cost hundreds of megabytes).
    if (size > CGameSystem::kScriptLimit) {
        g_ErrorLog.Printf("read flags: script %s is larger than %u bytes; it gets no flags", entryName.c_str(),
                          CGameSystem::kScriptLimit);
        return 0;
    }
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1]);
    if (!data) {
        ShowError(u8"既読領域が確保できませんでした"_sj);
        return 0;
    }
    if (!archive->Read(entryName, data.get())) {
        ShowError(u8"既読情報がありません"_sj, entryName.c_str());
        return 0;
    }
    return CountKwTags(data.get(), size);
}

int CSystemData::CreateReadFlags() {
    std::vector<std::pair<std::string, int32_t>> entries;
    if (CArchive* archive = m_Owner.GetScriptArchive()) {
        for (const auto& [name, entry] : archive->GetEntries()) {
            // An entry stored empty has no text to count; it keeps its place with no flags.
            if (entry.dwStoredSize == 0) {
                g_ErrorLog.Printf("read flags: entry %s is empty", name.c_str());
                entries.emplace_back(name, 0);
                continue;
            }
            entries.emplace_back(name, CountKwInFile(name));
        }
    } else {
        g_ErrorLog.Printf("no script archive: the read-flag table is built empty");
    }
    if (!m_ReadFlags.Build(entries)) {
        ShowError(u8"既読情報生成用の領域が確保できません"_sj);
        return 0;
    }
    // The table serves the run even when the file cannot be written.
    return WriteReadFlags();
}

int CSystemData::ReadReadFlags() {
    const std::string path = m_Owner.MakePath(kKidokuDat);
    host::InputFile file;
    if (!file.Open(path)) {
        if (host::FileExists(path)) g_ErrorLog.Printf("kidoku.dat cannot be opened; the read flags are built anew");
        return CreateReadFlags();
    }
    const uint64_t size = file.Size();
    // A table larger than the scripts can index is no table of theirs; it is
    // not read (nor written back at the end) but built anew.
    const uint64_t limit = ReadFlagFileLimit(m_Owner.GetScriptArchive());
    if (size > limit) {
        g_ErrorLog.Printf("kidoku.dat is %llu bytes, more than the %llu the scripts can index; the read flags are "
                          "built anew",
                          static_cast<unsigned long long>(size), static_cast<unsigned long long>(limit));
        file.Close();
        return CreateReadFlags();
    }
    std::unique_ptr<uint8_t[]> bytes;
    if (size <= SIZE_MAX - 1) bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1]);
    if (!bytes) {
        ShowError(u8"既読情報展開用の領域が確保できません"_sj);
        return 0;
    }
    const size_t got = file.Read(bytes.get(), static_cast<size_t>(size));
    file.Close();
    std::string why = "cannot be read whole";
    if (got == size && m_ReadFlags.Load(std::move(bytes), got, m_strReadFlagKey, &why)) return 1;
    g_ErrorLog.Printf("kidoku.dat is refused (%s); the read flags are built anew", why.c_str());
    return CreateReadFlags();
}

int CSystemData::WriteReadFlags() {
    // Without a table the existing file stays as it is.
    if (m_ReadFlags.IsEmpty()) return 0;
    host::CreateFolder(m_Owner.MakePath("sys\\"));
    std::unique_ptr<uint8_t[]> file;
    if (!m_ReadFlags.MakeFile(m_strReadFlagKey, &file)) {
        g_ErrorLog.Printf("no memory to write kidoku.dat");
        return 0;
    }
    if (!host::WriteWholeFile(m_Owner.MakePath(kKidokuDat), file.get(), m_ReadFlags.GetSize())) {
        g_ErrorLog.Printf("kidoku.dat could not be written; the previous file is kept");
        return 0;
    }
    return 1;
}

int CSystemData::ReportNoReadFlags() {
    if (!m_bReportedNoTable) {
        m_bReportedNoTable = true;
        ShowError(u8"既読情報が設定されていません"_sj);
    } else {
        g_ErrorLog.Printf("read flags used before they were read or built");
    }
    return 0;
}

int32_t CSystemData::FindScriptIndex(std::string_view scriptName) {
    if (m_ReadFlags.IsEmpty()) {
        ReportNoReadFlags();
        return -1;
    }
    int32_t i = m_ReadFlags.FindName(scriptName);
    if (i < 0) {
        if (m_ReportedMissing.emplace(scriptName).second) {
            ShowError(u8"既読ファイル名が検索できませんでした"_sj);
        } else {
            std::string name(scriptName);
            g_ErrorLog.Printf("script %s has no read flags", name.c_str());
        }
    }
    return i;
}

int32_t CSystemData::CountKwToLine(int32_t statementIndex) const {
    return m_Owner.GetScriptSource().CountKwThrough(statementIndex);
}

int CSystemData::GetReadFlag(int32_t scriptIndex, int32_t ordinal, int32_t* flag) {
    if (m_ReadFlags.IsEmpty()) return ReportNoReadFlags();
    const uint8_t* p = m_ReadFlags.FlagAt(scriptIndex, ordinal);
    if (flag) *flag = p ? static_cast<int8_t>(*p) : 0;
    return 1;
}

int CSystemData::SetReadFlag(int32_t scriptIndex, int32_t ordinal, int32_t value) {
    if (m_ReadFlags.IsEmpty()) return ReportNoReadFlags();
    if (uint8_t* p = m_ReadFlags.FlagAt(scriptIndex, ordinal)) *p = static_cast<uint8_t>(value);
    return 1;
}
