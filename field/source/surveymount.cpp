/*
 * Registers the shared survey routes with this program's own settings; the data folder is passed
 * as a function, so it is looked up when called instead of being fixed at mounting.
 */
#include "field/source/surveymount.h"

#include "field/source/datadir.h"
#include "field/source/requestguard.h"
#include "shared/survey/routes.h"

namespace tessary::field {

void mountSurveys(web::Router& router) {
  survey::mountSurveys(router, {.prefix = "/admin/api",
                                .wrap = [](web::Handler h) { return localOnly(std::move(h)); },
                                .actor = "Office (Field Technician setup page)",
                                .form = kJsonForm,
                                .dir = [] { return dataDir(); }});
}

}  // namespace tessary::field
