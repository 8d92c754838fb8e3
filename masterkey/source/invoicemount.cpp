/*
 * Mounts the shared invoice PDF routes with the key shop's settings. The data folder and the
 * sender are callbacks that run per request, so a changed folder or pick takes effect without
 * mounting again.
 */
#include "masterkey/source/invoicemount.h"

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/datadir.h"
#include "masterkey/source/docemail.h"
#include "shared/invoicepdf/routes.h"
#include "shared/paylink/paylink.h"

namespace tessary::masterkey {

void mountInvoices(web::Router& router) {
  invoicepdf::invoiceRoutes(router,
                            {.program = invoicepdf::Program::KeyShop,
                             .wrap = {},  // the key shop's permissions are applied by its front
                             .dirOf = [](web::Request&) { return dataDir(); },
                             .unreachable =
                                 [](const std::string& dir) {
                                   // An empty string means reachable. The text goes out as plain
                                   // text with status 503, and the process test compares it word
                                   // for word.
                                   return dirReachable(dir) ? "" : std::string("data folder not reachable");
                                 },
                             .fromEmail = [](const web::Request& r) { return reqFromEmail(&r); },
                             .payLink = paylink::payLink,
                             .form = kJsonForm});
}

}  // namespace tessary::masterkey
