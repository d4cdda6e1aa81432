/*
 * Turns one script text into a statement table and a label table in a single pass over its CP932
 * characters. Parse cuts the text and hands each piece to Store or AddLabel; Store also keeps the
 * running "<KW>" count and the first "#" position in step with the statements, so CountKwThrough
 * needs no scan. A label holds the index of the statement that follows it. CScriptTable reads
 * entries by position and finds texts through a hash index made on the first lookup. Parse clears
 * everything first, so views handed out earlier by GetStatement end there.
 */
#include "game/script/script_source.h"

#include <algorithm>
#include <cstring>

#include "game/script/script_text.h"

void CScriptTable::Add(std::string_view text, int32_t number) {
    m_Entries.push_back(Entry{std::string(text), number});
    // Extends an index that already exists; emplace leaves an earlier equal text in place, so the
    // first entry keeps winning.
    if (m_bIndexed) m_Index.emplace(m_Entries.back().text, m_Entries.size() - 1);
}

void CScriptTable::AddLabel(std::string_view bracketedName, int32_t statementIndex) {
    std::string_view name = bracketedName.size() >= 2 ? bracketedName.substr(1, bracketedName.size() - 2)
                                                      : std::string_view();
    Add(name, statementIndex);
}

int CScriptTable::Contains(std::string_view text) const { return FindEntry(text) ? 1 : 0; }

int32_t CScriptTable::Find(std::string_view text) const {
    const Entry* e = FindEntry(text);
    return e ? e->number : -1;
}

// The pointer holds until the next Add or Clear, as both may move or destroy the entries. The
// index is filled inside a const method through mutable members, so a first lookup is a write to
// the table.
const CScriptTable::Entry* CScriptTable::FindEntry(std::string_view text) const {
    if (!m_bIndexed) {
        m_Index.clear();
        m_Index.reserve(m_Entries.size());
        for (size_t i = 0; i < m_Entries.size(); ++i) m_Index.emplace(m_Entries[i].text, i);
        m_bIndexed = true;
    }
    auto it = m_Index.find(text);
    return it == m_Index.end() ? nullptr : &m_Entries[it->second];
}

void CScriptTable::Clear() {
    m_Entries.clear();
    m_Index.clear();
    m_bIndexed = false;
}

void CScriptTable::Swap(CScriptTable& other) noexcept {
    m_Entries.swap(other.m_Entries);
    m_Index.swap(other.m_Index);
    std::swap(m_bIndexed, other.m_bIndexed);
}

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';


}  // namespace

void CScriptSource::Clear() {
    m_Statements.Clear();
    m_Labels.Clear();
    m_KwBefore.clear();
    m_nFirstEndMark = -1;
}

// Adds one entry to m_Statements and one to m_KwBefore, which must stay equal in length. The
// statements "a", "<KW>", "b", "<KW>" give the counts 0, 1, 1, 2.
void CScriptSource::Store(std::string_view text, int32_t line) {
    int32_t index = static_cast<int32_t>(m_Statements.GetCount());
    m_Statements.Add(text, line);
    int32_t before = m_KwBefore.empty() ? 0 : m_KwBefore.back();
    m_KwBefore.push_back(before + (text == "<KW>" ? 1 : 0));
    if (m_nFirstEndMark < 0 && !text.empty() && text[0] == '#') m_nFirstEndMark = index;
}

int CScriptSource::Parse(const char* text) { return Parse(std::string_view(text ? text : "")); }

