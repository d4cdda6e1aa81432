// The interpreter's own commands for choices, the text and frames of the
// three message windows, and a few display flags.
#include <algorithm>
#include <cstring>

#include "game/game_system.h"
#include "game/script/script_text.h"
#include "platform/app/error_log.h"
#include "text/message_page.h"
#include "text/text_renderer.h"

namespace {

bool IsOn(const std::string& word) { return EqualsWord(word, "ON"); }
// Keeps the value modulo 256: 256 becomes 0 and -1 becomes 255.
uint8_t LowByte(int32_t v) { return static_cast<uint8_t>(v); }

// Bytes of a ruby's base text, an inline picture ("{" name "}") counting 2.
int32_t RubyBaseLength(std::string_view base) {
    int32_t length = 0;
    for (size_t i = 0; i < base.size();) {
        if (base[i] == '{') {
            size_t j = i + 1;
            while (j < base.size() && base[j] != '}') j += CharLengthAt(base, j);
            length += 2;
            // An unclosed "{" takes the rest of the text and still counts 2; "ab{x}c" gives 2 + 2
            // + 1 = 5.
            i = j < base.size() ? j + 1 : base.size();
            continue;
        }
        const size_t n = CharLengthAt(base, i);
        length += static_cast<int32_t>(n);
        i += n;
    }
    return length;
}

}  // namespace

// Builds the half-width text first and widens it afterwards, so commas are placed by digit count,
// not byte count. The value is read as unsigned: -1 gives "4294967295".
std::string CGameSystem::NumberToText(int32_t value, int full, int comma) {
    const std::string digits = std::to_string(static_cast<uint32_t>(value));
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        text += digits[i];
        // A comma follows a digit when a multiple of three digits remains: in 1234567, after the 1
        // (6 left) and the 4 (3 left), giving "1,234,567".
        const size_t remaining = digits.size() - i - 1;
        if (comma && remaining > 0 && remaining % 3 == 0) text += ',';
    }
    if (!full) return text;
    std::string wide;
    for (char c : text) {
        if (c == ',') {
            wide += "\x81\x43";
        } else {
            // CP932 has the full-width digits in a row from 0x82 0x4F, so "7" becomes 0x82 0x56.
            wide += '\x82';
            wide += static_cast<char>(0x4F + (c - '0'));
        }
    }
    return wide;
}

