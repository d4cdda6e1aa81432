// CP932 text at the layer's edges: conversion to and from UTF-8 (through
// iconv), and the lead-byte walk that every CP932 text walker shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The CP932 lead-byte ranges; never the locale's idea of a multibyte character.
constexpr bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsLeadByte(char c) { return IsLeadByte(static_cast<uint8_t>(c)); }

// Converts CP932 to UTF-8; false (and out untouched) when the text holds a
// sequence CP932 does not define.
bool Cp932ToUtf8(std::string_view cp932, std::string& out);
// Converts UTF-8 to CP932; false when a character has no CP932 form.
bool Utf8ToCp932(std::string_view utf8, std::string& out);
// Best-effort conversion for diagnostics: undecodable bytes become "?".
std::string Cp932ToUtf8Lossy(std::string_view cp932);

// The length of the longest prefix of at most maxBytes bytes that ends on a
// whole CP932 character.
size_t Cp932FitLength(std::string_view text, size_t maxBytes);
// True when the last character of the text is the one-byte character c
// (a trail byte equal to c does not count).
bool Cp932EndsWithChar(std::string_view text, char c);

}  // namespace host
