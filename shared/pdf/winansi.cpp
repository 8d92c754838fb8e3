/*
 * Translates between UTF-8 text and single Windows-1252 bytes. toWinAnsi decodes and checks one
 * character at a time and asks byteFor for its byte; winAnsiToUnicode goes the other way. Both
 * directions read the kHigh table, so a change there affects both.
 */
#include "shared/pdf/winansi.h"

#include <array>

namespace tessary::pdf {
namespace {

// Bytes 0x80..0x9F of the code page; 0 marks the five unused positions.
constexpr std::array<char32_t, 32> kHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int byteFor(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<int>(cp);
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    // The position in the table gives the byte: U+2019 is at index 18, so it becomes 0x92.
    if (kHigh[i] != 0 && kHigh[i] == cp) return static_cast<int>(0x80 + i);
  }
  return -1;
}

}  // namespace

char32_t winAnsiToUnicode(unsigned char b) {
  if (b >= 0x80 && b < 0xA0) return kHigh[b - 0x80];
  // Outside that row the byte and its code point are the same number.
  return b;
}

std::string toWinAnsi(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    std::size_t len = 0;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    }
    // The length is checked before any following byte is read, so a sequence cut off by the end of
    // the text is invalid.
    bool valid = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        valid = false;
      } else {
        cp = (cp << 6) | (cc & 0x3F);
      }
    }
    // Overlong forms and surrogates are not characters.
    if (valid && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
                  (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))) {
      valid = false;
    }
    if (!valid) {
      out += '.';
      // Only one byte is skipped, so a cut-off E2 82 gives two dots, while a valid character
      // without a byte gives one.
      i += 1;
      continue;
    }
    int b = byteFor(cp);
    out += b < 0 ? '.' : static_cast<char>(b);
    i += len;
  }
  return out;
}

}  // namespace tessary::pdf
