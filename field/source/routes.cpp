/*
 * Builds the router that sends each request path to its handler. The program's own paths come from
 * one table, in which the wrapper around a handler decides who reaches it: localOnly for the
 * /admin/ paths, requireAuth for signed-in technicians, requireAuthOrLink where a link will do as
 * well, and none where the handler stands alone. After the table, modules add their own paths to
 * the same router. Most of those take their access rules from the host() value they are given, and
 * the cost modules put the accounting switch in front themselves.
 */
#include "field/source/routes.h"

#include <string_view>

#include "field/source/acctroutes.h"
#include "field/source/admin.h"
#include "field/source/adminsurveys.h"
#include "field/source/armail.h"
#include "field/source/applock.h"
#include "field/source/auth.h"
#include "field/source/biounlock.h"
#include "field/source/brand.h"
#include "field/source/bwhand.h"
#include "field/source/contact.h"
#include "field/source/custdocs.h"
#include "field/source/customers.h"
#include "field/source/custfiles.h"
#include "field/source/datadir.h"
#include "field/source/dayroute.h"
#include "field/source/docsign.h"
#include "field/source/feed.h"
#include "field/source/requestguard.h"
#include "field/source/rvicost.h"
#include "field/source/rvopcost.h"
#include "field/source/handover.h"
#include "field/source/host.h"
#include "field/source/info.h"
#include "field/source/invoicelist.h"
#include "field/source/invoicemail.h"
#include "field/source/invoicesent.h"
#include "field/source/links.h"
#include "field/source/mailadmin.h"
#include "field/source/msmail.h"
#include "field/source/neworders.h"
#include "field/source/opsync.h"
#include "field/source/phonefiles.h"
#include "field/source/quotelinks.h"
#include "field/source/quotemail.h"
#include "field/source/quotesign.h"
#include "field/source/surveyquotes.h"
#include "field/source/plainmail.h"
#include "field/source/poemail.h"
#include "shared/invoicepdf/routes.h"
#include "shared/paid/routes.h"
#include "shared/purchasing/polinks.h"
#include "shared/purchasing/poroutes.h"
#include "shared/receipts/routes.h"
#include "shared/quotedoc/routes.h"
#include "field/source/jobphotos.h"
#include "field/source/secure.h"
#include "field/source/signer.h"
#include "field/source/signin.h"
#include "field/source/staffphone.h"
#include "field/source/surveychoices.h"
#include "field/source/surveyphotos.h"
#include "field/source/surveys.h"
#include "field/source/surveymail.h"
#include "field/source/testkeys.h"
#include "field/source/woactions.h"
#include "field/source/woshare.h"
#include "shared/addr/addr.h"
#include "shared/maps/mapsprov.h"
#include "shared/proddocs/routes.h"
#include "shared/receivables/routes.h"
#include "field/source/maintmail.h"
#include "field/source/emauthmail.h"
#include "shared/jobforms/emauth.h"
#include "shared/jobforms/maint.h"
#include "shared/survey/routes.h"
#include "shared/officeca/officeca.h"

