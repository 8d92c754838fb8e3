#include "field/source/info.h"

#include <mutex>

#include "field/source/applock.h"
#include "field/source/appstate.h"
#include "field/source/config.h"
#include "field/source/front.h"
#include "field/source/signin.h"

namespace tessary::field {
void handleInfo(web::ResponseWriter& w, web::Request& r) {
  bool anyPin = anyTechPin();
  json::Value lock = lockInfo(r);
  std::string tech = sessionTech(r);
  bool locked = !tech.empty() && !isUnlocked(r);
  json::Value out = json::Value::newObject();
  out.set("version", kVersion);
  out.set("anyPin", anyPin);
  out.set("signedIn", !tech.empty());
  out.set("tech", tech);
  out.set("bitwell", false);
  out.set("bwCan", nullptr);
  out.set("locked", locked);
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
