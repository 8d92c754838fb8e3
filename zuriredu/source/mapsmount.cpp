#include "zuriredu/source/mapsmount.h"

#include <string>
#include <utility>

#include "shared/addr/addr.h"
#include "shared/maps/free.h"
#include "shared/maps/mapsprov.h"
#include "shared/operators/operators.h"
#include "zuriredu/source/access/access.h"
#include "zuriredu/source/appstate.h"

namespace tessary::zuriredu {

void mountMaps(web::Router& router) {
  // Changed by an admin or an operator who may edit settings, saved in their name.
  maps::setMapsDirFn([] { return dataDir(); });
  maps::setMapsWriterTag("");
  maps::setUserAgent(std::string("TessaryZuriredu/") + kVersion + " (Tessary locksmith software)");
  maps::mapsRoutes(router, nullptr, [](web::Request& r) -> std::pair<bool, std::string> {
    const operators::Operator* op = access::signedInOperator(r);
    if (op == nullptr) return {false, ""};
    return {operators::granted(*op, operators::Action::Edit, "settings"), op->name};
  });
  // The address look-up: any signed-in operator looks up; the key is changed like the maps settings.
  addr::addrRoutes(router, nullptr, [] { return dataDir(); }, [](web::Request& r) {
    const operators::Operator* op = access::signedInOperator(r);
    return op != nullptr && operators::granted(*op, operators::Action::Edit, "settings");
  });
}

}  // namespace tessary::zuriredu
