/*
 * Gives the shared paid-invoice routes the dispatch program's fixed options. The data folder and
 * the acting name come from callbacks instead, so they are worked out when the routes ask.
 */
#include "zuriredu/source/paidmount.h"

#include "shared/core/utf8.h"
#include "shared/paid/routes.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"

namespace tessary::zuriredu {

void mountPaid(web::Router& router) {
  paid::invPaidRoutes(router, {.wrap = {},
                               .dirOf = [](web::Request&) { return dataDir(); },
                               .who =
                                   [](web::Request& r, std::string_view) {
                                     // A missing name gives a null pointer and a name of spaces
                                     // trims to empty; both end as plain "Zuriredu", while "Ann"
                                     // becomes "Ann (dispatch)".
                                     const auto* name = r.value<std::string>(kActorKey);
                                     std::string n = name != nullptr ? std::string(text::trimSpace(*name)) : "";
                                     return n.empty() ? std::string("Zuriredu") : n + " (dispatch)";
                                   },
                               .from = "zuriredu",
                               .office = true,
                               .naming = paid::AcctNaming::Office,
                               .form = kJsonForm});
}

}  // namespace tessary::zuriredu
