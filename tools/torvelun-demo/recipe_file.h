// The demo's recipe files (pictures.txt, sounds.txt): UTF-8 text, one recipe
// a line. A line holds a head of words and then steps, each step after a "|".
// A line ending in "\" goes on on the next line; blank lines and lines whose
// first visible character is "#" are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

// Where a recipe or a text line came from, for messages: "file:line: text".
struct Place {
    std::string file;
    int line = 0;
};
std::string At(const Place& place, const std::string& message);

struct RecipeStep {
    std::vector<std::string> words;  // words[0] is the step's name
};

struct Recipe {
    Place place;
    std::vector<std::string> head;
    std::vector<RecipeStep> steps;
};

// False with error set when the file cannot be read or a line has an empty
// step or no head.
bool ReadRecipeFile(const std::string& path, std::vector<Recipe>& out, std::string& error);

// Numbers and colours of recipe words; false when the word is not one.
bool ParseInt(std::string_view word, int64_t& out);
bool ParseReal(std::string_view word, double& out);

struct Colour {
    uint8_t b = 0, g = 0, r = 0, a = 255;
};
// "#rrggbb" (opaque) or "#rrggbbaa".
bool ParseColour(std::string_view word, Colour& out);

// What a step takes: a pattern of one letter per argument, "i" an integer,
// "r" a real number, "c" a colour, "w" any word, "+" repeating the letter
// before it one or more times; and the usage shown when the arguments do not
// fit.
struct StepForm {
    const char* name;
    const char* pattern;
    const char* usage;
};

struct StepArgs {
    std::vector<int64_t> ints;
    std::vector<double> reals;
    std::vector<Colour> colours;
    std::vector<std::string> words;
};
// False with error naming the step and what it takes.
bool ParseStep(const RecipeStep& step, const StepForm& form, StepArgs& out, std::string& error);

// The kind of the step in a table of kinds that each hold a StepForm named
// form, with its arguments parsed; null with error for an unknown step or
// arguments that do not fit.
template <class Kind, size_t N>
const Kind* ParseKnownStep(const RecipeStep& step, const Kind (&kinds)[N], StepArgs& args, std::string& error) {
    for (const Kind& k : kinds)
        if (step.words[0] == k.form.name) return ParseStep(step, k.form, args, error) ? &k : nullptr;
    error = "unknown step \"" + step.words[0] + "\"";
    return nullptr;
}

// A name a file of the archives may have: converts to CP932 within the
// index's 31 bytes and is a plain file name.
bool CheckEntryName(const std::string& name, std::string& error);
// The name as the archive compares it: its CP932 form with "A" to "Z" folded.
// Two files whose folded names are equal cannot share an archive.
std::string ArchiveFold(const std::string& name);

// Writes one staged file; false with error naming it.
bool WriteStaged(const std::string& path, const void* data, size_t size, std::string& error);

}  // namespace demo
