#pragma once
// The survey report as the dispatch and key shop programs serve it: /survey.pdf (the report with
// the survey's live quotes merged in behind it) and /survey/emailed (a note on the survey that the
// report went out). Each program mounts them with its own survey mount, sender and quote drawing.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/survey/routes.h"
#include "shared/web/request.h"
#include "shared/web/router.h"

namespace tessary::surveyreport {

struct ReportMount {
  // The program's survey routes: prefix, wrapper, data folder, answer form and the lock the
  // e-mail note is written under.
  survey::SurveyMount survey;
  // Whether the data folder can be reached.
  std::function<bool(const std::string& dir)> reachable;
  // The signed-in person's e-mail for the company block ("" for the company's own).
  std::function<std::string(const web::Request&)> fromEmail;
  // Who sent the report, as written on the survey.
  std::function<std::string(const web::Request&)> by;
  // The program's quote PDF; an error or empty bytes leave that quote out.
  std::function<Result<std::string>(const web::Request&, const std::string& dir, const json::Value& quote)>
      drawQuote;
};

void surveyReportRoutes(web::Router& router, const ReportMount& m);

// The quotes a report carries: the survey's own list, then the quotes made from the survey in
// file-name order, each once.
std::vector<std::string> svQuoteIDs(const std::string& dir, const json::Value& survey);

}  // namespace tessary::surveyreport
