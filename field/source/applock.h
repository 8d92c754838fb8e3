#pragma once
// The app lock: each phone session is locked or unlocked, the unlock state lives only in memory
// (a restart locks every phone), and an unlocked session locks itself after the lock time plus
// 300 seconds without a request.

#include <string>

#include "field/source/unlocks.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The effective lock time: lockSecs of field.json when it is one of the offered choices, else 60.
int64_t lockSecs();
bool bioAllowed();
// tokenKey of the request's session cookie, or "".
std::string sessionKey(const web::Request& r);
// The request's session is unlocked now; refreshes its activity time when it is.
bool isUnlocked(const web::Request& r);

// The lock block of /api/info.
json::Value lockInfo(const web::Request& r);

void handleLock(web::ResponseWriter& w, web::Request& r);
void handleUnlock(web::ResponseWriter& w, web::Request& r);
void handleAdminLock(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
