/*
 * Keeps the settings record and the live state buffers, and moves the record to and from
 * sys\system.dat. A load reads the raw bytes into a scratch buffer, lays them over the defaults
 * when the file is short, then copies the "G_" values from the record into the variable table; a
 * save copies them back before writing. num.csv must be parsed before a load, since slot names and
 * bounds come from the variable table and parsing clears it.
 */
#include "game/data/system_data.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "game/data/name_table.h"
#include "game/game_system.h"
#include "game/script/script_text.h"
#include "host/system/files.h"
#include "host/text/sj_literal.h"
#include "platform/app/error_log.h"
#include "platform/files/scramble_keys.h"

namespace {

constexpr size_t kSettingsSize = sizeof(SystemSettings);
constexpr const char* kSystemDat = "sys\\system.dat";

}  // namespace

CSystemData::CSystemData(CGameSystem& owner)
    : m_Owner(owner), m_strReadFlagKey(kDefaultKidokuKey), m_strSaveKey(kDefaultSaveKey) {
    std::memset(&m_Settings, 0, sizeof m_Settings);
}

CSystemData::~CSystemData() = default;

// Ends with both buffers or neither: one failed allocation also frees the other. A repeated call
// keeps the existing buffers but zeroes them again, so the live state is lost.
int CSystemData::AllocStateBuffers() {
    if (!m_pState) m_pState.reset(new (std::nothrow) GameState);
    if (!m_pHeader) m_pHeader.reset(new (std::nothrow) SaveHeader);
    if (!m_pState || !m_pHeader) {
        m_pState.reset();
        m_pHeader.reset();
        return 0;
    }
    std::memset(m_pState.get(), 0, sizeof(GameState));
    std::memset(m_pHeader.get(), 0, sizeof(SaveHeader));
    return 1;
}

int CSystemData::FreeStateBuffers() {
    m_pState.reset();
    m_pHeader.reset();
    return 1;
}

// With keep nonzero, the fields not assigned here survive, among them nSeen, nSystemVariables and
// nReturnedToTitle; with 0 they are zeroed.
int CSystemData::SetDefaults(SystemSettings& s, int keep) {
    if (!keep) std::memset(&s, 0, sizeof s);
    s.nFullScreen = 0;
    static constexpr int32_t kLayout[8] = {446, 324, 24, 18, 50, 300, 600, 200};
    std::memcpy(s.nLayout, kLayout, sizeof kLayout);
    s.bSpeakerColors = 0;
    // Clears the whole field first, so no tail of a longer old name stays in a record that is
    // written raw.
    std::memset(s.szFace, 0, sizeof s.szFace);
    CopyToField(s.szFace, u8"ＭＳ ゴシック"_sj);
    s.nAntiAlias = 1;
    s.nBold = 0;
    s.nShadow = 0;
    s.nEdge = 0;
    s.textColor[0] = s.textColor[1] = s.textColor[2] = 255;
    s.padding91 = 0;
    // 3 x 20 ms gives 60 ms per character.
    s.nTextSpeed = 3;
    s.nAutoMode = 0;
    s.nAutoWait = 7;
    s.nAutoWaitVoice = 7;
    s.nReadColorOn = 0;
    s.readColor[0] = 0;
    s.readColor[1] = 255;
    s.readColor[2] = 255;
    s.padding115 = 0;
    s.nReserved10676 = 0;
    s.nWindowRed = s.nWindowGreen = s.nWindowBlue = 0;
    s.nWindowOpacity = 160;
    // Step 0 means no attenuation, so these defaults are full volume.
    s.nSeAttenuation = s.nBgmAttenuation = s.nBgmVoiceLevel = 0;
    std::memset(s.nVoiceAttenuation, 0, sizeof s.nVoiceAttenuation);
    s.nSeMuted = s.nBgmMuted = s.nVoiceMuted = 0;
    s.nReserved10744 = s.nReserved10748 = 0;
    s.nLowerBgmDuringVoice = 1;
    s.nLoopReplayedVoices = 0;
    s.nChoiceCursorGlide = 1;
    s.nQuickSwitch = 0;
    s.nRunOnUnread = 0;
    s.nReserved10772[0] = s.nReserved10772[1] = 0;
    s.nLastSavedSlot = 0;
    s.nReserved26980 = 1;
    s.nButtonBar = 1;
    s.nReserved26988 = 1;
    s.nKeepSkipAutoAfterChoice = 1;
    s.nEffects = 1;
    if (m_pNameTable) m_pNameTable->LoadNameCsv(s);
    return 1;
}

