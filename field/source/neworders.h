#pragma once
// Orders made on the phone: key orders for a customer's key system (POST /api/keyorder) and new
// work orders, also from one of the customer's quotes (POST /api/workorder). A request may come
// twice from the phone's offline queue; a repeat answers the order already made.

#include <functional>
#include <string>
#include <vector>

#include "shared/custrules/custrules.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The names on the customer's signature card, read as every program reads them.
using custrules::sigCardNames;

// What runs between reading a quote and writing its link to a new order (tests make the office's
// change there); nothing until it is set.
void setBeforeQuoteWrite(std::function<void()> fn);

void handleKeyOrder(web::ResponseWriter& w, web::Request& r);
void handleNewWorkOrder(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
