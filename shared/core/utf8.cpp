/*
 * Decodes, encodes, counts, cuts and trims UTF-8 text on top of one strict decoder. The functions
 * that walk a string step forward by the len that decodeRune reports, which is at least 1 before
 * the end, so each loop finishes on malformed input too. Encoding goes through appendRune, which
 * swaps in U+FFFD for values that have no UTF-8 form. Nothing is shared between calls, and the
 * cutting and trimming functions return views into the caller's text, which must outlive them.
 */
#include "shared/core/utf8.h"

namespace tessary::text {

Rune decodeRune(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const std::size_t avail = s.size() - pos;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1, true};
  const Rune bad{kReplacementChar, 1, false};
  std::size_t len;
  char32_t cp;
  char32_t min;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII, and lead
  // bytes above 0xF4 could only give values past U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return bad;
  }
  // This must come before the loop, which reads p[1] to p[len - 1] without checking the end again.
  if (avail < len) return bad;
  // Each continuation byte adds six bits: for E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return bad;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // min catches overlong forms that the lead byte lets through: E0 80 AF decodes to 0x2F, which is
  // below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad;
  return {cp, len, true};
}

void appendRune(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string encodeRune(char32_t cp) {
  std::string out;
  appendRune(out, cp);
  return out;
}

std::string toValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    if (r.ok) {
      out.append(s.substr(i, r.len));
    } else {
      // One byte grows to three here, and a cut-off sequence gives one mark per byte: E2 82
      // becomes two U+FFFD.
      appendRune(out, kReplacementChar);
    }
    i += r.len;
  }
  return out;
}

bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    Rune r = decodeRune(s, i);
    if (!r.ok) return false;
    i += r.len;
  }
  return true;
}

std::size_t runeCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += decodeRune(s, i).len) ++n;
  return n;
}

std::string_view cutBytes(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  std::size_t end = 0;
  // The break is always reached, since the last unit would end at s.size(), which is above
  // maxBytes here.
  while (end < s.size()) {
    std::size_t next = end + decodeRune(s, end).len;
    if (next > maxBytes) break;
    end = next;
  }
  return s.substr(0, end);
}

std::string_view cutRunes(std::string_view s, std::size_t maxRunes) {
  std::size_t end = 0;
  for (std::size_t n = 0; n < maxRunes && end < s.size(); ++n) end += decodeRune(s, end).len;
  return s.substr(0, end);
}

bool isSpace(char32_t cp) {
  if (cp <= 0x20) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
  if (cp < 0x85) return false;
  switch (cp) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    Rune r = decodeRune(s, begin);
    if (!r.ok || !isSpace(r.cp)) break;
    begin += r.len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last character (at most 4 bytes, continuation bytes skipped).
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    Rune r = decodeRune(s, start);
    // The length check keeps a stray continuation byte: in "a \x80" the step back lands on the
    // space, whose unit ends before end, so trimming stops.
    if (!r.ok || start + r.len != end || !isSpace(r.cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace tessary::text
