#pragma once
// The shared survey routes and the survey report as the key shop serves them, under /api behind its
// desk sign-in and permission rules.

#include <string_view>

#include "shared/web/router.h"

namespace tessary::masterkey {

inline constexpr std::string_view kSurveyPaths[] = {"/api/fsurveys",      "/api/fsurvey",        "/api/fphoto",
                                                    "/api/fsurvey/save",  "/api/fsurvey/new",    "/api/fsurvey/delete",
                                                    "/api/fphoto/add",    "/api/fphoto/del",     "/api/survey.pdf",
                                                    "/api/survey/emailed"};

void mountSurveys(web::Router& router);

}  // namespace tessary::masterkey
