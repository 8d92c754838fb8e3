/*
 * Trims, checks, compares and escapes short pieces of text one byte at a time, with no state kept
 * between calls. The trimming functions return views into the caller's text, which must outlive
 * them, while the escaping ones build new strings in a single pass. Version comparison cuts both
 * texts into dotted parts and compares the numbers that lead them.
 */
#include "shared/core/text.h"

#include <charconv>
#include <string>

namespace tessary::text {

std::string_view trimAscii(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const std::size_t begin = s.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  // Some kept character exists by now, so the second search can't fail: " a b " gives begin 1,
  // last 3 and a length of 3.
  return s.substr(begin, s.find_last_not_of(kBlanks) - begin + 1);
}

std::string_view trimBlanks(std::string_view s) {
  const std::size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

Result<int64_t> parseInt64(std::string_view s) {
  int64_t v = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  // from_chars takes a '-' without digits as no match and never takes '+' or blanks.
  if (ec != std::errc() || p != end) return failMsg("not a whole number: \"" + std::string(s) + "\"");
  return v;
}

bool recordIDOK(std::string_view id) {
  if (id.size() < 3 || id.size() > 64) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

namespace {

// The leading decimal number of a version part; saturates far beyond any real version.
long long leadingNumber(std::string_view p) {
  size_t i = 0;
  while (i < p.size() && (p[i] == ' ' || p[i] == '\t')) ++i;
  bool neg = false;
  if (i < p.size() && (p[i] == '+' || p[i] == '-')) neg = p[i++] == '-';
  long long n = 0;
  for (; i < p.size() && p[i] >= '0' && p[i] <= '9'; ++i) {
    // Growth stops once n has 12 digits, so a long run of digits can't overflow; the rest are
    // still stepped over.
    if (n < 100000000000LL) n = n * 10 + (p[i] - '0');
  }
  return neg ? -n : n;
}

// The next dotted part of s, taken off its front.
std::string_view nextPart(std::string_view& s) {
  size_t dot = s.find('.');
  std::string_view part = s.substr(0, dot);
  // Without a dot the rest becomes empty, which is what ends the loop in compareVersions.
  s = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  return part;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  // The shorter version keeps giving empty parts, which count 0, until the longer one is used up.
  // "1.16" against "1.9" ties on 1, then 16 beats 9 and gives 1.
  while (!a.empty() || !b.empty()) {
    long long x = leadingNumber(nextPart(a)), y = leadingNumber(nextPart(b));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string escapeHtml(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        // Only input characters are looked at, so the "&" of a reference written here isn't
        // escaped again.
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string segmentEscape(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned for the shift below to index hex within 0 to 15: 0xC3 becomes "%C3".
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string queryEscape(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      // A literal "+" takes the branch below and becomes "%2B", so it stays distinct from a blank.
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string quoted(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      // Bytes from 0x80 up pass through, which keeps UTF-8 text readable.
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace tessary::text
