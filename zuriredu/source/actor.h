#pragma once
// Who acts in a request: the one place that names the person recorded in history, in deleted
// copies and in the records shared with the other programs. The permission step puts the
// signed-in operator's name on the request; a request without one (the program's own calls) acts
// under the program's own label.

#include <string>
#include <string_view>

#include "shared/web/request.h"
#include "zuriredu/source/appstate.h"

namespace tessary::zuriredu {

// The request value under which the sign-in step leaves the signed-in operator's name.
inline constexpr const char* kActorKey = "zuriredu.actor";

// The signed-in operator's name (trimmed, at most 80 characters), or `nobody` (the program's own
// label unless a record names it otherwise) when nobody is signed in.
std::string actingName(const web::Request& r, std::string_view nobody = kProgramLabel);
// The same person as the records shared with the other programs name them: "Ann (dispatch)", or
// `nobody` when nobody is signed in.
std::string actingLabel(const web::Request& r, std::string_view nobody = kProgramLabel);
// The shared records (quotes, purchase orders, staff records, ...) name the program "zuriredu" when
// nobody is signed in.
inline constexpr std::string_view kSharedNobody = "zuriredu";

}  // namespace tessary::zuriredu
