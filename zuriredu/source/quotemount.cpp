/*
 * Connects the shared quote routes to this program through callbacks that supply the data folder,
 * the acting operator, the answer format, the document number and the PDF drawer. The operator is
 * read from a value held on the request.
 */
#include "zuriredu/source/quotemount.h"

#include "shared/core/utf8.h"
#include "shared/quotedoc/route.h"
#include "shared/quotes/routes.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/emailtext.h"
#include "shared/docno/docno.h"

namespace tessary::zuriredu {

// A missing value and a name of blanks both end as "zuriredu"; " Ann " gives "Ann (dispatch)".
std::string quoteActor(const web::Request& r) {
  const auto* name = r.value<std::string>(kActorKey);
  std::string n = name != nullptr ? std::string(text::trimSpace(*name)) : "";
  return n.empty() ? "zuriredu" : n + " (dispatch)";
}

void mountQuotes(web::Router& router) {
  // The folder is asked for whenever a route calls dirOf, not captured at mounting, and who drops
  // its second argument unread.
  quotes::quoteRoutes(router,
                      {.wrap = {},
                       .dirOf = [](web::Request&) { return dataDir(); },
                       .who = [](web::Request& r, std::string_view) { return quoteActor(r); },
                       .from = "zuriredu",
                       .jsonOut = [](web::ResponseWriter& w, int status,
                                     std::string_view doc) { jsonOutText(w, status, doc); },
                       .claim =
                           [](const std::string& dir, const std::function<bool(const std::string&)>& taken) {
                             return docno::claimDocNo(dir, "q", taken);
                           },
                       .drawPDF = quotedoc::quotePDFDrawer(reqFromEmail, quotedoc::QuoteLayout::Office)});
}

}  // namespace tessary::zuriredu
