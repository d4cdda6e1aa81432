/*
 * Turns recipe text into words and words into typed arguments. ReadRecipeFile joins continued
 * lines, cuts the result at each "|" and stores a head and steps of plain words, without knowing
 * what any step means. ParseStep then checks one step's words against a pattern and sorts them by
 * type through ParseInt, ParseReal and ParseColour. Failures come back as false with a message;
 * those of ParseStep name no file or line, so a caller that wants them combines the message with
 * the recipe's place through At. The archive name helpers both work on the CP932 form of a name.
 */
#include "recipe_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "host/system/files.h"
#include "host/text/encoding.h"
#include "platform/files/archive.h"

namespace demo {

namespace {

constexpr size_t kMaxEntryName = 31;  // the archive index keeps a terminator in 32 bytes

// Runs of spaces and tabs count as one gap, so no empty word comes out, and blank text gives an
// empty list. A "\r" is not a gap here, which is why lines pass through TrimRight first.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// Dropping "\r" lets files with CRLF line ends read the same. It also lets a closing "\" be found
// when blanks follow it.
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool FirstVisibleIs(std::string_view s, char c) {
    for (char x : s) {
        if (x == ' ' || x == '\t') continue;
        return x == c;
    }
    return false;
}

// The result is -1 for a character that is no hex digit; ParseColour relies on the negative value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string At(const Place& place, const std::string& message) {
    return place.file + ":" + std::to_string(place.line) + ": " + message;
}

bool ReadRecipeFile(const std::string& path, std::vector<Recipe>& out, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!host::ReadWholeHostFile(path, bytes)) {
        error = path + ": cannot read the file";
        return false;
    }
    // The text and the lines cut from it are views into bytes, so bytes must stay unchanged until
    // the recipes have copied their words.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<std::string_view> lines;
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view first = TrimRight(lines[i]);
        // Blank lines and "#" lines are skipped only where a recipe could begin. Inside a
        // continued recipe a line starting with "#" is taken as recipe text, so a colour may open
        // it.
        if (Words(first).empty() || FirstVisibleIs(first, '#')) continue;
        Recipe recipe;
        // Counted from 1. A recipe spread over several lines keeps the number of its first line,
        // and the errors below report that one.
        recipe.place = {path, static_cast<int>(i + 1)};
        std::string logical;
        std::string_view piece = first;
        while (true) {
            const bool goesOn = !piece.empty() && piece.back() == '\\';
            if (goesOn) piece.remove_suffix(1);
            // The added space keeps words on both sides of a line break apart: "rect 1\" followed
            // by "2" gives "rect 1 2 ", not "rect 12".
            logical.append(piece).push_back(' ');
            if (!goesOn) break;
            // This advances the outer loop's index, so continuation lines are used up here and not
            // read again as recipes.
            if (++i >= lines.size()) {
                error = At(recipe.place, "the recipe goes on past the end of the file");
                return false;
            }
            piece = TrimRight(lines[i]);
        }
        size_t start = 0;
        bool head = true;
        // The first part is the head and each later one a step: "a 8 8 24 | fill #000000" gives a
        // head of four words and one step of two. Without a "|" there are no steps, and a "|" at
        // the very end counts as an empty step. There is no escape, so a "|" within a caption also
        // starts a new step.
        while (true) {
            size_t bar = logical.find('|', start);
            std::vector<std::string> words = Words(
                std::string_view(logical).substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (head) {
                if (words.empty()) {
                    error = At(recipe.place, "the recipe has no name before its first \"|\"");
                    return false;
                }
                recipe.head = std::move(words);
                head = false;
            } else {
                if (words.empty()) {
                    error = At(recipe.place, "an empty step between two \"|\"");
                    return false;
                }
                recipe.steps.push_back({std::move(words)});
            }
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        // Recipes are appended to what out already holds, and those read before a failing one stay
        // in it.
        out.push_back(std::move(recipe));
    }
    return true;
}

// from_chars takes a leading "-" but no "+", hence the removal. The whole word must be used up:
// "12px" fails, though out has then already received 12, so out counts only when the result is
// true. A value beyond 64 bits fails through ec.
bool ParseInt(std::string_view word, int64_t& out) {
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end && !word.empty();
}

// from_chars also reads "inf" and "nan", which isfinite turns away. A leading "+" is not removed
// here, so "+1.5" is refused while ParseInt takes "+1".
bool ParseReal(std::string_view word, double& out) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end && !word.empty() && std::isfinite(out);
}

