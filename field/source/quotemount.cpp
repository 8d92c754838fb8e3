/*
 * Registers the shared quote routes and hands them, as callbacks, what this program does its own
 * way: the sign-in check, the data folder, the acting technician, the answers, new quote numbers
 * and the PDF.
 */
#include "field/source/quotemount.h"

#include "field/source/auth.h"
#include "field/source/datadir.h"
#include "field/source/mailcfg.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/docno/docno.h"
#include "shared/quotedoc/route.h"
#include "shared/quotes/routes.h"

namespace tessary::field {

void mountQuotes(web::Router& router) {
  quotes::quoteRoutes(
      router, {.wrap = [](web::Handler h) { return requireAuth(std::move(h)); },
               .dirOf = [](web::Request&) { return dataDir(); },
               .who = [](web::Request& r, std::string_view) { return sessionTech(r); },
               .from = "field",
               .jsonOut = [](web::ResponseWriter& w, int status,
                             std::string_view doc) { jsonOutText(w, status, doc); },
               .claim =
                   [](const std::string& dir, const std::function<bool(const std::string&)>& taken) {
                     // `taken` lets the claim pass over numbers already in use. Marking an
                     // e-mailed draft sent never comes here, as it passes a claim that refuses.
                     return docno::claimDocNo(dir, "q", taken);
                   },
               .drawPDF = quotedoc::quotePDFDrawer(reqFromEmail, quotedoc::QuoteLayout::Office)});
}

}  // namespace tessary::field
