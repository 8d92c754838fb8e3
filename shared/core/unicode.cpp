/*
 * Maps characters to lower case or to a folded form one at a time, for changing UTF-8 text and for
 * comparing it without regard to case. ASCII is handled by arithmetic, and everything else goes
 * through sorted range tables.
 */
#include "shared/core/unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "shared/core/utf8.h"

namespace tessary::text {
namespace {

// Every stride-th code point from lo to hi, both included, maps to itself plus delta.
struct CaseRange {
  uint32_t lo;
  uint32_t hi;
  int32_t delta;
  uint32_t stride;
};

#include "shared/core/unicode_tables.inc"

template <std::size_t N>
char32_t lookup(const CaseRange (&table)[N], char32_t cp) {
  // Finds the last range starting at or before cp, which needs the table sorted by lo.
  auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                             [](char32_t c, const CaseRange& r) { return c < r.lo; });
  if (it == std::begin(table)) return cp;
  const CaseRange& r = *--it;
  if (cp > r.hi || (cp - r.lo) % r.stride != 0) return cp;
  return static_cast<char32_t>(static_cast<int32_t>(cp) + r.delta);
}

template <char32_t (*Map)(char32_t)>
std::string mapRunes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(Map(b));
      ++i;
      continue;
    }
    Rune r = decodeRune(s, i);
    if (r.ok) {
      appendRune(out, Map(r.cp));
    } else {
      // A byte that doesn't decode is copied unchanged.
      out += s[i];
    }
    i += r.len;
  }
  return out;
}

}  // namespace

char32_t simpleLowerRune(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
  return lookup(kLowerRanges, cp);
}

char32_t simpleFoldRune(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
  return lookup(kFoldRanges, cp);
}

std::string simpleLower(std::string_view s) { return mapRunes<simpleLowerRune>(s); }

std::string simpleFold(std::string_view s) { return mapRunes<simpleFoldRune>(s); }

bool equalFold(std::string_view a, std::string_view b) {
  // Two positions are kept because matching characters may differ in encoded length.
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    Rune ra = decodeRune(a, i);
    Rune rb = decodeRune(b, j);
    if (!ra.ok || !rb.ok) {
      // Undecodable input matches only the same byte.
      if (ra.ok != rb.ok || a[i] != b[j]) return false;
    } else if (ra.cp != rb.cp && simpleFoldRune(ra.cp) != simpleFoldRune(rb.cp)) {
      return false;
    }
    i += ra.len;
    j += rb.len;
  }
  // Both texts must be used up, so a prefix isn't equal.
  return i == a.size() && j == b.size();
}

}  // namespace tessary::text
