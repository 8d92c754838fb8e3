#pragma once
// Secure-only mode: once the secure listener can serve, phones that still use the plain address
// get the move page (and their API calls a JSON refusal the phone app understands), while this
// PC's own setup page keeps working over plain HTTP. Also the office's secure addresses, the
// certificate download addresses, and the setup page's switch.

#include <string>
#include <string_view>
#include <vector>

#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// allowHttp is off (read under cfgMu).
bool secureOnlyWanted();
// The secure port is open and has a certificate to serve.
bool httpsActive();
// Wanted and active: only then are phones turned away from the plain address.
bool httpBlocked();

struct SecureURL {
  std::string url;
  bool office = false;  // the office address: the phone needs the office certificate
};
SecureURL secureURLFor(const web::Request& r);

// The request guard's step for the shop's networks: true when it has answered.
bool secureGate(web::ResponseWriter& w, web::Request& r);

std::vector<std::string> officeHTTPSURLs();
std::vector<std::string> officeCAURLs();

// The nine-member status the setup page shows.
json::Value secureStatus();

// The text as a JSON string literal (quotes included) with <, > and & escaped.
std::string jsString(std::string_view text);
// The page a phone on the old plain address gets.
std::string movePage(const std::string& url, bool office, const std::string& tailscaleURL);

// /admin/api/secure: POST {"allowHttp"} sets the switch; the answer is the status.
void handleAdminSecure(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
