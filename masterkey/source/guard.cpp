#include "masterkey/source/guard.h"

#include <string>

#include "masterkey/source/appstate.h"
#include "masterkey/source/bwsession.h"
#include "shared/webguard/webguard.h"

namespace tessary::masterkey {
namespace {

bool hostAllowed(const std::string& host) {
  std::string p = ":" + std::to_string(port());
  return host == "127.0.0.1" + p || host == "localhost" + p;
}

}  // namespace

web::Handler front(web::Handler routes) {
  return [routes = std::move(routes)](web::ResponseWriter& w, web::Request& r) {
    // Only pages of this program on this computer: another site's page can't name the host, and
    // can't set the header without the browser asking first.
    if (!hostAllowed(r.host)) return web::error(w, "forbidden", 403);
    if (r.method != "GET" && r.method != "HEAD" && r.headers.get("X-WDL") != "1") {
      return web::error(w, "forbidden", 403);
    }
    w.header().set("Cache-Control", "no-store");
    if (!bwGate(w, r)) return;
    routes(w, r);
  };
}

web::Handler handlerChain(web::Handler routes) {
  return webguard::Wrap(front(std::move(routes)), webguard::kBodyLimit);
}

}  // namespace tessary::masterkey
