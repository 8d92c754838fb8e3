#pragma once
// GET /api/me: who is signed in, the account's locations, the shop's name and phone, the unread
// count and whether the account has key systems. Every phone asks it every half minute, so what
// it reads is kept while the folders it is read from are unchanged.

#include <string>

#include "portal/source/session.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::portal {

void handleMe(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);

// Forgets what is kept (tests).
void resetMeForTest();

}  // namespace tessary::portal
