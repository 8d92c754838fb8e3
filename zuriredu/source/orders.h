#pragma once
// Work orders as the office app keeps them: one free-form JSON document per order, saved
// byte for byte under a revision check, and deleted only when cancelled, with a copy kept.

#include <string>

#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

void handleOrder(web::ResponseWriter& w, web::Request& r);
void handleOrderDelete(web::ResponseWriter& w, web::Request& r);

// Why the order may not be deleted, or "" when it may go.
std::string orderDeleteBlock(const std::string& dataDir, const std::string& id, const json::Value& order);

}  // namespace tessary::zuriredu
