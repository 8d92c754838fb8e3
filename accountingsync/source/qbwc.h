#pragma once
// The Web Connector's SOAP service on /qbwc: its sign-in with the fixed user name and the saved
// password hash, the tickets of open sessions, and the advice for QuickBooks's error codes. Every
// call runs under one lock.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "accountingsync/source/session.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::acctsync {

// The route /qbwc: a GET answers one line; any other method is a SOAP call.
void handleQBWC(web::ResponseWriter& w, web::Request& r);

// The answer document of method around inner.
std::string soapOut(std::string_view method, std::string_view inner);
// The inner text of the authenticate answer.
std::string authenticate(std::string_view user, std::string_view password);
// Whether password matches the saved hash (the pbkdf2 form, or the older SHA-256 one), in constant
// time.
bool passOK(const Config& c, std::string_view password);
// The older stored form: SHA-256 of salt, "|" and password, as hex.
std::string oldHashPass(std::string_view password, std::string_view salt);
// The advice for a QuickBooks failure; "" when its code isn't known.
std::string hintFor(std::string_view hresult, std::string_view message);
void readHCP(session& s, std::string_view hcp);
std::string newTicket();

std::map<std::string, std::unique_ptr<session>>& sessions();
std::mutex& sessMu();

}  // namespace tessary::acctsync