namespace tessary::field {
namespace {

// The path is only a view, which is enough because the table fills it from string literals that
// last as long as the program. The handler is stored with its access wrapper already around it.
struct Route {
  std::string_view path;
  web::Handler handler;
};

}  // namespace

// Each call makes a new router and registers everything on it before handing it out, so a caller
// never sees it half filled. Access is settled at registration: nothing in this function checks a
// request later, so a new path needs its wrapper chosen here.
std::shared_ptr<web::Router> buildRoutes() {
  auto router = std::make_shared<web::Router>();
  // An entry without a wrapper is reached by requests that have no session, so its handler must
  // cope with that. Sign-in has to work this way, because a phone calling /api/login has no
  // session yet. Fingerprint or face unlock is split: registering and removing need a signed-in
  // technician, while fetching the options and unlocking do not. Some handlers serve several
  // paths, such as handleMailCompose, which sits behind requireAuth on one path and localOnly on
  // another and so can't count on a technician's session. Paths of key shop sections must also fit
  // the prefixes by which the role test finds the section.
  const Route routes[] = {
      {"/", staticHandler},
      {"/api/brand", handleBrand},
      {"/logo.png", handleShopLogo},
      {"/logo_print.jpg", handleShopLogo},
      {"/api/info", handleInfo},
      {"/bw", handleBWHand},
      {"/admin/", localOnly(setupPageHandler())},
      {"/admin/api/quit", localOnly(handleQuit)},
      {"/admin/api/secure", localOnly(handleAdminSecure)},
      {"/admin/api/status", localOnly(handleAdminStatus)},
      {"/admin/api/signout", localOnly(handleAdminSignout)},
      {"/admin/api/autostart", localOnly(handleAdminAutostart)},
      {"/admin/api/datadir", localOnly(handleAdminDataDir)},
      {"/admin/api/mail", localOnly(handleAdminMail)},
      {"/admin/api/quotelinks", localOnly(handleAdminQuoteLinks)},
      {"/office-ca.crt", officeca::handleOfficeCA},
      {"/api/techs", handleTechs},
      {"/api/login", handleLogin},
      {"/api/logout", handleLogout},
      {"/api/lock", handleLock},
      {"/api/unlock", handleUnlock},
      {"/admin/api/lock", localOnly(handleAdminLock)},
      {"/api/bio/regopts", requireAuth(handleBioRegOpts)},
      {"/api/bio/register", requireAuth(handleBioRegister)},
      {"/api/bio/opts", handleBioOpts},
      {"/api/bio/unlock", handleBioUnlock},
      {"/api/bio/remove", requireAuth(handleBioRemove)},
      {"/admin/api/msauth", localOnly(handleAdminMSAuth)},
      {"/admin/api/techpin", localOnly(handleAdminMoved)},
      {"/admin/api/techoff", localOnly(handleAdminMoved)},
      {"/admin/api/options", localOnly(handleAdminMoved)},
      {"/admin/api/techfeat", localOnly(handleAdminMoved)},
      {"/api/route", requireAuth(handleRoute)},
      {"/api/data", requireAuth(handleData)},
      {"/api/revs", requireAuth(handleRevs)},
      {"/api/link", requireAuth(handleLink)},
      {"/api/image", requireAuthOrLink(handleImage)},
      {"/api/doc", requireAuthOrLink(handleDoc)},
      {"/api/testkeys", requireAuth(handleTestKeys)},
      {"/api/customer", requireAuth(handleNewCustomer)},
      {"/api/customer/contact", requireAuth(handleCustomerContact)},
      {"/api/customer/doc", requireAuth(handleCustomerDoc)},
      {"/api/wo/act", requireAuth(handleWorkOrderAct)},
      {"/api/invoices", requireAuth(handleInvoices)},
      {"/api/keyorder", requireAuth(handleKeyOrder)},
      {"/api/workorder", requireAuth(handleNewWorkOrder)},
      {"/api/wo/share", requireAuth(handleWorkOrderShare)},
      {"/api/wo/photos", requireAuth(handleJobPhotoList)},
      {"/api/wo/photo", requireAuth(handleJobPhoto)},
      {"/api/wo/photo/edit", requireAuth(handleJobPhotoEdit)},
      {"/api/wo/doc", requireAuth(handleWoDoc)},
      {"/api/wo/docsign", requireAuth(handleWoDocSign)},
      {"/api/invoice/signer", requireAuth(handleInvoiceSigner)},
      {"/api/invoice/sent", requireAuth(handleInvoiceSent)},
      {"/api/invoice/email", requireAuth(handleInvoiceEmail)},
      {"/api/quote/signer", requireAuth(handleQuoteSigner)},
      {"/api/mail/compose", requireAuth(handleMailCompose)},
      {"/api/quote/email", requireAuth(handleQuoteEmail)},
      {"/api/quote/doc", requireAuth(handleQuoteDoc)},
      {"/api/po/email", requireAuth(handlePOEmail)},
      {"/admin/api/mail/compose", localOnly(handleMailCompose)},
      {"/api/surveys", requireAuth(handleSurveys)},
      {"/api/survey", requireAuth(handleSurvey)},
      {"/api/survey/photo", requireAuth(handleSurveyPhoto)},
      {"/api/survey/photo/del", requireAuth(handleSurveyPhotoDel)},
      {"/api/survey/choice", requireAuth(handleSurveyChoice)},
      {"/api/survey/quotes", requireAuth(handleSurveyQuotes)},
      {"/api/survey.pdf", requireAuth(handleSurveyPDF)},
      {"/api/survey/mail", requireAuth(handleSurveyMail)},
      {"/api/survey/email", requireAuth(handleSurveyEmail)},
      {"/api/maint/email", requireAuth(handleMaintEmail)},
      {"/api/emauth/email", requireAuth(handleEmAuthEmail)},
      {"/api/quote/link", requireAuth(handleQuoteLink)},
      {"/api/parts/fromfield", requireAuth(handlePartFromField)},
      {"/admin/api/surveys", localOnly(handleAdminSurveys)},
      {"/admin/api/survey", localOnly(handleAdminSurvey)},
      {"/admin/api/survey/photo", localOnly(handleAdminSurveyPhoto)},
      {"/admin/api/survey/import", localOnly(handleAdminSurveyImport)},
      {"/admin/api/survey/delete", localOnly(handleAdminSurveyDelete)},
  };
  // Registers the table in the order written. The router takes a std::string, so each view is
  // turned into one here.
  for (const auto& route : routes) router->handle(std::string(route.path), route.handler);
  // These modules are written against web::Host and not against this program. The host supplies
  // things such as the data folder, the person's name and the permission middleware, so access to
  // these paths is governed by what host() returns and not by the wrappers used in the table.
  quotedoc::quoteRoutes(*router, host());
  purchasing::poRoutes(*router, host());
  purchasing::poLinkRoutes(*router, host());
  receipts::rcptRoutes(*router, host());
  paid::invPaidRoutes(*router, host());
  survey::surveyRoutes(*router, host());
  jobforms::maintRoutes(*router, host());
  // Unlike the maintenance forms, this module takes a further argument from the field program,
  // emAuthForTech, beside the host.
  jobforms::emAuthRoutes(*router, host(), emAuthForTech);
  invoicepdf::invoiceRoutes(*router, host());
  receivables::arRoutes(*router, host());
  // The statement mail is handled by this program and registered apart from the receivables
  // routes. It is guarded by the host's rule named "statement" and not by requireAuth, so changing
  // that rule in the host changes who can send one.
  router->handle("/api/ar/statement/email", host().guard("statement", handleARStatementEmail));
  // Technicians read the maps state and look addresses up; nothing is changed from a phone.
  maps::mapsRoutes(*router, host());
  addr::addrRoutes(*router, host());
  staffPhoneRoutes(*router, host());
  proddocs::prodRoutes(*router, host());
  // The accounting modules get a function that returns the data folder instead of the folder
  // itself. The two cost modules below call it on each request, so a folder changed while the
  // program runs is used from the next request on, without building the router again.
  acctRoutes(*router, [] { return dataDir(); });
  rvInvCostRoutes(*router, [] { return dataDir(); });
  // This module adds the worksheet paths as well as its own data path. It makes its own host value
  // with the accounting switch in front, so it is not handed host() like the modules above.
  rvOpcostRoutes(*router, [] { return dataDir(); });
  return router;
}

}  // namespace tessary::field
