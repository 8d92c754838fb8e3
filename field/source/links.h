#pragma once
// Short-lived signed addresses of a customer's documents and signature-card pictures, so that a
// phone can open them in a new tab where its session cookie may not travel.

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

inline constexpr int64_t kLinkLife = 600;  // seconds

// HMAC-SHA-256 under the settings secret of "kind|id|ext|exp", base64url without padding.
std::string linkSig(std::string_view kind, std::string_view id, std::string_view ext, int64_t exp);
// The query carries a signature for kind over its id, lower-cased ext and exp, and exp is not
// yet past (a link is good through its last second).
bool linkOK(const web::Request& r, std::string_view kind);

// /api/link (behind requireAuth): {"url": "/api/<kind>?id=..&ext=..&exp=..&sig=..[&name=..][&download=1]"}.
void handleLink(web::ResponseWriter& w, web::Request& r);

// The gate of the two file routes: a signed-in, unlocked phone, else a valid link for the
// route's kind, else 401 in plain text. No key shop role test.
web::Handler requireAuthOrLink(web::Handler h);

}  // namespace tessary::field
