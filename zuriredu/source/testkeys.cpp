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

  auto locks = lockForChange([&](const std::string& d) { return store::Lock(d, store::Systems, **id); });
  if (!locks) return answerLockFailure(w, locks.error());
  if (!locks->reachable) return answerUnreachable(w);
  const std::string& dir = locks->dir;
  auto got = store::GetRev(dir, store::Systems, **id);
  if (!got && !got.error().is(ErrNotFound)) return jsonError(w, 500, got.error().message());
  std::optional<json::Value> rec;
  if (got) rec = json::parse(got->first).value_or(json::Value());
  if (!rec || !rec->isObject()) return jsonError(w, 404, "That customer isn't on file.");

  auto now = tessary::now();
  json::Value tk = (*rec)["testKeys"];
  auto note = tkApply(tk, move, now);
  if (!note) return jsonError(w, 400, note.error());
  rec->set("testKeys", std::move(tk));
  rec->set("updated", timefmt::formatUtcMillis(now));
  std::string bytes = json::encode(*rec);
  store::BackupRec(dir, store::Systems, **id, 30);
  auto put = store::Put(dir, store::Systems, **id, bytes, got->second);
  if (!put) return jsonError(w, put.error().is(ErrConflict) ? 409 : 500, put.error().message());
  json::Writer out;
  out.beginObject().key("data").raw(bytes).member("rev", *put).member("note", *note).endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::zuriredu
