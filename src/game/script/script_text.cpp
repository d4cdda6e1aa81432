/*
 * Reads numbers, compares keywords and fills fixed fields on CP932 bytes, with no state kept
 * between calls.
 */
#include "game/script/script_text.h"

#include <algorithm>

int32_t ReadDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated as a magnitude; 2^31 is the largest that matters.
    constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
    // Clamped at every digit, so the sum cannot overflow: "-99999999999" gives -2147483648 and
    // "2147483648" gives 2147483647.
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), kLimit);
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

bool EqualsWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size();) {
        // The length is taken from a alone: where b has a different character, its bytes differ
        // and the comparison ends.
        size_t n = CharLengthAt(a, i);
        if (n == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
            if (x != y) return false;
        }
        i += n;
    }
    return true;
}

size_t CopyToField(char* field, size_t fieldSize, std::string_view text) {
    if (fieldSize == 0) return 0;
    size_t n = host::Cp932FitLength(text, fieldSize - 1);
    // An empty view may have a null pointer, which memcpy must not get. Bytes after the terminator
    // keep their old values, so a caller that needs them zero clears the field first.
    if (n > 0) std::memcpy(field, text.data(), n);
    field[n] = '\0';
    return n;
}
