#pragma once
// Helpers shared by the library's own files; not part of its interface.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "shared/json/json.h"

namespace tessary::json::detail {

// A JSON number's value as significant digits times a power of ten.
struct Decimal {
  bool neg = false;
  std::string digits;    // no leading or trailing zeros; empty for zero
  std::int64_t exp = 0;  // value = digits * 10^exp
};

// Splits valid number text (see validNumber).
Decimal splitDecimal(std::string_view text);

// Appends the JavaScript-style shortest text of a finite double.
void appendDouble(std::string& out, double d);

// "a string", "an object", ... for messages.
const char* typeName(Type t);

// Appends pre-encoded JSON re-laid out with the options' indentation, starting at nesting depth.
// Strings and numbers are copied as they are unless opts.shortestNumbers asks to read them again.
void appendIndented(std::string& out, std::string_view json, const EncodeOptions& opts, std::size_t depth);

// Bytes a string copies as it is: printable ASCII but '"' and '\\', and with Html not '<', '>', '&'.
template <bool Html>
inline constexpr std::array<bool, 256> kPlainByte = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c)
    t[c] = c != '"' && c != '\\' && !(Html && (c == '<' || c == '>' || c == '&'));
  return t;
}();

// The first byte of [p, end) that is not a plain byte (kPlainByte), or end. Strings are mostly
// plain runs, so they are read eight bytes at a time; the bytes from `from` up to p may be read too.
template <bool Html>
inline const char* plainEnd(const char* from, const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    // The high bit of every byte that stops a run. A borrow can mark bytes after a true one, never
    // before it, so the lowest mark is exact, also with the marks of several tests or-ed together.
    auto stops = [](std::uint64_t x) {
      auto equal = [x](unsigned char c) {
        std::uint64_t y = x ^ (kOnes * c);
        return (y - kOnes) & ~y;
      };
      std::uint64_t s = (x - kOnes * 0x20) | x | equal('"') | equal('\\');  // below 0x20, 0x80 and up
      if constexpr (Html) s |= equal('<') | equal('>') | equal('&');
      return s & kHigh;
    };
    for (; end - p >= 8; p += 8) {
      std::uint64_t x;
      std::memcpy(&x, p, 8);
      if (std::uint64_t s = stops(x)) return p + std::countr_zero(s) / 8;
    }
    if (p < end && end - from >= 8) {
      // The last eight bytes, shifted so that p's byte comes first; the zeros shifted in are not looked at.
      auto n = static_cast<unsigned>(end - p);
      std::uint64_t x;
      std::memcpy(&x, end - 8, 8);
      x >>= 8 * (8 - n);
      std::uint64_t s = stops(x) & ((std::uint64_t{1} << 8 * n) - 1);
      return s ? p + std::countr_zero(s) / 8 : end;
    }
  }
  while (p < end && kPlainByte<Html>[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// An object's key looked up with comparisons in line: keys are short and mostly differ in their
// first bytes, where a call to memcmp costs more than the comparison. Orders as std::string does.
struct KeyRef {
  std::string_view s;
};

inline int compareKeys(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

inline bool operator<(const std::string& a, KeyRef b) { return compareKeys(a, b.s) < 0; }
inline bool operator<(KeyRef a, const std::string& b) { return compareKeys(a.s, b) < 0; }

}  // namespace tessary::json::detail
