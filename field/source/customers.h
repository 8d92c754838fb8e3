#pragma once
// A customer the office doesn't have yet, added by a technician on site: a new key-system record
// without keys, linked to his work order and, by its registration number, to a master key system.

#include <expected>
#include <string>
#include <string_view>

#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// ^[A-Za-z .]{0,20}$: letters, blanks and full stops, at most 20.
bool stateOK(std::string_view s);
// ^[A-Za-z0-9_-]{3,40}$
bool billToIDOK(std::string_view s);
// One of the keys of the payment terms list.
bool termsKey(std::string_view key);
// Letters a to z made upper case (states and registration numbers are plain letters).
std::string upperASCII(std::string s);
// "<tech> (field technician)"
std::string fieldTechBy(std::string_view tech);

// Builds and inserts the record of the request body (a decoded object), then links the work order
// and fills the master's authorized names, best effort. The stored record's JSON, or the sentence
// of the refusal.
std::expected<std::string, std::string> newSystemFromField(const std::string& dataDir, const std::string& tech,
                                                           const std::string& device, const json::Value& body);

// POST /api/customer
void handleNewCustomer(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
