/*
 * Checks the CP932 tables and text helpers. The table tests turn each entry into bytes with Utf32
 * and Code and compare them after a conversion by iconv; the literal test compares _sj literals
 * with what Utf8ToCp932 gives at run time.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "host/text/encoding.h"
#include "host/text/sj_literal.h"

namespace host::detail {
#include "host/text/cp932_decode.inc"
}

namespace {

// Sets ok only if iconv reports no error and consumes all the input. The callers pass one
// character at a time, so 16 bytes of output are enough.
std::string Iconv(const char* to, const char* from, const std::string& in, bool& ok) {
    iconv_t cd = iconv_open(to, from);
    char out[16];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size(), room = sizeof out;
    char* dst = out;
    ok = iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1) && left == 0;
    iconv_close(cd);
    return std::string(out, dst);
}

// Shifts give little-endian bytes on any host, with no byte order mark: 0x8868 becomes 68 88 00
// 00.
std::string Utf32(uint32_t cp) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(cp >> (8 * i));
    return s;
}

// Lead byte first: 0x955C becomes 95 5C, while 0x41 stays one byte.
std::string Code(uint32_t code) {
    return code > 0xFF ? std::string{static_cast<char>(code >> 8), static_cast<char>(code)}
                       : std::string(1, static_cast<char>(code));
}

TEST(Cp932Table, EncodeTableAgreesWithIconv) {
    for (const auto& p : host::detail::kCp932Encode) {
        bool ok = false;
        std::string got = Iconv("CP932", "UTF-32LE", Utf32(p.from), ok);
        ASSERT_TRUE(ok) << std::hex << p.from;
        ASSERT_EQ(got, Code(p.to)) << std::hex << p.from;
    }
}

TEST(Cp932Table, DecodeTableAgreesWithIconv) {
    for (const auto& p : host::detail::kCp932Decode) {
        bool ok = false;
        std::string got = Iconv("UTF-32LE", "CP932", Code(p.from), ok);
        ASSERT_TRUE(ok) << std::hex << p.from;
        ASSERT_EQ(got, Utf32(p.to)) << std::hex << p.from;
    }
}

TEST(SjLiteral, GivesTheBytesIconvGives) {
    struct Case {
        std::string_view literal;
        const char* utf8;
    } cases[] = {
        {u8"『ぬるめら』"_sj, "『ぬるめら』"},
        {u8"表"_sj, "表"},  // trail byte 0x5C
        {u8"abc\\"_sj, "abc\\"},
        {u8"ｱｲｳ"_sj, "ｱｲｳ"},  // half-width katakana are one byte each
        {u8"①Ⅱ～"_sj, "①Ⅱ～"},
        {u8""_sj, ""},
    };
    for (const auto& c : cases) {
        std::string expected;
        ASSERT_TRUE(host::Utf8ToCp932(c.utf8, expected));
        EXPECT_EQ(std::string(c.literal), expected) << c.utf8;
    }
    static_assert(u8"表"_sj.size() == 2);
}

TEST(Cp932Text, CutsAndEndsOnWholeCharacters) {
    const std::string hyo = u8"a表"_sj;  // 61 95 5C
    // Two bytes would split 95 5C, so the cut falls back to 1.
    EXPECT_EQ(host::Cp932FitLength(hyo, 2), 1u);
    EXPECT_EQ(host::Cp932FitLength(hyo, 3), 3u);
    // The last byte is 5C, but as a trail byte it is no backslash.
    EXPECT_FALSE(host::Cp932EndsWithChar(hyo, '\\'));
    EXPECT_TRUE(host::Cp932EndsWithChar(std::string(u8"表\\"_sj), '\\'));
    EXPECT_FALSE(host::Cp932EndsWithChar("", '\\'));
}

}  // namespace
