#pragma once
// Door photos and floor plans of a survey sent from the phones: stored as sent beside the survey
// (the phone shrinks them and sends a small copy), listed in the survey record, served back with a
// day's private caching, and taken off into the record's removed list.

#include <string>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// One picture or PDF plan of survey s; small asks for the small copy where there is one.
void servePhoto(web::ResponseWriter& w, const web::Request& r, const std::string& dataDir, const std::string& s,
                const std::string& p, bool small);

// /api/survey/photo (GET, HEAD, POST) and /api/survey/photo/del (POST), behind requireAuth.
void handleSurveyPhoto(web::ResponseWriter& w, web::Request& r);
void handleSurveyPhotoDel(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
