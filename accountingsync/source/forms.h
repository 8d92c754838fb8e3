#pragma once
// The page's forms (each answers with a redirect back to the page and a message) and the Web
// Connector file.

#include <string>

#include "accountingsync/source/config.h"
#include "shared/web/response.h"

namespace tessary::acctsync {

void handleSetup(web::ResponseWriter& w, web::Request& r);
void handleProvider(web::ResponseWriter& w, web::Request& r);
void handleDeposit(web::ResponseWriter& w, web::Request& r);
void handleSage50(web::ResponseWriter& w, web::Request& r);
void handleSyncNow(web::ResponseWriter& w, web::Request& r);
void handleDisconnect(web::ResponseWriter& w, web::Request& r);
void handleAutostart(web::ResponseWriter& w, web::Request& r);
// GET /Tessary_Accounting_Sync.qwc (any method).
void handleQWC(web::ResponseWriter& w, web::Request& r);
std::string qwcText(const Config& c);

}  // namespace tessary::acctsync
