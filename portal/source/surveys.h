#pragma once
// The customer's survey reports, the folder of documents shared with the shop, and the product
// documents on a quote or survey the account sees.

#include <optional>
#include <string>

#include "portal/source/session.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::portal {

// The survey when the account may see it: a survey id, a readable object whose id is the file's,
// one of the account's systems, at least one opening.
std::optional<json::Value> accountSurvey(const std::string& dir, const portalfolder::Account& a, const std::string& id);

void handleSurveys(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);
void handleSurveyPDF(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);
// Everything under /api/docs, by the exact path.
void handleDocs(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);
void handleProdDoc(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);

}  // namespace tessary::portal
