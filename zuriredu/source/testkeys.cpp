/*
 * Answers a POST that keeps, signs out or signs in a customer's test keys. The request is checked
 * first; then, under the record's lock, a copy of testKeys goes through the shared tkApply, and
 * only a real difference is backed up and written against the revision read. The answer carries
 * the record, its revision and a note.
 */
#include "zuriredu/source/testkeys.h"

#include <mutex>

#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/store/records.h"
#include "zuriredu/source/access/access.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"

namespace tessary::zuriredu {

void handleTestKeys(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  auto body = readBody(r, 8192);
  if (!body) return jsonError(w, 400, "bad request");
  auto v = json::parse(*body);
  if (!v || !v->isObject()) return jsonError(w, 400, "bad request");
  auto id = json::optString(*v, "id");
  auto act = json::optString(*v, "act");
  auto tech = json::optString(*v, "tech");
  auto order = json::optString(*v, "order");
  auto desc = json::optString(*v, "desc");
  auto has = json::optBool(*v, "has");
  // An empty outer optional refuses the request; an empty inner one means the member was left out.
  // The **id uses below rely on recordIDOK turning down "". has stays optional, so tkApply can
  // tell "not sent" from false.
  if (!id || !act || !tech || !order || !desc || !has || !text::recordIDOK(id->value_or(""))) {
    return jsonError(w, 400, "bad request");
  }
  TestKeyMove move{.act = act->value_or(""),
                   .tech = tech->value_or(""),
                   .order = order->value_or(""),
                   .by = "zuriredu",
                   .desc = desc->value_or(""),
                   .has = *has};
  // Who acts is the signed-in operator, never a name in the body.
  if (const auto* op = access::signedInOperator(r); op != nullptr && !op->name.empty()) move.by = op->name;

  // Held until the function returns, so the read, the move and the write happen under one lock.
  auto locks = lockForChange([&](const std::string& d) { return store::Lock(d, store::Systems, **id); });
  if (!locks) return answerLockFailure(w, locks.error());
  if (!locks->reachable) return answerUnreachable(w);
  const std::string& dir = locks->dir;
  store::Found got = store::FindRec(dir, store::Systems, **id);
  if (got.readError) return jsonError(w, 500, got.readError->message());
  std::optional<json::Value> rec;
  // Text that doesn't parse becomes null, which isn't an object, so it is answered as unreadable
  // and not as a missing customer.
  if (got.state == store::Found::Readable) rec = json::parse(got.bytes).value_or(json::Value());
  if (got.state == store::Found::Unreadable || (rec && !rec->isObject())) {
    return answerUnreadable(w, 409, got.rev, store::UnreadableSentence("Customer record " + **id, "systems/" + **id + ".json"));
  }
  if (!rec) return jsonError(w, 404, "That customer isn't on file.");

  auto now = tessary::now();
  json::Value tk = (*rec)["testKeys"];
  const json::Value before = tk;
  auto note = tkApply(tk, move, now);
  if (!note) return jsonError(w, 400, note.error());
  std::string bytes = got.bytes;
  std::string rev = got.rev;
  // A move that changes nothing (keys already in) is answered alike but writes nothing.
  if (tk != before) {
    rec->set("testKeys", std::move(tk));
    rec->set("updated", timefmt::formatUtcMillis(now));
    bytes = json::encode(*rec);
    // Must come before Put, while the file still holds the old record.
    store::BackupRec(dir, store::Systems, **id, 30);
    auto put = store::Put(dir, store::Systems, **id, bytes, got.rev);
    if (!put) return jsonError(w, put.error().is(ErrConflict) ? 409 : 500, put.error().message());
    rev = *put;
  }
  // bytes is the text just written, or the stored text when nothing changed, so data matches the
  // file.
  json::Writer out;
  out.beginObject().key("data").raw(bytes).member("rev", rev).member("note", *note).endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::zuriredu
