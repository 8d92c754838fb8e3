// The receipt form's choice lists: vendors, typed-in vendors not yet on the list, spending
// categories, purchase orders waiting for a receipt and the accounts a receipt is paid from.

#include <algorithm>
#include <cstdio>
#include <set>

#include "shared/ap/apqb.h"
#include "shared/ap/bill.h"
#include "shared/ap/routeio.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/receipts/polink.h"
#include "shared/receipts/record.h"
#include "shared/receipts/routes.h"
#include "shared/records/recordfile.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/records.h"

namespace tessary::receipts {
namespace {

std::string lower(std::string_view s) { return text::simpleLower(s); }

std::string trim(std::string_view s) { return std::string(text::trimSpace(s)); }

// The file from zuriredu, else from the accounting exchange folder; none when neither decodes.
std::optional<json::Value> sharedFile(const std::string& dataDir, const char* name) {
  // Only a missing file leads on to the second folder. A file that can't be read or holds no JSON
  // object ends the search with none, even if the other folder has one.
  for (const std::string& path : {store::joinPath(dataDir, "zuriredu", name), ap::apQBPath(dataDir, name)}) {
    auto found = store::FindFile(path);
    if (found.state == store::Found::Missing) continue;
    if (found.state != store::Found::Readable) return std::nullopt;
    auto v = json::parse(found.bytes);
    if (v && v->isObject()) return std::move(*v);
    return std::nullopt;
  }
  return std::nullopt;
}

json::Value pendingVendors(const std::string& dataDir, const std::vector<RcptVendor>& vendors) {
  // Starts with the listed vendors and grows with each name taken, so a typed-in vendor appears
  // once, in the spelling of the first receipt met: "Acme" and then " ACME" give just "Acme".
  std::set<std::string> known;
  for (const auto& v : vendors) known.insert(lower(v.name));
  std::vector<std::string> names;
  for (const auto& r : rcptList(dataDir)) {
    std::string key = lower(trim(r.vendor));
    if (!r.vendorNew || key.empty() || known.contains(key)) continue;
    known.insert(key);
    names.push_back(r.vendor);
  }
  std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return lower(a) < lower(b); });
  json::Value out = json::Value::newArray();
  for (auto& n : names) out.push(n);
  return out;
}

}  // namespace

std::vector<std::string> rcptCats(const std::string& dataDir) {
  // Held from the reading to the saving, so no other holder of this lock can change the categories
  // in between.
  std::lock_guard hold(ap::apCatMu());
  std::vector<std::string> list = ap::apCatList(dataDir);
  const std::string path = store::joinPath(dataDir, "zuriredu", "apcategories.json");
  auto found = store::FindFile(path);
  json::Value doc = json::Value::newObject();
  // An unreadable file is kept as it is: the list is answered, nothing is saved over it.
  bool keep = found.state == store::Found::Unreadable;
  if (found.state == store::Found::Readable) {
    auto v = json::parse(found.bytes);
    // Content that isn't a JSON object is also left on file as it is. A missing file is not kept
    // back: doc stays an empty object and the save below creates the file.
    keep = !v || !v->isObject();
    if (!keep) doc = std::move(*v);
  }
  // The flag says the two categories were added once already. Without it, one that was later
  // removed from the list would come back at the next call.
  if (doc["fieldCats"].asBool()) return list;
  for (const char* add : {"Parts", "Shop inventory"}) {
    bool there = false;
    for (const auto& c : list) there = there || lower(c) == lower(add);
    if (there) continue;
    std::size_t at = list.size();
    // The new name goes right after "parts" when that is listed, else at the end. Fuel, Parts,
    // Tools becomes Fuel, Parts, Shop inventory, Tools. With Fuel alone, Parts is appended first
    // and Shop inventory then follows it, so the order of the two names matters.
    for (std::size_t i = 0; i < list.size(); ++i)
      if (lower(list[i]) == "parts") at = i + 1;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), add);
  }
  // The caller still gets the added names; as no flag is saved, the next call works them out
  // again.
  if (keep) return list;
  json::Value names = json::Value::newArray();
  for (const auto& c : list) names.push(c);
  // Set on the document that was read, so its other members survive the save.
  doc.set("categories", std::move(names));
  doc.set("fieldCats", true);
  (void)store::fsMkdirAll(store::joinPath(dataDir, "zuriredu"));
  // A failed save is only logged, since the list in memory is still good for this answer, and the
  // flag not being stored means a later call tries again.
  if (auto st = records::qWrite(path, doc); !st)
    std::fprintf(stderr, "apcategories.json: %s\n", st.error().message().c_str());
  return list;
}

json::Value rcptPayAccounts(const std::string& dataDir) {
  json::Value out = json::Value::newArray();
  if (auto items = sharedFile(dataDir, "items.json")) {
    // The outer loop fixes the order of the answer: all bank accounts first, then all credit
    // cards, each group sorted by full name ignoring case.
    for (const char* type : {"Bank", "CreditCard"}) {
      std::vector<const json::Value*> group;
      for (const auto& a : (*items)["accounts"].array())
        if (a.memberText("type") == type && !a.memberText("listID").empty()) group.push_back(&a);
      // The group holds pointers into items, so sorting moves no accounts; items must stay
      // unchanged until the group is written out.
      std::stable_sort(group.begin(), group.end(), [](const json::Value* a, const json::Value* b) {
        return lower(a->memberText("fullName")) < lower(b->memberText("fullName"));
      });
      for (const json::Value* a : group) {
        json::Writer w;
        w.beginObject().member("listID", a->memberText("listID")).member("fullName", a->memberText("fullName"));
        w.member("type", type);
        if (std::string n = a->memberText("number"); !n.empty()) w.member("number", n);
        w.endObject();
        out.push(json::Value::raw(w.take()));
      }
    }
  }
  if (auto settings = sharedFile(dataDir, "billsettings.json")) {
    // These accounts are bare names without a listID or type, which is how a reader can tell them
    // from the ones above. Blank names and entries that aren't text are skipped.
    for (const auto& n : (*settings)["payAccounts"].array()) {
      std::string name = n.isString() ? trim(n.str()) : "";
      if (name.empty()) continue;
      json::Value a = json::Value::newObject();
      a.set("name", name);
      out.push(std::move(a));
    }
  }
  return out;
}

void handleRcptLists(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  const std::string dir = host.dir(r);
  if (!ap::dirOK(w, host, dir)) return;
  // Read once and used twice: for the vendor list itself and to leave listed names out of
  // "pending".
  auto vendors = rcptVendors(dir);
  json::Writer out;
  out.beginObject().key("vendors").beginArray();
  for (const auto& v : vendors) {
    out.beginObject().member("id", v.id).member("name", v.name);
    if (!v.terms.empty()) out.member("terms", v.terms);
    out.endObject();
  }
  out.endArray();
  out.member("pending", pendingVendors(dir, vendors));
  out.key("categories").beginArray();
  // This may write the category file, so even a plain request for the lists can change the data
  // folder.
  for (const auto& c : rcptCats(dir)) out.value(c);
  out.endArray();
  out.member("pos", rcptOpenPOs(dir));
  out.member("payAccounts", rcptPayAccounts(dir));
  out.endObject();
  w.header().set("Cache-Control", "no-store");
  web::writeJsonText(w, 200, out.take(), host.form);
}

}  // namespace tessary::receipts
