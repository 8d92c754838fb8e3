#pragma once
// A technician opens, prints and e-mails the office's survey report from the phone: the report
// with its live quotes behind it, the draft of the survey e-mail, and the sending with the floor
// plans and product documents, each sending noted on the survey. The customer portal's runner
// calls the sending in-process, acting for the customer app.

#include <string>
#include <utility>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The survey as stored, numbers kept as written; "bad id" for an id that isn't a survey id.
Result<json::Value> svLoad(const std::string& dataDir, const std::string& id);
// The survey e-mail's subject and body, signed for the request's sender.
std::pair<std::string, std::string> svMailText(const std::string& dataDir, const json::Value& survey,
                                               const web::Request& r);
// The office's mail settings can send.
bool svMailReady();

// /api/survey.pdf?s=, /api/survey/mail?s= and POST /api/survey/email (behind requireAuth).
void handleSurveyPDF(web::ResponseWriter& w, web::Request& r);
void handleSurveyMail(web::ResponseWriter& w, web::Request& r);
void handleSurveyEmail(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
