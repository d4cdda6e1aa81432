/*
 * Converts a folder of UTF-8 texts to CP932 with CR LF line ends. StageTexts lists and sorts the
 * folder, checks each name, and passes each file's bytes to StageText, which converts line by line
 * and demands that every line convert back unchanged. Only when a line fails does Diagnose walk it
 * character by character to find the cause for the message.
 */
#include "texts.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "host/system/files.h"
#include "host/text/encoding.h"
#include "recipe_file.h"

namespace demo {

namespace {

// The length of the UTF-8 sequence starting at s[i]; 0 when it is not one.
size_t Utf8Length(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 110 means 2, 1110 means 3 and 11110 means 4. A
    // continuation byte in the lead position gives 0.
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return 0;
    return n;
}

// Expects one whole sequence as measured by Utf8Length. The mask keeps the lead byte's payload (5,
// 4 or 3 bits), and each further byte adds 6: E3 81 82 goes 3, C1, 3042, giving "U+3042".
std::string CodePoint(std::string_view ch) {
    uint32_t cp = static_cast<unsigned char>(ch[0]);
    if (ch.size() > 1) {
        cp &= 0x3Fu >> (ch.size() - 1);
        for (size_t k = 1; k < ch.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(ch[k]) & 0x3F);
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", cp);
    return buf;
}

// Why a line that did not convert (or did not come back) fails, character by
// character.
std::string Diagnose(std::string_view line) {
    // The column in the message counts bytes from 1, not characters. The closing message is for a
    // line whose characters each convert when taken alone.
    for (size_t i = 0; i < line.size();) {
        const size_t n = Utf8Length(line, i);
        if (n == 0) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "the byte 0x%02X at column %zu is not UTF-8",
                          static_cast<unsigned char>(line[i]), i + 1);
            return buf;
        }
        const std::string_view ch = line.substr(i, n);
        std::string sj, back;
        if (!host::Utf8ToCp932(ch, sj))
            return "the character \"" + std::string(ch) + "\" (" + CodePoint(ch) + ") has no Shift-JIS form";
        if (!host::Cp932ToUtf8(sj, back) || back != ch)
            return "the character \"" + std::string(ch) + "\" (" + CodePoint(ch) +
                   ") would come back from Shift-JIS as \"" + back + "\"";
        i += n;
    }
    return "the line does not convert to Shift-JIS";
}

}  // namespace

bool StageText(std::string_view utf8, const std::string& file, std::string& cp932, std::string& error) {
    cp932.clear();
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
    int lineNo = 0;
    for (size_t pos = 0; pos < utf8.size();) {
        ++lineNo;
        size_t end = utf8.find('\n', pos);
        const bool ended = end != std::string_view::npos;
        if (!ended) end = utf8.size();
        std::string_view line = utf8.substr(pos, end - pos);
        // Only a CR right before an LF is removed. One at the very end of the text, or the first
        // of two before an LF, stays in the line and is refused below.
        if (ended && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        const Place place{file, lineNo};
        if (line.find('\r') != std::string_view::npos) {
            error = At(place, "a carriage return without a line feed");
            return false;
        }
        std::string sj, back;
        // The way back matters because a conversion can succeed and still put a similar character
        // in place of the one written.
        if (!host::Utf8ToCp932(line, sj) || !host::Cp932ToUtf8(sj, back) || back != line) {
            error = At(place, Diagnose(line));
            return false;
        }
        cp932 += sj;
        if (ended) cp932 += "\r\n";
        // For a last line without LF this steps past the end and stops the loop, and no line end
        // is added: "a\nb" becomes "a\r\nb".
        pos = end + 1;
    }
    return true;
}

bool StageTexts(const std::string& sourceDir, const std::string& outDir, int& count, std::string& error) {
    namespace fs = std::filesystem;
    count = 0;
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(sourceDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Tested before the file type, so a hidden folder is skipped while any other folder is an
        // error.
        if (name.empty() || name[0] == '.') continue;
        if (!it->is_regular_file(ec)) {
            error = it->path().string() + ": not a file; the script archive holds files only";
            return false;
        }
        files.push_back(it->path());
    }
    // A failure to open or to advance the listing ends the loop with ec set, so it must be checked
    // here or a partial list would pass as complete.
    if (ec) {
        error = sourceDir + ": cannot list the folder";
        return false;
    }
    // Directory order is unspecified; sorting makes the same file be reported first on each run.
    std::sort(files.begin(), files.end());
    std::vector<std::string> folded;
    for (const fs::path& path : files) {
        const std::string name = path.filename().string();
        if (!CheckEntryName(name, error)) {
            error = path.string() + ": " + error;
            return false;
        }
        const std::string f = ArchiveFold(name);
        if (std::find(folded.begin(), folded.end(), f) != folded.end()) {
            error = path.string() + ": another file has this name, letter case aside";
            return false;
        }
        folded.push_back(f);
        std::vector<uint8_t> bytes;
        if (!host::ReadWholeHostFile(path.string(), bytes)) {
            error = path.string() + ": cannot read the file";
            return false;
        }
        std::string cp932;
        if (!StageText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path.string(),
                       cp932, error))
            return false;
        if (!WriteStaged(outDir + "/" + name, cp932.data(), cp932.size(), error)) return false;
        ++count;
    }
    return true;
}

}  // namespace demo
