/*
 * Connects the shared survey and survey report routes to this program by handing them its data
 * folder, locks, sender and form type as callbacks. Both sets of routes get a mount built by
 * surveyMount, so they lock and name their changes alike.
 */
#include "zuriredu/source/surveymount.h"

#include "shared/core/utf8.h"
#include "shared/quotedoc/route.h"
#include "shared/store/records.h"
#include "shared/survey/record.h"
#include "shared/survey/routes.h"
#include "shared/surveyreport/routes.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/emailtext.h"

namespace tessary::zuriredu {

survey::SurveyMount surveyMount() {
  return {.prefix = "/api",
          .wrap = {},
          .actor = "Office (Tessary Zuriredu)",
          .form = kJsonForm,
          .dir = [] { return dataDir(); },
          .lock = [](const std::string& id) -> Result<survey::Held> {
            auto locks =
                lockForChange([&](const std::string& d) { return store::Lock(d, survey::Surveys, id); });
            if (!locks) return fail(locks.error());
            // Copies dir and reachable out before the next line moves the locks away.
            survey::Held held{.dir = locks->dir, .reachable = locks->reachable};
            // The locks live in a shared pointer inside Held, so they are released when the last
            // copy of it goes.
            held.locks = std::make_shared<ChangeLocks>(std::move(*locks));
            return held;
          },
          .readHold =
              [] { return std::shared_ptr<void>(std::make_shared<std::shared_lock<DataLock>>(storeMu())); }};
}

namespace {

// Who sent the survey report: the signed-in operator, else the program.
std::string reportSender(const web::Request& r) {
  const auto* name = r.value<std::string>(kActorKey);
  std::string n = name != nullptr ? std::string(text::trimSpace(*name)) : "";
  // " Ann " gives "Ann (Zuriredu)"; a missing or blank name gives the program's own name.
  return n.empty() ? "Office (Tessary Zuriredu)" : n + " (Zuriredu)";
}

}  // namespace

void mountSurveys(web::Router& router) {
  survey::mountSurveys(router, surveyMount());
  surveyreport::surveyReportRoutes(
      router, {.survey = surveyMount(),
               .reachable = dirReachable,
               .fromEmail = reqFromEmail,
               .by = reportSender,
               .drawQuote = quotedoc::quotePDFDrawer(reqFromEmail, quotedoc::QuoteLayout::Office)});
}

}  // namespace tessary::zuriredu
