// The interpreter's own commands for variables, conditions, jumps, calls with
// return, the stopwatch and the read-text flag of each page.
#include <cstring>

#include "game/game_system.h"
#include "game/script/script_text.h"
#include "host/system/system.h"
#include "host/text/sj_literal.h"
#include "host/timer/clock.h"
#include "host/window/message_box.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"

namespace {

// Two's-complement arithmetic without signed overflow.
int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

}  // namespace

// The variable named by the first argument is both the left operand and the destination, and its
// value is read before the switch. Sums, differences and products go through U and Wrap: Add with
// 2147483647 and 1 gives 2147483648 unsigned, stored as -2147483648.
LineResult CGameSystem::RunVariableCommand(InterpreterOp op, GameState& state) {
    using Op = InterpreterOp;
    CVariableTable& variables = GetVariables();
    const std::string& name = Arg(0);
    const int32_t a = variables.GetValue(name);
    switch (op) {
    case Op::Mov:
        variables.SetValue(name, EvalOperand(Arg(1)));
        break;
    case Op::Add:
        variables.SetValue(name, Wrap(U(EvalOperand(Arg(1))) + U(a)));
        break;
    case Op::Sub:
        variables.SetValue(name, Wrap(U(a) - U(EvalOperand(Arg(1)))));
        break;
    case Op::Mul:
        variables.SetValue(name, Wrap(U(EvalOperand(Arg(1))) * U(a)));
        break;
    case Op::Div: {
        // A zero divisor stores 0 instead of faulting. Otherwise the quotient is cut toward zero,
        // so -7 / 2 stores -3.
        const int32_t v = EvalOperand(Arg(1));
        // INT32_MIN / -1 has no int32 quotient; the wrapped one is INT32_MIN.
        variables.SetValue(name, v == 0 ? 0 : v == -1 ? Wrap(0u - U(a)) : a / v);
        break;
    }
    case Op::Mod: {
        const int32_t v = EvalOperand(Arg(1));
        // The remainder by -1 is 0 for every number, but INT32_MIN % -1 is undefined in C++, so
        // that divisor never reaches the operator. The sign follows the dividend: -7 % 3 stores
        // -1.
        variables.SetValue(name, (v == 0 || v == -1) ? 0 : a % v);
        break;
    }
    case Op::Inc:
        variables.SetValue(name, Wrap(U(a) + 1u));
        break;
    case Op::Dec:
        variables.SetValue(name, Wrap(U(a) - 1u));
        break;
    case Op::Rnd: {
        const int32_t lo = EvalOperand(Arg(1));
        const int32_t hi = EvalOperand(Arg(2));
        // Equal bounds store that bound without drawing a number. Otherwise the lower bound can
        // come up and the upper one cannot, whichever is given first: bounds 1 and 6 with a draw
        // of 13 give 1 + 13 % 5 = 4. The span is taken in 64 bits because two int32 bounds can lie
        // up to 4294967295 apart.
        int64_t result = hi;
        if (lo < hi) {
            const int64_t r = host::Rand();
            result = lo + r % (int64_t{hi} - lo);
        } else if (lo > hi) {
            host::Rand();  // the generator draws once more on this path
            const int64_t r = host::Rand();
            result = hi + r % (int64_t{lo} - hi);
        }
        variables.SetValue(name, static_cast<int32_t>(result));
        break;
    }
    case Op::SyncStart:
        // The game state holds a single stopwatch, so a second SyncStart replaces the first start
        // time. SyncEnd leaves it running, and several readings can share one start.
        state.nStopwatch = Wrap(host::TimeMs());
        break;
    case Op::SyncEnd:
        // Unsigned difference, right across the clock's wrap.
        variables.SetValue(name, Wrap(host::TimeMs() - U(state.nStopwatch)));
        break;
    default:
        break;
    }
    return kLineExecute;
}

// Splits the text at its first run of operator characters and compares the two sides as signed
// numbers. "a>=5" gives the left side "a", the operator ">=" and the right side "5". Text without
// an operator, or with one longer than two characters, is false.
bool CGameSystem::EvalCondition(std::string_view condition) const {
    static constexpr std::string_view kOperatorChars = "=!<>";
    const size_t p = condition.find_first_of(kOperatorChars);
    if (p == std::string_view::npos) return false;
    size_t q = p;
    while (q < condition.size() && kOperatorChars.find(condition[q]) != std::string_view::npos) ++q;
    const std::string_view op = condition.substr(p, q - p);
    if (op.size() > 2) return false;
    std::string right;
    for (char c : condition.substr(q))
        if (c != ' ') right += c;
    const int32_t l = EvalOperand(condition.substr(0, p));
    const int32_t r = EvalOperand(right);
    // The first character decides here, so "=" and "==" are the same test. Pairs that match
    // nothing below, such as "<>", fall through to false.
    if (op[0] == '=') return l == r;
    if (op == "!=") return l != r;
    if (op == "<=") return l <= r;
    if (op == ">=") return l >= r;
    if (op == "<") return l < r;
    if (op == ">") return l > r;
    return false;
}

// StepLine has already moved nStatement on when a command runs, hence the 1 taken off for the log.
// The result is the same code as for a "#" statement, and JumpR relies on it to recognise a failed
// jump.
LineResult CGameSystem::EndRunAfterFault(const GameState& state, const char* fault) {
    g_ErrorLog.Printf("script %.32s, statement %d: %s; the story's run ends here", state.szScript,
                      static_cast<int>(state.nStatement) - 1, fault);
    if (m_pScriptEnd) *m_pScriptEnd = 1;
    return kLineEndMark;
}

