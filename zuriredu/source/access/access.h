#pragma once
// Who may do what in the dispatch program: sign-in and sessions, the route permission check, the
// change-log step and the operators routes. The program plugs these into its chain:
//
//   auto acc = access::makeAccess({.dataDir = [] { return dataDir(); }, .localDir = localDir(),
//                                  .storeMu = &storeMu()});
//   access::addAccessRoutes(*router, acc);
//   handlerChain(router->handler(), {access::permissionStep(acc), access::changeLogStep(acc)});
//
// The permission step puts the signed-in operator on the request: actingName (actor.h) reads
// the name from kActorKey, and signedInOperator gives the whole entry.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "shared/operators/operators.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"
#include "zuriredu/source/datalock.h"

namespace tessary::zuriredu::access {

struct Config {
  // The data folder in use now ("" while none is set).
  std::function<std::string()> dataDir;
  // The program's own folder; operators-cache.json lives there.
  std::string localDir;
  // The program's data lock, taken alone around the technician list write (may be null in tests).
  DataLock* storeMu = nullptr;
  // How many valid passkeys an operator has (none are counted when unset).
  std::function<int(const operators::Operator&)> passkeyCount;
  // The pause after a wrong password.
  std::chrono::milliseconds wrongPasswordDelay{400};
};

class Access;

std::shared_ptr<Access> makeAccess(Config cfg);

// The permission check, in the form the dispatch guard calls it (ChainSteps::permCheck): answers a
// refused request itself and returns false; true lets it go on.
std::function<bool(web::ResponseWriter&, web::Request&)> permissionStep(std::shared_ptr<Access> acc);

// The change-log step (ChainSteps::audit): runs the route table and logs what its rules name.
std::function<void(const web::Handler&, web::ResponseWriter&, web::Request&)> changeLogStep(
    std::shared_ptr<Access> acc);

// /api/login, /api/logout, /api/me, /api/me/password, /api/operators, /api/operators/save,
// /api/operators/email, /api/operators/delete and /api/changelog.
void addAccessRoutes(web::Router& router, std::shared_ptr<Access> acc);

// The signed-in operator of a request that passed the permission step; null when none.
const operators::Operator* signedInOperator(const web::Request& r);

}  // namespace tessary::zuriredu::access
