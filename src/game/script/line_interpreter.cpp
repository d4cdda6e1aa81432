// CGameSystem's line interpreter: one statement per call, classified and
// either appended to the current page as message text or taken apart into a
// command name and arguments and run.
#include <algorithm>
#include <cstring>

#include "game/game_system.h"
#include "game/script/script_text.h"
#include "host/text/sj_literal.h"
#include "platform/app/error_log.h"
#include "text/message_page.h"

namespace {

// GetArgumentText returns a reference, so its answer for an index out of range has to outlive the
// call.
const std::string kEmpty;

bool IsPair(std::string_view t, size_t pos, uint8_t lead, uint8_t trail) {
    return pos + 1 < t.size() && static_cast<uint8_t>(t[pos]) == lead && static_cast<uint8_t>(t[pos + 1]) == trail;
}
bool IsMiddleDot(std::string_view t, size_t pos) { return IsPair(t, pos, 0x81, 0x45); }

// Bytes that end or are dropped from an argument; none of them is a trail byte.
bool IsArgumentDelimiter(char c) { return c == ',' || c == ' ' || c == ')' || c == '>'; }

// Position of the last whole character of text.
size_t LastCharAt(std::string_view t) {
    // Walks from the front because a trail byte in CP932 can have the same value as a single-byte
    // character, so a step back from the end could land inside a character. Empty text gives 0.
    size_t i = 0, last = 0;
    while (i < t.size()) {
        last = i;
        i += CharLengthAt(t, i);
    }
    return last;
}

}  // namespace

void CGameSystem::ClearCommand() {
    m_strCommand.clear();
    // Arguments beyond the count are empty, except the one a refused tag was reading.
    for (int32_t i = 0; i <= m_nArgCount && i < kMaxArguments; ++i) m_strArgs[i].clear();
    m_nArgCount = 0;
}

// Clearing the command keeps a half-read tag from leaving arguments that a caller could take for a
// complete command.
LineResult CGameSystem::RefuseTag(const char* why) {
    g_ErrorLog.Printf("statement refused: %s", why);
    ClearCommand();
    return kLineFailed;
}

const std::string& CGameSystem::GetArgumentText(int32_t k) const {
    return (k >= 0 && k < kMaxArguments) ? m_strArgs[k] : kEmpty;
}

// The buffer must hold kMaxCommandBytes + 1 bytes, the last for the terminator. A null buffer is
// the one case that returns 0.
int CGameSystem::GetCommandName(char* buffer) const {
    if (!buffer) return 0;
    size_t n = std::min(m_strCommand.size(), kMaxCommandBytes);
    std::memcpy(buffer, m_strCommand.data(), n);
    buffer[n] = '\0';
    return 1;
}

// An index out of range is not an error: it writes an empty string and returns 1, so the result
// cannot tell a missing argument from an empty one.
int CGameSystem::GetArgument(char* buffer, int32_t k) const {
    if (!buffer) return 0;
    const std::string& a = GetArgumentText(k);
    size_t n = std::min(a.size(), kMaxCommandBytes);
    std::memcpy(buffer, a.data(), n);
    buffer[n] = '\0';
    return 1;
}

bool CGameSystem::IsPastEnd(const GameState& state) const {
    return state.nStatement < 0 || state.nStatement >= m_Source.GetStatementCount();
}

