#pragma once
// Test keys of a customer site: kept in the key shop, signed out to a technician and back in.
// Only the record's testKeys member changes; the rest of the record stays as stored.

#include "shared/json/json.h"
#include "shared/testkeys/testkeys.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

// The move itself is shared with the field program.
using testkeys::TestKeyMove;
using testkeys::tkApply;

// /api/testkeys (POST).
void handleTestKeys(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::zuriredu
