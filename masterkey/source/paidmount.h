#pragma once
// The shared paid-invoice routes as the key shop serves them: its front applies the desk's
// permissions, acting as the signed-in desk person, the office's rights (it takes payments off).

#include "shared/web/router.h"

namespace tessary::masterkey {

inline constexpr std::string_view kPaidPaths[] = {"/api/invoice/paidall", "/api/invoice/paid",
                                                  "/api/invoice/paid/undo", "/api/invoice/checkphoto"};

void mountPaid(web::Router& router);

}  // namespace tessary::masterkey
