/*
 * Builds the table that sends each request path to its handler. buildRoutes fills a single router
 * in two stages: a list of the program's own exact paths, then a run of registrars that add the
 * paths of their features to that router, most of them also given host(). Handlers that need a
 * fixed mode, the data folder or the signed-in operator are wrapped in small functions first, so
 * they fit the same signature as the rest. Nothing is served from here; the caller gets the filled
 * router.
 */
#include "zuriredu/source/routes.h"

#include <string_view>

#include "shared/ap/apqb.h"
#include "shared/ap/payroll.h"
#include "shared/ap/routes.h"
#include "shared/ap/scan.h"
#include "shared/pricedocs/pricedocs.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/drafts.h"
#include "zuriredu/source/dayroutes.h"
#include "zuriredu/source/emailtext.h"
#include "shared/picklists/picklists.h"
#include "shared/purchasing/polinks.h"
#include "shared/purchasing/poroutes.h"
#include "shared/receipts/linkpo.h"
#include "shared/receipts/routes.h"
#include "zuriredu/source/pricelist.h"
#include "zuriredu/source/feeds.h"
#include "zuriredu/source/housekeeping.h"
#include "shared/addr/addr.h"
#include "shared/maps/free.h"
#include "shared/maps/mapsprov.h"
#include "zuriredu/source/nextno.h"
#include "zuriredu/source/orders.h"
#include "zuriredu/source/photos.h"
#include "shared/invoicepdf/routes.h"
#include "shared/mailqueue/routes.h"
#include "shared/portaloffice/office.h"
#include "zuriredu/source/host.h"
#include "shared/paid/routes.h"
#include "shared/receivables/routes.h"
#include "zuriredu/source/history.h"
#include "zuriredu/source/qb.h"
#include "shared/quotedoc/link.h"
#include "shared/quotedoc/routes.h"
#include "zuriredu/source/remote.h"
#include "zuriredu/source/routeplan.h"
#include "zuriredu/source/staffroutes.h"
#include "zuriredu/source/stpay.h"
#include "shared/jobforms/maint.h"
#include "shared/jobforms/emauth.h"
#include "shared/survey/routes.h"
#include "shared/surveyreport/routes.h"
#include "zuriredu/source/systems.h"
#include "zuriredu/source/testkeys.h"
#include "zuriredu/source/webfiles.h"
#include "shared/company/company.h"
#include "shared/company/files.h"
#include "shared/proddocs/routes.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/answer.h"

namespace tessary::zuriredu {
namespace {

// The path is a view, which is enough because the entries are string literals that live as long as
// the program.
struct Route {
  std::string_view path;
  web::Handler handler;
};

// The data folder is asked for on each request rather than once at registration, so the wrapper
// holds no folder of its own that could go stale.
void handleImage(web::ResponseWriter& w, web::Request& r) {
  company::handleImage(company::FileMode::Dispatch, dataDir(), w, r);
}
void handleDoc(web::ResponseWriter& w, web::Request& r) {
  company::handleDoc(company::FileMode::Dispatch, dataDir(), w, r);
}
// The signed-in operator links the quote; the body's `by` never names anyone.
void handleQuoteLink(web::ResponseWriter& w, web::Request& r) {
  // The lambda drops the name it is passed and borrows r, so it may only be called while this
  // request is being answered.
  quotedoc::answerQuoteLink(w, r, kJsonForm, dataDir(), [&](const std::string&) { return actingLabel(r, kSharedNobody); },
                            host().unreachable);
}

}  // namespace

std::shared_ptr<web::Router> buildRoutes() {
  auto router = std::make_shared<web::Router>();
  // The "/" entry also takes paths that nothing else claims. A deeper path needs its own entry:
  // /api/order does not cover /api/order/delete.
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
      {"/api/remote", handleRemote},
      {"/api/system", handleSystem},
      {"/api/testkeys", handleTestKeys},
      {"/api/calldrafts", handleCallDrafts},
      {"/api/calldraft", handleCallDraft},
      {"/api/jobphotos", handleJobPhotos},
      {"/api/jobphoto", handleJobPhoto},
      {"/api/image", handleImage},
      {"/api/doc", handleDoc},
      {"/api/routes", handleRoutes},
      {"/api/route/set", handleRouteSet},
      {"/api/routeplan", handleRoutePlan},
      {"/api/routemap", handleRouteMap},
      {"/api/emailtext", handleEmailText},
      {"/api/parts", handleParts},
      {"/api/costs", handleCosts},
      {"/api/quote/link", handleQuoteLink},
  };
  // Each path is passed as a new std::string, so no view into the local array is handed on.
  for (const auto& route : routes) router->handle(std::string(route.path), route.handler);
  company::companyRoutes(*router, host());
  quotedoc::quoteRoutes(*router, host());
  paid::invPaidRoutes(*router, host());
  // Takes the router alone, as stripePayRoutes and mountHistory do, without the host() that the
  // other registrars get.
  qbRegister(*router);
  invoicepdf::invoiceRoutes(*router, host());
  // Set while the router is still private to this function, so no map request can come in through
  // it before the name is in place.
  maps::setUserAgent(std::string("TessaryZuriredu/") + kVersion + " (Tessary locksmith software)");
  maps::mapsRoutes(*router, host());
  addr::addrRoutes(*router, host());
  // The library in the signed-in operator's name; the permission step guards it.
  proddocs::prodRoutes(*router, host());
  stripePayRoutes(*router);
  survey::surveyRoutes(*router, host());
  surveyreport::surveyReportRoutes(*router, host());
  jobforms::maintRoutes(*router, host());
  jobforms::emAuthRoutes(*router, host());
  staffOfficeRoutes(*router, host());
  picklists::pickListRoutes(*router, host());
  purchasing::poRoutes(*router, host());
  purchasing::poLinkRoutes(*router, host());
  receipts::rcptRoutes(*router, host());
  receipts::linkPORoutes(*router, host());
  receivables::arRoutes(*router, host());
  mountHistory(*router);
  pricedocs::opcostRoutes(*router, host());
  ap::apScanRoutes(*router, host());
  ap::apRoutes(*router, host());
  ap::apQBRoutes(*router, host());
  ap::payrollRoutes(*router, host());
  mailqueue::mailRoutes(*router, host());
  // The portal's threads, inbox and documents name the signed-in operator, else the program.
  auto portalBy = [](const web::Request& r) { return actingName(r, "Zuriredu"); };
  // Both registrars get the same portalBy, so they name the operator alike. It captures nothing,
  // unlike the lambda in handleQuoteLink, and so can outlive this call.
  portaloffice::portalRoutes(*router, host(), portalBy);
  portaloffice::portalInboxRoutes(*router, host(), portalBy);
  return router;
}

}  // namespace tessary::zuriredu