// Works on the choice data in state; SltRun and SltMaskRun set bChoiceRun there. The range and
// length checks come before the first write, so a refused command leaves the old entry as it was.
LineResult CGameSystem::RunChoiceCommand(InterpreterOp op, LineResult code, GameState& state) {
    using Op = InterpreterOp;
    switch (op) {
    case Op::SltAdd:
    case Op::SltAddR: {
        const int32_t n = EvalOperand(Arg(0));
        if (n < 0 || n >= kTextChoices) {
            g_ErrorLog.Printf("%s: choice %d outside 0..4", m_strCommand.c_str(), static_cast<int>(n));
            return kLineFailed;
        }
        std::string_view label, script, text;
        bool disabled = false;
        // The last filled argument decides the form: four give label, script and text; three give
        // label and text; fewer give text alone, and the choice is marked disabled, having no
        // label.
        if (!Arg(3).empty()) {
            label = Arg(1), script = Arg(2), text = Arg(3);
        } else if (!Arg(2).empty()) {
            label = Arg(1), text = Arg(2);
        } else {
            text = Arg(1);
            disabled = true;
        }
        // Too long a name is refused, since CScriptTable finds labels by exact text and a cut one
        // would not match; the display text may be cut to its field.
        if (label.size() >= sizeof(ChoiceEntry::szLabel) || script.size() >= sizeof(ChoiceEntry::szScript)) {
            g_ErrorLog.Printf("%s: label or script name of 32 bytes or more", m_strCommand.c_str());
            return kLineFailed;
        }
        ChoiceEntry& e = state.choices[n];
        // The slot is wiped first, so adding to a number in use replaces the whole entry.
        std::memset(&e, 0, sizeof e);
        e.nKind = 0;
        e.nIndex = LowByte(n);
        e.nWithReturn = op == Op::SltAddR ? 1 : 0;
        CopyToField(e.szLabel, label);
        CopyToField(e.szScript, script);
        CopyToField(e.szText, text);
        e.nDisabled = disabled ? 1 : 0;
        return code;
    }
    case Op::SltDel:
    case Op::SltMaskDel: {
        const bool mask = op == Op::SltMaskDel;
        // Both deletes share this path; the array and its count must be picked together, or the
        // range test and the wipe for "all" would run past the shorter table.
        ChoiceEntry* entries = mask ? state.maskChoices : state.choices;
        const int32_t count = mask ? kMaskChoices : kTextChoices;
        if (EqualsWord(Arg(0), "all")) {
            std::memset(entries, 0, sizeof(ChoiceEntry) * count);
            return code;
        }
        const int32_t n = EvalOperand(Arg(0));
        if (n < 0 || n >= count) {
            g_ErrorLog.Printf("%s: choice %d outside 0..%d", m_strCommand.c_str(), static_cast<int>(n),
                              static_cast<int>(count - 1));
            return kLineFailed;
        }
        std::memset(&entries[n], 0, sizeof(ChoiceEntry));
        return code;
    }
    case Op::SltMaskAdd: {
        const int32_t n = EvalOperand(Arg(0));
        if (n < 0 || n >= kMaskChoices) {
            g_ErrorLog.Printf("SltMaskAdd: choice %d outside 0..15", static_cast<int>(n));
            return kLineFailed;
        }
        if (Arg(1).size() >= sizeof(ChoiceEntry::szLabel)) {
            g_ErrorLog.Printf("SltMaskAdd: label of 32 bytes or more");
            return kLineFailed;
        }
        ChoiceEntry& e = state.maskChoices[n];
        std::memset(&e, 0, sizeof e);
        e.nKind = 1;
        e.nIndex = LowByte(n);
        CopyToField(e.szLabel, Arg(1));
        // A mask choice has no text, so its szText carries the low bytes of arguments 2 to 4 from
        // kMaskColorOffset on; for nKind 1 that field is not a string.
        for (int k = 0; k < 3; ++k) e.szText[kMaskColorOffset + k] = static_cast<char>(LowByte(EvalOperand(Arg(2 + k))));
        return code;
    }
    case Op::SltMaskSet:
        if (Arg(0).size() >= sizeof(GameState::szMaskPicture)) {
            g_ErrorLog.Printf("SltMaskSet: picture name of 32 bytes or more");
            return kLineFailed;
        }
        std::memset(state.szMaskPicture, 0, sizeof state.szMaskPicture);
        CopyToField(state.szMaskPicture, Arg(0));
        return code;
    case Op::SltRun:
    case Op::SltMaskRun:
        state.bChoiceRun = 1;
        return code;
    default:
        return code;
    }
}

