#pragma once
// Call drafts: the office app's unfinished call forms, one file per draft in zuriredu/drafts of the
// data folder, so a call can be finished on another screen or after the program closed.

#include <string_view>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

// "^[A-Za-z0-9_-]{1,48}$": a draft's key, which is also its file name.
bool draftKeyOK(std::string_view key);

// /api/calldrafts (GET): every draft, newest first; drafts older than 30 days are removed.
void handleCallDrafts(web::ResponseWriter& w, web::Request& r);
// /api/calldraft: POST saves a draft, DELETE removes one.
void handleCallDraft(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::zuriredu
