#pragma once
// The dispatcher's stop orders per technician (zuriredu/routes.json, written only here) and the
// technicians' saved day routes (rovarin/routes/*.json, written by the field program): the routes
// that read and set them and the block the whole-data feed carries.

#include <string>

#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

// "<file name>:<revision>;" for every saved day route in path order; "" when there are none.
std::string phoneRoutesRev(const std::string& dataDir);
// droutes, droutesRev, proutes and proutesRev as members of the object out is writing.
void addRouteData(json::Writer& out, const std::string& dataDir);

void handleRoutes(web::ResponseWriter& w, web::Request& r);
void handleRouteSet(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::zuriredu
