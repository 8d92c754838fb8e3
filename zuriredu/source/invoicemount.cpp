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
       // pay=1: paylink::payLink (the card pay links work) goes here once it is in.
       .payLink = {},
       .form = kJsonForm});
}

}  // namespace tessary::zuriredu
