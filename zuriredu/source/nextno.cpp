/*
 * Answers a POST with a document number of the kind asked for, after checking the method, the kind
 * and that the data folder is reachable. An invoice number asked for with an order goes through
 * invoiceNoFor; everything else is claimed by claimDocNo.
 */
#include "zuriredu/source/nextno.h"

#include "shared/json/json.h"
#include "shared/store/records.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "shared/docno/docno.h"

namespace tessary::zuriredu {

// No data lock: exclusive creation of the markers is the only arbiter, also within this program.
void handleNextNo(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string kind = r.query("kind");
  if (kind != "wo" && kind != "inv") return web::error(w, "bad kind", 400);
  std::string dir = dataDir();
  if (!dirReachable(dir)) return web::error(w, "data folder not reachable", 503);
  Result<std::string> no;
  if (std::string order = r.query("order"); kind == "inv" && !order.empty()) {
    no = docno::invoiceNoFor(dir, order, r.query("id"));
  } else {
    docno::DocNoTaken taken;
    if (kind == "wo") {
      // A work order number is also taken when an order already has a revision under it: 26-1 is
      // refused once o26-1 is stored.
      taken = [&dir](const std::string& n) { return !store::RevOf(dir, store::Orders, "o" + n).empty(); };
    }
    no = docno::claimDocNo(dir, kind, taken);
  }
  if (!no) return web::error(w, no.error().message(), 500);
  json::Writer out;
  out.beginObject().member("no", *no).endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::zuriredu
