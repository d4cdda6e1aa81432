/*
 * Maps a command name from a script to its table entry, ignoring the case of ASCII letters. The
 * table itself keeps a fixed order for callers that walk it; lookups use a second, sorted list of
 * lower-case names that point back into it. A name is checked for length, folded into a small
 * stack buffer and then found by binary search. The sorted list is built on the first lookup that
 * gets that far and is not changed afterwards, so the pointers handed out stay valid for the whole
 * run.
 */
#include "game/script/keyword_table.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using Op = InterpreterOp;

// An entry with Op::None makes RunCommand return its code at once, leaving the name and arguments
// for the caller to act on. With another op, the code is handed to the handler, except for the
// variable commands, which do without it. Lookups do not depend on the order here, except that the
// first of two names equal after folding wins.
constexpr ScriptKeyword kKeywords[] = {
    {"RenderTarget", kLineExecute, Op::None},
    {"RenderInit", kLineExecute, Op::None},
    {"RenderCopy", kLineExecute, Op::None},
    {"RenderFlip", kLineExecute, Op::None},
    {"RenderUpdate", kLineRenderUpdate, Op::None},
    {"ObjSetBg", kLineExecute, Op::None},
    {"ObjSet", kLineExecute, Op::None},
    {"ObjSetPos", kLineExecute, Op::None},
    {"ObjSetARGB", kLineExecute, Op::None},
    {"ObjDel", kLineExecute, Op::None},
    {"ObjCopy", kLineExecute, Op::None},
    {"ObjMove", kLineExecute, Op::None},
    {"ObjPry", kLineExecute, Op::None},
    {"ObjSetCol", kLineExecute, Op::None},
    {"BgSet", kLinePicture, Op::None},
    {"BgSetXY", kLinePicture, Op::None},
    {"BgSetColor", kLinePicture, Op::None},
    {"BgSetRate", kLinePicture, Op::None},
    {"BgSetARGB", kLinePicture, Op::None},
    {"ChrSet", kLinePicture, Op::None},
    {"ChrSetXY", kLinePicture, Op::None},
    {"ChrSetPry", kLinePicture, Op::None},
    {"ChrSetParts", kLinePicture, Op::None},
    {"ChrDel", kLinePicture, Op::None},
    {"ChrSetARGB", kLinePicture, Op::None},
    {"Face", kLinePicture, Op::None},
    {"ChrMove", kLinePicture, Op::None},
    {"UpDate", kLineEffect, Op::None},
    {"Effect", kLineEffect, Op::None},
    {"WeatherMask", kLineExecute, Op::None},
    {"Rain", kLineExecute, Op::None},
    {"RainPow", kLineExecute, Op::None},
    {"Snow", kLineExecute, Op::None},
    {"SnowPow", kLineExecute, Op::None},
    {"SnowSpeed", kLineExecute, Op::None},
    {"WorldSize", kLineExecute, Op::None},
    {"CameraPosition", kLineExecute, Op::None},
    {"CameraDirection", kLineExecute, Op::None},
    {"WindDirection", kLineExecute, Op::None},
    {"Blur", kLineExecute, Op::None},
    {"Blur2", kLineExecute, Op::None},
    {"MirelEffect", kLineEffect, Op::None},
    {"Leaf", kLineExecute, Op::None},
    {"LeafPow", kLineExecute, Op::None},
    {"Reversal", kLineEffect, Op::None},
    {"Mov", kLineExecute, Op::Mov},
    {"Add", kLineExecute, Op::Add},
    {"Sub", kLineExecute, Op::Sub},
    {"Mul", kLineExecute, Op::Mul},
    {"Div", kLineExecute, Op::Div},
    {"Mod", kLineExecute, Op::Mod},
    {"Inc", kLineExecute, Op::Inc},
    {"Dec", kLineExecute, Op::Dec},
    {"Rnd", kLineExecute, Op::Rnd},
    {"If", kLineJumped, Op::If},
    {"Jump", kLineJumped, Op::Jump},
    {"JumpR", kLineJumped, Op::JumpR},
    {"JumpClear", kLineExecute, Op::JumpClear},
    {"Return", kLineJumped, Op::Return},
    {"SltAdd", kLineExecute, Op::SltAdd},
    {"SltAddR", kLineExecute, Op::SltAddR},
    {"SltDel", kLineExecute, Op::SltDel},
    {"SltRun", kLineChoice, Op::SltRun},
    {"SltMaskAdd", kLineExecute, Op::SltMaskAdd},
    {"SltMaskDel", kLineExecute, Op::SltMaskDel},
    {"SltMaskRun", kLineMaskChoice, Op::SltMaskRun},
    {"SltMaskSet", kLineExecute, Op::SltMaskSet},
    {"WinFrame", kLineSystem, Op::WinFrame},
    {"WinClear", kLineExecute, Op::WinClear},
    {"WinPos", kLineSystem, Op::None},
    {"WinFontColor", kLineExecute, Op::WinFontColor},
    {"/WinFontColor", kLineExecute, Op::WinFontColorReset},
    {"WinFontSize", kLineExecute, Op::WinFontSize},
    {"WinCurrent", kLineExecute, Op::WinCurrent},
    {"WinNumber", kLineExecute, Op::WinNumber},
    {"WinRubi", kLineExecute, Op::WinRubi},
    {"WinSetPry", kLineSystem, Op::WinSetPry},
    {"WinDisplay", kLineExecute, Op::WinDisplay},
    {"MessageSpeed", kLineExecute, Op::MessageSpeed},
    {"CR", kLineExecute, Op::CR},
    {"KW", kLineWaitClick, Op::KW},
    {"TW", kLineWaitTime, Op::None},
    {"SceneSet", kLineExecute, Op::SceneSet},
    {"WinImage", kLineWindowImage, Op::WinImage},
    {"WinType", kLineWindowImage, Op::None},
    {"RenderSet", kLineRenderSet, Op::None},
    {"SndLoad", kLineExecute, Op::SndLoad},
    {"SndPlay", kLineSound, Op::SndPlay},
    {"SndStop", kLineSound, Op::SndStop},
    {"MoviePlay", kLineExecute, Op::None},
    {"CursorSet", kLineExecute, Op::None},
    {"SystemIcon", kLineSystem, Op::None},
    {"TitleReturn", kLineSystem, Op::None},
    {"WaitIcon", kLineExecute, Op::WaitIcon},
    {"SysLock", kLineExecute, Op::SysLock},
    {"SyncStart", kLineExecute, Op::SyncStart},
    {"SyncEnd", kLineExecute, Op::SyncEnd},
    {"DateWin", kLineExecute, Op::None},
    {"Date", kLineEffect, Op::None},
    {"PlayStart", kLineEffect, Op::None},
    {"PlayEnd", kLineEffect, Op::None},
    {"SltPlaceAdd", kLineExecute, Op::None},
    {"SltPlaceAddR", kLineExecute, Op::None},
    {"SltPlaceDel", kLineExecute, Op::None},
    {"SltPlaceRun", kLinePlaceChoice, Op::None},
};
// Adding or removing a keyword means changing this count as well, so an accidental edit to the
// table stops the build.
static_assert(std::size(kKeywords) == 105);

