// The game's persistent data: the live game state and save header buffers,
// the settings record (sys\system.dat), the script variables and the
// read-text flags (sys\kidoku.dat) with the current read-flag position.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "game/data/game_state.h"
#include "game/data/read_flag_table.h"
#include "game/data/system_settings.h"
#include "game/data/variable_table.h"

class CGameSystem;
class CNameTable;

class CSystemData {
public:
    explicit CSystemData(CGameSystem& owner);
    ~CSystemData();
    CSystemData(const CSystemData&) = delete;
    CSystemData& operator=(const CSystemData&) = delete;

    // The live state and the save header, zeroed; 0 when they cannot be allocated.
    int AllocStateBuffers();
    int FreeStateBuffers();
    GameState* GetState() { return m_pState.get(); }
    SaveHeader* GetSaveHeader() { return m_pHeader.get(); }

    SystemSettings& GetSettings() { return m_Settings; }
    const SystemSettings& GetSettings() const { return m_Settings; }
    CVariableTable& GetVariables() { return m_Variables; }
    const CVariableTable& GetVariables() const { return m_Variables; }

    // Settings record and sys\system.dat.
    void SetNameTable(CNameTable* names) { m_pNameTable = names; }
    int SetDefaults(SystemSettings& settings, int keep);
    int ReadSystemDat(SystemSettings& settings);
    // Takes the bytes of a system.dat (at most the record's size) into the
    // record, as ReadSystemDat does after reading the file.
    int ApplySystemDat(SystemSettings& settings, const uint8_t* bytes, size_t size);
    int WriteSystemDat(SystemSettings& settings);
    int LoadSystem();
    int SaveSystem();
    // Seen flags by picture archive entry index; indices outside the table
    // read as unseen and are never written.
    int32_t GetSeenFlag(int32_t entryIndex) const;
    void SetSeenFlag(int32_t entryIndex, int32_t value);

    // Read-text flags and sys\kidoku.dat.
    void SetReadFlagKey(std::string_view key);
    const std::string& GetReadFlagKey() const { return m_strReadFlagKey; }
    int32_t CountKwInFile(const std::string& entryName);
    int CreateReadFlags();
    int ReadReadFlags();
    int WriteReadFlags();
    int32_t FindScriptIndex(std::string_view scriptName);
    int32_t CountKwToLine(int32_t statementIndex) const;
    int GetReadFlag(int32_t scriptIndex, int32_t ordinal, int32_t* flag);
    int SetReadFlag(int32_t scriptIndex, int32_t ordinal, int32_t value);
    const ReadFlagTable& GetReadFlagTable() const { return m_ReadFlags; }
    ReadFlagTable& GetReadFlagTable() { return m_ReadFlags; }

    // The read-flag position of the running script.
    int32_t GetKwOrdinal() const { return m_nKwOrdinal; }
    void SetKwOrdinal(int32_t ordinal) { m_nKwOrdinal = ordinal; }
    int32_t GetScriptIndex() const { return m_nScriptIndex; }
    void SetScriptIndex(int32_t index) { m_nScriptIndex = index; }
    int32_t GetPageRead() const { return m_nPageRead; }
    void SetPageRead(int32_t read) { m_nPageRead = read; }

    // Counts "<KW>" in raw script bytes: at every "<", the bytes up to the
    // next ">" (or the end) equal to "KW".
    static int32_t CountKwTags(const uint8_t* data, size_t size);

private:
    int ReportNoReadFlags();

    CGameSystem& m_Owner;
    std::unique_ptr<GameState> m_pState;
    std::unique_ptr<SaveHeader> m_pHeader;
    SystemSettings m_Settings;
    CVariableTable m_Variables;
    int32_t m_nKwOrdinal = 0;
    int32_t m_nScriptIndex = 0;
    int32_t m_nPageRead = 0;
    ReadFlagTable m_ReadFlags;
    std::string m_strReadFlagKey;
    CNameTable* m_pNameTable = nullptr;
    // Each of these boxes is shown once per run (per script name).
    std::set<std::string> m_ReportedMissing;
    bool m_bReportedNoTable = false;
};