bool ParseColour(std::string_view word, Colour& out) {
    if ((word.size() != 7 && word.size() != 9) || word[0] != '#') return false;
    // Filled in the order red, green, blue, alpha; alpha stays 255 when the word has only six
    // digits. "#ff8000" gives 255, 128, 0, 255, which is stored below in Colour's order as b 0, g
    // 128, r 255, a 255.
    uint8_t v[4] = {0, 0, 0, 255};
    for (size_t k = 0; k * 2 + 1 < word.size(); ++k) {
        const int hi = HexDigit(word[1 + 2 * k]), lo = HexDigit(word[2 + 2 * k]);
        if (hi < 0 || lo < 0) return false;
        v[k] = static_cast<uint8_t>(hi * 16 + lo);
    }
    out = {v[2], v[1], v[0], v[3]};
    return true;
}

// The step must have at least its name, which ReadRecipeFile ensures by refusing empty steps.
// Arguments land in one list per type, each in pattern order, so for "icr" the real is reals[0],
// not reals[2]. The pattern may hold one "+", since the surplus words all go to a single letter.
bool ParseStep(const RecipeStep& step, const StepForm& form, StepArgs& out, std::string& error) {
    out = {};
    const std::string_view pattern = form.pattern;
    const std::string& name = step.words[0];
    auto fail = [&](const std::string& what) {
        error = name + ": " + what + " (it takes: " + name + " " + form.usage + ")";
        return false;
    };
    // The least number of arguments, as a repeated letter needs at least one word: "icw+" has
    // three letters and takes three or more.
    const size_t letters = pattern.size() - static_cast<size_t>(std::count(pattern.begin(), pattern.end(), '+'));
    const bool open = pattern.find('+') != std::string_view::npos;
    const size_t given = step.words.size() - 1;
    if (given < letters) return fail("too few arguments");
    if (given > letters && !open) return fail("too many arguments");
    // The repeated letter takes whatever the fixed ones leave.
    size_t w = 1;
    for (size_t p = 0; p < pattern.size(); ++p) {
        const char kind = pattern[p];
        if (kind == '+') continue;
        const bool repeats = p + 1 < pattern.size() && pattern[p + 1] == '+';
        // With "icw+" and five words given, "w" takes 1 + 5 - 3 = 3 of them, and "i" and "c" one
        // each.
        const size_t take = repeats ? 1 + given - letters : 1;
        for (size_t k = 0; k < take; ++k, ++w) {
            const std::string& word = step.words[w];
            if (kind == 'i') {
                int64_t v;
                if (!ParseInt(word, v)) return fail("\"" + word + "\" is not a whole number");
                out.ints.push_back(v);
            } else if (kind == 'r') {
                double v;
                if (!ParseReal(word, v)) return fail("\"" + word + "\" is not a number");
                out.reals.push_back(v);
            } else if (kind == 'w') {
                out.words.push_back(word);
            } else {
                // Any letter other than "i", "r" and "w" ends up here and is read as a colour.
                Colour c;
                if (!ParseColour(word, c)) return fail("\"" + word + "\" is not a colour #rrggbb or #rrggbbaa");
                out.colours.push_back(c);
            }
        }
    }
    return true;
}

// The length is measured after conversion, since the index stores CP932. A full-width kana takes
// two bytes there against three in UTF-8, so fifteen of them fit with 30 bytes and sixteen, at 32,
// do not.
bool CheckEntryName(const std::string& name, std::string& error) {
    std::string cp932;
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
        error = "\"" + name + "\" is not a plain file name";
        return false;
    }
    if (!host::Utf8ToCp932(name, cp932)) {
        error = "the name \"" + name + "\" has no Shift-JIS form";
        return false;
    }
    if (cp932.size() > kMaxEntryName) {
        error = "the name \"" + name + "\" takes " + std::to_string(cp932.size()) +
                " bytes in Shift-JIS; an archive entry's name holds at most " + std::to_string(kMaxEntryName);
        return false;
    }
    return true;
}

std::string ArchiveFold(const std::string& name) {
    std::string cp932;
    // A name without a CP932 form is folded from its UTF-8 bytes, so a key still comes back;
    // CheckEntryName is the one that reports such names.
    if (!host::Utf8ToCp932(name, cp932)) cp932 = name;
    return CArchive::FoldName(cp932);
}

bool WriteStaged(const std::string& path, const void* data, size_t size, std::string& error) {
    if (host::WriteWholeHostFile(path, data, size)) return true;
    error = path + ": cannot write the file";
    return false;
}

}  // namespace demo
