#pragma once
// The survey report as the dispatch and key shop programs serve it: /survey.pdf (the report with
// the survey's live quotes merged in behind it) and /survey/emailed (a note on the survey that the
// report went out). Each program mounts them with its host.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/survey/routes.h"
#include "shared/surveyreport/merge.h"
#include "shared/web/host.h"
#include "shared/web/request.h"
#include "shared/web/router.h"

namespace tessary::surveyreport {

// /api/survey.pdf and /api/survey/emailed behind the permission key "survey": the report with the
// sender of the request's documents on it and the quotes drawn as the program draws them (the key
// shop's layout there, the office's elsewhere); the e-mail note names the signed-in person with
// the program's name ("Pat (Zuriredu)") and is written under the survey's change locks.
void surveyReportRoutes(web::Router& router, const web::Host& host);
// The same with the quote drawing given (tests).
void surveyReportRoutes(web::Router& router, const web::Host& host, DrawQuote drawQuote);

}  // namespace tessary::surveyreport
