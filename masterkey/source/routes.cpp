/*
 * Builds one router in two stages: first the table of this program's own paths, then the shared
 * route groups, which add theirs to the same router. The small functions at the top bind the
 * arguments that shared handlers need, so a table row can hold them as plain handlers. Who acted
 * is worked out anew for each request, from the desk session where there is one and from a
 * fallback otherwise.
 */
#include "masterkey/source/routes.h"

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/bwsession.h"
#include "masterkey/source/datadir.h"
#include "masterkey/source/deleted.h"
#include "masterkey/source/docemail.h"
#include "masterkey/source/feeds.h"
#include "masterkey/source/keytypes.h"
#include "masterkey/source/mobile.h"
#include "masterkey/source/ocrfiles.h"
#include "masterkey/source/process.h"
#include "shared/mailqueue/routes.h"
#include "shared/portaloffice/office.h"
#include "shared/receivables/routes.h"
#include "shared/invoicepdf/routes.h"
#include "masterkey/source/actor.h"
#include "masterkey/source/host.h"
#include "shared/paid/routes.h"
#include "shared/quotedoc/link.h"
#include "shared/quotedoc/routes.h"
#include "masterkey/source/scanlayouts.h"
#include "masterkey/source/settings.h"
#include "masterkey/source/storage.h"
#include "shared/survey/routes.h"
#include "shared/surveyreport/routes.h"
#include "masterkey/source/webfiles.h"
#include "shared/addr/addr.h"
#include "shared/company/company.h"
#include "shared/company/files.h"
#include "shared/core/utf8.h"
#include "shared/mailtext/script.h"
#include "shared/picklists/picklists.h"
#include "shared/purchasing/polinks.h"
#include "shared/purchasing/poroutes.h"

namespace tessary::masterkey {
namespace {

// dataDir() is asked on each request and not when the route is registered, so a folder set later
// is used without building the table again.
void handleImage(web::ResponseWriter& w, web::Request& r) {
  company::handleImage(company::FileMode::KeyShop, dataDir(), w, r);
}
void handleDoc(web::ResponseWriter& w, web::Request& r) {
  company::handleDoc(company::FileMode::KeyShop, dataDir(), w, r);
}

// The desk session names who linked the quote; the body's `by` only when nobody is signed in.
void handleQuoteLinkKS(web::ResponseWriter& w, web::Request& r) {
  // No session and a session with a blank name both leave desk empty, and both then fall back to
  // the body's name.
  auto session = bwSession(r);
  std::string desk = session ? std::string(text::trimSpace(session->Name)) : std::string();
  // The callback holds desk by reference, so it is valid only while this function runs. With "Ann"
  // signed in and "Bob" in the body it gives "Ann (key shop)".
  quotedoc::answerQuoteLink(w, r, kJsonForm, dataDir(),
                            [&](const std::string& bodyBy) { return actorName(desk.empty() ? bodyBy : desk); });
}

// path is a view, so it must point at text that outlives the row, as the literals below do.
struct Route {
  std::string_view path;
  web::Handler handler;
};

// A path ending in "/" covers what lies beneath it: /ocr/worker.min.js reaches the "/ocr/" row,
// while /keyscan.js lies outside that folder and needs its own row although the same files serve
// it.
std::vector<Route> ownRoutes() {
  return {
      {"/", web::fileServer(webFiles())},
      {"/api/data", handleData},
      {"/api/revs", handleRevs},
      {"/api/system", handleSystem},
      {"/api/deleted", handleDeleted},
      {"/api/specs", handleSpecs},
      {"/api/datadir", handleDataDir},
      {"/api/order", handleOrder},
      {"/api/nextno", handleNextNo},
      {"/api/dsettings", handleDSettings},
      {"/api/parts", handleParts},
      {"/api/keytypes", handleKeyTypes},
      {"/api/vendors", handleVendors},
      {"/api/heartbeat", handleHeartbeat},
      {"/api/info", handleInfo},
      {"/api/quit", handleQuit},
      {"/api/image", handleImage},
      {"/api/mobile", handleMobile},
      {"/api/doc", handleDoc},
      {"/api/scanlayouts", handleScanLayouts},
      {"/api/docemail", handleDocEmail},
      {"/api/quote/link", handleQuoteLinkKS},
      {"/api/emailtext", handleEmailText},
      {"/mailtext.js", web::fileServer(mailtext::scriptFiles())},
      {"/ocr/", web::fileServer(ocrFiles())},
      {"/keyscan.js", web::fileServer(ocrFiles())},
      {"/companyinfo.js", web::fileServer(company::webScripts())},
  };
}

}  // namespace

std::shared_ptr<web::Router> buildRoutes() {
  auto router = std::make_shared<web::Router>();
  // The returned list lives until the loop ends, so its handlers can be moved out; the path is
  // copied into a string.
  for (auto& route : ownRoutes()) router->handle(std::string(route.path), std::move(route.handler));
  quotedoc::quoteRoutes(*router, host());
  paid::invPaidRoutes(*router, host());
  survey::surveyRoutes(*router, host());
  surveyreport::surveyReportRoutes(*router, host());
  invoicepdf::invoiceRoutes(*router, host());
  purchasing::poRoutes(*router, host());
  purchasing::poLinkRoutes(*router, host());
  company::companyRoutes(*router, host());
  // The typed-in names: the same adding route as the office; the lists without quote and survey
  // names or prices.
  picklists::pickListRoutes(*router, host());
  receivables::arRoutes(*router, host());
  mailqueue::sendMailRoutes(*router, host());
  // The portal's threads, inbox and documents: the desk person, else this computer's document
  // operator, else the program.
  auto portalBy = [](const web::Request& r) {
    // A name that is blank after trimming counts as nobody; the 80-byte cut applies to the
    // session's name, not to the operator's below.
    if (auto s = bwSession(r); s && !text::trimSpace(s->Name).empty())
      return std::string(text::cutBytes(text::trimSpace(s->Name), 80));
    // The settings are read on each request, so a newly chosen operator counts from the next one
    // on.
    std::string op(text::trimSpace(loadSettings().docOperator));
    return op.empty() ? std::string("Bitwell") : op;
  };
  // portalBy captures nothing, so both groups can go on calling it after buildRoutes has returned.
  portaloffice::portalRoutes(*router, host(), portalBy);
  portaloffice::portalInboxRoutes(*router, host(), portalBy);
  bwRoutes(*router);
  // The desk's gate decides who may change the key (the settings right).
  addr::addrRoutes(*router, host());
  return router;
}

std::vector<std::string> routePaths() { return buildRoutes()->patterns(); }

}  // namespace tessary::masterkey
