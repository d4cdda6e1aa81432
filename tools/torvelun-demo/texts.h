// The demo's scripts and tables: written as UTF-8 with any line ends, staged
// as the game reads them, CP932 with CR LF.
#pragma once

#include <string>
#include <string_view>

namespace demo {

// Converts one text. A leading byte-order mark is dropped; LF and CR LF both
// become CR LF; a CR alone, bytes that are not UTF-8 and characters without a
// CP932 form (or whose CP932 form reads back as another character) are
// errors naming the file and line.
bool StageText(std::string_view utf8, const std::string& fileForMessages, std::string& cp932, std::string& error);

// Converts every file of sourceDir (names not starting with ".") into
// outDir under the same name; count receives the number of files.
bool StageTexts(const std::string& sourceDir, const std::string& outDir, int& count, std::string& error);

}  // namespace demo
