#include "masterkey/source/storage.h"

#include <mutex>

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/datadir.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/custrules/custrules.h"
#include "shared/quotes/quote.h"
#include "shared/json/json.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/path.h"
#include "shared/store/records.h"
#include "shared/docno/docno.h"

namespace tessary::masterkey {
namespace {

constexpr size_t kSystemLimit = size_t{200} << 20;
constexpr size_t kDocLimit = size_t{20} << 20;
constexpr int kKeepDays = 30;

// A change request: the revision the sender last loaded and the new document's bytes as sent.
struct Change {
  std::string rev;
  std::string data;
};

// Reads {rev, data}; answers 400 "invalid data" itself and returns false when it isn't one. A
// body over the limit is refused the same way rather than cut.
bool readChange(web::ResponseWriter& w, web::Request& r, size_t limit, Change& out) {
  r.limitBody(static_cast<int64_t>(limit));
  auto body = r.readAll();
  if (!body) return web::error(w, "invalid data", 400), false;
  auto v = json::parse(*body);
  if (!v || !v->isObject()) return web::error(w, "invalid data", 400), false;
  auto rev = json::optString(*v, "rev");
  auto data = json::rawMember(*body, *v, "data");
  if (!rev || !data) return web::error(w, "invalid data", 400), false;
  out.rev = rev->value_or("");
  out.data = std::string(*data);
  return true;
}

void answerRev(web::ResponseWriter& w, const std::string& rev) {
  json::Writer out;
  out.beginObject().member("rev", rev).endObject();
  jsonOutText(w, 200, out.str());
}

// What a key system, work order or the specifications are called where they can't be read.
std::string unreadableRec(const store::Coll& c, const std::string& id) {
  std::string what = c == store::Orders ? "Work order " + id : "Key system " + id;
  return store::UnreadableSentence(what, c.Dir + "/" + id + ".json");
}
const std::string kUnreadableDSettings =
    store::UnreadableSentence("The Zuriredu settings", "zuriredu/settings.json");

// 409 (or 200 for a read) with what is stored now: the document, none, or that it can't be read.
void answerFound(web::ResponseWriter& w, int status, const store::Found& cur, const std::string& unreadable) {
  if (cur.readError && cur.state == store::Found::Unreadable) {
    return web::error(w, cur.readError->message(), 500);
  }
  if (cur.state == store::Found::Unreadable) return answerUnreadable(w, status, cur.rev, unreadable);
  jsonOutText(w, status, dataRevJSON(&cur.bytes, cur.rev));
}

void answerRecord(web::ResponseWriter& w, int status, const std::string& dir, const store::Coll& c,
                  const std::string& id) {
  answerFound(w, status, store::FindRec(dir, c, id), unreadableRec(c, id));
}

void answerFile(web::ResponseWriter& w, int status, const std::string& path, const std::string& unreadable) {
  answerFound(w, status, store::FindFile(path), unreadable);
}

// Saves one record after the revision check, the day's backup and the store's expected-revision
// write; data is what gets stored.
void saveRecord(web::ResponseWriter& w, const std::string& dir, const store::Coll& c, const std::string& id,
                const std::string& sentRev, const std::string& data, bool withData) {
  store::BackupRec(dir, c, id, kKeepDays);
  auto put = store::Put(dir, c, id, data, sentRev);
  if (!put) {
    if (put.error().is(ErrConflict)) return answerRecord(w, 409, dir, c, id);
    return web::error(w, put.error().message(), 500);
  }
  json::Writer out;
  out.beginObject().member("rev", *put);
  if (withData) out.key("data").raw(data);
  out.endObject();
  jsonOutText(w, 200, out.str());
}

void deleteSystem(web::ResponseWriter& w, const std::string& dir, const std::string& id,
                  const std::string& sent) {
  // The record's lock keeps other writers out between the check and the removal.
  auto held = store::Lock(dir, store::Systems, id);
  if (!held) return answerLockFailure(w, held.error());
  // A record whose bytes don't decode is kept for whoever can mend it; one the disk can't read
  // goes on to the removal, which reports its own failure.
  store::Found cur = store::FindRec(dir, store::Systems, id);
  if (cur.state == store::Found::Unreadable && !cur.readError) {
    return answerFound(w, 409, cur, unreadableRec(store::Systems, id));
  }
  if (store::RevOf(dir, store::Systems, id) != sent) return answerRecord(w, 409, dir, store::Systems, id);
  store::BackupRec(dir, store::Systems, id, kKeepDays);
  if (auto st = store::Delete(dir, store::Systems, id); !st && !st.error().is(ErrNotFound)) {
    return web::error(w, st.error().message(), 500);
  }
  jsonOutText(w, 200, R"({"ok":true})");
}

// The refusal of a new key order for a customer whose signature card lists names while the
// caller's identity is not ticked as checked, or "" when the order may be written. The page asks
// the same; this holds for every writer of a new order.
std::string unverifiedKeyOrder(const std::string& dir, std::string_view sent) {
  auto order = json::parse(sent);
  if (!order || !order->isObject() || ((*order)["verified"].isBool() && (*order)["verified"].asBool())) return "";
  const json::Value& keys = (*order)["keys"];
  bool any = false;
  for (size_t i = 0; keys.isArray() && i < keys.size(); ++i) {
    const json::Value& k = keys.at(i);
    any = any || !text::trimSpace(k["symbol"].str()).empty() || !text::trimSpace(k["desc"].str()).empty();
  }
  if (!any) return "";
  auto names = custrules::sigCardNames(dir, (*order)["systemId"].str());
  if (names.empty()) return "";
  std::string who(text::trimSpace((*order)["caller"]["name"].str()));
  std::string shown = who.empty() ? "the caller" : who;
  std::string sentence = "Restricted system: verify " + shown + "'s identity (ID / authorization) and tick "
                         "\"Caller's identity verified\" before placing the key order.";
  bool listed = false;
  for (const auto& n : names) listed = listed || quotes::sameFold(n, who);
  if (!who.empty() && !listed) sentence += " " + who + " is not on the signature card - they need written authorization.";
  return sentence;
}

}  // namespace

const std::string& unreadableSpecs() {
  static const std::string sentence = store::UnreadableSentence("The platform specs", "specs.json");
  return sentence;
}

std::string keyOrderOnSave(std::string_view sent, const std::string& stored) {
  auto order = json::parse(sent);
  if (!order || !order->isObject() || order->find("invoice") != nullptr) return std::string(sent);
  auto old = store::DecodeMap(stored);
  if (!old) return std::string(sent);
  const json::Value* invoice = old->find("invoice");
  if (invoice == nullptr || invoice->isNull()) return std::string(sent);
  order->set("invoice", *invoice);
  auto encoded = store::EncodeJSON(*order);
  return encoded ? *encoded : std::string(sent);
}

Result<std::string> putFile(const std::string& path, std::string_view data, std::string_view ifRev) {
  // The file as a record of its own folder, so the store's checked write guards it.
  std::string folder = store::dirName(path);
  std::string name = store::baseName(path);
  if (!name.ends_with(".json")) return fail(Error::msg("not a JSON file: " + path));
  store::Coll c{"files", store::baseName(folder)};
  return store::Put(store::dirName(folder), c, name.substr(0, name.size() - 5), data, ifRev);
}

void handleSystem(web::ResponseWriter& w, web::Request& r) {
  std::string id = r.query("id");
  if (!text::recordIDOK(id)) return web::error(w, "bad id", 400);
  Change change;
  if (r.method == "PUT" && !readChange(w, r, kSystemLimit, change)) return;
  if (r.method != "GET" && r.method != "PUT" && r.method != "DELETE") {
    return web::error(w, "method not allowed", 405);
  }
  std::lock_guard lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  if (r.method == "GET") return answerRecord(w, 200, dir, store::Systems, id);
  if (r.method == "DELETE") return deleteSystem(w, dir, id, r.query("rev"));
  // A record that is there but can't be read is never saved over, whatever revision came back.
  store::Found cur = store::FindRec(dir, store::Systems, id);
  if (cur.state == store::Found::Unreadable || cur.rev != change.rev) {
    return answerFound(w, 409, cur, unreadableRec(store::Systems, id));
  }
  saveRecord(w, dir, store::Systems, id, change.rev, change.data, false);
}

void handleSpecs(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "PUT") return web::error(w, "method not allowed", 405);
  Change change;
  if (!readChange(w, r, kDocLimit, change)) return;
  std::lock_guard lock(storeMu());
  std::string dir = dataDir();
  std::string file = dir + "/specs.json";
  store::Found cur = store::FindFile(file);
  if (cur.state == store::Found::Unreadable || cur.rev != change.rev) return answerFound(w, 409, cur, unreadableSpecs());
  store::Backup(dir, file, kKeepDays);
  // Checked again at the write: another computer's save in between is never overwritten.
  auto put = putFile(file, change.data, change.rev);
  if (!put) {
    if (put.error().is(ErrConflict)) return answerFile(w, 409, file, unreadableSpecs());
    return web::error(w, put.error().message(), 500);
  }
  answerRev(w, *put);
}

