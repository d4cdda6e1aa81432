// u8"…"_sj: a UTF-8 literal turned into its CP932 bytes at compile time, so that
// a Japanese text in the code equals, byte for byte, the same text in the game's
// data under every compiler. A character CP932 cannot hold fails the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct Cp932Pair {
    uint16_t from;
    uint16_t to;
};

namespace detail {
#include "host/text/cp932_encode.inc"

constexpr int Cp932Encode(uint32_t cp) {
    size_t lo = 0, hi = sizeof(kCp932Encode) / sizeof(kCp932Encode[0]);
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (kCp932Encode[mid].from == cp) return kCp932Encode[mid].to;
        if (kCp932Encode[mid].from < cp) lo = mid + 1; else hi = mid;
    }
    return -1;
}

template <size_t N>
struct U8Literal {
    char8_t text[N]{};
    consteval U8Literal(const char8_t (&s)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

// Decodes one UTF-8 sequence at i; returns the code point and advances i.
template <size_t N>
constexpr uint32_t NextCodePoint(const U8Literal<N>& s, size_t& i) {
    uint32_t c = static_cast<uint8_t>(s.text[i]);
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    ++i;
    for (int k = 0; k < extra; ++k, ++i) cp = (cp << 6) | (static_cast<uint8_t>(s.text[i]) & 0x3F);
    return cp;
}

template <U8Literal S>
constexpr size_t SjLength() {
    size_t i = 0, n = 0;
    while (i + 1 < sizeof(S.text)) {
        uint32_t cp = NextCodePoint(S, i);
        int code = Cp932Encode(cp);
        if (code < 0) throw "character has no CP932 form";
        n += code > 0xFF ? 2 : 1;
    }
    return n;
}
}  // namespace detail

// The CP932 bytes of a literal, zero-terminated; converts to const char* and
// std::string_view.
template <size_t N>
struct SjString {
    char bytes[N + 1]{};
    constexpr const char* c_str() const { return bytes; }
    constexpr size_t size() const { return N; }
    constexpr operator const char*() const { return bytes; }
    constexpr operator std::string_view() const { return {bytes, N}; }
    std::string str() const { return std::string(bytes, N); }
    operator std::string() const { return str(); }
};

namespace detail {
template <U8Literal S>
constexpr auto MakeSj() {
    constexpr size_t n = SjLength<S>();
    SjString<n> out{};
    size_t i = 0, o = 0;
    while (i + 1 < sizeof(S.text)) {
        int code = Cp932Encode(NextCodePoint(S, i));
        if (code > 0xFF) out.bytes[o++] = static_cast<char>(code >> 8);
        out.bytes[o++] = static_cast<char>(code & 0xFF);
    }
    return out;
}
// One object of static storage per literal, so that a pointer or view taken
// from a literal never dangles.
template <U8Literal S>
struct SjHolder {
    static constexpr auto value = MakeSj<S>();
};
}  // namespace detail

template <detail::U8Literal S>
consteval const auto& operator""_sj() {
    return detail::SjHolder<S>::value;
}

}  // namespace host

using host::operator""_sj;
