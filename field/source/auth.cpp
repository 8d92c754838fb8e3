#include "field/source/auth.h"

#include "field/source/front.h"

namespace tessary::field {

// No session store yet: no request is signed in.
std::string sessionTech(const web::Request&) { return ""; }

web::Handler requireAuth(web::Handler h) {
  return [h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
    if (sessionTech(r).empty()) {
      json::Value e = json::Value::newObject();
      e.set("error", "signin");
      return jsonOut(w, 401, e);
    }
    h(w, r);
  };
}

}  // namespace tessary::field
