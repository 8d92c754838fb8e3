#pragma once
// How the dispatch program answers: JSON answers, plain-text refusals, bodies read up to a cap,
// and the id rule of key systems and work orders.

#include <cstddef>
#include <string>
#include <string_view>

#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

// Content-Type application/json, the status, the value as JSON and a newline.
void jsonOut(web::ResponseWriter& w, int status, const json::Value& v);
// The same for a document already encoded (ordered members, spliced records).
void jsonOutText(web::ResponseWriter& w, int status, std::string_view encoded);
// {"error": text} through jsonOut.
void jsonError(web::ResponseWriter& w, int status, std::string_view text);
// Encodes one value; "" when that fails.
std::string mustJSON(const json::Value& v);

// At most max bytes of the body; a longer body is cut there (and so fails to decode).
std::string readBody(web::Request& r, std::size_t max);

// ^[A-Za-z0-9_-]{3,64}$
bool sysIDOK(std::string_view id);

// {"data": raw or null, "rev": rev}: one record or settings document as the API carries it.
std::string dataRevJSON(const std::string* raw, const std::string& rev);

}  // namespace tessary::zuriredu
