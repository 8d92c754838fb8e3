/*
 * Builds the door and key lists an account may see from the stored key system records. readSysKeys
 * loads a record, and accountKeySystems groups the account's records by the one that holds their
 * keys, filters entries by site and numbers the single keys. mergeByReg then joins systems with
 * the same registration number, and handleKeys adds the key events and sends it all. The unit
 * index filled along the way is what handleKeyEvent checks requests against, so a key hidden here
 * can't be changed there either. Records are read again on each call.
 */
#include "portal/source/keys.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "portal/source/appstate.h"
#include "portal/source/keyevents.h"
#include "portal/source/sites.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/store/records.h"

namespace tessary::portal {
namespace {

using json::Value;

// The site is the id of a system record, not a name; siteLabel turns it into text. Symbols are
// kept as written and get their alias only when shown.
struct Door {
  std::string door, location, symbol, site;
  std::vector<std::string> cross;
};
struct Issue {
  std::string id, symbol, keyNos, issued, site;
  double qty = 0;
};
// keySys names another record that holds the keys for this one, and is empty when the record holds
// its own. The alias and name maps are keyed by the stored symbol, not the shown one.
struct SysKeys {
  std::string id, customer, site, regNo, keySys, keySetup, sysName;
  std::map<std::string, std::string> alias, names;
  std::vector<Door> doors;
  std::vector<Issue> issues;
  std::vector<std::string> authorized;
  bool notRequired = false;
};

bool blank(std::string_view s) { return text::trimSpace(s).empty(); }
// The first text that isn't blank, returned untrimmed; empty when there is none.
std::string firstOf(std::initializer_list<const std::string*> texts) {
  for (const std::string* t : texts) {
    if (!blank(*t)) return *t;
  }
  return "";
}

bool recIDOK(std::string_view id) { return text::idOK(id, 1, 64); }

// Pieces of a list of symbols or numbers: split at runs of the separators, empty pieces skipped.
std::vector<std::string> pieces(std::string_view text, std::string_view separators) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    // White space separates whatever the caller passes. A range must therefore be written without
    // spaces: "5-8" is one piece, "5 - 8" is three.
    if (separators.find(c) != std::string_view::npos || std::isspace(static_cast<unsigned char>(c))) {
      if (!cur.empty()) out.push_back(std::move(cur));
      // A moved-from string has no set content, so it is cleared before it is used again.
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Reads two shapes: {"A": "x"} when nameMember is false, and {"A": {"name": "x"}} when it is true.
// Anything but an object gives an empty map.
std::map<std::string, std::string> textMap(const Value& v, bool nameMember) {
  std::map<std::string, std::string> out;
  if (!v.isObject()) return out;
  for (const auto& [k, e] : v.object()) out[k] = nameMember ? e.memberText("name") : e.str();
  return out;
}

std::optional<SysKeys> readSysKeys(const std::string& dir, const std::string& id) {
  if (!portalfolder::okID(id)) return std::nullopt;
  auto rec = store::GetRev(dir, store::Systems, id);
  if (!rec) return std::nullopt;
  auto v = json::parse(rec->first);
  // The record must carry the id it was asked for; a file whose content names another system is
  // ignored.
  if (!v || !v->isObject() || v->memberText("id") != id) return std::nullopt;
  constexpr auto CI = Value::NameCase::Ignore;
  SysKeys s{.id = id,
            .customer = v->memberText("customer"),
            .site = v->memberText("site"),
            .regNo = v->memberText("regNo"),
            .keySys = v->memberText("keySys"),
            .keySetup = v->memberText("keySetup"),
            .sysName = v->memberText("sysName"),
            .alias = textMap((*v)["symbolAlias"], false),
            .names = textMap((*v)["keyNames"], true)};
  if (const Value& doors = (*v)["doors"]; doors.isArray()) {
    for (const auto& d : doors.array()) {
      if (!d.isObject()) continue;
      Door door{.door = d.memberText("door", CI), .location = d.memberText("location", CI),
                .symbol = d.memberText("symbol", CI), .site = d.memberText("site", CI)};
      // The cross keys come as one text or as a list whose entries may each hold several: ["A1,
      // A2", "B"] gives A1, A2 and B.
      const Value* cross = json::findCI(d, "crossKeys");
      if (cross && cross->isString()) door.cross = pieces(cross->str(), ",;");
      if (cross && cross->isArray()) {
        for (const auto& c : cross->array()) {
          for (auto& p : pieces(c.str(), ",;")) door.cross.push_back(std::move(p));
        }
      }
      s.doors.push_back(std::move(door));
    }
  }
  if (const Value& issues = (*v)["issues"]; issues.isArray()) {
    for (const auto& i : issues.array()) {
      if (!i.isObject()) continue;
      const Value* qty = json::findCI(i, "qty");
      // A quantity that isn't a number becomes 0 here, and accountKeySystems later raises it to 1.
      s.issues.push_back({.id = i.memberText("id", CI), .symbol = i.memberText("symbol", CI),
                          .keyNos = i.memberText("keyNos", CI), .issued = i.memberText("issued", CI),
                          .site = i.memberText("site", CI),
                          .qty = qty && qty->isNumber() ? qty->asDouble().value_or(0) : 0});
    }
  }
  const Value& card = (*v)["sigCard"];
  s.notRequired = card.memberBool("notRequired");
  std::string names = card.memberText("authorized");
  size_t at = 0;
  // One name per line, blank lines dropped. After a trailing line break the position equals the
  // size, so the last round finds an empty line and stops.
  while (at <= names.size()) {
    size_t nl = names.find('\n', at);
    std::string line(text::trimSpace(names.substr(at, nl == std::string::npos ? std::string::npos : nl - at)));
    if (!line.empty()) s.authorized.push_back(line);
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return s;
}

// One per key-holding record. "all" is set when the holder itself is on the account, which then
// sees every entry; otherwise only entries of the listed sites show.
struct View {
  SysKeys m;
  bool all = false;
  std::set<std::string> sites;
};

// "A08" → ("A", "08"): the prefix and the digits of a piece that ends in digits after its prefix.
bool splitNumber(std::string_view s, std::string& prefix, std::string& digits) {
  size_t i = 0;
  while (i < s.size() && !std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  size_t j = i;
  while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
  if (j == i) return false;
  prefix = std::string(s.substr(0, i));
  digits = std::string(s.substr(i, j - i));
  // "A08-A12" gives "A" and "08" because a dash may follow the digits; "A08B" gives false. The two
  // outputs are already filled by then, so callers must go by the result.
  return j == s.size() || s[j] == '-';
}

}  // namespace

// Gives exactly count numbers or none: "A08-A10" with 3 yields A08, A09, A10. With any other count
// the result is none, so keys go without a number rather than get a wrong one.
std::optional<std::vector<std::string>> expandKeyNos(std::string_view text, size_t count) {
  std::vector<std::string> out;
  for (const auto& piece : pieces(text::trimSpace(text), ",;&")) {
    std::string p1, d1, p2, d2;
    size_t dash = std::string::npos;
    // A range: prefix, digits, "-", the same prefix or none, digits.
    if (splitNumber(piece, p1, d1)) dash = p1.size() + d1.size();
    // The second half must reach the end of the piece and repeat the prefix or have none. "1-3-5"
    // and "A1-B3" fail that and stay single numbers as written.
    bool range = dash != std::string::npos && dash < piece.size() && piece[dash] == '-' &&
                 splitNumber(std::string_view(piece).substr(dash + 1), p2, d2) &&
                 dash + 1 + p2.size() + d2.size() == piece.size() && (p2.empty() || p2 == p1);
    if (!range) {
      out.push_back(piece);
      continue;
    }
    // Fifteen digits always fit a long long, so stoll can't throw for overflow.
    if (d1.size() > 15 || d2.size() > 15) return std::nullopt;
    long long first = std::stoll(d1), last = std::stoll(d2);
    // A range that runs backwards or is too wide drops the whole list, not just this piece.
    if (last < first || last - first > 500) return std::nullopt;
    for (long long n = first; n <= last; ++n) {
      std::string num = std::to_string(n);
      // Padded to the width of the first number: "08-11" gives 08, 09, 10, 11, while "98-101"
      // simply grows to 100 and 101.
      if (num.size() < d1.size()) num.insert(0, d1.size() - num.size(), '0');
      out.push_back(p1 + num);
    }
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

// A form for comparing only: "ab-12 3" and "AB123" both become "AB123". The number shown to the
// customer stays as stored.
std::string regKeyOf(std::string_view regNo) {
  std::string out;
  for (char c : text::trimSpace(regNo)) {
    char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) out += u;
  }
  return out;
}

// The first system with a registration number keeps its place, id and label, and later ones pour
// their doors, keys and names into it. Systems without a number are never joined. Unit ids don't
// change, so recorded events still match their keys.
std::vector<KeySystem> mergeByReg(std::vector<KeySystem> systems, const std::map<std::string, std::string>& labels) {
  std::vector<KeySystem> out;
  std::map<std::string, size_t> first;     // registration key → index in out
  std::map<size_t, size_t> members;        // index in out → systems joined
  auto labelOf = [&](const std::string& id) {
    auto it = labels.find(id);
    return it == labels.end() ? std::string() : it->second;
  };
  for (auto& s : systems) {
    std::string key = regKeyOf(s.regNo);
    if (key.empty() || !first.contains(key)) {
      if (!key.empty()) first[key] = out.size();
      members[out.size()] = 1;
      for (auto& d : s.doors) {
        // Whether a system will be joined is known only after the loop, so the label is parked
        // behind a marker byte until then.
        if (d.site.empty()) d.site = "\x01" + labelOf(s.id);  // marked: filled only when merged
      }
      out.push_back(std::move(s));
      continue;
    }
    // The reference stays valid because nothing is added to out on this path.
    KeySystem& f = out[first[key]];
    ++members[first[key]];
    for (auto& d : s.doors) {
      if (d.site.empty()) d.site = "\x01" + labelOf(s.id);
      f.doors.push_back(std::move(d));
    }
    for (auto& k : s.keys) {
      // Keys with the same shown symbol become one entry: the first name that isn't empty stays
      // and the units are appended.
      auto it = std::find_if(f.keys.begin(), f.keys.end(), [&](const KeyOut& x) { return x.symbol == k.symbol; });
      if (it == f.keys.end()) {
        f.keys.push_back(std::move(k));
        continue;
      }
      if (it->name.empty()) it->name = k.name;
      for (auto& u : k.units) it->units.push_back(std::move(u));
    }
    for (auto& name : s.authorized) {
      // Names that differ only in letter case count as one, and the first spelling is kept.
      bool have = std::any_of(f.authorized.begin(), f.authorized.end(),
                              [&](const std::string& n) { return upper(n) == upper(name); });
      if (!have) f.authorized.push_back(std::move(name));
    }
  }
  for (size_t i = 0; i < out.size(); ++i) {
    KeySystem& s = out[i];
    bool merged = members[i] > 1;
    for (auto& d : s.doors) {
      // In a joined system the marker is removed and the label shows; in one that stayed alone the
      // site goes back to empty.
      if (d.site.starts_with('\x01')) d.site = merged ? d.site.substr(1) : "";
    }
    if (!merged) continue;
    // A joined system covers more than one record, so "Customer - Site" is cut to "Customer".
    if (auto cut = s.label.find(" - "); cut != std::string::npos && cut > 0) s.label = s.label.substr(0, cut);
    // Appending broke the symbol order. Systems that weren't joined were sorted by
    // accountKeySystems already.
    std::stable_sort(s.keys.begin(), s.keys.end(), [](const KeyOut& a, const KeyOut& b) { return a.symbol < b.symbol; });
  }
  return out;
}

AccountKeys accountKeySystems(const std::string& dir, const portalfolder::Account& a) {
  AccountKeys out;
  std::vector<View> views;
  std::map<std::string, size_t> viewOf;
  std::map<std::string, std::string> shortName;  // the account's records' short site names
  for (const auto& id : accountSysIDs(dir, a)) {
    auto rec = readSysKeys(dir, id);
    if (!rec) continue;
    shortName[id] = firstOf({&rec->site, &rec->customer});
    std::optional<SysKeys> holder;
    if (!rec->keySys.empty()) {
      // The link is followed one step only. If the holder can't be read or points to yet another
      // record, this record is treated as holding its own keys.
      if (auto k = readSysKeys(dir, rec->keySys); k && k->keySys.empty()) holder = std::move(*k);
    }
    bool own = !holder;
    SysKeys h = own ? *rec : std::move(*holder);
    auto it = viewOf.find(h.id);
    if (it == viewOf.end()) {
      // The index is taken before the push, so it is the place the new view will have.
      it = viewOf.emplace(h.id, views.size()).first;
      views.push_back({.m = std::move(h)});
    }
    View& v = views[it->second];
    // The account's records come in any order, so both marks are gathered first and "all" wins
    // over the site list later.
    if (own) v.all = true;
    else v.sites.insert(id);
  }
  std::map<std::string, std::string> outsideName;
  auto siteLabel = [&](const std::string& id, const std::string& own) -> std::string {
    if (id.empty() || id == own) return "";
    if (auto it = shortName.find(id); it != shortName.end()) return it->second;
    auto it = outsideName.find(id);
    // Names of records outside the account are remembered, the empty name of an unreadable one
    // too, so each is read at most once per call.
    if (it == outsideName.end()) {
      auto rec = readSysKeys(dir, id);
      it = outsideName.emplace(id, rec ? firstOf({&rec->site, &rec->customer}) : "").first;
    }
    return it->second;
  };
  std::vector<KeySystem> systems;
  std::map<std::string, std::string> mergeLabels;
  for (const View& v : views) {
    const SysKeys& r = v.m;
    if (r.keySetup == "none" || (r.doors.empty() && r.issues.empty())) continue;
    mergeLabels[r.id] = firstOf({&r.sysName, &r.site, &r.customer});
    KeySystem ks{.id = r.id, .regNo = r.regNo};
    ks.label = !r.customer.empty() && !r.site.empty() ? r.customer + " - " + r.site : firstOf({&r.customer, &r.site});
    // Keeps entries of other customers' sites out of sight when several share one key system.
    auto visible = [&](const std::string& site) { return v.all || v.sites.contains(site); };
    auto shown = [&](const std::string& symbol) {
      auto it = r.alias.find(symbol);
      return it != r.alias.end() && !it->second.empty() ? it->second : symbol;
    };
    for (const Door& d : r.doors) {
      if (!visible(d.site) || (blank(d.door) && blank(d.location))) continue;
      std::vector<std::string> keys;
      // Door symbols are put in capitals before the alias lookup, so a door marked "a1" finds the
      // alias of "A1".
      if (!d.symbol.empty()) keys.push_back(shown(upper(d.symbol)));
      for (const auto& c : d.cross) keys.push_back(shown(upper(c)));
      std::string joined;
      for (const auto& k : keys) joined += (joined.empty() ? "" : ", ") + k;
      ks.doors.push_back({.door = d.door, .location = d.location, .keys = joined, .site = siteLabel(d.site, r.id)});
    }
    std::map<std::string, std::vector<KeyUnit>> bySymbol;
    for (const Issue& is : r.issues) {
      // The issue id becomes part of the unit ids, which unitOK later checks by the same rule of 1
      // to 64 id characters.
      if (!visible(is.site) || is.symbol.empty() || !recIDOK(is.id)) continue;
      // A quantity of 0 counts as 1, 2.7 as 2 and 900 as 500.
      long long qty = std::clamp(static_cast<long long>(is.qty), 1LL, 500LL);
      auto numbers = expandKeyNos(is.keyNos, static_cast<size_t>(qty));
      auto& units = bySymbol[is.symbol];
      for (long long n = 1; n <= qty; ++n) {
        // Stored events refer to this id. It is built from the issue and the position, not the key
        // number, so correcting the numbers keeps a key's history; another scheme would cut the
        // events loose.
        KeyUnit u{.id = is.id + ".u" + std::to_string(n),
                  .keyNo = numbers ? (*numbers)[static_cast<size_t>(n - 1)] : "",
                  .cut = is.issued,
                  .site = siteLabel(is.site, r.id)};
        // Filled before the unit is moved away below. Only visible units get here, and the system
        // named is the one holding the keys, even if it is joined to another later.
        out.units[u.id] = {.sys = r.id, .unit = u.id, .symbol = shown(is.symbol), .keyNo = u.keyNo};
        units.push_back(std::move(u));
      }
    }
    // Grouped by the stored symbol because the names are keyed by it; the alias is applied only on
    // the way out.
    for (auto& [symbol, units] : bySymbol) {
      auto name = r.names.find(symbol);
      ks.keys.push_back({.symbol = shown(symbol), .name = name == r.names.end() ? "" : name->second, .units = std::move(units)});
    }
    std::stable_sort(ks.keys.begin(), ks.keys.end(), [](const KeyOut& x, const KeyOut& y) { return x.symbol < y.symbol; });
    if (!r.notRequired) ks.authorized = r.authorized;
    systems.push_back(std::move(ks));
  }
  out.systems = mergeByReg(std::move(systems), mergeLabels);
  return out;
}

json::Value keySystemJSON(const KeySystem& s) {
  auto doors = Value::newArray();
  for (const auto& d : s.doors) {
    auto v = Value::newObject();
    v.set("door", d.door);
    v.set("location", d.location);
    v.set("keys", d.keys);
    v.set("site", d.site);
    doors.push(std::move(v));
  }
  auto keys = Value::newArray();
  for (const auto& k : s.keys) {
    auto units = Value::newArray();
    for (const auto& u : k.units) {
      auto v = Value::newObject();
      v.set("id", u.id);
      v.set("keyNo", u.keyNo);
      v.set("cut", u.cut);
      // Left out when empty, whereas a door carries its site in any case.
      if (!u.site.empty()) v.set("site", u.site);
      units.push(std::move(v));
    }
    auto v = Value::newObject();
    v.set("symbol", k.symbol);
    v.set("name", k.name);
    v.set("units", std::move(units));
    keys.push(std::move(v));
  }
  auto names = Value::newArray();
  for (const auto& n : s.authorized) names.push(n);
  auto v = Value::newObject();
  v.set("id", s.id);
  v.set("label", s.label);
  v.set("regNo", s.regNo);
  v.set("doors", std::move(doors));
  v.set("keys", std::move(keys));
  v.set("authorized", std::move(names));
  return v;
}

void handleKeys(web::ResponseWriter& w, web::Request&, const std::string& dir, const Session& s) {
  auto keys = accountKeySystems(dir, s.account);
  auto systems = Value::newArray();
  for (const auto& k : keys.systems) systems.push(keySystemJSON(k));
  auto events = Value::newArray();
  for (auto e : loadKeyEvents(dir, s.account.id)) {
    // The agreement text stored with each issue is taken off these copies to keep the answer
    // small; the current agreement is sent once below.
    e.erase("terms");
    events.push(std::move(e));
  }
  auto v = Value::newObject();
  v.set("systems", std::move(systems));
  v.set("events", std::move(events));
  v.set("agreement", portalfolder::keyAgreement(dir));
  jsonOut(w, 200, v);
}

}  // namespace tessary::portal
