// A loaded script split once into statements (tags, speaker lines, message
// text, in file order) and labels (jump targets naming a statement index).
// Statement indices are stored in saves and number the read-text flags, so the
// splitting rules are fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// An ordered list of (text, number) entries, read by position.
class CScriptTable {
public:
    struct Entry {
        std::string text;
        int32_t number;
    };

    void Add(std::string_view text, int32_t number);
    // Takes "[" name "]" as read and keeps the name without its first and
    // last byte.
    void AddLabel(std::string_view bracketedName, int32_t statementIndex);
    int Contains(std::string_view text) const;
    // The number of the first entry whose text equals text exactly; -1 when none.
    int32_t Find(std::string_view text) const;
    void Clear();

    size_t GetCount() const { return m_Entries.size(); }
    const Entry& GetEntry(size_t i) const { return m_Entries[i]; }
    void Swap(CScriptTable& other) noexcept;

private:
    const Entry* FindEntry(std::string_view text) const;

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::vector<Entry> m_Entries;
    // First position of each text, built on the first Find after a change.
    mutable std::unordered_map<std::string, size_t, Hash, std::equal_to<>> m_Index;
    mutable bool m_bIndexed = false;
};

class CScriptSource {
public:
    // Splits the text up to its first zero byte; 0 for an empty text (both
    // tables empty), else 1.
    int Parse(const char* text);
    int Parse(std::string_view text);
    void Clear();

    // 0 when index names no statement (the outputs stay untouched).
    int GetStatement(int32_t index, std::string_view* text, int32_t* line) const;
    int32_t GetStatementCount() const { return static_cast<int32_t>(m_Statements.GetCount()); }
    const CScriptTable& GetStatements() const { return m_Statements; }
    const CScriptTable& GetLabels() const { return m_Labels; }

    // Number of statements that are exactly "<KW>" among statements 0..index;
    // -1 when one of them begins with "#".
    int32_t CountKwThrough(int32_t index) const;

    // Copies the character at position (two bytes after a lead byte) into the
    // cleared buffer and returns its length; 0 when position + 1 > length or
    // the buffer cannot hold it with its terminator.
    static int CopyChar(const char* text, char* buffer, size_t bufferSize, size_t position, size_t length);

    void Swap(CScriptSource& other) noexcept;

private:
    void Store(std::string_view text, int32_t line);

    CScriptTable m_Statements;
    CScriptTable m_Labels;
    std::vector<int32_t> m_KwBefore;  // "<KW>" count through each statement
    int32_t m_nFirstEndMark = -1;     // first statement beginning with "#"
};
