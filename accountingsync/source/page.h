#pragma once
// The status and set-up page at "/", built on the server for each request.

#include <string>
#include <vector>

#include "accountingsync/source/config.h"
#include "shared/web/response.h"

namespace tessary::acctsync {

// GET / (any other unrouted path answers 404).
void handlePage(web::ResponseWriter& w, web::Request& r);
// The form for the field payments' account; "" when the provider has no deposit choices.
std::string depositPicker(const Config& c);
// The text of the status file's lastSession (an object): its age, counters or "nothing waiting",
// and its error with the hint.
std::string lastSessionText(const json::Value& session);

// The companies the last Sage 50 search found (kept in memory for the page).
std::vector<std::string> sage50List();
void setSage50List(std::vector<std::string> list);

}  // namespace tessary::acctsync