// Also the size of the lookup buffer. The longest name at present, CameraDirection, has 15 bytes;
// a keyword longer than this limit would sit in the table but never be found, because the lookup
// refuses its length first.
constexpr size_t kLongestKeyword = 16;

// Keywords are ASCII, so a name folds to lower case byte by byte; a name with
// any other byte matches none.
bool FoldAscii(std::string_view in, char* out) {
    // The output needs room for in.size() bytes and gets no terminator. On a false return it may
    // be partly written and must not be used.
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        // The cast matters where char is signed: there a byte such as 0x81 is negative and would
        // pass the comparison.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return true;
}

// Owns the folded spelling but merely points at the entry, which lives in the static table.
struct FoldedKeyword {
    std::string folded;
    const ScriptKeyword* keyword;
};

// The list is filled once, by the initialiser of a local static, which C++ also guards against two
// threads entering together. Later calls return the same vector.
const std::vector<FoldedKeyword>& SortedKeywords() {
    static const std::vector<FoldedKeyword> sorted = [] {
        std::vector<FoldedKeyword> v;
        for (const ScriptKeyword& k : kKeywords) {
            // Sized to the name without its terminator, so that it compares equal to the
            // length-bounded view made in the lookup.
            std::string f(std::char_traits<char>::length(k.name), '\0');
            FoldAscii(k.name, f.data());
            v.push_back({f, &k});
        }
        // Stable, so that the first of two equal keywords stays first.
        std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.folded < b.folded; });
        return v;
    }();
    return sorted;
}

}  // namespace

// The array has no end marker, so a caller that walks it needs the count; one that does not may
// pass null.
const ScriptKeyword* GetScriptKeywords(size_t* count) {
    if (count) *count = std::size(kKeywords);
    return kKeywords;
}

const ScriptKeyword* FindScriptKeyword(std::string_view name) {
    // The length test must come before the folding, which writes one byte into the fixed buffer
    // for each byte of the name.
    if (name.empty() || name.size() > kLongestKeyword) return nullptr;
    char buffer[kLongestKeyword];
    if (!FoldAscii(name, buffer)) return nullptr;
    std::string_view folded(buffer, name.size());
    const auto& sorted = SortedKeywords();
    auto it = std::lower_bound(sorted.begin(), sorted.end(), folded,
                               [](const FoldedKeyword& k, std::string_view f) { return k.folded < f; });
    // lower_bound gives the first entry not less than the name, which need not be equal to it:
    // "win" stops at "winclear" and is therefore refused here.
    if (it == sorted.end() || it->folded != folded) return nullptr;
    return it->keyword;
}
