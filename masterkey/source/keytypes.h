#pragma once
// The key types and their prices, kept in the dispatch program's price list: the key shop reads
// them and may set a price or add a key type; every other member of the file is written back as
// it was.

#include <string>

#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::masterkey {

// GET /api/keytypes answers {keyTypes, defaultKeyType, rev}; PUT sets a price or adds a key type.
void handleKeyTypes(web::ResponseWriter& w, web::Request& r);

// The answer for a price list document (none: the empty answer) and its revision.
std::string ktOut(const json::Value* doc, const std::string& rev);
// "Key shop (<host>)", or "Key shop" without a host name.
std::string ktWho(const std::string& host);

}  // namespace tessary::masterkey
