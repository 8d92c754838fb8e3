/*
 * Serves the key types held in the price list file. A GET or HEAD reads the file without a lock
 * and shapes it with ktOut. A PUT checks the body, takes the in-process mutex and then the record
 * lock, reads the whole document, changes a copy of its keyTypes array, and puts that back before
 * writing. addKeyType and setPrice return a refusal sentence with a status; an empty sentence
 * means the change was made, so a refused request ends before anything is written.
 */
#include "masterkey/source/keytypes.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/datadir.h"
#include "masterkey/source/readers.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timetext.h"
#include "shared/pricedocs/pricedocs.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/store/seams.h"

namespace tessary::masterkey {
namespace {

// That is 65,536 bytes; a longer body fails to read and is answered 400 "invalid data".
constexpr std::size_t kMaxBody = 64 << 10;
constexpr int kBackupDays = 30;
// Counted in bytes after trimming, so letters that take several bytes in UTF-8 reach the limit
// sooner.
constexpr std::size_t kMaxName = 120;
constexpr std::int64_t kMaxPrice = 100'000'000;  // a million dollars, in cents

const char* const kUnreadable = "Tessary Zuriredu's price list could not be read - try again.";
const char* const kCheckPrice = "Check the price.";

// A sent price: none (null or absent) or whole cents from 0 to a million dollars. Anything else,
// a fraction, a text or a number written with an exponent included, is refused.
struct Price {
  // Tells a refused price from no price, since cents is empty in both cases.
  bool ok = false;
  std::optional<std::int64_t> cents;
};
// Works on the digits as sent, so no floating-point rounding comes in: "450" gives 450, while
// "12.5", "1e2" and "-1" are refused at their first character that isn't a digit.
Price ktPrice(const json::Value* v) {
  if (v == nullptr || v->isNull()) return {.ok = true};
  if (!v->isNumber()) return {};
  const std::string& t = v->numberText();
  // Nine digits are enough for the limit of 100000000 and keep n at 999,999,999 or less, so the
  // loop can't overflow.
  if (t.empty() || t.size() > 9) return {};
  std::int64_t n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return {};
    n = n * 10 + (c - '0');
  }
  if (n > kMaxPrice) return {};
  return {.ok = true, .cents = n};
}

json::Value priceValue(const Price& p) { return p.cents ? json::Value(*p.cents) : json::Value(nullptr); }

// The id is "kt" and the clock's nanoseconds since its epoch in hex, at most 16 digits, so it fits
// the buffer with room to spare.
std::string newId() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now().time_since_epoch()).count();
  char buf[32];
  std::snprintf(buf, sizeof buf, "kt%llx", static_cast<unsigned long long>(ns));
  return buf;
}

// Folds ASCII letters only; other bytes pass unchanged, so names that differ in the case of an
// accented letter count as different.
std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Refusals are plain text: the web app shows them as they come.
void refuse(web::ResponseWriter& w, std::string_view text, int status) { web::error(w, text, status); }

void answerDoc(web::ResponseWriter& w, const json::Value* doc, const std::string& rev) {
  jsonOutText(w, 200, ktOut(doc, rev));
}

// Adds the key type in `add`; "" or the refusal's sentence, with its status.
std::string addKeyType(json::Value& doc, json::Array& list, const json::Value& add, const std::string& moment,
                       const std::string& who, int& status) {
  const json::Value* nameV = add.find("name");
  std::string name(text::trimAscii(nameV != nullptr && nameV->isString() ? nameV->str() : std::string()));
  // Holds for the name and price refusals below; only a duplicate name replaces it with 409.
  status = 400;
  if (name.empty() || name.size() > kMaxName) return "Type a name for the key type.";
  // Both sides are trimmed and lowered, so "standard " collides with a stored "Standard". This
  // runs before the price check: a duplicate name with a bad price is answered 409.
  for (const auto& e : list) {
    const json::Value* n = e.isObject() ? e.find("name") : nullptr;
    if (n != nullptr && lowered(text::trimAscii(kiStr(*n))) == lowered(name)) {
      status = 409;
      return "\"" + name + "\" is already on the list.";
    }
  }
  Price p = ktPrice(add.find("price"));
  if (!p.ok) return kCheckPrice;
  json::Value kt = json::Value::newObject();
  std::string id = newId();
  kt.set("id", id);
  kt.set("name", name);
  kt.set("desc", "");
  kt.set("price", priceValue(p));
  kt.set("added", moment);
  kt.set("by", who);
  // Without a price there are no stamps, and ktOut then answers null for both.
  if (p.cents) {
    kt.set("priceAt", moment);
    kt.set("priceBy", who);
  }
  list.push_back(std::move(kt));
  // Only a missing or empty default is filled. A default stored as the number 7 reads as "7" and
  // stays.
  const json::Value* def = doc.find("defaultKeyType");
  if (def == nullptr || kiStr(*def).empty()) doc.set("defaultKeyType", id);
  return "";
}

