/*
 * Answers with one JSON object put together from the session, the app lock and the feature
 * switches. Nobody has to be signed in: without a technician the members are still sent, with tech
 * empty, locked false and features an empty object.
 */
#include "field/source/info.h"

#include <mutex>

#include "field/source/applock.h"
#include "field/source/appstate.h"
#include "field/source/config.h"
#include "field/source/features.h"
#include "field/source/mailadmin.h"
#include "field/source/requestguard.h"
#include "field/source/roles.h"
#include "field/source/signin.h"
#include "field/source/tailscale.h"
#include "field/source/datadir.h"
#include "shared/exchange/exchange.h"

namespace tessary::field {
void handleInfo(web::ResponseWriter& w, web::Request& r) {
  bool anyPin = anyTechPin();
  json::Value lock = lockInfo(r);
  std::string tech = sessionTech(r);
  // Without a signed-in technician there is nothing to unlock, so isUnlocked isn't asked.
  bool locked = !tech.empty() && !isUnlocked(r);
  json::Value out = json::Value::newObject();
  out.set("version", kVersion);
  out.set("anyPin", anyPin);
  out.set("signedIn", !tech.empty());
  out.set("tech", tech);
  out.set("bitwell", isBitwellTech(tech));
  out.set("bwCan", bwCanOut(r));
  out.set("locked", locked);
  out.set("lock", lock);
  json::Value features = json::Value::newObject();
  if (!tech.empty()) {
    auto feats = featsForReq(r, tech);
    for (const auto& f : featList()) features.set(f.key, feats[std::string(f.key)]);
  }
  // These four are sent a second time beside features, at the top level. The sign-in test comes
  // first, since features has no keys to read while nobody is signed in.
  for (const char* key : {"keyOrders", "keyOrdersToShop", "newCustomers", "newWorkOrders"})
    out.set(key, !tech.empty() && features[key].asBool());
  out.set("features", features);
  out.set("mail", mailReadyForPhones());
  out.set("httpsUrl", tsHTTPSInfo()["url"].str());
  out.set("acct", exchange::acctProvider(dataDir()));
  jsonOut(w, 200, out);
}

}  // namespace tessary::field
