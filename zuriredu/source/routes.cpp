#include "zuriredu/source/routes.h"

#include <string_view>
#include <utility>

#include "shared/maps/free.h"
#include "shared/maps/mapsprov.h"
#include "shared/operators/operators.h"
#include "zuriredu/source/access/access.h"
#include "zuriredu/source/appstate.h"

#include "zuriredu/source/datadir.h"
#include "zuriredu/source/feeds.h"
#include "zuriredu/source/housekeeping.h"
#include "zuriredu/source/nextno.h"
#include "zuriredu/source/orders.h"
#include "zuriredu/source/webfiles.h"

namespace tessary::zuriredu {
namespace {

struct Route {
  std::string_view path;
  web::Handler handler;
};

}  // namespace

std::shared_ptr<web::Router> buildRoutes() {
  auto router = std::make_shared<web::Router>();
  const Route routes[] = {
      {"/", web::fileServer(webFiles())},
      {"/api/data", handleAll},
      {"/api/revs", handleRevs},
      {"/api/order", handleOrder},
      {"/api/order/delete", handleOrderDelete},
      {"/api/dsettings", handleDSettings},
      {"/api/datadir", handleDataDir},
      {"/api/nextno", handleNextNo},
      {"/api/heartbeat", handleHeartbeat},
      {"/api/info", handleInfo},
      {"/api/quit", handleQuit},
  };
  for (const auto& route : routes) router->handle(std::string(route.path), route.handler);

  // Maps settings: changed by an admin or an operator who may edit settings, saved in their name.
  maps::setMapsDirFn([] { return dataDir(); });
  maps::setMapsWriterTag("");
  maps::setUserAgent(std::string("TessaryZuriredu/") + kVersion + " (Tessary locksmith software)");
  maps::mapsRoutes(*router, nullptr, [](web::Request& r) -> std::pair<bool, std::string> {
    const operators::Operator* op = access::signedInOperator(r);
    if (op == nullptr) return {false, ""};
    return {operators::granted(*op, operators::Action::Edit, "settings"), op->name};
  });
  return router;
}

}  // namespace tessary::zuriredu