// The second argument, when given, names a script that must be loaded before the label in the
// first argument is looked up. If the label is not found, JumpToLabel leaves the position alone
// and the result is still kLineJumped.
LineResult CGameSystem::JumpWithLoad(GameState& state) {
    if (!Arg(1).empty()) {
        const std::string script = Arg(1);
        if (!LoadScript(state, script)) return EndRunAfterFault(state, "the script to jump to cannot be read");
    }
    JumpToLabel(state, Arg(0));
    return kLineJumped;
}

// The code from the keyword table is passed back by KW; the jumps and If choose their own result,
// since it depends on what happened.
LineResult CGameSystem::RunFlowCommand(InterpreterOp op, LineResult code, GameState& state) {
    using Op = InterpreterOp;
    switch (op) {
    case Op::If: {
        if (m_nArgCount == 0) return kLineNext;
        // An OR of AND-groups, left to right; the first complete true group jumps.
        bool group = true;
        // Argument 0 is the label, then conditions and separators alternate. For L, a=1, &, b=2,
        // |, c=3 with a=1, b=0, c=3, the first group turns false at b=2, "|" starts a new group as
        // true, and c=3 completes it, so the jump is taken. A separator not starting with "|" acts
        // as AND.
        for (int32_t i = 1; i < m_nArgCount; i += 2) {
            group = group && EvalCondition(Arg(i));
            // Past the last argument the index is out of range, which stands for an empty
            // separator and closes the last group.
            const std::string& separator = Arg(i + 1 < m_nArgCount ? i + 1 : kMaxArguments);
            const bool orNext = !separator.empty() && separator[0] == '|';
            if (group && (separator.empty() || orNext)) {
                JumpToLabel(state, Arg(0));
                return kLineJumped;
            }
            if (orNext) group = true;
        }
        return kLineNext;
    }
    case Op::Jump:
        return JumpWithLoad(state);
    case Op::JumpR: {
        const int32_t depth = state.nCallDepth;
        if (depth < 0) {
            g_ErrorLog.Printf("JumpR: call stack depth %d is not valid", static_cast<int>(depth));
            return kLineFailed;
        }
        // The greatest depth a call can reach is kCallStackEntries - 1, so the write below stays
        // inside both arrays.
        if (depth + 1 >= kCallStackEntries) {
            host::MessageBox(GetAppWindow(), u8"JumpRのスタック数がオーバーしました。"_sj, "ERROR", MB_OK);
            return EndRunAfterFault(state, "the call stack is full");
        }
        std::memset(state.szCallScript[depth], 0, sizeof state.szCallScript[depth]);
        CopyToField(state.szCallScript[depth], FieldText(state.szScript));
        // This is already the statement after JumpR, so Return resumes there. The entry has to be
        // saved before JumpWithLoad, which moves nStatement.
        state.nCallStatement[depth] = state.nStatement;
        state.nCallDepth = depth + 1;
        const LineResult r = JumpWithLoad(state);
        if (r == kLineEndMark) {
            // No return point for a call that never happened.
            std::memset(state.szCallScript[depth], 0, sizeof state.szCallScript[depth]);
            state.nCallStatement[depth] = 0;
            state.nCallDepth = depth;
        }
        return r;
    }
    case Op::JumpClear:
        std::memset(state.szCallScript, 0, sizeof state.szCallScript);
        std::memset(state.nCallStatement, 0, sizeof state.nCallStatement);
        state.nCallDepth = 0;
        return kLineExecute;
    case Op::Return: {
        const int32_t depth = state.nCallDepth;
        // With no call to return from, the command turns into TitleReturn: the caller gets that
        // name with kLineSystem, the code the keyword table gives it. JumpClear brings about the
        // same state.
        if (depth <= 0) {
            m_strCommand = "TitleReturn";
            return kLineSystem;
        }
        if (depth > kCallStackEntries) {
            g_ErrorLog.Printf("Return: call stack depth %d is not valid", static_cast<int>(depth));
            return kLineFailed;
        }
        state.nCallDepth = depth - 1;
        const std::string script(FieldText(state.szCallScript[depth - 1]));
        const int32_t index = state.nCallStatement[depth - 1];
        // The script is parsed into a local first, so the current one stays in place until the
        // return point has been checked. The call entry is already popped by then, even if the
        // return fails.
        CScriptSource parsed;
        if (!ReadScript(script, parsed)) return EndRunAfterFault(state, "the script to return to cannot be read");
        // An index equal to the count is allowed: a JumpR in the last of 10 statements saves 10,
        // and returning there puts the position just past the end.
        if (index < 0 || index > parsed.GetStatementCount())
            return EndRunAfterFault(state, "the return point lies outside its script");
        CommitScript(state, script, parsed, index);
        m_SystemData.SetKwOrdinal(m_SystemData.CountKwToLine(index));
        return kLineJumped;
    }
    case Op::KW: {
        CSystemData& data = m_SystemData;
        const int32_t script = data.FindScriptIndex(FieldText(state.szScript));
        data.SetScriptIndex(script);
        const int32_t ordinal = data.CountKwToLine(state.nStatement);
        int32_t flag = 0;
        // The flag is read before it is set, so the first visit to a page reports it as unread and
        // marks it, and the next visit reports it as read. If the flag cannot be fetched, the page
        // counts as unread and nothing is marked.
        const int got = data.GetReadFlag(script, ordinal, &flag);
        if (got && flag == 1) {
            data.SetPageRead(1);
        } else {
            data.SetPageRead(0);
            if (got) data.SetReadFlag(script, ordinal, 1);
        }
        // Jumps and returns recount this ordinal for their target, while KW itself steps it on by
        // one.
        data.SetKwOrdinal(ordinal + 1);
        return code;
    }
    default:
        return code;
    }
}
