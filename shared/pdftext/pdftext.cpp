/*
 * Turns values from JSON records into the text that documents show, and that text into single
 * bytes for the fonts. The formatters stand alone, apart from invoicePDFName, which reads the
 * number through pStr. pdfText is the last step: it runs plainMarks and then either the caller's
 * code page or toWin1252. Input that cannot be shown leads to a fallback value, so callers get no
 * error to handle.
 */
#include "shared/pdftext/pdftext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"

namespace tessary::pdftext {
namespace {

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

std::string chars(double d, std::chars_format f) {
  // A whole double in fixed form has at most 309 digits and a sign, so it fits.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, d, f);
  return std::string(buf, r.ptr);
}

// The whole number nearest to x, halves away from zero, held within 64 bits.
int64_t roundAway(double x) {
  if (!std::isfinite(x)) return 0;
  double r = std::round(x);
  // Converting a double outside the 64-bit range is undefined, so the limits lie just inside 2^63,
  // which is about 9.223e18.
  if (r >= 9.2e18) return std::numeric_limits<int64_t>::max();
  // One above the minimum, so that pMoney can negate the result without overflow.
  if (r <= -9.2e18) return std::numeric_limits<int64_t>::min() + 1;
  return static_cast<int64_t>(r);
}

}  // namespace

std::string pStr(const json::Value* obj, std::string_view member) {
  return obj != nullptr ? obj->memberShown(member) : std::string();
}

std::string pStrFloat(double d) {
  if (!std::isfinite(d)) return "";
  // Whole numbers are handled before the size test, so 1000000 prints in full while 1234567.5
  // becomes 1.2345675e+06.
  if (d == std::trunc(d)) return chars(d, std::chars_format::fixed);
  double a = std::fabs(d);
  if (a >= 1e6 || a < 1e-4) return chars(d, std::chars_format::scientific);
  return chars(d, std::chars_format::fixed);
}

double pNum(const json::Value* obj, std::string_view member) {
  if (obj == nullptr) return 0;
  const json::Value& v = obj->get(member);
  if (!v.isNumber()) return 0;
  auto d = v.asDouble();
  return d ? *d : 0;
}

std::string pMoney(double cents) {
  // Rounding comes before the sign and the split: 123456.5 becomes 123457, then 1234 and 57. The
  // sign is read from the rounded number, so -0.4 shows no minus.
  int64_t n = roundAway(cents);
  uint64_t a = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
  std::string digits = std::to_string(a / 100);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits still to come are a multiple of three: in "1234" that is
    // before the 2.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  char c[4];
  std::snprintf(c, sizeof c, "%02u", static_cast<unsigned>(a % 100));
  return (n < 0 ? "-$" : "$") + grouped + "." + c;
}

std::string pQty(double qty) {
  if (!std::isfinite(qty)) return "";
  if (qty == std::trunc(qty)) return chars(qty, std::chars_format::fixed);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.2f", qty);
  // The text has a point here, so cutting zeros stops at it and cannot eat into the whole part:
  // 9.999 prints as "10.00" and ends as "10".
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string pDate(std::string_view rfc3339, bool withTime) {
  auto t = timefmt::parseRfc3339(rfc3339);
  if (!t) return "";
  // The calendar fields are taken after the change of zone, so the day shown can differ from the
  // one written in the text.
  timefmt::CivilTime c = timefmt::chicagoTime(*t);
  std::string month = kMonths[c.month - 1];
  if (!withTime) return month + " " + std::to_string(c.day) + ", " + std::to_string(c.year);
  // Hours 0 and 12 both show as 12, and 14 shows as 2.
  int h12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
  char buf[64];
  // %.3s cuts the month to its first three letters.
  std::snprintf(buf, sizeof buf, "%.3s %d, %d %d:%02d %s", month.c_str(), c.day, c.year, h12, c.minute,
                c.hour < 12 ? "AM" : "PM");
  return buf;
}

std::string qDay(std::string_view day) {
  auto d = timefmt::parseDay(day);
  if (!d) return std::string(day);
  // No zone is involved, so the day cannot shift as it can in pDate.
  return std::string(kMonths[d->month - 1]) + " " + std::to_string(d->day) + ", " + std::to_string(d->year);
}

std::string invoicePDFName(const json::Value& order) {
  const json::Value* inv = order.find("invoice");
  std::string no = inv != nullptr && inv->isObject() ? pStr(inv, "no") : "";
  std::string base;
  auto digitsOnly = [](std::string_view s) {
    return s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (no.empty()) {
    base = "Invoice";
  } else if (no.size() >= 7 && no.size() <= 9 && no[2] == '-' && digitsOnly(no.substr(0, 2)) &&
             digitsOnly(no.substr(3))) {
    base = "Invoice " + no;
  } else {
    base = no;
  }
  // Replaces control characters and those that Windows forbids in file names, so a number with a
  // slash cannot name a folder.
  for (char& ch : base) {
    if (static_cast<unsigned char>(ch) < 32 ||
        std::string_view("\\/:*?\"<>|").find(ch) != std::string_view::npos) {
      ch = '_';
    }
  }
  return base + ".pdf";
}

bool invSameNo(std::string_view invoiceNo, std::string_view orderNo) {
  auto digits = [](std::string_view s) {
    std::string out;
    for (char c : s)
      if (c >= '0' && c <= '9') out.push_back(c);
    return out;
  };
  std::string o = digits(orderNo);
  // Digits are compared in order with all else ignored: "WO 25 1042" and "25-1042" both become
  // 251042.
  return o.empty() || digits(invoiceNo) == o;
}

std::string plainMarks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    text::Rune r = text::decodeRune(s, i);
    const char* plain = nullptr;
    if (r.ok) {
      switch (r.cp) {
        case U'\u00D7':
          plain = "x";
          break;
        case U'\u2014':
        case U'\u2013':
        case U'\u00B7':
          plain = "-";
          break;
        case U'\u201C':
        case U'\u201D':
          plain = "\"";
          break;
        case U'\u2019':
        case U'\u2018':
          plain = "'";
          break;
        default:
          break;
      }
    }
    if (plain != nullptr) {
      out += plain;
    } else {
      // Bytes that did not decode are copied unchanged, which leaves it to the code-page step to
      // replace them.
      out.append(s.substr(i, r.len));
    }
    i += r.len;
  }
  return out;
}

std::string toWin1252(std::string_view s) {
  // The code points of bytes 0x80 to 0x9F; 0 where the code page has none.
  static constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    text::Rune r = text::decodeRune(s, i);
    i += r.len;
    char32_t cp = r.cp;
    // The dot also stays when the table search below finds no match.
    char b = '.';
    if (!r.ok) {
      b = '.';
    } else if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      b = static_cast<char>(cp);
    } else {
      for (int k = 0; k < 32; ++k) {
        if (kHigh[k] != 0 && kHigh[k] == cp) {
          b = static_cast<char>(0x80 + k);
          break;
        }
      }
    }
    out.push_back(b);
  }
  return out;
}

std::string pdfText(std::string_view utf8, const CodePage& codePage) {
  // Marks go first because the code page has its own bytes for dashes and curly quotes: an em dash
  // would otherwise come out as 0x97, not "-".
  std::string plain = plainMarks(utf8);
  return codePage ? codePage(plain) : toWin1252(plain);
}

}  // namespace tessary::pdftext
