// Text helpers shared by the script machinery and the game's tables. They walk
// CP932 by its lead-byte ranges and never consult the process locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/text/encoding.h"

// Bytes of the character at pos: 2 after a lead byte that has a follower,
// 1 otherwise, 0 at or past the end.
inline size_t CharLengthAt(std::string_view text, size_t pos) {
    if (pos >= text.size()) return 0;
    return (host::IsLeadByte(text[pos]) && pos + 1 < text.size()) ? 2 : 1;
}

// The brackets of a speaker line, "【" and "】", as the two bytes at pos.
inline bool IsSpeakerOpen(std::string_view t, size_t pos) {
    return pos + 1 < t.size() && static_cast<uint8_t>(t[pos]) == 0x81 && static_cast<uint8_t>(t[pos + 1]) == 0x79;
}
inline bool IsSpeakerClose(std::string_view t, size_t pos) {
    return pos + 1 < t.size() && static_cast<uint8_t>(t[pos]) == 0x81 && static_cast<uint8_t>(t[pos + 1]) == 0x7A;
}

// A decimal integer: C white space skipped, one optional sign, then digits up
// to the first other byte. No digits give 0; values beyond int32 saturate.
int32_t ReadDecimal(std::string_view text);

// Whole-string comparison of keywords and fixed words: ASCII letters of
// one-byte characters fold, two-byte characters compare exactly (folding a
// trail byte would make distinct katakana equal).
bool EqualsWord(std::string_view a, std::string_view b);

// Copies text into a fixed field of fieldSize bytes: at most fieldSize - 1
// bytes, cut after the last whole character that fits, always terminated.
// Returns the bytes copied.
size_t CopyToField(char* field, size_t fieldSize, std::string_view text);
template <size_t N>
size_t CopyToField(char (&field)[N], std::string_view text) {
    return CopyToField(field, N, text);
}

// The text of a fixed field that may lack its terminator.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}
