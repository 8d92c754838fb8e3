#pragma once
// A document (a tax exempt form, a letter, a purchase order) added to a customer's file from the
// phone: the file stored as a blob, then listed on the customer's record.

#include <string>
#include <string_view>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The document id of a new document of the customer: a base of the customer's id (lower case, a
// to z and 0 to 9 only, at most 40, padded with "0" to 6), "-d" and a fresh record id.
std::string newDocID(std::string_view customerID);
// The name shown for an uploaded file: its last path element (either slash), trimmed, at most 120
// characters; "document.<ext>" when that leaves nothing.
std::string docShownName(std::string_view name, std::string_view ext);

// POST /api/customer/doc?id=&ext=&type=&name=
void handleCustomerDoc(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
