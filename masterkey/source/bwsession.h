#pragma once
// Desk sessions (cookie wbw_session; only the token's SHA-256 is kept), the /api/bw/ routes and
// the gate in front of the route table that asks every API request for a signed-in, unlocked
// person with the right the request needs.

#include <optional>
#include <string>

#include "masterkey/source/bwdesk.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::masterkey {

struct bwSess {
  std::string OpID;
  std::string Name;
  std::string Created;  // RFC 3339
  bool Locked = false;
};

inline constexpr const char* kSessionsFile = "bitwell-sessions.json";
inline constexpr const char* kSessionCookie = "wbw_session";

// The token's SHA-256 as 64 lower-case hex digits.
std::string bwTok(std::string_view token);
std::optional<bwSess> bwSession(const web::Request& r);
// False when the gate has answered and the request goes no further.
bool bwGate(web::ResponseWriter& w, web::Request& r);
// Mounts /api/bw/state, login, lock, unlock and logout; drops every stored session.
void bwRoutes(web::Router& router);

// Drops the sessions in memory and the wrong-PIN counter (tests).
void bwSessForget();

}  // namespace tessary::masterkey
