#include "field/source/orderaccess.h"

#include "field/source/datadir.h"
#include "field/source/features.h"
#include "field/source/orderrec.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/core/text.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::field {

bool seesEveryOrder(std::string_view tech) { return featFor(tech, "accounting"); }

bool mayReachOrder(const std::string& dir, const std::string& id, std::string_view tech) {
  if (seesEveryOrder(tech)) return true;
  auto order = store::GetMap(dir, store::Orders, id);
  return order && ordersByMe(*order, tech);
}

void refuseOrder(web::ResponseWriter& w) {
  json::Value e = json::Value::newObject();
  e.set("error", kNotYourOrder);
  jsonOut(w, 403, e);
}

bool orderReachOK(web::ResponseWriter& w, const std::string& id, std::string_view tech) {
  if (!text::recordIDOK(id)) return true;
  std::string dir = dataDir();
  if (!reachable(dir) || mayReachOrder(dir, id, tech)) return true;
  refuseOrder(w);
  return false;
}

web::Handler orderGate(web::Handler h) {
  return [h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
    if (orderReachOK(w, r.query("id"), sessionTech(r))) h(w, r);
  };
}

}  // namespace tessary::field
