/*
 * Fills in the one table of callbacks through which the shared features reach this program's data
 * folder, acting person, settings right, number claims and locks. The table is built on the first
 * call and handed out by reference afterwards. Locks cross as type-erased shared pointers, so a
 * hold lasts as long as the caller keeps its pointer.
 */
#include "zuriredu/source/host.h"

#include "shared/docno/docno.h"
#include "shared/operators/operators.h"
#include "zuriredu/source/access/access.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/emailtext.h"
#include "zuriredu/source/startup.h"

namespace tessary::zuriredu {

const web::Host& host() {
  static const web::Host h{
      .program = web::Program::Dispatch,
      .dataDir = [](const web::Request&) { return dataDir(); },
      .unreachable = [](const std::string& dir) { return dirReachable(dir) ? std::string() : unreachableText(dir); },
      .person = [](const web::Request& r) { return actingName(r, kSharedNobody); },
      .actor = [](const web::Request& r) { return actingLabel(r, kSharedNobody); },
      .form = kJsonForm,
      .signIn = {},
      .permit = {},
      // Settings are changed by an admin or an operator who may edit them.
      .may =
          [](const web::Request& r, std::string_view right) {
            // Other rights pass here; settings.edit needs a signed-in operator with Edit on
            // settings.
            if (right != "settings.edit") return true;
            const operators::Operator* op = access::signedInOperator(r);
            return op != nullptr && operators::granted(*op, operators::Action::Edit, "settings");
          },
      .fromEmail = reqFromEmail,
      .claimNo = [](const std::string& dir, std::string_view kind,
                    const std::function<bool(const std::string&)>& taken) {
        return docno::claimDocNo(dir, kind, taken);
      },
      .hold =
          [](bool change) -> std::shared_ptr<void> {
            if (change) return std::make_shared<std::unique_lock<DataLock>>(storeMu());
            return std::make_shared<std::shared_lock<DataLock>>(storeMu());
          },
      // The record's store lock first, then the data lock, as every dispatch change.
      .lockChange = [](const web::LockIn& lockIn) -> Result<web::ChangeHold> {
        std::shared_ptr<void> record;
        auto locks = lockForChange([&](const std::string& d) -> Result<store::Unlock> {
          // Lets go of a hold from an earlier call before lockIn takes the next.
          record.reset();
          auto l = lockIn(d);
          if (!l) return fail(l.error());
          record = std::move(*l);
          // The real hold stays in record; lockForChange gets an empty Unlock in its place.
          return store::Unlock{};
        });
        if (!locks) return fail(locks.error());
        // Must read dir and reachable before *locks is moved from below.
        web::ChangeHold held{.dir = locks->dir, .reachable = locks->reachable};
        // A pair destroys its second member first, so the data lock goes before the record's, the
        // reverse of taking them.
        auto both = std::make_shared<std::pair<std::shared_ptr<void>, ChangeLocks>>(std::move(record), std::move(*locks));
        held.locks = std::move(both);
        return held;
      },
      .ownPermits = appPermits,
      .ownRoutes = appMux,
  };
  return h;
}

}  // namespace tessary::zuriredu