int CScriptSource::Parse(std::string_view input) {
    Clear();
    const std::string_view t = input.substr(0, std::min(input.size(), strnlen(input.data(), input.size())));
    const size_t len = t.size();
    if (len == 0) return 0;

    size_t pos = 0;
    int32_t line = 1;

    // Reads a speaker statement from its "【" (at pos) through its "】"; the end
    // of the text stores what was gathered. Returns false at the end.
    auto readSpeaker = [&]() -> bool {
        size_t start = pos;
        size_t p = pos + 2;
        while (p < len) {
            if (IsSpeakerClose(t, p)) {
                Store(t.substr(start, p + 2 - start), line);
                pos = p + 2;
                return true;
            }
            p += CharLengthAt(t, p);
        }
        Store(t.substr(start), line);
        pos = len;
        return false;
    };

    // A script whose lines all end in LF alone (one edited where lines end
    // so) splits at each LF as a CR LF script does at its CRs. In a script
    // that holds any CR, an LF is text as ever: saves and read flags count its
    // statements, and a stray LF must not move them.
    const bool lfEndsLines = t.find(kCr) == std::string_view::npos;
    auto endsLine = [lfEndsLines](char ch) { return ch == kCr || (lfEndsLines && ch == kLf); };

    while (pos < len) {
        const char c = t[pos];
        if (endsLine(c)) {
            ++line;
            // A CR takes the byte after it along, so pos can end at len + 1; the loops therefore
            // compare pos with len by order, not by equality.
            pos += c == kCr ? 2 : 1;
            continue;
        }
        if (c == '/' && pos + 1 < len && (t[pos + 1] == '/' || t[pos + 1] == '*')) {
            if (t[pos + 1] == '/') {
                size_t p = pos + 2;
                while (p < len && !endsLine(t[p])) p += CharLengthAt(t, p);
                if (p >= len) return 1;
                ++line;
                pos = p + (t[p] == kCr ? 2 : 1);
                continue;
            }
            // The search for "*/" starts at the "*" of "/*", so "/*/" is whole.
            size_t p = pos + 1;
            bool closed = false;
            while (p < len) {
                if (t[p] == '*') {
                    if (p + 1 >= len) return 1;
                    if (t[p + 1] == '/') {
                        pos = p + 2;
                        closed = true;
                        break;
                    }
                    ++p;
                } else if (endsLine(t[p])) {
                    ++line;
                    p += t[p] == kCr ? 2 : 1;
                } else {
                    p += CharLengthAt(t, p);
                }
            }
            if (!closed) return 1;
            continue;
        }
        if (c == '[') {
            // Steps by whole characters because a CP932 trail byte can equal "]", as in "ゾ" (0x83
            // 0x5D).
            size_t p = pos + 1;
            while (p < len && t[p] != ']') p += CharLengthAt(t, p);
            if (p >= len) return 1;
            // The count is the index the next statement will get; for a label at the end of the
            // text it is one past the last, for which GetStatement returns 0.
            m_Labels.AddLabel(t.substr(pos, p + 1 - pos), static_cast<int32_t>(m_Statements.GetCount()));
            pos = p + 1;
            continue;
        }
        if (c == '<') {
            // A ">" between parentheses belongs to the tag, so "<If(a>b)>" is one statement. This
            // is a flag, not a depth: the first ")" ends it.
            bool inside = false;
            size_t p = pos + 1;
            while (p < len) {
                char d = t[p];
                if (d == '(') inside = true;
                else if (d == ')') inside = false;
                else if (d == '>' && !inside) break;
                p += CharLengthAt(t, p);
            }
            // An unclosed tag, like an unclosed label or comment, is dropped and ends the parse
            // with what was stored before it; an unclosed speaker is stored instead.
            if (p >= len) return 1;
            Store(t.substr(pos, p + 1 - pos), line);
            pos = p + 1;
            continue;
        }
        if (IsSpeakerOpen(t, pos)) {
            if (!readSpeaker()) return 1;
            continue;
        }

        // Message text, from this character to the end of its line or the
        // next tag, label, comment or speaker name.
        std::string buffer(t.substr(pos, CharLengthAt(t, pos)));
        // The first character is taken without a test, so a "/" that opens no comment still moves
        // pos; "a/b" becomes "a" and "/b".
        pos += buffer.size();
        for (;;) {
            if (pos >= len) {
                Store(buffer, line);
                return 1;
            }
            const char d = t[pos];
            if (endsLine(d)) {
                if (!buffer.empty()) Store(buffer, line);
                buffer.clear();
                ++line;
                pos += d == kCr ? 2 : 1;
                continue;
            }
            if (d == '<' || d == '[' || d == '/') {
                // After a line end the buffer is empty, and the empty statement is stored all the
                // same: "ab", CR LF, "<KW>" gives "ab", "" and "<KW>". Later indices depend on it.
                // The delimiter itself is left for the outer loop.
                Store(buffer, line);
                break;
            }
            if (IsSpeakerOpen(t, pos)) {
                // Here an empty buffer is skipped, unlike before a tag.
                if (!buffer.empty()) Store(buffer, line);
                if (!readSpeaker()) return 1;
                break;
            }
            size_t n = CharLengthAt(t, pos);
            buffer.append(t.substr(pos, n));
            pos += n;
        }
    }
    return 1;
}

int CScriptSource::GetStatement(int32_t index, std::string_view* text, int32_t* line) const {
    if (index < 0 || static_cast<size_t>(index) >= m_Statements.GetCount()) return 0;
    const CScriptTable::Entry& e = m_Statements.GetEntry(static_cast<size_t>(index));
    // The view points into the stored entry, so it lasts until the next Clear or Parse.
    if (text) *text = e.text;
    if (line) *line = e.number;
    return 1;
}

int32_t CScriptSource::CountKwThrough(int32_t index) const {
    if (index < 0 || m_KwBefore.empty()) return 0;
    if (m_nFirstEndMark >= 0 && m_nFirstEndMark <= index) return -1;
    // An index past the end counts as the last statement.
    size_t last = std::min(static_cast<size_t>(index), m_KwBefore.size() - 1);
    return m_KwBefore[last];
}

int CScriptSource::CopyChar(const char* text, char* buffer, size_t bufferSize, size_t position, size_t length) {
    if (!text || !buffer || position + 1 > length) return 0;
    size_t n = (host::IsLeadByte(text[position]) && position + 1 < length) ? 2 : 1;
    if (bufferSize < n + 1) return 0;
    std::memset(buffer, 0, bufferSize);
    std::memcpy(buffer, text + position, n);
    return static_cast<int>(n);
}

void CScriptSource::Swap(CScriptSource& other) noexcept {
    m_Statements.Swap(other.m_Statements);
    m_Labels.Swap(other.m_Labels);
    m_KwBefore.swap(other.m_KwBefore);
    std::swap(m_nFirstEndMark, other.m_nFirstEndMark);
}
