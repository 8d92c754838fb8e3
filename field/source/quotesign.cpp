/*
 * Answers a request for one stored quote with JSON whose "html" member holds the rendered
 * document. Each check returns its own error at once, so rendering starts only with a reachable
 * folder, a well-formed id and a stored object.
 */
#include "field/source/quotesign.h"

#include <utility>

#include "field/source/datadir.h"
#include "field/source/mailcfg.h"
#include "field/source/quotepage.h"
#include "field/source/requestguard.h"
#include "shared/company/company.h"
#include "shared/mailtext/senders.h"
#include "shared/quotedoc/html.h"
#include "shared/quotes/quote.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {
constexpr const char* kUnreachable = "The office's data folder can't be reached right now.";
}  // namespace

void handleQuoteDoc(web::ResponseWriter& w, web::Request& r) {
  std::string dir = dataDir();
  if (!reachable(dir)) return web::jsonError(w, 503, kUnreachable, kJsonForm);
  std::string id = r.query("id");
  // The id is checked before it is used as a store key or repeated in the 404 message.
  if (!quotes::quoteID(id)) return web::jsonError(w, 400, "bad quote number", kJsonForm);
  auto stored = store::GetMap(dir, store::Quotes, id);
  if (!stored || !stored->isObject()) return web::jsonError(w, 404, "Quote " + id + " wasn't found.", kJsonForm);
  // A logo of 3 MiB or more is left out without being decoded.
  std::string logo = company::companyPrintLogo(dir);
  std::string src = qpLogoData(logo);
  // Size is measured only when there is image data to embed; otherwise width and height are both
  // 0.
  auto [lw, lh] = src.empty() ? std::pair{0, 0} : quotedoc::quoteDocLogoPx(logo);
  json::Value doc = mailtext::docFrom(*stored, reqFromEmail(r));
  auto sys = quotes::quoteSystem(dir, stored->memberText("systemId"));
  json::Value out = json::Value::newObject();
  // A quote whose system isn't found still renders, with a null pointer passed in its place.
  out.set("html", quotedoc::quoteDocHTML(company::companyInfo(dir), doc, sys ? &*sys : nullptr, src, lw, lh));
  jsonOut(w, 200, out);
}

}  // namespace tessary::field
