#pragma once
// The office's card payment routes: /api/stpay (the settings, with the account's state and the
// link counts; turning pay links on or off), /api/stpay/connect (Stripe's onboarding page) and
// /api/stpay/check (look for payments now).

#include "shared/web/router.h"

namespace tessary::zuriredu {

void stripePayRoutes(web::Router& router);

}  // namespace tessary::zuriredu
