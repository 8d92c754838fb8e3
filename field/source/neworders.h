#pragma once
// Orders made on the phone: key orders for a customer's key system (POST /api/keyorder) and new
// work orders, also from one of the customer's quotes (POST /api/workorder). A request may come
// twice from the phone's offline queue; a repeat answers the order already made.

#include <functional>
#include <string>
#include <vector>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The names on the customer's signature card (or on the card of the key system its keySys
// names); none when the card is not required, empty, or can't be read.
std::vector<std::string> sigCardNames(const std::string& dataDir, const std::string& customerID);

// What runs between reading a quote and writing its link to a new order (tests make the office's
// change there); nothing until it is set.
void setBeforeQuoteWrite(std::function<void()> fn);

void handleKeyOrder(web::ResponseWriter& w, web::Request& r);
void handleNewWorkOrder(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