void handleOrder(web::ResponseWriter& w, web::Request& r) {
  std::string id = r.query("id");
  if (!text::recordIDOK(id)) return web::error(w, "bad id", 400);
  if (r.method != "GET" && r.method != "PUT") return web::error(w, "method not allowed", 405);
  Change change;
  if (r.method == "PUT" && !readChange(w, r, kDocLimit, change)) return;
  std::lock_guard lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  if (r.method == "GET") return answerRecord(w, 200, dir, store::Orders, id);
  store::Found cur = store::FindRec(dir, store::Orders, id);
  if (cur.state == store::Found::Unreadable || cur.rev != change.rev) {
    return answerFound(w, 409, cur, unreadableRec(store::Orders, id));
  }
  if (cur.state != store::Found::Readable) {
    if (std::string no = unverifiedKeyOrder(dir, change.data); !no.empty()) return web::error(w, no, 400);
  }
  std::string data = cur.state == store::Found::Readable ? keyOrderOnSave(change.data, cur.bytes) : change.data;
  saveRecord(w, dir, store::Orders, id, change.rev, data, true);
}

void handleNextNo(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string kind = r.query("kind");
  if (kind != "wo" && kind != "inv") return web::error(w, "bad kind", 400);
  std::string dir = dataDir();
  if (!dirReachable(dir)) return web::error(w, "The data folder can't be reached right now.", 503);
  std::string order = r.query("order");
  Result<std::string> no = kind == "inv" && !order.empty()
                               ? docno::invoiceNoFor(dir, order, r.query("id"))
                               : docno::claimDocNo(dir, kind, [&](const std::string& n) {
                                   return kind == "wo" && store::Has(dir, store::Orders, "o" + n);
                                 });
  if (!no) return web::error(w, no.error().message(), 500);
  json::Writer out;
  out.beginObject().member("no", *no).endObject();
  jsonOutText(w, 200, out.str());
}

