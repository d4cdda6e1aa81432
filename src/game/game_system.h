// The script machinery and the game's persistent data: the loaded script, the
// parsed command of the last statement, the variables, settings record, live
// game state and read-text flags, and the eleven script sound channels.
// Runs on the window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/data/system_data.h"
#include "game/script/keyword_table.h"
#include "game/script/line_result.h"
#include "game/script/script_source.h"
#include "host/window/win_types.h"
#include "sound/sound_channel.h"
#include "text/icon_list.h"

class CArchive;
class CHistory;

constexpr int kMaxArguments = 40;
constexpr size_t kMaxCommandBytes = 259;  // a command name or one argument
constexpr size_t kMaxStatementBytes = 511;
constexpr size_t kCommandBufferSize = 260;
constexpr int kHighlightEntries = 365;

// One line of highlight.csv: a picture and the mask that marks it in a save
// thumbnail.
struct HighlightEntry {
    char szPicture[32];
    char szMask[32];
};

class CGameSystem {
public:
    CGameSystem();
    ~CGameSystem();
    CGameSystem(const CGameSystem&) = delete;
    CGameSystem& operator=(const CGameSystem&) = delete;

    // The base folder holds "sys\" and "save\". Flag 1: the install folder
    // (CP932, Windows form); flag 0: the running program's folder.
    void SetInstallFolder(std::string_view folder);
    int SetBaseFolder(int flag);
    const std::string& GetBaseFolder() const { return m_strBaseFolder; }
    // The base folder joined with a CP932 name such as "sys\system.dat".
    std::string MakePath(std::string_view relative) const;

    void SetScriptArchive(CArchive* archive) { m_pScriptArchive = archive; }
    CArchive* GetScriptArchive() const { return m_pScriptArchive; }
    // The scene's script-end flag (set by "#") and its skip mode (read by
    // "SndPlay" on voices); either may be null.
    void SetSceneFlags(int* scriptEnd, const int* skipping) {
        m_pScriptEnd = scriptEnd;
        m_pSkipping = skipping;
    }

    CSystemData& GetSystemData() { return m_SystemData; }
    const CSystemData& GetSystemData() const { return m_SystemData; }
    CVariableTable& GetVariables() { return m_SystemData.GetVariables(); }
    CScriptSource& GetScriptSource() { return m_Source; }
    const CScriptSource& GetScriptSource() const { return m_Source; }

    // num.csv from the script archive; 0 (after its box) when it cannot be read.
    int LoadVariableCsv(const std::string& fileName);
    // iconlist.csv from the script archive, into the emptied icon list; 0
    // (after its box) when it cannot be read.
    int LoadIconListCsv(const std::string& fileName);
    CIconList& GetIconList() { return m_IconList; }
    const CIconList& GetIconList() const { return m_IconList; }

    // highlight.csv from the script archive; 0 (after its box) when it cannot
    // be read. The table is emptied first either way.
    int LoadHighlightCsv(const std::string& fileName);
    // Lines "picture,mask" up to the first line of 2 bytes or fewer; a line
    // without a comma, with an empty field or a field of 32 bytes or more is
    // skipped with a log line. The number of entries.
    int32_t ParseHighlightCsv(const uint8_t* data, size_t size);
    // 1 and the mask of the first entry for the picture (its first 32 bytes,
    // letter case counting); 0 with mask untouched when there is none.
    int LookupHighlight(std::string_view picture, char (&mask)[32]) const;
    int32_t GetHighlightCount() const { return m_nHighlightCount; }
    const HighlightEntry& GetHighlight(int32_t i) const { return m_Highlights[i]; }

    // The new-game reset of a state; ResetGame does it on the live state.
    int ResetGameState(GameState& state);
    int ResetGame();

    // Loads and parses a script and makes it current at statement 0. Changes
    // nothing when it fails (after its box).
    int LoadScript(GameState& state, const std::string& scriptName);
    // The two halves of LoadScript, so that a loaded save can check its
    // statement index against the new script before anything changes.
    int ReadScript(const std::string& scriptName, CScriptSource& parsed);
    // The most a script may hold: a scene's script is some hundreds of
    // kilobytes. Parsed, a script of short lines takes some twenty times its
    // size, so the archive's own bound for an entry, hundreds of megabytes,
    // would let one script cost gigabytes. A larger one is refused as one
    // that finds no room.
    static constexpr uint32_t kScriptLimit = 16u << 20;
    // Makes parsed the current script, to run from statement from.
    void CommitScript(GameState& state, std::string_view scriptName, CScriptSource& parsed, int32_t from = 0);

