/*
 * Converts between CP932 and UTF-8 with iconv, and walks CP932 text character by character. The
 * strict conversions are all or nothing. The lossy one feeds them a single character at a time, so
 * a bad one costs a "?" and not the whole text.
 */
#include "host/text/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace host {
namespace {

bool Convert(const char* to, const char* from, std::string_view in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string result;
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    bool ok = true;
    while (left > 0) {
        char* dst = buf.data();
        size_t room = buf.size();
        size_t r = iconv(cd, &src, &left, &dst, &room);
        result.append(buf.data(), dst);
        // E2BIG just means the buffer is full: what it holds has been appended, and the next round
        // goes on from src. Any other error, a sequence cut off at the end included, fails the
        // whole conversion.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (ok) out = std::move(result);
    return ok;
}

}  // namespace

bool Cp932ToUtf8(std::string_view cp932, std::string& out) { return Convert("UTF-8", "CP932", cp932, out); }

bool Utf8ToCp932(std::string_view utf8, std::string& out) { return Convert("CP932", "UTF-8", utf8, out); }

std::string Cp932ToUtf8Lossy(std::string_view cp932) {
    std::string out;
    size_t i = 0;
    while (i < cp932.size()) {
        // A lead byte at the very end counts as one byte, so the walk never steps past the text.
        size_t n = (IsLeadByte(cp932[i]) && i + 1 < cp932.size()) ? 2 : 1;
        std::string part;
        if (Cp932ToUtf8(cp932.substr(i, n), part))
            out += part;
        else
            out += '?';
        i += n;
    }
    return out;
}

size_t Cp932FitLength(std::string_view text, size_t maxBytes) {
    size_t i = 0;
    while (i < text.size()) {
        size_t n = (IsLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
        if (i + n > maxBytes) break;
        i += n;
    }
    return i;
}

// Walks from the start because a trail byte can look like ASCII: in 0x83 0x5C the last character
// begins at 0x83, so the text does not end with a backslash.
bool Cp932EndsWithChar(std::string_view text, char c) {
    size_t i = 0, last = std::string_view::npos;
    while (i < text.size()) {
        last = i;
        i += (IsLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
    }
    return last != std::string_view::npos && last == text.size() - 1 && text[last] == c;
}

}  // namespace host
