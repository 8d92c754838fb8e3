#pragma once
// The shared quote routes as the key shop serves them.

#include <string>
#include <string_view>

#include "shared/web/request.h"
#include "shared/web/router.h"

namespace tessary::masterkey {

// The request value under which desk sign-in leaves the signed-in person's name.
inline constexpr const char* kActorKey = "bitwell.actor";

// Who did it: the name trimmed; an empty name or "key shop" in any letter case gives "Key shop",
// any other name the name followed by " (key shop)".
std::string actorName(std::string_view name);

// actorName of the signed-in person; a name sent in the body is never taken.
std::string quoteActor(const web::Request& r);

// Mounts /api/quotes, /api/quote, /api/quote/type and /api/quote.pdf with the key shop's rules.
void mountQuotes(web::Router& router);

}  // namespace tessary::masterkey