namespace {

// A document the dispatch program owns and this program only reads: {data, rev}, data being the
// file's JSON, or fallback when the file is missing or doesn't decode. A change is refused with
// the sentence that says where it is made.
void readOnlyDocument(web::ResponseWriter& w, web::Request& r, std::string_view name, std::string_view fallback,
                      std::string_view refusal) {
  if (r.method != "GET" && r.method != "HEAD") return web::error(w, refusal, 405);
  std::lock_guard lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  std::string path = dir + "/zuriredu/" + std::string(name);
  std::string rev = store::Rev(path);
  auto got = store::Read(path);
  std::string data = got && json::parse(*got) ? *got : std::string(fallback);
  jsonOutText(w, 200, dataRevJSON(&data, rev));
}

}  // namespace

void handleParts(web::ResponseWriter& w, web::Request& r) {
  readOnlyDocument(w, r, "parts.json", R"({"parts":[],"hidden":[]})",
                   "Prices are changed in Tessary Zuriredu (Settings > Pricing).");
}

void handleVendors(web::ResponseWriter& w, web::Request& r) {
  readOnlyDocument(w, r, "vendors.json", "{}",
                   "Vendors are set up in Tessary Zuriredu (Settings > Purchase orders).");
}

void handleDSettings(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "GET") return web::error(w, "method not allowed", 405);
  std::lock_guard lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  answerFile(w, 200, dir + "/zuriredu/settings.json", kUnreadableDSettings);
}

}  // namespace tessary::masterkey
