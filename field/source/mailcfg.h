#pragma once
// The field program's side of mail: what the shared mail code needs from this program (company
// name, Microsoft access tokens), and the sender address of documents drawn for a request. The mail
// settings themselves are config's mailCfg.

#include <string>

#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

#include <string>

namespace tessary::field {

// The e-mail address of the operator behind the request's signed-in technician (operators file);
// "" without a session or an address.
std::string reqFromEmail(const web::Request& r);

// What a phone's mail route answers while the office's mail settings aren't ready.
inline constexpr std::string_view kPhoneNoMail =
    "Email isn't set up on the office PC yet. Ask the office to fill in Email for invoices on the Field "
    "Technician Setup page.";
// 409 {error, code "nomail"}.
void answerNoMail(web::ResponseWriter& w, std::string_view error = kPhoneNoMail);
// The addresses of a customer's To line: split at commas, semicolons and blanks, each checked;
// the sentence for the first piece that isn't an address, or for a count outside 1 to 5.
Result<std::vector<std::string>> splitTo(std::string_view to);
// {ok: true, to: [the addresses]} of a mail that went.
json::Value mailSentAnswer(const std::vector<std::string>& to);

// The shop's name as mail shows it (the company profile's, or the default without a data folder).
std::string shopName();

// Gives the shared mail code the company name and the Microsoft token source, and starts the
// Microsoft keep-alive. Called once at start-up, after the port is held.
void startMailServices();

}  // namespace tessary::field
