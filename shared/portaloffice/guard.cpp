/*
 * Holds the checks and answers shared by the office's portal routes. guarded wraps a handler so
 * that the header and the data folder are checked before it runs, and objectBody, badRequest and
 * answer cover the usual path from request to reply.
 */
#include "shared/portaloffice/guard.h"

#include "shared/portalfolder/portalfolder.h"
#include "shared/store/ops.h"
#include "shared/web/jsonio.h"

namespace tessary::portaloffice {

web::Handler guarded(const web::Host& host, web::Handler h, bool bare) {
  return [host, h = std::move(h), bare](web::ResponseWriter& w, web::Request& r) {
    // The header is checked before the folder, so a request without it gets 400 even while the
    // folder is unreachable.
    if (!bare && r.headers.get("X-WDL") != "1") return badRequest(w);
    if (!store::IsFolder(host.dir(r))) return web::jsonError(w, 503, kUnreachable, host.form);
    h(w, r);
  };
}

// A body that can't be read, JSON that doesn't parse and JSON that isn't an object all give
// nullopt, so callers need only one refusal.
std::optional<json::Value> objectBody(web::Request& r, std::size_t max) {
  auto body = web::readBody(r, max);
  if (!body) return std::nullopt;
  auto v = json::parse(*body);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

void badRequest(web::ResponseWriter& w) { web::error(w, "bad request", 400); }

void answer(const web::Host& host, web::ResponseWriter& w, int status, const json::Value& v) {
  web::writeJson(w, status, v, host.form);
}

// The message's own id becomes the file name, so it must be set and fit for a path.
Status writeMessage(const std::string& dataDir, std::string_view account, const json::Value& msg,
                    const std::string& tag) {
  return portalfolder::writeFile(portalfolder::msgsDir(dataDir, account) + "/" + msg.memberText("id") + ".json",
                                 portalfolder::encodeFile(msg), tag);
}

}  // namespace tessary::portaloffice
