#pragma once
// The address a passkey is bound to: the request's host name, and whether passkeys can work
// there at all (a secure connection to a real host name).

#include <string>

#include "shared/web/request.h"

namespace tessary::field {

// The Host without its port and brackets, in lower case.
std::string rpID(const web::Request& r);
// Over TLS, and rpID is a dotted name that is not an IP address.
bool rpOK(const web::Request& r);

}  // namespace tessary::field
