#pragma once
// Key shop people on the phone app: what their key shop permissions let them do in the two
// sections the field program's routes touch (quotes and surveys, purchase orders). Field
// technicians are never limited here.

#include <optional>
#include <string>
#include <string_view>

#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// Whether the request's person may take the action ("see", "edit", "del", "admin", "any") in
// the section ("" for none).
bool bwCan(const web::Request& r, std::string_view section, std::string_view action);
// The role test of requireAuth: false after answering 403 {error, perm: true}.
bool bwRoleOK(web::ResponseWriter& w, web::Request& r);
// {quotes, pos} for a key shop person; null for anybody else.
json::Value bwCanOut(const web::Request& r);
bool isBitwellTech(std::string_view tech);

}  // namespace tessary::field