// Two switches: the first handles commands that need no window, so WinCurrent can still replace an
// invalid index; the second runs only after the current window is checked.
LineResult CGameSystem::RunWindowCommand(InterpreterOp op, LineResult code, GameState& state) {
    using Op = InterpreterOp;
    // Commands that do not touch the current window.
    switch (op) {
    case Op::WinCurrent: {
        const int32_t n = EvalOperand(Arg(0));
        if (n < 0 || n >= kWindowCount) {
            g_ErrorLog.Printf("WinCurrent: window %d outside 0..2", static_cast<int>(n));
            return kLineFailed;
        }
        state.nCurrentWindow = n;
        return code;
    }
    case Op::WinSetPry:
        // Argument k sets window k, so one command writes the priority of all three.
        for (int k = 0; k < kWindowCount; ++k) state.frames[k].nPriority = LowByte(EvalOperand(Arg(k)));
        return code;
    case Op::WinDisplay:
        state.nWindowsShown = IsOn(Arg(0)) ? 1 : 0;
        return code;
    case Op::MessageSpeed:
        if (IsOn(Arg(0))) {
            state.bSpeedOverride = 1;
            // Any other speed word leaves the override on with the speed set before.
            if (EqualsWord(Arg(1), "NORMAL")) state.nOverrideSpeed = 3;
            else if (EqualsWord(Arg(1), "FAST")) state.nOverrideSpeed = 1;
            else if (EqualsWord(Arg(1), "NOWAIT")) state.nOverrideSpeed = 0;
        } else {
            state.bSpeedOverride = 0;
        }
        return code;
    case Op::SceneSet:
        std::memset(state.szSceneTitle, 0, sizeof state.szSceneTitle);
        CopyToField(state.szSceneTitle, Arg(0));
        return code;
    case Op::WaitIcon:
        state.nWaitIcon = IsOn(Arg(0)) ? 1 : 0;
        return code;
    case Op::SysLock:
        state.nInputLock = IsOn(Arg(0)) ? 1 : 0;
        return code;
    default:
        break;
    }

    const int32_t w = state.nCurrentWindow;
    // One test guards the three arrays indexed below.
    if (w < 0 || w >= kWindowCount) {
        g_ErrorLog.Printf("%s: current window %d is not valid", m_strCommand.c_str(), static_cast<int>(w));
        return kLineFailed;
    }
    MessagePage& page = state.pages[w];
    MessageStyle& style = state.styles[w];
    WindowFrameNote& frame = state.frames[w];
    switch (op) {
    case Op::WinFontColor:
        style.red = LowByte(EvalOperand(Arg(0)));
        style.green = LowByte(EvalOperand(Arg(1)));
        style.blue = LowByte(EvalOperand(Arg(2)));
        break;
    case Op::WinFontColorReset:
        style.red = style.green = style.blue = 255;
        break;
    case Op::WinFontSize: {
        // Held to what the glyph renderer draws, so that the cells made from
        // the style and the layout's sums stay small.
        const int64_t width = int64_t{EvalOperand(Arg(0))} + 22;
        // The sum is made in 64 bits, since an operand near INT32_MAX plus 22 would overflow 32.
        // Operand 0 gives a size of 22, and -22 or less gives 0.
        const int64_t height = int64_t{EvalOperand(Arg(1))} + 22;
        style.nFontWidth = static_cast<int32_t>(std::clamp<int64_t>(width, 0, CTextRenderer::kMaxCellWidth));
        style.nFontHeight = static_cast<int32_t>(std::clamp<int64_t>(height, 0, CTextRenderer::kMaxCellHeight));
        // Differs only when the clamp changed a size; the command still succeeds with the held
        // one.
        if (style.nFontWidth != width || style.nFontHeight != height)
            g_ErrorLog.Printf("WinFontSize: a font of %lld x %lld cannot be drawn; %d x %d is used",
                              static_cast<long long>(width), static_cast<long long>(height),
                              static_cast<int>(style.nFontWidth), static_cast<int>(style.nFontHeight));
        break;
    }
    case Op::CR:
        AppendText(page, page.nCharCount, style, "\n", kPageBounds);
        break;
    case Op::WinNumber: {
        const std::string text =
            NumberToText(EvalOperand(Arg(0)), EqualsWord(Arg(1), "Full"), EqualsWord(Arg(2), "Comma"));
        AppendText(page, page.nCharCount, style, text.c_str(), kPageBounds);
        break;
    }
    case Op::WinRubi:
        // With the ruby list full, the base text is still appended, without its ruby.
        if (page.nRubyCount >= 0 && page.nRubyCount < kPageRubies) {
            RubyEntry& ruby = page.ruby[page.nRubyCount];
            std::memset(&ruby, 0, sizeof ruby);
            // Taken before AppendText adds the base, so it marks the position where the base
            // begins.
            ruby.nFirstCell = page.nCharCount;
            CopyToField(ruby.szRuby, Arg(1));
            ruby.nBaseLength = RubyBaseLength(Arg(0));
            ++page.nRubyCount;
        } else {
            g_ErrorLog.Printf("WinRubi: the page holds %d rubies; no more are added", static_cast<int>(page.nRubyCount));
        }
        AppendText(page, page.nCharCount, style, Arg(0).c_str(), kPageBounds);
        break;
    case Op::WinClear:
        // History is taken before the page is cleared, while the text is still there.
        PushPageToHistory(state);
        ClearMessagePage(page);
        break;
    case Op::WinFrame:
        frame.nShown = IsOn(Arg(0)) ? 1 : 0;
        break;
    case Op::WinImage:
        std::memset(frame.szPicture, 0, sizeof frame.szPicture);
        CopyToField(frame.szPicture, Arg(0));
        break;
    // An op that matches no case changes nothing and still returns code.
    default:
        break;
    }
    return code;
}
