#pragma once
// The shared survey routes as the dispatch program serves them.

#include "shared/survey/routes.h"
#include "shared/web/router.h"

namespace tessary::zuriredu {

// Mounts the survey and survey photo routes under /api (the program's guard and permissions
// apply). A change takes the survey's store lock before the data lock.
void mountSurveys(web::Router& router);

// The survey routes' mount: data folder, locks and the name a change is written under.
survey::SurveyMount surveyMount();

}  // namespace tessary::zuriredu
