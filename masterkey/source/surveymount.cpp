#include "masterkey/source/surveymount.h"

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/datadir.h"
#include "masterkey/source/docemail.h"
#include "masterkey/source/actor.h"
#include "masterkey/source/settings.h"
#include "shared/core/utf8.h"
#include "shared/quotedoc/route.h"
#include "shared/survey/routes.h"
#include "shared/surveyreport/routes.h"

namespace tessary::masterkey {

namespace {

survey::SurveyMount surveyMount() {
  return {.prefix = "/api",
          .wrap = {},  // the key shop's sign-in and permissions are applied by its front
          .actor = "Office (Tessary Bitwell)",
          .form = kJsonForm,
          .dir = [] { return dataDir(); }};
}

// Who sent the survey report: the desk person, else this computer's document operator.
std::string reportSender(const web::Request& r) {
  std::string n = actingName(r);
  if (n == "Key shop") n = text::trimSpace(loadSettings().docOperator);
  return n.empty() ? "Bitwell" : n + " (Bitwell)";
}

}  // namespace

void mountSurveys(web::Router& router) {
  survey::mountSurveys(router, surveyMount());
  auto from = [](const web::Request& r) { return reqFromEmail(&r); };
  surveyreport::surveyReportRoutes(
      router, {.survey = surveyMount(),
               .reachable = dirReachable,
               .fromEmail = from,
               .by = reportSender,
               .drawQuote = quotedoc::quotePDFDrawer(from, quotedoc::QuoteLayout::KeyShop)});
}

}  // namespace tessary::masterkey
