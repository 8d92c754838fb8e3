#pragma once
// What the phones' e-mails of a work order's forms (the maintenance report, the emergency service
// authorization) share: the checks before anything is built, the subject and the message the
// customer gets, and the sending with its note on the form.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/mail/settings.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

struct FormMail {
  json::Value in;  // id, to, subject, body, note
  std::string dir, id;
  std::vector<std::string> to;
  mail::Settings ms;
};

// POST only, the body read up to 64 KiB (one that doesn't decode leaves every field empty), the
// data folder reachable, the work order id, the program's own check of the order ("" to go on),
// 1 to 5 valid addresses and the mail set up; else the refusal is answered and none is given.
std::optional<FormMail> formMailStart(web::ResponseWriter& w, web::Request& r,
                                      const std::function<std::string(const std::string& dir, const std::string& id)>& allow);
// The subject as sent with CR and LF made blanks, trimmed; else the fallback.
std::string formMailSubject(const json::Value& in, const std::string& fallback);
// The message as sent when it holds more than blanks; else the opening, the note, "Thank you," and
// the closing. Cut to 20,000 bytes at a character boundary.
std::string formMailBody(const json::Value& in, const std::string& opening, const std::string& closing);
// Sends the PDF, notes the sending on the form (a note that fails is logged: the mail went) and
// answers 200 with the addresses, or 502 with the advice.
void formMailSend(web::ResponseWriter& w, const FormMail& m, const std::string& subject, const std::string& body,
                  const std::string& file, const std::string& pdf, const std::string& what,
                  const std::function<Status()>& note);

}  // namespace tessary::field
