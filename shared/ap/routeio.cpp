/*
 * Holds the steps the bill routes share; when dirOK says no it has already answered, while
 * readJsonBody leaves the answer to its caller.
 */
#include "shared/ap/routeio.h"

#include "shared/ap/save.h"
#include "shared/store/ops.h"
#include "shared/web/jsonio.h"

namespace tessary::ap {

void plainBad(web::ResponseWriter& w) { web::error(w, "bad request", 400); }

bool dirOK(web::ResponseWriter& w, const web::Host& host, const std::string& dir) {
  auto info = store::fsStat(dir);
  // An empty path is refused even if the stat succeeds, and the host can still call an existing
  // folder unreachable.
  if (!dir.empty() && info && info->isDir && host.unreachableText(dir).empty()) return true;
  web::jsonError(w, 503, kApUnreachable, host.form);
  return false;
}

std::optional<json::Value> readJsonBody(web::Request& r, std::size_t max) {
  auto body = web::readBody(r, max);
  if (!body) return std::nullopt;
  auto v = json::parse(*body);
  if (!v) return std::nullopt;
  return std::move(*v);
}

void answerRefusal(const web::Host& host, web::ResponseWriter& w, const Error& e) {
  if (e.is(ErrBusy) || e.is(ErrUnreadable)) return web::jsonError(w, 409, e.message(), host.form);
  if (e.is(ErrNotFound)) return web::jsonError(w, 404, e.message(), host.form);
  if (e.is(ErrApRead)) return web::jsonError(w, 503, e.message(), host.form);
  // Every other error is a 400; dup is true just for ErrDuplicate, so the caller can tell that
  // case apart.
  json::Writer out;
  out.beginObject().member("error", e.message()).member("dup", e.is(ErrDuplicate)).endObject();
  web::writeJsonText(w, 400, out.take(), host.form);
}

}  // namespace tessary::ap
