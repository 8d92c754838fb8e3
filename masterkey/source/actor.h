#pragma once
// Who acts in a request: the one place that names the desk person on the key shop's records and
// on the records shared with the other programs. The name comes from the desk session, never
// from the request's body.

#include <string>
#include <string_view>

#include "shared/web/request.h"

namespace tessary::masterkey {

// The shared records' form of a name: trimmed; an empty name or "key shop" in any letter case
// gives "Key shop", any other name the name followed by " (key shop)".
std::string actorName(std::string_view name);

// The signed-in desk person's name (at most 80 bytes), "Key shop" when nobody is signed in.
std::string actingName(const web::Request& r);
// actorName of the signed-in desk person.
std::string actingLabel(const web::Request& r);

}  // namespace tessary::masterkey
