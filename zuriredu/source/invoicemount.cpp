#include "zuriredu/source/invoicemount.h"

#include "shared/invoicepdf/routes.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/emailtext.h"

namespace tessary::zuriredu {

void mountInvoices(web::Router& router) {
  invoicepdf::invoiceRoutes(
      router,
      {.program = invoicepdf::Program::Dispatch,
       .wrap = {},
       .dirOf = [](web::Request&) { return dataDir(); },
       .unreachable = [](const std::string& dir) { return dirReachable(dir) ? "" : unreachableText(dir); },
       .fromEmail = reqFromEmail,
       // pay=1: the card pay link (payLink) plugs in here once the pay links land.
       .payLink = {},
       .form = kJsonForm});
}

}  // namespace tessary::zuriredu
