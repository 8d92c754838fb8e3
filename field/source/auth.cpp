/*
 * Wraps a route's handler so that it runs only once the session, unlock and role checks have
 * passed; the first check that fails ends the request, and bwRoleOK gets w to answer its own
 * refusal.
 */
#include "field/source/auth.h"

#include "field/source/applock.h"
#include "field/source/requestguard.h"
#include "field/source/roles.h"
#include "field/source/signin.h"

namespace tessary::field {
namespace {

void refuse(web::ResponseWriter& w, const char* why) {
  json::Value e = json::Value::newObject();
  e.set("error", why);
  jsonOut(w, 401, e);
}

}  // namespace

web::Handler requireAuth(web::Handler h) {
  return [h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
    if (!sessionOf(r)) return refuse(w, "signin");
    if (!isUnlocked(r)) return refuse(w, "locked");
    if (!bwRoleOK(w, r)) return;
    h(w, r);
  };
}

}  // namespace tessary::field
