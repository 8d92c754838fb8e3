#include "field/source/pomount.h"

#include "field/source/auth.h"
#include "field/source/datadir.h"
#include "field/source/requestguard.h"
#include "field/source/roles.h"
#include "field/source/signin.h"
#include "shared/purchasing/poroutes.h"

namespace tessary::field {

void mountPurchasing(web::Router& router) {
  purchasing::POSite site{
      .dirOf = [] { return dataDir(); },
      .reachable = [](const std::string& d) { return reachable(d); },
      // The technician and the phone, from the session.
      .by = whoLabel,
      .person = {},
      .tech = sessionTech,
      .from = "field",
      // The field program's sender address comes with the quote documents; none until then.
      .fromEmail = {},
      .form = kJsonForm,
  };
  router.handle("/api/po.pdf", requireAuth([site](web::ResponseWriter& w, web::Request& r) {
                  if (!bwCan(r, "pos", "see")) return web::error(w, "not allowed", 403);
                  purchasing::handlePOPDF(site, w, r);
                }));
  router.handle("/api/po",
                requireAuth([site](web::ResponseWriter& w, web::Request& r) { purchasing::handlePO(site, w, r); }));
}

}  // namespace tessary::field