std::string setPrice(json::Array& list, const json::Value& body, const std::string& moment, const std::string& who,
                     int& status) {
  // The price is checked before the id is looked up, so a bad price is answered 400 even for an
  // unknown key type.
  status = 400;
  Price p = ktPrice(body.find("price"));
  if (!p.ok) return kCheckPrice;
  const json::Value* idV = body.find("id");
  std::string id = idV != nullptr && idV->isString() ? idV->str() : std::string();
  bool hit = false;
  for (auto& e : list) {
    const json::Value* eid = e.isObject() ? e.find("id") : nullptr;
    // An empty id matches nothing, so a body without an id can't change an entry whose own id is
    // empty. The loop goes on after a hit: entries sharing an id are changed together.
    if (id.empty() || eid == nullptr || kiStr(*eid) != id) continue;
    e.set("price", priceValue(p));
    // Clearing a price is stamped too, unlike adding a key type without one.
    e.set("priceAt", moment);
    e.set("priceBy", who);
    hit = true;
  }
  status = 404;
  return hit ? "" : "That key type was removed in Tessary Zuriredu.";
}

void putKeyTypes(web::ResponseWriter& w, web::Request& r) {
  r.limitBody(static_cast<int64_t>(kMaxBody));
  auto body = r.readAll();
  if (!body) return refuse(w, "invalid data", 400);
  auto sent = json::parse(*body);
  if (!sent || !sent->isObject()) return refuse(w, "invalid data", 400);

  // Taken after the body is read and parsed, so a slow sender doesn't hold up other saves. It
  // keeps out threads of this program; the record lock below keeps out other programs.
  std::lock_guard lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return refuse(w, "The data folder can't be reached.", 503);
  std::string file = pricedocs::partsFile(dir);
  // The dispatch program's price list saves take the same lock: neither write is lost.
  auto held = store::LockRecordPath(dir, file);
  if (!held) return refuse(w, held.error().message(), held.error().is(ErrBusy) ? 409 : 500);

  json::Value doc;
  auto bytes = store::Read(file);
  if (bytes) {
    auto v = json::parse(*bytes);
    // A file that is there but isn't a JSON object is refused, not replaced, so its contents stay
    // for repair.
    if (!v || !v->isObject()) return refuse(w, kUnreadable, 500);
    doc = std::move(*v);
  } else if (bytes.error().is(ErrNotFound)) {
    // Only a missing file starts a new document; after another read error, writing one would wipe
    // out the price list.
    doc = json::Value::newObject();
    doc.set("parts", json::Value::newArray());
    doc.set("hidden", json::Value::newArray());
  } else {
    return refuse(w, kUnreadable, 500);
  }

  const json::Value* old = doc.find("keyTypes");
  // A copy, because addKeyType may set a member on doc while the list is being changed.
  json::Array list = old != nullptr && old->isArray() ? old->array() : json::Array{};
  // One moment serves the whole change, so "added" and "priceAt" of a new key type are equal.
  std::string moment = timefmt::rfc3339Local(now());
  std::string who = ktWho(store::hostName());
  const json::Value* add = sent->find("add");
  int status = 0;
  // An "add" that isn't null wins over "id" and "price" in the same body. One that isn't an object
  // gets the missing-name refusal.
  std::string refusal = add != nullptr && !add->isNull() ? (add->isObject() ? addKeyType(doc, list, *add, moment, who, status)
                                                                            : (status = 400, "Type a name for the key type."))
                                                         : setPrice(list, *sent, moment, who, status);
  if (!refusal.empty()) return refuse(w, refusal, status);
  doc.set("keyTypes", json::Value(std::move(list)));

  std::string out = json::encode(doc, {.indent = 1, .escapeHtml = false});
  if (auto st = store::MkdirAll(dir + "/zuriredu"); !st) return refuse(w, st.error().message(), 500);
  // Must come before the write, while the file still has its former contents.
  store::Backup(dir, file, kBackupDays);
  auto rev = store::WriteAtomicRev(file, out, "bitwell");
  if (!rev) return refuse(w, rev.error().message(), 500);
  answerDoc(w, &doc, *rev);
}

}  // namespace

std::string ktWho(const std::string& host) { return host.empty() ? "Key shop" : "Key shop (" + host + ")"; }

// Gives six members in a fixed order, with null for a missing one. Others, such as "added" and
// "by", stay in the file and aren't sent.
std::string ktOut(const json::Value* doc, const std::string& rev) {
  json::Writer out;
  out.beginObject().key("keyTypes").beginArray();
  const json::Value* list = doc != nullptr ? doc->find("keyTypes") : nullptr;
  if (list != nullptr && list->isArray()) {
    for (const auto& e : list->array()) {
      // Entries that aren't objects are skipped, so positions in the answer can differ from those
      // in the file.
      if (!e.isObject()) continue;
      out.beginObject();
      for (const char* m : {"id", "name", "desc", "price", "priceAt", "priceBy"}) {
        const json::Value* v = e.find(m);
        out.key(m);
        if (v == nullptr) {
          out.null();
        } else {
          out.value(*v);
        }
      }
      out.endObject();
    }
  }
  out.endArray();
  const json::Value* def = doc != nullptr ? doc->find("defaultKeyType") : nullptr;
  out.member("defaultKeyType", def != nullptr ? kiStr(*def) : std::string());
  out.member("rev", rev).endObject();
  return out.take();
}

void handleKeyTypes(web::ResponseWriter& w, web::Request& r) {
  if (r.method == "GET" || r.method == "HEAD") {
    // No lock and no folder test: an unreachable folder reads as no price list.
    std::string file = pricedocs::partsFile(dataDir());
    // Without a document the answer has no key types and an empty revision, not an error.
    std::optional<json::Value> doc = kiRead(file);
    return answerDoc(w, doc ? &*doc : nullptr, doc ? store::Rev(file) : std::string());
  }
  if (r.method == "PUT") return putKeyTypes(w, r);
  refuse(w, "method not allowed", 405);
}

}  // namespace tessary::masterkey
