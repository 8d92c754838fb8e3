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

// Gives the shared mail code the company name and the Microsoft token source, and starts the
// Microsoft keep-alive. Called once at start-up, after the port is held.
void startMailServices();

// The company name the mails sign with: the profile's, or the default while there is no data
// folder.
std::string shopCompanyName();

}  // namespace tessary::field
