/*
 * Builds the texts of a purchase order e-mail from the order's JSON and the vendor's record.
 * poMailValues gathers the fill-ins and calls poPartsText and poNeededByText for the two that need
 * working out; oneLineSubject and poJobText then serve the finished subject and the job file. The
 * functions keep no state and report no errors: what is missing or unusable becomes an empty text.
 */
#include "shared/mailqueue/pomail.h"

#include <array>
#include <charconv>
#include <vector>

#include "shared/core/text.h"
#include "shared/core/utf8.h"

namespace tessary::mailqueue {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
long daysFromCivil(int y, unsigned m, unsigned d) {
  // January and February count to the year before, so a leap day falls at the very end of the
  // counted year.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 lie between 0000-03-01 and 1970-01-01. For 2026-03-06:
  // era 5, yoe 26, doy 5, doe 9501, so 730485 + 9501 - 719468 = 20518.
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// The whole text must be a number; anything left over gives -1, which the range checks of the
// caller refuse.
int number(std::string_view s) {
  int v = -1;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() ? v : -1;
}

}  // namespace

std::string poPartsText(const json::Value& po) {
  std::vector<std::string> parts;
  const json::Value* lines = po.find("lines");
  if (lines != nullptr && lines->isArray())
    for (const json::Value& l : lines->array()) {
      if (!l.isObject()) continue;
      std::string t(text::trimSpace(l.memberText("text")));
      if (t.empty()) continue;
      const json::Value* q = l.find("qty");
      if (q != nullptr && q->isNumber())
        if (auto n = q->asDouble(); n && *n > 0) t = purchasing::pQtyTxt(*n) + " \xC3\x97 " + t;
      parts.push_back(std::move(t));
    }
  std::string out;
  // Five parts a to e give "a, b, c and 2 more".
  for (size_t i = 0; i < parts.size() && i < 3; ++i) out += (i ? ", " : "") + parts[i];
  if (parts.size() > 3) out += " and " + std::to_string(parts.size() - 3) + " more";
  return out;
}

std::string poNeededByText(std::string_view day) {
  // Comes first because the fixed positions below count on the form YYYY-MM-DD, and substr throws
  // when it starts past the end.
  if (!purchasing::poDate(day)) return "";
  int y = number(day.substr(0, 4)), m = number(day.substr(5, 2)), d = number(day.substr(8, 2));
  static constexpr std::array<int, 12> kLen = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it is used as an index into kLen.
  if (m < 1 || m > 12 || d < 1 || d > kLen[m - 1]) return "";
  static constexpr std::array<const char*, 7> kDays = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  long n = daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
  // Day 0, 1970-01-01, was a Thursday, hence the order of kDays. 20518 leaves 1, "Fri"; the second
  // modulo keeps days before 1970 from giving a negative index.
  return std::string(kDays[static_cast<size_t>(((n % 7) + 7) % 7)]) + ", " + kMonths[m - 1] + " " + std::to_string(d);
}

mailtext::Values poMailValues(const json::Value& po, const purchasing::Vendor* vendor, std::string_view company,
                              std::string_view signature) {
  // Stands in for a missing vendor and must outlive v, which may refer to it.
  purchasing::Vendor none;
  const purchasing::Vendor& v = vendor != nullptr ? *vendor : none;
  std::string contact(text::trimSpace(v.contact));
  std::string needed = poNeededByText(po.memberText("neededBy"));
  return {
      {"first name", contact.substr(0, contact.find_first_of(" \t\r\n"))},
      {"vendor", v.name},
      {"PO #", po.memberText("id")},
      {"parts", poPartsText(po)},
      {"needed by", needed},
      {"needed by note", needed.empty() ? "" : "We need them by " + needed + "."},
      {"notes", po.memberText("notes")},
      {"account #", v.account},
      {"company", std::string(company)},
      {"signature", std::string(signature)},
  };
}

std::string oneLineSubject(std::string s) {
  // Done before trimming, so line breaks at either end turn into blanks and are trimmed too; the
  // cut comes last and counts the trimmed text.
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return std::string(text::cutRunes(text::trimAscii(s), 250));
}

// Has the shape of a JobEncoder, which queueJob calls once id and files are filled in. Members a
// purchase order doesn't write here, such as html, quote, invoice and a file's cid, would be lost;
// markOrdered appears only when true.
std::string poJobText(const mailout::Job& j) {
  json::Writer out({.indent = 2});
  out.beginObject().member("id", j.id).member("kind", j.kind).member("po", j.po);
  out.key("to").beginArray();
  for (const auto& a : j.to) out.value(a);
  out.endArray();
  out.member("subject", j.subject).member("body", j.body);
  out.key("files").beginArray();
  for (const auto& f : j.files) out.beginObject().member("type", f.type).member("name", f.name).member("file", f.file).endObject();
  out.endArray();
  if (j.markOrdered) out.member("markOrdered", true);
  out.member("by", j.by).member("at", j.at).member("app", j.app).endObject();
  return out.take();
}

}  // namespace tessary::mailqueue
