#pragma once
// How the dispatch program answers: JSON answers, plain-text refusals, request bodies read up to a
// cap, and the id rule of key systems and work orders.

#include <cstddef>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

// Content-Type application/json, the status, the value as JSON (<, > and & escaped) and a newline.
void jsonOut(web::ResponseWriter& w, int status, const json::Value& v);
// The same for a document already encoded (ordered members, spliced records).
void jsonOutText(web::ResponseWriter& w, int status, std::string_view encoded);
// {"error": text} through jsonOut.
void jsonError(web::ResponseWriter& w, int status, std::string_view text);
// Encodes one value; "" when that fails.
std::string mustJSON(const json::Value& v);

// The whole body when it is at most max bytes; ErrTooBig when it is longer, or the read error.
Result<std::string> readBody(web::Request& r, std::size_t max);
// readBody, answering the failure itself: 413 "request body too large" for a body over max bytes,
// 400 "bad request" for one that couldn't be read. False when it answered.
bool readBodyOrRefuse(web::ResponseWriter& w, web::Request& r, std::size_t max, std::string& body);
// At most max bytes of the body, without failing on a longer one (the rest stays unread); a read
// error is reported.
Result<std::string> readUpTo(web::Request& r, std::size_t max);

// A store lock that couldn't be taken: 409 with the busy sentence when another writer holds it,
// else 500 with what failed.
void answerLockFailure(web::ResponseWriter& w, const Error& e);

// The id rule of key systems and work orders: 3 to 64 of A-Z, a-z, 0-9, "_" and "-".
bool sysIDOK(std::string_view id);

// {"data": raw or null, "rev": rev}: one record or settings document as the API carries it.
std::string dataRevJSON(const std::string* raw, const std::string& rev);
// {"data": null, "rev", "unreadable": true, "error": sentence}: the record or file is there but
// can't be read, so nothing is saved over it (409 for a save, 200 for a read).
void answerUnreadable(web::ResponseWriter& w, int status, const std::string& rev, std::string_view sentence);

}  // namespace tessary::zuriredu
