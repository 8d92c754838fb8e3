#include "field/source/invoicemount.h"

#include "field/source/auth.h"
#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/mailcfg.h"
#include "field/source/orderaccess.h"
#include "field/source/requestguard.h"
#include "shared/invoicepdf/routes.h"

namespace tessary::field {

void mountInvoices(web::Router& router) {
  invoicepdf::invoiceRoutes(
      router,
      {.program = invoicepdf::Program::Field,
       // An invoice is its order's: only for an order the technician may reach.
       .wrap = [](web::Handler h) { return requireAuth(orderGate(std::move(h))); },
       .dirOf = [](web::Request&) { return dataDir(); },
       .unreachable =
           [](const std::string& dir) { return reachable(dir) ? "" : std::string(kOfficeUnreachable); },
       // The phones never offer a pay link.
       .fromEmail = reqFromEmail,
       .payLink = {},
       .form = kJsonForm});
}

}  // namespace tessary::field