// Fetches the statement at nStatement, moves the position on and then classifies the text by its
// first character: "#" ends the script, "<" or a speaker's opening bracket goes to ExecuteTagLine,
// and the rest is added to the current window's page. A position without a statement is handled as
// empty text, so callers use IsPastEnd to notice the end.
LineResult CGameSystem::StepLine(GameState& state) {
    ClearCommand();
    const int32_t index = state.nStatement;
    std::string_view text;
    int32_t line = 0;
    if (!m_Source.GetStatement(index, &text, &line)) text = {};
    // Advancing before the statement runs lets a jump simply overwrite the position, and lets
    // JumpR save it as the return point. The unsigned sum avoids overflow at the largest index.
    state.nStatement = static_cast<int32_t>(static_cast<uint32_t>(index) + 1u);

    // AppendText receives the buffer without a length, so the text needs the terminator that the
    // extra byte makes room for.
    char buffer[kMaxStatementBytes + 1];
    size_t length = text.size();
    if (length > kMaxStatementBytes) {
        length = host::Cp932FitLength(text, kMaxStatementBytes);
        g_ErrorLog.Printf("statement %d (line %d) of %zu bytes cut to %zu", static_cast<int>(index),
                          static_cast<int>(line), text.size(), length);
    }
    if (length > 0) std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    const std::string_view s(buffer, length);

    bool tag = false;
    if (length > 0) {
        const uint8_t first = static_cast<uint8_t>(s[0]);
        if (host::IsLeadByte(first)) {
            tag = IsSpeakerOpen(s, 0);
        } else if (first == '#') {
            if (m_pScriptEnd) *m_pScriptEnd = 1;
            return kLineEndMark;
        } else {
            tag = first == '<';
        }
    }
    if (tag) {
        LineResult r = ExecuteTagLine(state, buffer, length);
        // The speaker code is translated for callers of StepLine; those that call ExecuteTagLine
        // directly get kLineSpeakerParsed.
        return r == kLineSpeakerParsed ? kLineSpeaker : r;
    }

    // The window number comes from the game state and indexes both pages and styles, so it is
    // checked before either is touched.
    const int32_t w = state.nCurrentWindow;
    if (w < 0 || w >= kWindowCount) {
        g_ErrorLog.Printf("message text for window %d dropped", static_cast<int>(w));
        return kLineExecute;
    }
    MessagePage& page = state.pages[w];
    AppendText(page, page.nCharCount, state.styles[w], buffer, kPageBounds);
    return kLineExecute;
}

// Reads the name up to a space or ">", then the arguments separated by commas, and runs the
// command if the keyword is known. For an unknown keyword it returns kLineNext with the name and
// arguments still set.
LineResult CGameSystem::ExecuteTagLine(GameState& state, const char* text, size_t length) {
    ClearCommand();
    const std::string_view t(text ? text : "", text ? length : 0);
    if (IsSpeakerOpen(t, 0)) return ExecuteSpeakerLine(state, t);
    if (t.empty() || t[0] != '<') return kLineNext;

    size_t pos = 1;
    while (pos < t.size() && t[pos] != ' ' && t[pos] != '>') pos += CharLengthAt(t, pos);
    if (pos >= t.size()) return RefuseTag("a tag without its closing \">\"");
    const std::string_view name = t.substr(1, pos - 1);
    if (name.size() > kMaxCommandBytes) return RefuseTag("a command name longer than 259 bytes");
    // A tag such as <CR> ends with its name and has no arguments, while a space after the name
    // starts one: <CR > has a single empty argument.
    bool ended = t[pos] == '>';
    ++pos;

    while (!ended) {
        // Checked before each argument is begun, because the count is also the index of the string
        // about to be filled.
        if (m_nArgCount >= kMaxArguments) return RefuseTag("more than 40 arguments");
        while (pos < t.size() && t[pos] == ' ') ++pos;
        // A parenthesised argument may hold ">" until its ")".
        const bool parenthesised = pos < t.size() && t[pos] == '(';
        // In <If L1,(a>=3)> the second argument opens with "(", so the first ">" is kept as text;
        // ")" then clears this flag and the next ">" closes the tag. The argument becomes "a>=3".
        bool inside = parenthesised;
        if (parenthesised) ++pos;
        std::string& arg = m_strArgs[m_nArgCount];
        for (;;) {
            if (pos >= t.size()) return RefuseTag("a tag without its closing \">\"");
            const char c = t[pos];
            // A comma separates even inside parentheses. One directly before the closing ">"
            // leaves a further, empty argument.
            if (c == ',') {
                ++pos;
                break;
            }
            // Spaces vanish wherever they stand, so "a = 1" is stored as "a=1". A ")" is dropped
            // in a parenthesised argument and is ordinary text elsewhere.
            if (c == ' ' || (parenthesised && c == ')')) {
                if (c == ')') inside = false;
                ++pos;
                continue;
            }
            if (c == '>' && !inside) {
                ++pos;
                ended = true;
                break;
            }
            // A run of ordinary characters, taken whole.
            const size_t start = pos;
            // The first character is taken without a test, so a ">" inside parentheses, or a ")"
            // outside them, is stored and the scan still moves forward.
            do {
                pos += CharLengthAt(t, pos);
            } while (pos < t.size() && !IsArgumentDelimiter(t[pos]));
            arg.append(t.data() + start, pos - start);
            if (arg.size() > kMaxCommandBytes) return RefuseTag("an argument longer than 259 bytes");
        }
        ++m_nArgCount;
    }

    m_strCommand.assign(name);
    const ScriptKeyword* keyword = FindScriptKeyword(name);
    if (!keyword) return kLineNext;
    return RunCommand(*keyword, state);
}

