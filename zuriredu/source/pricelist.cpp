#include "zuriredu/source/pricelist.h"

#include <mutex>
#include <shared_mutex>

#include "shared/pricedocs/pricedocs.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"

namespace tessary::zuriredu {
namespace {

constexpr std::size_t kMaxBody = 8 << 20;
constexpr int kBackupDays = 30;

struct Doc {
  std::string (*file)(const std::string&);
  std::string_view fallback;  // data when there is no file, or it isn't JSON
  const char* what;           // names the file in the unreadable sentence
  bool byFromSession;         // `by` inside the document names the signed-in operator
};

constexpr Doc kParts{pricedocs::partsFile, pricedocs::kDefaultParts, "The price list", false};
constexpr Doc kCosts{pricedocs::costsFile, "{}", "The costs file", true};

void answerGet(web::ResponseWriter& w, const Doc& doc) {
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  std::string file = doc.file(dir);
  jsonOutText(w, 200, pricedocs::docAnswer(pricedocs::readCurrent(file).stored, store::Rev(file), doc.fallback));
}

// The sent bytes, unless `by` must be set to who saves: then the document re-encoded with it.
std::string bytesToStore(const Doc& doc, pricedocs::DocPut& put, const std::string& who) {
  if (!doc.byFromSession) return std::move(put.raw);
  const json::Value* by = put.data.find("by");
  if (by != nullptr && by->isString() && by->str() == who) return std::move(put.raw);
  put.data.set("by", who);
  return json::encode(put.data, {.escapeHtml = false});
}

void answerPut(web::ResponseWriter& w, web::Request& r, const Doc& doc) {
  auto put = pricedocs::readDocPut(r, kMaxBody);
  if (!put) return web::error(w, "invalid data", 400);
  // Another office computer or the field program may save the same file: the revision test and
  // the write happen under the file's store lock.
  auto locks = lockForChange([&](const std::string& d) { return store::LockRecordPath(d, doc.file(d)); });
  if (!locks) return answerLockFailure(w, locks.error());
  if (!locks->reachable) return answerUnreachable(w);
  const std::string& dir = locks->dir;
  std::string file = doc.file(dir);
  std::string current = store::Rev(file);
  pricedocs::Current cur = pricedocs::readCurrent(file);
  if (current != put->rev) return jsonOutText(w, 409, pricedocs::docAnswer(cur.stored, current, doc.fallback));
  if (cur.unreadable) return jsonError(w, 500, pricedocs::unreadableSentence(doc.what));
  std::string bytes = bytesToStore(doc, *put, actingName(r));
  if (auto st = store::MkdirAll(dir + "/zuriredu"); !st) return web::error(w, st.error().message(), 500);
  store::Backup(dir, file, kBackupDays);
  auto rev = store::WriteAtomicRev(file, bytes, "zuriredu");
  if (!rev) return web::error(w, rev.error().message(), 500);
  json::Writer out;
  out.beginObject().member("rev", *rev).endObject();
  jsonOutText(w, 200, out.str());
}

void handleDoc(web::ResponseWriter& w, web::Request& r, const Doc& doc) {
  if (r.method == "GET" || r.method == "HEAD") return answerGet(w, doc);
  if (r.method == "PUT") return answerPut(w, r, doc);
  web::error(w, "method not allowed", 405);
}

}  // namespace

void handleParts(web::ResponseWriter& w, web::Request& r) { handleDoc(w, r, kParts); }
void handleCosts(web::ResponseWriter& w, web::Request& r) { handleDoc(w, r, kCosts); }

}  // namespace tessary::zuriredu
