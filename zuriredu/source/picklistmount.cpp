/*
 * Describes the dispatch program to the shared pick-list code: its data folder, its locks, its
 * reachability test and its office rights. Three routes then pass their requests to the shared
 * handlers with that description.
 */
#include "zuriredu/source/picklistmount.h"

#include "shared/fieldtasks/fieldtasks.h"
#include "shared/picklists/picklists.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"

namespace tessary::zuriredu {

void mountPickLists(web::Router& router) {
  picklists::Site site{
      .dirOf = [] { return dataDir(); },
      // The names file's store lock first, then the data lock, as every dispatch change.
      .lock = []() -> Result<std::shared_ptr<void>> {
        auto locks = lockForChange(
            [](const std::string& d) { return store::LockRecordPath(d, fieldtasks::tasksFile(d)); });
        if (!locks) return fail(locks.error());
        // The locks move into a shared pointer to void, so the shared code can hold them without
        // knowing their type; they go when its last copy does.
        return std::shared_ptr<void>(std::make_shared<ChangeLocks>(std::move(*locks)));
      },
      .reachable = dirReachable,
      .form = kJsonForm,
      .office = true,
  };
  // Each handler captures its own copy of site, because the local one ends with this function.
  router.handle("/api/fieldparts",
                [site](web::ResponseWriter& w, web::Request& r) { picklists::handleFieldParts(site, w, r); });
  router.handle("/api/customtasks",
                [site](web::ResponseWriter& w, web::Request& r) { picklists::handleCustomTasks(site, w, r); });
  router.handle("/api/customtasks/delete", [site](web::ResponseWriter& w, web::Request& r) {
    picklists::handleCustomTaskDelete(site, w, r);
  });
}

}  // namespace tessary::zuriredu
