#pragma once
// The key shop hand-off: the key shop's phone program sends a person here with a one-time link
// signed with their key shop PIN hash, and they arrive in the phone app already signed in and
// unlocked, at the screen asked for, with the address to go back to.

#include <string>
#include <string_view>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// /bw?t=<opId>.<exp>.<view>.<sig>&back=<address>
void handleBWHand(web::ResponseWriter& w, web::Request& r);

// The back address when it may be kept: http(s), at most 200 bytes, none of " ' < > and blank,
// and a host that is this request's own, a private or Tailscale address, or 127.0.0.1 on the
// key shop companion's port; else "".
std::string keptBack(std::string_view back, const web::Request& r);

// Forgets every used signature (tests).
void forgetUsedLinks();

}  // namespace tessary::field
