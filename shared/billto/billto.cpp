/*
 * Decides who pays for a customer site, which payment terms apply and which accounting link its
 * invoices go under. sysBillToID reduces a key-system record to a bill-to id; qbResolveLink turns
 * that id into a "billto:" key and falls back to "sys:" or "order:" keys. termsOf picks a row of a
 * fixed table, and termsDue adds that row's days to the document's calendar day.
 */
#include "shared/billto/billto.h"

#include <cstdint>
#include <cstdio>

#include <date/date.h>

#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/store/records.h"

namespace tessary::billto {
namespace {

// Reading bytes as unsigned char keeps those above 0x7f from being sign-extended. Changing the
// hash changes the ids made from names, so links keyed by the old ones no longer match.
uint32_t fnv1a32(std::string_view s) {
  uint32_t h = 0x811c9dc5u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x01000193u;
  }
  return h;
}

const Terms* termsByKey(std::string_view key) {
  for (const auto& t : termsList())
    if (t.key == key) return &t;
  return nullptr;
}

}  // namespace

std::string btNorm(std::string_view name) {
  std::string lower = text::simpleLower(name);
  std::string out;
  bool blank = false;
  for (std::size_t i = 0; i < lower.size();) {
    auto r = text::decodeRune(lower, i);
    // A length of zero still moves on one byte, or the loop would never end.
    std::size_t n = r.len == 0 ? 1 : r.len;
    if (r.ok && text::isSpace(r.cp)) {
      blank = true;
    } else {
      // The blank is written only once another character follows, which drops it at both ends: "
      // Big \t Box " gives "big box".
      if (blank && !out.empty()) out.push_back(' ');
      blank = false;
      out.append(lower, i, n);
    }
    i += n;
  }
  return out;
}

std::string btIDFromName(std::string_view name) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "n%08x", static_cast<unsigned>(fnv1a32(btNorm(name))));
  return buf;
}

// A name is required even when billToId is present. A billToId that passes idOK wins over the
// hash, so the id then survives a rename of the company; otherwise the name is hashed.
std::string sysBillToID(const json::Value* sys) {
  if (sys == nullptr || !sys->isObject() || !(*sys)["thirdParty"].asBool()) return "";
  const json::Value& billTo = (*sys)["billTo"];
  if (!billTo.isObject()) return "";
  std::string name(text::trimSpace(billTo.memberText("name")));
  if (name.empty()) return "";
  std::string own(text::trimSpace(sys->memberText("billToId")));
  if (text::idOK(own, 3, 40)) return own;
  return btIDFromName(name);
}

// termsOf falls back to the first row, so "due" has to stay in front.
const std::vector<Terms>& termsList() {
  static const std::vector<Terms> list = {{"due", "Due on Receipt", 0},
                                          {"net10", "Net 10", 10},
                                          {"net15", "Net 15", 15},
                                          {"net30", "Net 30", 30},
                                          {"net45", "Net 45", 45}};
  return list;
}

Terms termsOf(const json::Value& sys) {
  std::string key = sys.memberText("terms");
  const json::Value& billTo = sys["billTo"];
  if (sys["thirdParty"].asBool() && billTo.isObject() &&
      !text::trimSpace(billTo.memberText("name")).empty()) {
    std::string theirs = billTo.memberText("terms");
    // Unknown bill-to terms don't replace the record's own: net30 with a bill-to's net99 stays
    // net30.
    if (!theirs.empty() && termsByKey(theirs) != nullptr) key = theirs;
  }
  const Terms* t = termsByKey(key);
  return t != nullptr ? *t : termsList().front();
}

std::string termsDue(const json::Value& sys, std::string_view dateText) {
  int days = termsOf(sys).days;
  if (days == 0) return "";
  auto parsed = timefmt::parseRfc3339Offset(dateText);
  if (!parsed) return "";
  // Chicago's calendar day of the document (the moment's own zone when Chicago can't be had).
  timefmt::Zone chicago = timefmt::Zone::chicago();
  int year = 0, month = 0, day = 0;
  if (!chicago.isLocal()) {
    auto c = timefmt::civil(parsed->time, chicago);
    year = c.year, month = c.month, day = c.day;
  } else {
    // Shifting the instant by its offset makes the floor give the written date: 23:30-06:00 is
    // 05:30 UTC on the next day, and minus six hours brings it back.
    auto own = parsed->time + std::chrono::seconds(parsed->offsetSeconds);
    auto d = date::year_month_day(date::floor<date::days>(own));
    year = int(d.year()), month = unsigned(d.month()), day = unsigned(d.day());
  }
  // Adding whole days to a date, not hours to an instant, keeps clock changes out: January 31,
  // 2025 plus 30 is March 2.
  auto due = date::year_month_day(date::sys_days(date::year(year) / month / day) + date::days(days));
  static constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s %u, %04d", kMonths[unsigned(due.month()) - 1], unsigned(due.day()),
                int(due.year()));
  return buf;
}

ResolvedLink qbResolveLink(const std::string& dataDir, const json::Value& order, const std::string& orderID,
                           const std::map<std::string, QbLink>& links) {
  auto find = [&](const std::string& key) -> std::optional<QbLink> {
    auto it = links.find(key);
    if (it == links.end()) return std::nullopt;
    return it->second;
  };
  auto usable = [&](const std::string& key) {
    auto l = find(key);
    return l && l->usable();
  };
  std::string systemID = order.memberText("systemId");
  bool hasSystem = text::recordIDOK(systemID);
  std::string own = hasSystem ? "sys:" + systemID : "order:" + orderID;
  ResolvedLink out;
  if (hasSystem) {
    json::Value sys;
    // A record that can't be read leaves out.sys null, so the order counts as self-billed and gets
    // its own "sys:" key.
    if (store::GetJSON(dataDir, store::Systems, systemID, sys)) out.sys = std::move(sys);
  }
  std::string bt = sysBillToID(&out.sys);
  if (bt.empty()) {
    out.key = own;
    out.link = find(own);
    return out;
  }
  std::string btKey = "billto:" + bt;
  if (usable(btKey)) {
    out.key = btKey;
    out.link = find(btKey);
    return out;
  }
  if (usable(own)) {
    out.key = own;
    out.link = find(own);
    return out;
  }
  for (const auto& other : store::IDs(dataDir, store::Systems)) {
    if (!usable("sys:" + other)) continue;
    json::Value sys;
    if (!store::GetJSON(dataDir, store::Systems, other, sys)) continue;
    // Ids are compared, not names, so spellings that differ in case or blanks still match; the
    // first match in the order of store::IDs wins.
    if (sysBillToID(&sys) == bt) {
      out.key = "sys:" + other;
      out.link = find(out.key);
      return out;
    }
  }
  // The link stays empty here even if links holds an unusable one under btKey.
  out.key = btKey;
  return out;
}

}  // namespace tessary::billto