// Returns 1 on every path, because a missing or unreadable file just means defaults. On the early
// returns the variable table is not touched.
int CSystemData::ReadSystemDat(SystemSettings& settings) {
    const std::string path = m_Owner.MakePath(kSystemDat);
    host::InputFile file;
    if (!file.Open(path)) {
        // A file that does not exist is normal and stays silent; only one that exists but will not
        // open is logged.
        if (host::FileExists(path)) g_ErrorLog.Printf("system.dat cannot be opened; the defaults are used");
        SetDefaults(settings, 0);
        return 1;
    }
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[kSettingsSize]);
    if (!bytes) {
        g_ErrorLog.Printf("no memory to read system.dat; the defaults are used");
        SetDefaults(settings, 0);
        return 1;
    }
    const uint64_t fileSize = file.Size();
    const size_t got = file.Read(bytes.get(), kSettingsSize);
    file.Close();
    if (fileSize > kSettingsSize)
        g_ErrorLog.Printf("system.dat is %llu bytes; the first %zu are read",
                          static_cast<unsigned long long>(fileSize), kSettingsSize);
    return ApplySystemDat(settings, bytes.get(), got);
}

int CSystemData::ApplySystemDat(SystemSettings& settings, const uint8_t* bytes, size_t size) {
    const size_t got = bytes ? std::min(size, kSettingsSize) : 0;
    if (got < kSettingsSize) {
        g_ErrorLog.Printf("system.dat holds %zu of %zu bytes; the rest keeps its defaults", got, kSettingsSize);
        SetDefaults(settings, 0);
    }
    // Must follow SetDefaults, which would otherwise overwrite the loaded fields.
    if (got > 0) std::memcpy(&settings, bytes, got);
    // The file is taken raw: its texts need not be terminated.
    settings.szFace[sizeof settings.szFace - 1] = '\0';
    for (auto& name : settings.szSpeakerNames) name[sizeof name - 1] = '\0';

    // Only the slots the file covered whole come back; the others keep
    // num.csv's initial values.
    for (int32_t i = 0; i < kVariableSlots; ++i) {
        // End offset of slot i in the file. With 18990 bytes read, slots 0 and 1 end at 18984 and
        // 18988 and are restored; slot 2 ends at 18992, so the loop stops there.
        const size_t end = offsetof(SystemSettings, nSystemVariables) + 4 * static_cast<size_t>(i) + 4;
        if (end > got) break;
        if (CVariableTable::IsSystemName(FieldText(m_Variables.GetEntry(i).szName)))
            m_Variables.SetValueAt(i, settings.nSystemVariables[i]);
    }
    return 1;
}

// The variable table holds the current "G_" values, so they are copied into the record first.
// Slots with other names keep whatever the record already had.
int CSystemData::WriteSystemDat(SystemSettings& settings) {
    host::CreateFolder(m_Owner.MakePath("sys\\"));
    for (int32_t i = 0; i < kVariableSlots; ++i) {
        const VariableEntry& e = m_Variables.GetEntry(i);
        if (CVariableTable::IsSystemName(FieldText(e.szName))) settings.nSystemVariables[i] = e.nValue;
    }
    if (!host::WriteWholeFile(m_Owner.MakePath(kSystemDat), &settings, kSettingsSize)) {
        g_ErrorLog.Printf("system.dat could not be written; the previous file is kept");
        return 0;
    }
    return 1;
}

int CSystemData::LoadSystem() { return ReadSystemDat(m_Settings); }

int CSystemData::SaveSystem() { return WriteSystemDat(m_Settings); }

int32_t CSystemData::GetSeenFlag(int32_t entryIndex) const {
    if (entryIndex < 0 || entryIndex >= kSeenFlags) return 0;
    return m_Settings.nSeen[entryIndex];
}

// Changes only the record in memory; the flag reaches the disk with the next SaveSystem.
void CSystemData::SetSeenFlag(int32_t entryIndex, int32_t value) {
    if (entryIndex < 0 || entryIndex >= kSeenFlags) {
        g_ErrorLog.Printf("seen flag %d is outside the table of %d; not stored", static_cast<int>(entryIndex),
                          kSeenFlags);
        return;
    }
    m_Settings.nSeen[entryIndex] = value;
}
