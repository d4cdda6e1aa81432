// CP932 text for fixtures: UTF-8 written in the test, converted at run time.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// The CP932 bytes of a UTF-8 text; fails the current test when a character
// has no CP932 form.
std::string Sj(std::string_view utf8);
// UTF-8 of CP932 bytes, for readable failure messages.
std::string Utf8(std::string_view cp932);
// Joins lines with CR LF, as the game's text files are written.
std::string CrLf(std::initializer_list<std::string_view> lines);

}  // namespace testsupport
