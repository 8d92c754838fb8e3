/*
 * Hooks the shared invoice PDF routes into this program's router, with its data folder, sender
 * address, pay links and answer form. An empty unreachable text means the folder can be reached;
 * no wrapper is set.
 */
#include "zuriredu/source/invoicemount.h"

#include "shared/invoicepdf/routes.h"
#include "shared/paylink/paylink.h"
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
       .payLink = paylink::payLink,
       .form = kJsonForm});
}

}  // namespace tessary::zuriredu