    // Runs the statement at the state's index and advances the index.
    LineResult StepLine(GameState& state);
    LineResult ExecuteTagLine(GameState& state, const char* text, size_t length);
    int32_t EvalOperand(std::string_view text) const;
    int JumpToLabel(GameState& state, std::string_view label);
    // True when the state's index lies past the last statement.
    bool IsPastEnd(const GameState& state) const;

    // The parsed command of the last statement. The buffers hold 260 bytes.
    int GetCommandName(char* buffer) const;
    int GetArgument(char* buffer, int32_t k) const;
    const std::string& GetCommandNameText() const { return m_strCommand; }
    const std::string& GetArgumentText(int32_t k) const;
    int32_t GetArgumentCount() const { return m_nArgCount; }

    // Decimal text of the value read as unsigned 32-bit; "Comma" groups the
    // digits by three, "Full" gives the double-byte forms.
    static std::string NumberToText(int32_t value, int full, int comma);

    // The bounds that script text is laid out in: the whole screen.
    static constexpr RECT kPageBounds{0, 0, 800, 600};
    // The message page operations. AppendText returns the cells it added.
    int32_t AppendText(MessagePage& page, int32_t first, const MessageStyle& style, const char* text,
                       const RECT& bounds);
    void LayoutMessagePage(MessagePage& page, const MessageStyle& style, const RECT& bounds);
    // Copies the current window's page into the backlog ring; without a
    // backlog bound nothing is written.
    int PushPageToHistory(GameState& state);
    void SetHistory(CHistory* history) { m_pHistory = history; }
    CHistory* GetHistory() const { return m_pHistory; }

    // Channels 0..10: "bgm01", "bgm02", "se01".."se03", "voice01".."voice06".
    CSoundChannel* GetSoundChannel(int32_t i) { return (i >= 0 && i < kChannelCount) ? &m_Channels[i] : nullptr; }
    CSoundBuffer* GetChannelBuffer(int32_t i);
    int StopAllChannels();
    // The channel of a script name; -1 for an unknown one.
    static int32_t FindChannel(std::string_view name);

private:
    void ClearCommand();
    LineResult RefuseTag(const char* why);
    LineResult ExecuteSpeakerLine(GameState& state, std::string_view text);
    LineResult RunCommand(const ScriptKeyword& keyword, GameState& state);
    LineResult RunVariableCommand(InterpreterOp op, GameState& state);
    LineResult RunFlowCommand(InterpreterOp op, LineResult code, GameState& state);
    LineResult RunChoiceCommand(InterpreterOp op, LineResult code, GameState& state);
    LineResult RunWindowCommand(InterpreterOp op, LineResult code, GameState& state);
    LineResult RunSoundCommand(InterpreterOp op, LineResult code, GameState& state);
    bool EvalCondition(std::string_view condition) const;
    LineResult JumpWithLoad(GameState& state);
    // After a flow command's box (a full call stack, a script no archive
    // holds): the story's run ends as at "#", so that the fault is shown once.
    LineResult EndRunAfterFault(const GameState& state, const char* fault);
    bool IsSkipping() const { return m_pSkipping && *m_pSkipping; }
    const std::string& Arg(int32_t k) const { return GetArgumentText(k); }

    HighlightEntry m_Highlights[kHighlightEntries];
    int32_t m_nHighlightCount = 0;
    CScriptSource m_Source;
    std::string m_strInstallFolder;
    std::string m_strBaseFolder;
    CSystemData m_SystemData;
    std::string m_strCommand;
    std::string m_strArgs[kMaxArguments];
    int32_t m_nArgCount = 0;
    CSoundChannel m_Channels[kChannelCount];
    CArchive* m_pScriptArchive = nullptr;
    CIconList m_IconList;
    CHistory* m_pHistory = nullptr;
    int* m_pScriptEnd = nullptr;
    const int* m_pSkipping = nullptr;
};