// Takes the text between the speaker brackets as the name, or the whole rest if no closing bracket
// follows. The name is stored as argument 0 of a command, so callers read it through GetArgument
// like any other, and is also written to the current window's page.
LineResult CGameSystem::ExecuteSpeakerLine(GameState& state, std::string_view t) {
    size_t pos = 2;
    while (pos < t.size() && !IsSpeakerClose(t, pos)) pos += CharLengthAt(t, pos);
    const std::string_view name = t.substr(2, pos - 2);
    if (name.size() > kMaxCommandBytes) return RefuseTag("a speaker name longer than 259 bytes");

    m_strCommand = std::string(u8"名前"_sj);
    m_nArgCount = 1;
    // A name that begins and ends with a middle dot is shown as three dots, and so is a single
    // dot, which is its own first and last character.
    const bool dotted = IsMiddleDot(name, 0) && IsMiddleDot(name, LastCharAt(name));
    m_strArgs[0] = dotted ? std::string(u8"・・・"_sj) : std::string(name);

    const int32_t w = state.nCurrentWindow;
    if (w < 0 || w >= kWindowCount) {
        g_ErrorLog.Printf("speaker for window %d dropped", static_cast<int>(w));
        return kLineSpeakerParsed;
    }
    MessagePage& page = state.pages[w];
    std::memset(page.szSpeaker, 0, sizeof page.szSpeaker);
    CopyToField(page.szSpeaker, m_strArgs[0]);
    page.nSpeakerColor = -1;
    // The search uses the name as written, not the dotted replacement, and the first match gives
    // the colour index. An empty name is left at -1 so that it cannot match an empty slot in the
    // settings.
    if (!name.empty()) {
        const SystemSettings& settings = m_SystemData.GetSettings();
        for (int32_t i = 0; i < kSpeakerNames; ++i) {
            if (FieldText(settings.szSpeakerNames[i]) == name) {
                page.nSpeakerColor = i;
                break;
            }
        }
    }
    return kLineSpeakerParsed;
}

// Tries the text as a variable first and then as a decimal number. A value of -1 from the table
// counts as no value, and -1 is also the result for text that is neither, so a variable that holds
// -1 still evaluates to -1 unless its name reads as a number.
int32_t CGameSystem::EvalOperand(std::string_view text) const {
    const int32_t value = m_SystemData.GetVariables().GetValue(text);
    if (value != -1) return value;
    const int32_t number = ReadDecimal(text);
    if (number != 0) return number;
    if (!text.empty() && host::IsLeadByte(text[0])) return -1;
    // A number read as 0 is ambiguous, so the first character settles it: "0" gives 0 and "abc"
    // gives -1.
    return (!text.empty() && text[0] == '0') ? 0 : -1;
}

// An unknown label returns 0 and changes nothing. On success the KW ordinal is recounted together
// with the position, because the read flags are looked up by that ordinal.
int CGameSystem::JumpToLabel(GameState& state, std::string_view label) {
    const int32_t index = m_Source.GetLabels().Find(label);
    if (index < 0) return 0;
    state.nStatement = index;
    m_SystemData.SetKwOrdinal(m_SystemData.CountKwToLine(index));
    return 1;
}

LineResult CGameSystem::RunCommand(const ScriptKeyword& keyword, GameState& state) {
    using Op = InterpreterOp;
    const Op op = keyword.op;
    switch (op) {
    case Op::None:
        return keyword.code;
    case Op::Mov: case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::Mod:
    case Op::Inc: case Op::Dec: case Op::Rnd: case Op::SyncStart: case Op::SyncEnd:
        return RunVariableCommand(op, state);
    case Op::If: case Op::Jump: case Op::JumpR: case Op::JumpClear: case Op::Return: case Op::KW:
        return RunFlowCommand(op, keyword.code, state);
    case Op::SltAdd: case Op::SltAddR: case Op::SltDel: case Op::SltRun:
    case Op::SltMaskAdd: case Op::SltMaskDel: case Op::SltMaskRun: case Op::SltMaskSet:
        return RunChoiceCommand(op, keyword.code, state);
    case Op::SndLoad: case Op::SndPlay: case Op::SndStop:
        return RunSoundCommand(op, keyword.code, state);
    // An op without a case above ends up with the window commands, so a new op of another kind
    // needs its own case here.
    default:
        return RunWindowCommand(op, keyword.code, state);
    }
}
