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

class CDirectDrawSurface;
class CGameMain;
struct ThumbnailPictures;
struct ThumbnailPicturesDeleter {
    void operator()(ThumbnailPictures* p) const;
};
class CGameSystem;
class CNameTable;

// A save file: the plain header, then the state and the 2000 variable values
// as one scrambled body.
constexpr size_t kSaveBodySize = sizeof(GameState) + sizeof(int32_t) * kVariableSlots;
constexpr size_t kSaveFileSize = sizeof(SaveHeader) + kSaveBodySize;
static_assert(kSaveBodySize == 112576 && kSaveFileSize == 135424);

// A save file read, unscrambled and checked, before anything live takes it.
struct SaveData {
    SaveHeader header;
    GameState state;
    int32_t values[kVariableSlots];
};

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

    // Save files. The scene composes the thumbnail and rebuilds itself after a
    // load; without one the thumbnail is black and only the data is loaded.
    void SetScene(CGameMain* scene) { m_pScene = scene; }
    void SetSaveKey(std::string_view key) { m_strSaveKey.assign(key); }
    const std::string& GetSaveKey() const { return m_strSaveKey; }
    // Direction 0 scrambles, any other unscrambles; always from the body's
    // first byte, since every key byte advances each time it is used.
    static int Scramble(int direction, std::string_view key, uint8_t* data, size_t length);
    // The header's 100 x 75 thumbnail from the surface, shrunk as GDI does.
    static int MakeThumbnail(SaveHeader& header, CDirectDrawSurface* source);
    static int DrawThumbnail(const SaveHeader& header, CDirectDrawSurface* target);
    // The header of a save file; 0 (the header zeroed) when the file cannot
    // be opened or is not a whole save.
    int ReadSaveHeader(std::string_view path, SaveHeader& header);
    // Writes the live state with the header buffer.
    int SaveGame(std::string_view path, CDirectDrawSurface* source);
    // Through a temporary file and rename: 0 leaves the old file whole.
    int WriteSaveFile(std::string_view path, const GameState& state, SaveHeader& header, CDirectDrawSurface* source);
    // The pictures a save composes its thumbnail in are kept from one save
    // to the next; this frees them, and the next save makes them again.
    void ReleaseThumbnailPictures() { m_pThumbnail.reset(); }
    // 0 with nothing changed when the file cannot be read or is refused.
    int ReadSaveFile(std::string_view path, GameState& state, SaveHeader& header);
    // Reads a save, loads its script and rebuilds the scene; 0 with the state,
    // the variables and the script as they were when anything is refused.
    int LoadGame(std::string_view path);
    // LoadGame's work after the file is read and checked; name labels the
    // save in log lines.
    int LoadSaveData(const SaveData& data, std::string_view name);
    // The bytes of a whole save file into data, unscrambled and checked; 0
    // (logged) for a wrong size or a field out of range.
    int ParseSaveFile(const uint8_t* bytes, size_t size, SaveData& data) const;
    // Forces the terminator of every text field; false (logged) when a count
    // or index that later code addresses a table with, or a size, position or
    // count that it adds to or multiplies with, is out of range.
    static bool CheckSavedState(GameState& state);
    // Takes a checked save into the state, the header and the variables; the
    // "G_" variables keep their values.
    void CommitSave(const SaveData& data, GameState& state, SaveHeader& header);
    // True when every return point of the state's call stack names a script
    // that can be read and a statement inside it (its end included); script
    // is the state's own, of statements statements. False is logged.
    bool ReturnPointsInRange(const GameState& state, const std::string& script, int32_t statements,
                             std::string_view name);

    // Read-text flags and sys\kidoku.dat.
    void SetReadFlagKey(std::string_view key);
    const std::string& GetReadFlagKey() const { return m_strReadFlagKey; }
    int32_t CountKwInFile(const std::string& entryName);
    // 1 once the table is built and written; a table built but not written
    // still serves the run.
    int CreateReadFlags();
    // 1 when kidoku.dat was read, or a new one built and written; 0 when the
    // flags cannot be kept on disk, which start-up tells the player.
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
    CGameMain* m_pScene = nullptr;
    std::unique_ptr<ThumbnailPictures, ThumbnailPicturesDeleter> m_pThumbnail;
    std::string m_strSaveKey;
    // Each of these boxes is shown once per run (per script name).
    std::set<std::string> m_ReportedMissing;
    bool m_bReportedNoTable = false;
};
