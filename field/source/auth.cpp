#include "field/source/auth.h"

#include <mutex>

#include "field/source/applock.h"
#include "field/source/front.h"
#include "field/source/signin.h"

namespace tessary::field {
namespace {

std::mutex& roleMu() {
  static std::mutex mu;
  return mu;
}
RoleTest& roleTest() {
  static RoleTest t;
  return t;
}

void refuse(web::ResponseWriter& w, const char* why) {
  json::Value e = json::Value::newObject();
  e.set("error", why);
  jsonOut(w, 401, e);
}

}  // namespace

void setRoleTest(RoleTest test) {
  std::lock_guard held(roleMu());
  roleTest() = std::move(test);
}

web::Handler requireAuth(web::Handler h) {
  return [h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
    if (!sessionOf(r)) return refuse(w, "signin");
    if (!isUnlocked(r)) return refuse(w, "locked");
    RoleTest test;
    {
      std::lock_guard held(roleMu());
      test = roleTest();
    }
    if (test && !test(w, r)) return;
    h(w, r);
  };
}

}  // namespace tessary::field
