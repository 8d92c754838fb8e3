#include "field/source/paidmount.h"

#include "field/source/datadir.h"
#include "field/source/paygates.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/paid/routes.h"

namespace tessary::field {

void mountPaid(web::Router& router) {
  paid::invPaidRoutes(router, {.wrap = [](web::Handler h) { return payWrap(std::move(h)); },
                               .dirOf = [](web::Request&) { return dataDir(); },
                               .who = [](web::Request& r, std::string_view) { return sessionTech(r); },
                               .from = "field",
                               .office = false,
                               .naming = paid::AcctNaming::Provider,
                               .form = kJsonForm});
}

}  // namespace tessary::field
