/*
 * Registers the purchase order and vendor routes on the dispatch program's router. The requests
 * themselves are handled by the shared purchasing code; what is settled here is the POSite handed
 * to it, which supplies the data folder, the acting operator and the sender's details.
 */
#include "zuriredu/source/pomount.h"

#include "shared/purchasing/poroutes.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/emailtext.h"
#include "zuriredu/source/actor.h"

namespace tessary::zuriredu {

void mountPurchasing(web::Router& router) {
  purchasing::POSite site{
      .dirOf = [] { return dataDir(); },
      .reachable = dirReachable,
      // The signed-in operator with " (dispatch)", as on quotes; never a name from the body.
      .by = actingLabel,
      .person = actingName,
      .tech = {},
      .from = "zuriredu",
      .fromEmail = reqFromEmail,
      .form = kJsonForm,
  };
  // Each handler keeps its own copy of site, since the local is gone once mounting returns.
  router.handle("/api/po", [site](web::ResponseWriter& w, web::Request& r) { purchasing::handlePO(site, w, r); });
  router.handle("/api/po.pdf",
                [site](web::ResponseWriter& w, web::Request& r) { purchasing::handlePOPDF(site, w, r); });
  router.handle("/api/vendors",
                [site](web::ResponseWriter& w, web::Request& r) { purchasing::handleVendors(site, w, r); });
}

}  // namespace tessary::zuriredu
