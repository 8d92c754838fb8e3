#pragma once
// The setup page's survey routes (this PC only): the list, one survey with its key system and
// work order, its photos, adding its openings to the customer's key schedule, and deleting it.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

void handleAdminSurveys(web::ResponseWriter& w, web::Request& r);
void handleAdminSurvey(web::ResponseWriter& w, web::Request& r);
void handleAdminSurveyPhoto(web::ResponseWriter& w, web::Request& r);
void handleAdminSurveyImport(web::ResponseWriter& w, web::Request& r);
void handleAdminSurveyDelete(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
