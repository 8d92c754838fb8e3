#pragma once
// The key records customers keep: append-only events per cut key (issued with the employee's
// signature under the key holder agreement, returned, lost, found, broken), also sent later from
// a phone that was offline, recorded once however often they come.

#include <string>
#include <string_view>
#include <vector>

#include "portal/source/session.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::portal {

std::string keysDir(const std::string& dir, std::string_view account);
// The account's events, oldest first.
std::vector<json::Value> loadKeyEvents(const std::string& dir, std::string_view account);

// POST /api/keys/issue (issue true) and /api/keys/event.
void handleKeyEvent(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s, bool issue);
void handleKeyIssue(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);
void handleKeyOther(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);
// GET /api/keys/sig?id=<event id>.
void handleKeySig(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);

}  // namespace tessary::portal
