/*
 * Writes text as PDF string objects. pdfString escapes a byte string for use between parentheses;
 * infoString takes that form for pure ASCII and otherwise writes hexadecimal UTF-16 with a byte
 * order mark. Neither keeps any state between calls.
 */
#include <algorithm>

#include <fmt/format.h>

#include "shared/pdf/document_internal.h"

namespace tessary::pdf::detail {

std::string pdfString(std::string_view s) {
  std::string out = "(";
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '(':
        out += "\\(";
        break;
      case ')':
        out += "\\)";
        break;
      // A PDF reader takes a raw carriage return in a literal string as a line feed, so only the
      // escaped form survives.
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  out += ')';
  return out;
}

std::string infoString(std::string_view utf8) {
  bool ascii =
      std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return pdfString(utf8);
  std::string hex = "<FEFF";
  auto unit = [&](unsigned v) { hex += fmt::format("{:04X}", v); };
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else {
      std::size_t want = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
      if (want && i + want <= utf8.size()) {
        // The mask keeps the lead byte's payload bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        char32_t v = c & (0xFF >> (want + 1));
        bool good = true;
        for (std::size_t k = 1; k < want; ++k) {
          auto cc = static_cast<unsigned char>(utf8[i + k]);
          if ((cc & 0xC0) != 0x80) good = false;
          v = (v << 6) | (cc & 0x3F);
        }
        // On failure cp stays U+FFFD and len stays 1, so decoding resumes at the very next byte.
        if (good && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
          cp = v;
          len = want;
        }
      }
    }
    if (cp >= 0x10000) {
      // A surrogate pair: U+1F600 leaves 0xF600, written as D83D DE00.
      unsigned v = static_cast<unsigned>(cp - 0x10000);
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(static_cast<unsigned>(cp));
    }
    i += len;
  }
  return hex + ">";
}

}  // namespace tessary::pdf::detail
