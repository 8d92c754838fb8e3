#include "masterkey/source/surveymount.h"

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "shared/survey/routes.h"

namespace tessary::masterkey {

void mountSurveys(web::Router& router) {
  survey::mountSurveys(router, {.prefix = "/api",
                                .wrap = {},  // the key shop's sign-in and permissions are applied by its front
                                .actor = "Office (Tessary Bitwell)",
                                .form = kJsonForm,
                                .dir = [] { return dataDir(); }});
}

}  // namespace tessary::masterkey
