#include "zuriredu/source/surveymount.h"

#include "shared/store/records.h"
#include "shared/survey/record.h"
#include "shared/survey/routes.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"

namespace tessary::zuriredu {

void mountSurveys(web::Router& router) {
  survey::mountSurveys(
      router, {.prefix = "/api",
               .wrap = {},
               .actor = "Office (Tessary Zuriredu)",
               .form = kJsonForm,
               .dir = [] { return dataDir(); },
               .lock = [](const std::string& id) -> Result<survey::Held> {
                 auto locks =
                     lockForChange([&](const std::string& d) { return store::Lock(d, survey::Surveys, id); });
                 if (!locks) return fail(locks.error());
                 survey::Held held{.dir = locks->dir, .reachable = locks->reachable};
                 held.locks = std::make_shared<ChangeLocks>(std::move(*locks));
                 return held;
               },
               .readHold = [] { return std::shared_ptr<void>(std::make_shared<std::shared_lock<DataLock>>(storeMu())); }});
}

}  // namespace tessary::zuriredu
