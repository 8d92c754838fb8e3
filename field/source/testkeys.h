#pragma once
// Test keys signed out and back in from the phone.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// POST /api/testkeys {id, act: "out" | "in", order}: {system, rev, note}.
void handleTestKeys(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
