#pragma once
// The public quote page under /q/: the link test, the count of bad tries per client, the page and
// its PDF, the customer's Accept or Decline written into the quote, and the office's notice.

#include <optional>
#include <string>

#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// Every path under /q/.
void handleQuotePublic(web::ResponseWriter& w, web::Request& r);

// The client: the right-most non-empty X-Forwarded-For entry (the one the tunnel adds), trimmed,
// when shorter than 60 bytes; else "unknown".
std::string qpIP(const web::Request& r);
// The bad-try count in one fixed 15-minute window for all clients (the process clock): with add,
// one more for the client; true when the client is over 30.
bool qpTooMany(const std::string& client, bool add);
// Empties the table (tests).
void qpResetForTest();

struct QuoteAnswer {
  std::optional<json::Value> quote;  // as stored after the answer, or as read
  std::string message;               // for the customer; "" when the answer stands
  bool notify = false;
};
// Records the answer under the quotes lock (re-reading on a conflict).
QuoteAnswer quoteRecordAnswer(const std::string& dataDir, const std::string& id, const std::string& key,
                              bool accept, const std::string& name, const std::string& comment,
                              const std::string& client);

// E-mails the office (the sender address) that the customer answered; skipped when switched off
// or mail can't go out. Errors are dropped.
void quoteAnswerNotify(const std::optional<json::Value>& quote);

}  // namespace tessary::field
