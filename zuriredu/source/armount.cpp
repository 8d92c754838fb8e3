/*
 * Registers the receivables routes on the router, joining the shared handlers to this program
 * through small callbacks. Both registrations receive the data folder as a callback that asks
 * dataDir(), not as a path fixed at mount time, because the folder can be switched while the
 * program runs.
 */
#include "zuriredu/source/armount.h"

#include "shared/core/utf8.h"
#include "shared/receivables/routes.h"
#include "shared/receivables/statement.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/emailtext.h"

namespace tessary::zuriredu {

void mountReceivables(web::Router& router) {
  receivables::arRoutes(router, {.wrap = {},
                                 .promiseWrap = {},
                                 .dirOf = [](web::Request&) { return dataDir(); },
                                 .unreachable = [](const std::string& dir) { return dirReachable(dir) ? "" : "The data folder can't be reached right now."; },
                                 .who =
                                     [](const web::Request& r) {
                                       // A missing name and one made only of spaces both end as
                                       // "Zuriredu", so the name is never blank: " Ann " gives
                                       // "Ann", "  " gives "Zuriredu".
                                       const auto* name = r.value<std::string>(kActorKey);
                                       std::string n = name != nullptr ? std::string(text::trimSpace(*name)) : "";
                                       return n.empty() ? std::string("Zuriredu") : n;
                                     },
                                 .form = kJsonForm});
  // Here too an empty string from unreachable stands for a folder that can be used.
  router.handle("/api/ar/statement.pdf",
                receivables::arStatementPDFHandler(
                    {.dirOf = [](web::Request&) { return dataDir(); },
                     .unreachable = [](const std::string& dir) { return dirReachable(dir) ? "" : unreachableText(dir); },
                     .fromEmail = reqFromEmail}));
}

}  // namespace tessary::zuriredu
