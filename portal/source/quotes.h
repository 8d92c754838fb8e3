#pragma once
// The shop's quotes for the customer: which ones the account sees, each one's state by the shop's
// day, the view the app shows, the office's PDF, and accepting an open quote.

#include <optional>
#include <string>

#include "portal/source/session.h"
#include "shared/core/clock.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::portal {

struct SeenQuote {
  json::Value rec;
  std::string rev;
};
// The quote when the account may see it: a quote id, a JSON object, one of the account's systems
// (expansions included), not cancelled, with at least one line.
std::optional<SeenQuote> accountQuote(const std::string& dir, const portalfolder::Account& a, const std::string& id);
// "accepted", "declined", "cancel" by status; else "expired" from the shop's midnight after
// validUntil (a day that doesn't read never expires); else "" (open).
std::string quoteState(const json::Value& quote, TimePoint at);
json::Value quoteOut(const std::string& dir, const json::Value& quote, const std::string& site);

void handleQuotes(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);
void handleQuotePDF(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);
void handleQuoteAccept(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);

// Tests: run once between the quote's read and its write (another program saving it then).
void setBeforeAcceptWrite(void (*hook)());

}  // namespace tessary::portal
