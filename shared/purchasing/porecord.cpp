/*
 * Numbers, reads, lists and matches purchase orders and decodes the vendors file, leaving the disk
 * work to the store and docno code. A new order starts in poNewID, which reserves an empty record;
 * poReadRev later returns it with its revision. The list and price list readers turn failures into
 * empty results, while poReadRev and decodeVendors report them. No function here locks poMu, so
 * the caller holds it around a whole read-change-write.
 */
#include "shared/purchasing/porecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/docno/docno.h"
#include "shared/pricedocs/pricedocs.h"
#include "shared/store/files.h"
#include "shared/store/records.h"

namespace tessary::purchasing {
namespace {

constexpr int kIDTries = 20;

bool digitsBetween(std::string_view s, std::size_t lo, std::size_t hi) {
  return s.size() >= lo && s.size() <= hi && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The member as text when it is a string; anything else is the error.
Result<std::string> textMember(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.find(key);
  if (v == nullptr || v->isNull()) return std::string();
  if (!v->isString()) return failMsg(std::string(key) + " is not text");
  return v->str();
}

Result<std::map<std::string, std::string, std::less<>>> idMap(const json::Value& doc, std::string_view key) {
  std::map<std::string, std::string, std::less<>> out;
  const json::Value* v = doc.find(key);
  if (v == nullptr || v->isNull()) return out;
  if (!v->isObject()) return failMsg(std::string(key) + " is not an object");
  for (const auto& [k, id] : v->object()) {
    // A null entry is dropped as if it weren't there, while one id of another type fails the whole
    // map.
    if (id.isNull()) continue;
    if (!id.isString()) return failMsg(std::string(key) + "." + k + " is not text");
    out[k] = id.str();
  }
  return out;
}

}  // namespace

bool poID(std::string_view id) {
  if (!id.starts_with("PO-")) return false;
  id.remove_prefix(3);
  // The third character decides the form: 25-1001 has a dash there, so 25 is checked and 1001 is
  // left, while 1001 goes straight to the last check. A bare 26- is too short for this branch and
  // fails below on its dash.
  if (id.size() > 3 && id[2] == '-') {
    if (!digitsBetween(id.substr(0, 2), 2, 2)) return false;
    id.remove_prefix(3);
  }
  return digitsBetween(id, 1, 7);
}

bool poDate(std::string_view d) {
  // The size is tested first so that the indexes and substr calls stay in range. Only the shape
  // counts: 2026-13-40 passes.
  return d.size() == 10 && d[4] == '-' && d[7] == '-' && digitsBetween(d.substr(0, 4), 4, 4) &&
         digitsBetween(d.substr(5, 2), 2, 2) && digitsBetween(d.substr(8, 2), 2, 2);
}

std::string_view poStatusLabel(std::string_view s) {
  if (s == "draft") return "Not ordered yet";
  if (s == "ordered") return "Ordered";
  if (s == "received") return "Received";
  if (s == "cancel") return "Cancelled";
  return "";
}

std::mutex& poMu() {
  static std::mutex mu;
  return mu;
}

Result<std::pair<std::string, std::string>> poNewID(const std::string& dataDir) {
  for (int i = 0; i < kIDTries; ++i) {
    // The callback tells claimDocNo whether a record already has the number. A failed insert moves
    // on to a new claim, up to kIDTries in all, while a failed claim ends at once. For 26-1001 the
    // result is PO-26-1001 and 26-1001.
    auto no = docno::claimDocNo(dataDir, "po", [&](const std::string& n) { return store::Has(dataDir, store::POs, "PO-" + n); });
    if (!no) return fail(no.error());
    std::string id = "PO-" + *no;
    if (store::Insert(dataDir, store::POs, id, "{}")) return std::pair{id, *no};
  }
  return failMsg("couldn't get a purchase order number");
}

Result<std::pair<json::Value, std::string>> poReadRev(const std::string& dataDir, const std::string& id) {
  store::Found f = store::FindRec(dataDir, store::POs, id);
  if (f.state == store::Found::Missing) return fail(ErrNotFound, "Purchase order " + id + " was not found.");
  // Tested before decoding, so that a failed read isn't reported as ErrUnreadable, which is for a
  // record that doesn't decode. The cause goes to stderr and stays out of the message.
  if (f.readError) {
    std::fprintf(stderr, "purchase order %s: can't be read: %s\n", id.c_str(), f.readError->message().c_str());
    return failMsg("Purchase order " + id + " couldn't be read right now, so nothing was changed. Try again in a moment.");
  }
  auto rec = f.state == store::Found::Readable ? store::DecodeMap(f.bytes) : Result<json::Value>(failMsg("not JSON"));
  if (!rec) return fail(ErrUnreadable, "Purchase order " + id + " can't be read, so nothing was changed.");
  return std::pair{std::move(*rec), std::move(f.rev)};
}

std::vector<std::string> listPOs(const std::string& dataDir) {
  std::vector<std::pair<int64_t, std::string>> keyed;
  if (auto list = store::List(dataDir, store::POs))
    for (auto& rec : *list)
      if (poID(rec.ID)) keyed.emplace_back(docno::docNoKey(std::string_view(rec.ID).substr(3)), std::move(rec.Data));
  // Equal keys keep the store's order. The key comes from the id without PO-, and the year
  // outweighs the number: PO-26-1000 comes before PO-25-1400.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.second));
  return out;
}

std::string posRev(const std::string& dataDir) {
  std::string stamp = store::Stamp(dataDir, store::POs);
  if (stamp.empty()) stamp = "0-0-0";
  std::string vendors = store::RevSizeTime(vendorsFileOf(dataDir));
  return stamp + "|" + (vendors.empty() ? "0" : vendors);
}

namespace {
std::optional<json::Value> priceList(const std::string& dataDir) {
  // A file that is missing, broken or not an object gives no price list, and poParts and poKeys
  // then return empty lists.
  auto b = store::Read(pricedocs::partsFile(dataDir));
  if (!b) return std::nullopt;
  auto v = json::parse(*b);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}
}  // namespace

std::vector<POPart> poParts(const std::string& dataDir) {
  std::vector<POPart> out;
  if (auto pl = priceList(dataDir))
    for (const auto& p : (*pl)["parts"].array())
      out.push_back({p.memberText("id"), p.memberText("name"), p.memberText("no"), p.memberText("hot")});
  return out;
}

std::vector<POKey> poKeys(const std::string& dataDir) {
  std::vector<POKey> out;
  if (auto pl = priceList(dataDir))
    for (const auto& k : (*pl)["keyTypes"].array()) out.push_back({k.memberText("id"), k.memberText("name")});
  return out;
}

std::string poMatch(const std::vector<POPart>& parts, std::string_view text, std::string_view no) {
  std::string_view n = text::trimSpace(no);
  // The number is tried on the whole list before any name, so it beats a name match earlier in the
  // list. A number that no part has falls through to the name.
  if (!n.empty())
    for (const auto& p : parts)
      if (text::equalFold(text::trimSpace(p.no), n)) return p.id;
  std::string_view t = text::trimSpace(text);
  for (const auto& p : parts)
    if (text::equalFold(text::trimSpace(p.name), t)) return p.id;
  return "";
}

std::string poKeyMatch(const std::vector<POKey>& keys, std::string_view text) {
  std::string_view t = text::trimSpace(text);
  for (const auto& k : keys)
    if (!k.id.empty() && text::equalFold(text::trimSpace(k.name), t)) return k.id;
  return "";
}

std::string poKeyText(std::string_view cut, std::string_view blank, std::string_view keyNo, std::string_view code,
                      double perBox, std::string_view unit) {
  std::string s;
  if (cut == "cut") {
    s = "Cut key";
    if (!blank.empty()) s += " - " + std::string(blank);
    if (!keyNo.empty()) s += " - key # " + std::string(keyNo);
    if (!code.empty()) s += " - code / reg # " + std::string(code);
    return s;
  }
  s = "Key blanks";
  if (!blank.empty()) s += " - " + std::string(blank);
  if (unit == "box") s += perBox > 0 ? " - box of " + pQtyTxt(perBox) : std::string(" - by the box");
  return s;
}

std::string pQtyTxt(double q) {
  char buf[64];
  if (q == std::floor(q) && std::fabs(q) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", q);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.2f", q);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point stops the loop above, so 10.001 goes from 10.00 to "10." and then to 10, with its
  // own zero kept.
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string vendorsFileOf(const std::string& dataDir) { return dataDir + "/zuriredu/vendors.json"; }

const Vendor* VendorFile::find(std::string_view id) const {
  // A vendor stored without an id has an empty one, so an empty search must not match it. The
  // pointer returned leads into vendors and holds only while that list is unchanged.
  if (id.empty()) return nullptr;
  for (const auto& v : vendors)
    if (v.id == id) return &v;
  return nullptr;
}

Result<VendorFile> decodeVendors(const json::Value& doc) {
  if (!doc.isObject()) return failMsg("not a vendors file");
  VendorFile f;
  // The members updated and by are checked for type but not kept; members not named in this
  // function are ignored.
  if (auto u = textMember(doc, "updated"); !u) return fail(u.error());
  if (auto b = textMember(doc, "by"); !b) return fail(b.error());
  const json::Value* list = doc.find("vendors");
  if (list != nullptr && !list->isNull()) {
    if (!list->isArray()) return failMsg("vendors is not a list");
    for (const auto& v : list->array()) {
      if (!v.isObject()) return failMsg("a vendor is not an object");
      Vendor out;
      // Ties each member name to its field, so a new text field needs a row here. The pointers
      // lead into out, which is why it is moved only after the loop.
      std::pair<std::string_view, std::string*> members[] = {
          {"id", &out.id},       {"name", &out.name},   {"contact", &out.contact},
          {"phone", &out.phone}, {"email", &out.email}, {"account", &out.account},
          {"notes", &out.notes}, {"terms", &out.terms}, {"payUrl", &out.payUrl}};
      for (auto& [key, dst] : members) {
        auto t = textMember(v, key);
        if (!t) return fail(t.error());
        *dst = std::move(*t);
      }
      f.vendors.push_back(std::move(out));
    }
  }
  auto part = idMap(doc, "part");
  if (!part) return fail(part.error());
  auto key = idMap(doc, "key");
  if (!key) return fail(key.error());
  f.part = std::move(*part);
  f.key = std::move(*key);
  return f;
}

VendorFile poVendorsLoad(const std::string& dataDir) {
  auto b = store::Read(vendorsFileOf(dataDir));
  // An empty result can also mean a file that failed to read or decode, so it doesn't prove that
  // there are no vendors.
  if (!b) return {};
  auto v = json::parse(*b);
  if (!v) return {};
  auto f = decodeVendors(*v);
  return f ? std::move(*f) : VendorFile{};
}

}  // namespace tessary::purchasing
