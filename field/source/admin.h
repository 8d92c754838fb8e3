#pragma once
// The setup page's API on this PC: the status feed with everything the page shows (the phone
// addresses with their QR codes among it), signing devices out, start with Windows, and the data
// folder.

#include <string>
#include <vector>

#include "shared/json/json.h"
#include "shared/officeca/officeca.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

struct LanInput {
  std::vector<officeca::IfAddr> ifs;  // in the order the system lists them
  std::string host;                   // "" when it can't be read
  int port = 0;
  std::string tailscaleURL;           // the secure Tailscale address, "" when off
  bool blocked = false;               // phones are held to the secure addresses
  std::vector<std::string> officeURLs;
};
// The address entries {url, kind, qr} for phones.
json::Value lanAddressesFrom(const LanInput& in);
json::Value lanAddresses();

void handleAdminStatus(web::ResponseWriter& w, web::Request& r);
void handleAdminSignout(web::ResponseWriter& w, web::Request& r);
void handleAdminAutostart(web::ResponseWriter& w, web::Request& r);
void handleAdminDataDir(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
