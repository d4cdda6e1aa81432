/*
 * Settles the folder that relative names are joined to, reads scripts and the variable table from
 * the script archive, and finds sound channels. A script is first read and parsed into an object
 * of the caller's; only the commit step touches the state and the current source, so a failed read
 * leaves both as they were. SetInstallFolder has to come before SetBaseFolder(1), which copies the
 * folder as it is at that moment, and MakePath uses whichever base was set last.
 */
#include "game/game_system.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "game/data/table_entry.h"
#include "game/script/script_text.h"
#include "host/codec/media_libraries.h"
#include "host/system/files.h"
#include "host/text/sj_literal.h"
#include "host/window/message_box.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "platform/files/archive.h"

// m_SystemData is built before the members declared after it, such as the channels, so its
// constructor must not reach those through *this.
CGameSystem::CGameSystem() : m_SystemData(*this) {}

CGameSystem::~CGameSystem() = default;

void CGameSystem::SetInstallFolder(std::string_view folder) { m_strInstallFolder.assign(folder); }

int CGameSystem::SetBaseFolder(int flag) {
    std::string folder = flag ? m_strInstallFolder : host::GetProgramFolder();
    // The second byte of a CP932 character can equal a backslash (0x95 0x5C is one character), so
    // a plain look at the last byte could miss a needed separator. An empty folder stays empty,
    // and MakePath then returns the relative name unchanged.
    if (!folder.empty() && !host::Cp932EndsWithChar(folder, '\\') && !host::Cp932EndsWithChar(folder, '/'))
        folder += '\\';
    m_strBaseFolder = std::move(folder);
    return 1;
}

std::string CGameSystem::MakePath(std::string_view relative) const {
    std::string path = m_strBaseFolder;
    path.append(relative);
    return path;
}

int CGameSystem::LoadVariableCsv(const std::string& fileName) {
    CVariableTable& variables = GetVariables();
    // Emptied before the read, so a failed load leaves an empty table and not the old variables.
    variables.Clear();
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> data;
    if (!ReadTableEntry(m_pScriptArchive, fileName, data, size)) {
        host::MessageBox(GetAppWindow(), u8"スクリプトがありません"_sj, "ERROR", MB_OK);
        return 0;
    }
    variables.ParseCsv(data.get(), size);
    return 1;
}

int CGameSystem::ReadScript(const std::string& scriptName, CScriptSource& parsed) {
    // The name must fit the state's 32-byte field; no entry has a longer one.
    uint32_t size = 0;
    // At most 31 bytes pass, which leaves room for the terminating zero.
    if (scriptName.size() >= sizeof(GameState::szScript) || !m_pScriptArchive ||
        !m_pScriptArchive->GetSize(scriptName, &size)) {
        g_ErrorLog.Printf("script %s: no such entry", scriptName.substr(0, 64).c_str());
        host::MessageBox(nullptr, u8"スクリプトサイズが取得できませんでした"_sj, "ERROR", MB_OK);
        return 0;
    }
    if (size > kScriptLimit)
        g_ErrorLog.Printf("script %s is larger than %u bytes; refused", scriptName.c_str(), kScriptLimit);
    // An oversized script and a failed allocation both end as a null pointer, so one message box
    // serves both; plain new would throw instead.
    std::unique_ptr<char[]> text(size > kScriptLimit ? nullptr : new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    if (!text) {
        host::MessageBox(nullptr, u8"スクリプト領域確保できませんでした"_sj, "ERROR", MB_OK);
        return 0;
    }
    text[size] = '\0';
    if (!m_pScriptArchive->Read(scriptName, text.get())) {
        host::MessageBox(nullptr, u8"スクリプトファイルが読み込めませんでした"_sj, "ERROR", MB_OK);
        return 0;
    }
    parsed.Parse(std::string_view(text.get(), size));
    return 1;
}

namespace {

// Whether a "MoviePlay" lies at or after statement from.
bool PlaysAMovie(const CScriptSource& source, int32_t from) {
    constexpr std::string_view kTag = "<MoviePlay";
    for (int32_t i = std::max(from, 0); i < source.GetStatementCount(); ++i) {
        std::string_view text;
        int32_t line = 0;
        // Text must be longer than the tag so that the byte after it exists. "<MoviePlayer>" is
        // turned down because that byte is 'e'.
        if (!source.GetStatement(i, &text, &line) || text.size() <= kTag.size()) continue;
        const char after = text[kTag.size()];
        if (text.substr(0, kTag.size()) == kTag && (after == ' ' || after == '>')) return true;
    }
    return false;
}

}  // namespace

void CGameSystem::CommitScript(GameState& state, std::string_view scriptName, CScriptSource& parsed,
                               int32_t from) {
    // The field is zeroed before the name is copied in, so scriptName must not be a view of this
    // same field.
    std::memset(state.szScript, 0, sizeof state.szScript);
    CopyToField(state.szScript, scriptName);
    state.nScriptText = 0;
    state.nStatement = from;
    // The caller's object is left holding the previous script. The index lookup below reads the
    // name from the state, so it has to follow the copy.
    m_Source.Swap(parsed);
    m_SystemData.SetScriptIndex(m_SystemData.FindScriptIndex(FieldText(state.szScript)));
    m_SystemData.SetKwOrdinal(m_SystemData.CountKwToLine(0));
    // A movie's libraries take several frames to load: they are loaded
    // while the script runs up to it, not in the frame that starts it.
    if (PlaysAMovie(m_Source, from)) host::PrefetchMovieLibraries();
}

int CGameSystem::LoadScript(GameState& state, const std::string& scriptName) {
    CScriptSource parsed;
    if (!ReadScript(scriptName, parsed)) return 0;
    CommitScript(state, scriptName, parsed);
    return 1;
}

CSoundBuffer* CGameSystem::GetChannelBuffer(int32_t i) {
    CSoundChannel* channel = GetSoundChannel(i);
    return channel ? channel->GetBuffer() : nullptr;
}

int CGameSystem::StopAllChannels() {
    for (CSoundChannel& channel : m_Channels) channel.Unload();
    return 1;
}

int32_t CGameSystem::FindChannel(std::string_view name) {
    // A name's position is its channel number: "voice01" gives 5, the value of the scene's
    // kFirstVoiceChannel. Reordering the names would send sounds to other channels.
    static constexpr const char* kNames[kChannelCount] = {"bgm01",   "bgm02",   "se01",    "se02",
                                                          "se03",    "voice01", "voice02", "voice03",
                                                          "voice04", "voice05", "voice06"};
    for (int32_t i = 0; i < kChannelCount; ++i)
        if (EqualsWord(name, kNames[i])) return i;
    return -1;
}
