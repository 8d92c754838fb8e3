#pragma once
// The field program's side of mail: what the shared mail code needs from this program (company
// name, Microsoft access tokens), and the sender address of documents drawn for a request. The mail
// settings themselves are config's mailCfg.

#include <string>

#include "shared/web/request.h"

#include <string>

namespace tessary::field {

// The e-mail address of the operator behind the request's signed-in technician (operators file);
// "" without a session or an address.
std::string reqFromEmail(const web::Request& r);

// The shop's name as mail shows it (the company profile's, or the default without a data folder).
std::string shopName();

// Gives the shared mail code the company name and the Microsoft token source, and starts the
// Microsoft keep-alive. Called once at start-up, after the port is held.
void startMailServices();

}  // namespace tessary::field
