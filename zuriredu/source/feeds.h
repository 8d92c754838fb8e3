#pragma once
// The office app's two feeds: everything its main screens show (/api/data), and the small
// answer of revisions and stamps it polls to see what changed (/api/revs).

#include <string>

#include "shared/store/coll.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

void handleAll(web::ResponseWriter& w, web::Request& r);
void handleRevs(web::ResponseWriter& w, web::Request& r);

// The whole-data and revision documents of a data folder (no reachability test).
std::string allFeed(const std::string& dataDir);
std::string revsFeed(const std::string& dataDir);

}  // namespace tessary::zuriredu
