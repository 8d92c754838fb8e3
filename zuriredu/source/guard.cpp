/*
 * Decides whether a request may reach the route table. handlerChain puts the web guard outermost;
 * inside it dispatchGuard tests the connection and host, then the X-WDL header, then the
 * office-only routes, the permission check and the change-log step. The first refusal answers the
 * request and ends it, so a later step sees just what the earlier ones let through.
 */
#include "zuriredu/source/guard.h"

#include <string>

#include "shared/webguard/webguard.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/housekeeping.h"
#include "zuriredu/source/remote.h"

namespace tessary::zuriredu {
namespace {

constexpr const char* kForbidden = "forbidden";

// The port is part of the match: with port 8080, "localhost:8080" passes and a bare "localhost"
// doesn't.
bool hostAllowed(const std::string& host) {
  std::string p = ":" + std::to_string(port());
  return host == "127.0.0.1" + p || host == "localhost" + p;
}

// Over the remote listener, routes that only the office PC may use.
bool refuseOfficeOnly(web::ResponseWriter& w, const web::Request& r) {
  // Tested ahead of the GET exemption below, so quitting is refused for every method.
  if (r.path == "/api/quit") {
    jsonError(w, 403,
              "Quit only works on the office PC - this device just closes its tab. (Sign out is under "
              "\xF0\x9F\x91\xA4 at the top right.)");
    return true;
  }
  if (r.method == "GET") return false;
  if (r.path == "/api/remote") {
    jsonError(w, 403, "Opening Zuriredu from other devices is turned on or off on the office PC itself.");
    return true;
  }
  if (r.path == "/api/datadir") {
    jsonError(w, 403, "The data folder is changed on the office PC itself.");
    return true;
  }
  return false;
}

}  // namespace

web::Handler dispatchGuard(web::Handler routes, ChainSteps steps) {
  return [routes = std::move(routes), steps = std::move(steps)](web::ResponseWriter& w, web::Request& r) {
    if (r.tls) {
      if (!remoteOn() || !remoteClientOK(r) || !remoteHostOK(r)) return web::error(w, kForbidden, 403);
      w.header().set("Strict-Transport-Security", "max-age=31536000");
    } else if (!hostAllowed(r.host)) {
      return web::error(w, kForbidden, 403);
    }
    // A plain HTML form on another site can't send a custom header, so its POST stops here.
    if (r.method != "GET" && r.method != "HEAD" && r.headers.get("X-WDL") != "1") {
      return web::error(w, kForbidden, 403);
    }
    w.header().set("Cache-Control", "no-store");
    if (r.tls && refuseOfficeOnly(w, r)) return;
    if (steps.permCheck && !steps.permCheck(w, r)) return;
    if (steps.audit) return steps.audit(routes, w, r);
    routes(w, r);
  };
}

web::Handler handlerChain(web::Handler routes, ChainSteps steps) {
  return webguard::Wrap(dispatchGuard(std::move(routes), std::move(steps)), webguard::kBodyLimit);
}

}  // namespace tessary::zuriredu
