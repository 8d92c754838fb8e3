#include "field/source/info.h"

#include <mutex>

#include "field/source/appstate.h"
#include "field/source/auth.h"
#include "field/source/config.h"
#include "field/source/front.h"

namespace tessary::field {
namespace {

int64_t lockSeconds(int64_t configured) {
  for (int64_t ok : {10, 60, 300, 900, 1800, 3600}) {
    if (configured == ok) return ok;
  }
  return 60;
}

}  // namespace

void handleInfo(web::ResponseWriter& w, web::Request& r) {
  bool anyPin = false;
  json::Value lock = json::Value::newObject();
  {
    std::lock_guard held(cfgMu());
    for (const auto& [name, t] : cfg().techs) anyPin = anyPin || (!t.hash.empty() && !t.off);
    lock.set("secs", lockSeconds(cfg().lockSecs));
    lock.set("bio", !cfg().noBio);
  }
  std::string tech = sessionTech(r);
  json::Value out = json::Value::newObject();
  out.set("version", kVersion);
  out.set("anyPin", anyPin);
  out.set("signedIn", !tech.empty());
  out.set("tech", tech);
  out.set("bitwell", false);
  out.set("bwCan", nullptr);
  out.set("locked", false);
  out.set("lock", lock);
  out.set("features", json::Value::newObject());
  out.set("keyOrders", false);
  out.set("keyOrdersToShop", false);
  out.set("newCustomers", false);
  out.set("newWorkOrders", false);
  out.set("mail", false);
  out.set("httpsUrl", "");
  out.set("acct", "");
  jsonOut(w, 200, out);
}

}  // namespace tessary::field
