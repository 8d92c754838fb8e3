/*
 * Fits the shared quote routes to the key shop by handing them its data folder, answer format,
 * numbering and PDF layout. The name recorded for a change comes from the request value under
 * kActorKey, through quoteActor and actorName.
 */
#include "masterkey/source/quotemount.h"

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/docemail.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/quotedoc/route.h"
#include "shared/quotes/routes.h"
#include "shared/docno/docno.h"

namespace tessary::masterkey {

// " Ann " gives "Ann (key shop)", while "KEY SHOP" gives "Key shop" rather than naming the shop
// twice.
std::string actorName(std::string_view name) {
  std::string n(text::trimSpace(name));
  if (n.empty() || text::equalFold(n, "key shop")) return "Key shop";
  return n + " (key shop)";
}

std::string quoteActor(const web::Request& r) {
  // The pointer is null when the request holds no such value; that counts as an empty name and
  // gives "Key shop".
  const auto* name = r.value<std::string>(kActorKey);
  return actorName(name != nullptr ? *name : "");
}

void mountQuotes(web::Router& router) {
  // The folder is asked for on each call of dirOf, not fixed at mounting.
  quotes::quoteRoutes(router,
                      {.wrap = {},  // the key shop's permissions are applied by its front
                       .dirOf = [](web::Request&) { return dataDir(); },
                       .who = [](web::Request& r, std::string_view) { return quoteActor(r); },
                       .from = "bitwell",
                       .jsonOut = [](web::ResponseWriter& w, int status,
                                     std::string_view doc) { jsonOutText(w, status, doc); },
                       .claim =
                           [](const std::string& dir, const std::function<bool(const std::string&)>& taken) {
                             return docno::claimDocNo(dir, "q", taken);
                           },
                       .drawPDF = quotedoc::quotePDFDrawer([](const web::Request& r) { return reqFromEmail(&r); },
                                                           quotedoc::QuoteLayout::KeyShop)});
}

}  // namespace tessary::masterkey
