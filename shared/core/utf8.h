#pragma once
// UTF-8 decoding, encoding and cutting. Decoding is strict (no overlong forms, no surrogates,
// nothing above U+10FFFF); a byte that does not start a valid sequence counts as one unit of
// its own, so functions that walk a string never stop on bad input and never split a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::text {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One decoded unit: a code point of len bytes, or (ok false) one invalid byte with
// cp = U+FFFD and len = 1. len is 0 only at the end of the string.
struct Rune {
  char32_t cp = 0;
  std::size_t len = 0;
  bool ok = false;
};

// Decodes the code point that starts at byte pos.
Rune decodeRune(std::string_view s, std::size_t pos = 0);

// Appends the UTF-8 form of cp; a surrogate or a value above U+10FFFF is written as U+FFFD.
void appendRune(std::string& out, char32_t cp);
std::string encodeRune(char32_t cp);

bool validUtf8(std::string_view s);

// s with every byte that does not start a valid sequence replaced by U+FFFD.
std::string toValidUtf8(std::string_view s);

// Code points in s (each invalid byte counts as one).
std::size_t runeCount(std::string_view s);

// The longest prefix of s no longer than maxBytes that ends on a character boundary.
std::string_view cutBytes(std::string_view s, std::size_t maxBytes);

// The first maxRunes code points of s (each invalid byte counts as one).
std::string_view cutRunes(std::string_view s, std::size_t maxRunes);

// True for the code points with the Unicode White_Space property.
bool isSpace(char32_t cp);

// s without leading and trailing Unicode white space.
std::string_view trimSpace(std::string_view s);

}  // namespace tessary::text
