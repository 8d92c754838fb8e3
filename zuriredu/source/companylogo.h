#pragma once
// The company's logo pictures for the top bar and printed tickets: the shop's own when it has
// uploaded one, else the office app's built-in picture.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

// /company/logo.png and /company/logo_print.jpg, any method.
void handleCompanyLogoFile(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::zuriredu
