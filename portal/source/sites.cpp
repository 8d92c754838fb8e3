/*
 * Works out which key-system records belong to an account and which of them are one place to the
 * customer. An account names some records; records that expand those, directly or through others,
 * are added from a map built over the whole systems folder and shared between requests under a
 * mutex. The records are then read one by one, and an expansion at its origin's address is folded
 * into the origin, both in the list of locations and in the labels.
 */
#include "portal/source/sites.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <set>

#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/json/json.h"
#include "shared/store/listing.h"
#include "shared/store/records.h"

namespace tessary::portal {
namespace {

constexpr auto kExpansionsFor = std::chrono::seconds(60);

struct ExpansionCache {
  std::mutex mu;  // expMu
  std::string dir;
  TimePoint at{};
  std::optional<std::vector<uint64_t>> stamps;  // of the systems folder, taken before it was read
  std::shared_ptr<const ExpansionMap> byOrigin;  // null until built
};
ExpansionCache& cache() {
  static ExpansionCache c;
  return c;
}

std::optional<SysInfo> readSysInfo(const std::string& raw) {
  auto v = json::parse(raw);
  if (!v || !v->isObject()) return std::nullopt;
  SysInfo s{.id = v->memberText("id"),
            .customer = v->memberText("customer"),
            .site = v->memberText("site"),
            .terms = v->memberText("terms")};
  if (const json::Value* e = v->find("expands"); e != nullptr && e->isObject()) {
    s.hasExpands = true;
    s.expands = e->memberText("id");
  }
  const json::Value& contact = (*v)["sigCard"]["contact"];
  s.addr1 = contact.memberText("addr1");
  s.zip = contact.memberText("zip");
  return s;
}

const std::map<std::string, std::string>& streetWords() {
  static const std::map<std::string, std::string> words = {
      {"street", "st"},   {"avenue", "ave"}, {"av", "ave"},      {"road", "rd"},     {"drive", "dr"},
      {"boulevard", "blvd"}, {"lane", "ln"}, {"court", "ct"},    {"place", "pl"},    {"parkway", "pkwy"},
      {"highway", "hwy"}, {"circle", "cir"}, {"north", "n"},     {"south", "s"},     {"east", "e"},
      {"west", "w"},      {"suite", "ste"}};
  return words;
}

// The origin a site sits at, when it expands a site of the account at the same place.
const SysInfo* sameplaceOrigin(const SysInfo& s, const std::vector<SysInfo>& sites) {
  if (!s.hasExpands) return nullptr;
  for (const auto& o : sites) {
    // s has to be an element of sites itself, not a copy, for the pointer test to leave it out.
    // The result points into sites and lasts only as long as that vector is unchanged.
    if (o.id == s.expands && &o != &s && sameLocation(s, o)) return &o;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<const ExpansionMap> expansionsMap(const std::string& dir) {
  ExpansionCache& c = cache();
  // Held through the reading as well: requests that come meanwhile wait and then use the new map,
  // rather than each reading the folder.
  std::lock_guard lock(c.mu);
  TimePoint now = tessary::now();
  bool same = c.byOrigin && c.dir == dir;
  if (same && now - c.at < kExpansionsFor) return c.byOrigin;
  // Reading a folder unchanged since the last reading would give the same map: it is spared.
  auto stamps = store::FolderStamps({store::FolderOf(dir, store::Systems)});
  // Without stamps nothing shows that the folder is unchanged, so the records are read again. When
  // the stamps match, the minute starts anew.
  if (same && stamps && stamps == c.stamps) {
    c.at = now;
    return c.byOrigin;
  }
  ExpansionMap out;
  if (auto recs = store::List(dir, store::Systems)) {
    for (const auto& r : *recs) {
      // Only a record that names the member can be an expansion: the rest aren't decoded.
      if (r.Data.find("\"expands\"") == std::string::npos) continue;
      auto v = json::parse(r.Data);
      if (!v || !v->isObject()) continue;
      std::string id = v->memberText("id");
      const json::Value* del = v->find("deleted");
      const json::Value* e = v->find("expands");
      if (id.empty() || (del && del->isBool() && del->asBool()) || e == nullptr || !e->isObject()) continue;
      std::string origin = e->memberText("id");
      if (origin.empty() || origin == id) continue;
      out[origin].push_back(id);
    }
  }
  // An equal map is kept as it was, and with it what was made from it.
  if (!same || *c.byOrigin != out) c.byOrigin = std::make_shared<const ExpansionMap>(std::move(out));
  c.dir = dir;
  c.at = now;
  // These stamps are from before the listing: a record changed during it makes the next comparison
  // fail, and the folder is read again.
  c.stamps = std::move(stamps);
  return c.byOrigin;
}

void resetExpansionsForTest() {
  std::lock_guard lock(cache().mu);
  // Clearing the pointer is enough: without a map, expansionsMap goes by neither the age nor the
  // stamps.
  cache().byOrigin = nullptr;
}

std::set<std::string> accountSysSet(const std::string& dir, const portalfolder::Account& a) {
  auto ids = accountSysIDs(dir, a);
  return {ids.begin(), ids.end()};
}

std::vector<std::string> accountSysIDs(const std::string& dir, const portalfolder::Account& a) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& id : a.systemIds) {
    if (seen.insert(id).second) ids.push_back(id);
  }
  if (ids.empty()) return ids;
  auto exp = expansionsMap(dir);
  // ids grows while it is walked, so that expansions of expansions are found: with B expanding A
  // and C expanding B, an account holding A gets A, B, C. An index is used because push_back can
  // invalidate iterators, and seen ends the walk when records expand each other in a circle.
  for (size_t i = 0; i < ids.size(); ++i) {
    auto it = exp->find(ids[i]);
    if (it == exp->end()) continue;
    for (const auto& e : it->second) {
      if (seen.insert(e).second) ids.push_back(e);
    }
  }
  return ids;
}

std::vector<SysInfo> accountSites(const std::string& dir, const portalfolder::Account& a) {
  std::vector<SysInfo> out;
  for (const auto& id : accountSysIDs(dir, a)) {
    if (!portalfolder::okID(id)) continue;
    auto rec = store::GetRev(dir, store::Systems, id);
    if (!rec) continue;
    auto s = readSysInfo(rec->first);
    if (s && s->id == id) out.push_back(std::move(*s));
  }
  return out;
}

std::vector<SysInfo> accountLocations(const std::string& dir, const portalfolder::Account& a) {
  std::vector<SysInfo> sites = accountSites(dir, a);
  std::vector<SysInfo> out;
  for (const auto& s : sites) {
    if (sameplaceOrigin(s, sites) == nullptr) out.push_back(s);
  }
  return out;
}

std::string siteLabel(const SysInfo& s) {
  return text::trimSpace(s.site).empty() ? s.customer : s.site;
}

std::map<std::string, std::string> siteLabels(const std::string& dir, const portalfolder::Account& a) {
  std::vector<SysInfo> sites = accountSites(dir, a);
  std::map<std::string, std::string> out;
  for (const auto& s : sites) {
    const SysInfo* origin = sameplaceOrigin(s, sites);
    out[s.id] = siteLabel(origin ? *origin : s);
  }
  return out;
}

std::string addrNorm(std::string_view address) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    auto it = streetWords().find(word);
    words.push_back(it == streetWords().end() ? word : it->second);
    word.clear();
  };
  for (char ch : address) {
    char c = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    // Everything else ends a word, bytes outside ASCII included: "12 North Main Street, Suite 4"
    // becomes "12 n main st ste 4".
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) word += c;
    else flush();
  }
  flush();
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Takes the first five digits, whatever stands between them: "12345-6789" gives "12345". Fewer
// digits give a shorter text, and none gives "", which sameLocation takes as unknown.
std::string zip5(std::string_view code) {
  std::string out;
  for (char c : code) {
    if (c >= '0' && c <= '9' && out.size() < 5) out += c;
  }
  return out;
}

// What is missing doesn't count as a difference: without a street address on one side the records
// are taken to be at the same place, whatever their zips. "5 Oak Ave" and "5 Oak Avenue" match
// when one has no zip, but not with 12345 against 54321.
bool sameLocation(const SysInfo& x, const SysInfo& y) {
  std::string a = addrNorm(x.addr1), b = addrNorm(y.addr1);
  if (a.empty() || b.empty()) return true;
  std::string za = zip5(x.zip), zb = zip5(y.zip);
  if (a == b && (za.empty() || zb.empty())) return true;
  return a == b && za == zb;
}

}  // namespace tessary::portal
