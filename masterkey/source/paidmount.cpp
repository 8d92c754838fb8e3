#include "masterkey/source/paidmount.h"

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/quotemount.h"
#include "shared/paid/routes.h"

namespace tessary::masterkey {

void mountPaid(web::Router& router) {
  paid::invPaidRoutes(router, {.wrap = {},  // the key shop's permissions are applied by its front
                               .dirOf = [](web::Request&) { return dataDir(); },
                               .who = [](web::Request& r, std::string_view) { return quoteActor(r); },
                               .from = "bitwell",
                               .office = true,
                               .naming = paid::AcctNaming::Provider,
                               .form = kJsonForm});
}

}  // namespace tessary::masterkey
