#pragma once
// Which work orders a phone may reach by id: the ones its technician may work, as the order
// actions test it (on the order's team, or its maker in the field), and every order for a
// technician whose accounting switch is on, who keeps every customer's books.

#include <string>
#include <string_view>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

inline constexpr const char* kNotYourOrder =
    "This work order is no longer assigned to you. Zuriredu may have given it to someone else.";

bool seesEveryOrder(std::string_view tech);
// The stored order id of dir may be reached by tech; an order that isn't there or can't be read
// is nobody's.
bool mayReachOrder(const std::string& dir, const std::string& id, std::string_view tech);
// The refusal /api/wo/act gives: 403 {"error": kNotYourOrder}.
void refuseOrder(web::ResponseWriter& w);
// False after refusing, for a record id of a folder in reach whose order tech may not reach; a
// bad id or a folder out of reach is the handler's to answer.
bool orderReachOK(web::ResponseWriter& w, const std::string& id, std::string_view tech);
// Runs h only for a request whose order (the query's id) the signed-in technician may reach; an
// id that isn't a record id is left to h to refuse.
web::Handler orderGate(web::Handler h);

}  // namespace tessary::field
