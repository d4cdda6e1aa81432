// The script language's keywords in their fixed order, each with the code the
// interpreter returns and, for the commands it carries out itself, what it does.
#pragma once

#include <cstddef>
#include <string_view>

#include "game/script/line_result.h"

enum class InterpreterOp {
    None,  // the scene carries the command out, or nothing does
    Mov, Add, Sub, Mul, Div, Mod, Inc, Dec, Rnd,
    If, Jump, JumpR, JumpClear, Return,
    SltAdd, SltAddR, SltDel, SltRun, SltMaskAdd, SltMaskDel, SltMaskRun, SltMaskSet,
    WinFrame, WinClear, WinFontColor, WinFontColorReset, WinFontSize, WinCurrent, WinNumber, WinRubi,
    WinSetPry, WinDisplay, MessageSpeed, CR, KW, SceneSet, WinImage,
    SndLoad, SndPlay, SndStop, WaitIcon, SysLock, SyncStart, SyncEnd,
};

struct ScriptKeyword {
    const char* name;
    LineResult code;  // for the interpreter's own commands, the code on success
    InterpreterOp op;
};

// The keywords in table order.
const ScriptKeyword* GetScriptKeywords(size_t* count);
// The first keyword equal to name as a whole, without regard to letter case;
// null when none is.
const ScriptKeyword* FindScriptKeyword(std::string_view name);
