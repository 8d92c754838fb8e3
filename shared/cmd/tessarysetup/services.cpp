/*
 * Reads and changes the suite's entries in the system's service table, for the page's routes and
 * for the update service. Functions that need the table connect to it themselves, so the only data
 * held here is the fixed list of rows. apiServices asks for the state of each row; apiService
 * checks a request, then starts or stops the service or runs its program with the install or
 * remove flag, and answers with the same list read afresh. The update service isn't among the
 * rows, so a request can't name it.
 */
#include "shared/cmd/tessarysetup/services.h"

#include <filesystem>

#include "shared/cmd/tessarysetup/programs.h"
#include "shared/cmd/tessarysetup/util.h"
#include "shared/dbserver/server.h"
#include "shared/platform/services.h"
#include "shared/platform/svcinstall.h"

namespace tessary::setup {

using platform::ServiceManager;
using platform::ServiceState;

// Built on the first call and kept until the process ends, so the pointers svcDef gives out stay
// valid.
const std::vector<SvcDef>& svcDefs() {
  static const std::vector<SvcDef> defs{
      {"TessaryRovarin", "Tessary Rovarin", "TessaryRovarin", "-install-service", "-remove-service",
       "the technicians' phones"},
      {"TessaryBitwellMobile", "Tessary Bitwell Mobile", "TessaryBitwell", "-install-mobile-service",
       "-remove-mobile-service", "the key shop's phones"},
      {"TessaryCustomerPortal", "Tessary Customer Portal", "TessaryCustomerPortal", "-install-service",
       "-remove-service", "the customers' app"},
      {"TessaryZuriredu", "Tessary Zuriredu (phone access)", "TessaryZuriredu", "-install-service",
       "-remove-service", "phones, iPads and Macs opening Zuriredu"},
  };
  return defs;
}

const SvcDef* svcDef(std::string_view name) {
  for (const auto& d : svcDefs()) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

bool svcExists(std::string_view name) {
  auto scm = ServiceManager::connect();
  return scm && scm->exists(name);
}

// A table that can't be reached and a name that isn't in it give the same answer: an empty state
// and no automatic start.
SvcState svcState(std::string_view name) {
  SvcState s;
  auto scm = ServiceManager::connect();
  if (!scm || !scm->exists(name)) return s;
  auto cfg = scm->config(name);
  s.autoStart = cfg && cfg->autoStart;
  // Any state other than Running is shown as stopped.
  s.state = scm->state(name) == ServiceState::Running ? "running" : "stopped";
  return s;
}

Status svcControl(std::string_view name, bool start) {
  auto scm = ServiceManager::connect();
  if (!scm) return fail(scm.error());
  if (!scm->exists(name)) return failMsg("the service " + std::string(name) + " isn't installed");
  if (start) return scm->start(name);
  // Only a stop is checked against the present state here; a start passes on whatever the service
  // table answers.
  if (scm->state(name) != ServiceState::Running) return failMsg("the service " + std::string(name) + " isn't running");
  scm->stop(name);  // waits up to 20 s; one that hasn't ended by then shows when the page reloads
  return ok();
}

Status installUpdaterService(const std::string& exe) {
  auto scm = ServiceManager::connect();
  if (!scm) return fail(scm.error());
  platform::ServiceConfig cfg;
  cfg.name = kUpdaterService;
  cfg.display = "Tessary Update";
  cfg.description = "Keeps the Tessary programs on this computer up to date (from the shop's server).";
  cfg.command = {exe, "-updater"};
  cfg.autoStart = true;
  cfg.delayedStart = true;
  // Only a failed create is reported. Updating, setting the recovery and starting are best effort,
  // so ok means the entry exists, not that the service runs.
  if (!scm->exists(kUpdaterService)) {
    if (auto st = scm->create(cfg); !st) return st;
  } else {
    (void)scm->update(cfg);
  }
  // The updater relies on this recovery: applyRelease ends the process with status 1 after
  // replacing the setup program, and the restart then runs the new file.
  platform::Recovery rec;
  rec.restartAfter = {std::chrono::seconds(10), std::chrono::seconds(60), std::chrono::seconds(300)};
  rec.resetAfter = std::chrono::seconds(86400);
  (void)scm->setRecovery(kUpdaterService, rec);
  if (scm->state(kUpdaterService) != ServiceState::Running) (void)scm->start(kUpdaterService);
  return ok();
}

void removeUpdaterService() {
  auto scm = ServiceManager::connect();
  if (!scm || !scm->exists(kUpdaterService)) return;
  scm->stop(kUpdaterService);
  (void)scm->remove(kUpdaterService);
}

void startUpdaterService() { platform::startService(kUpdaterService); }

json::Value apiServices() {
  json::Value list = json::Value::newArray();
  for (const auto& d : svcDefs()) {
    auto s = svcState(d.name);
    json::Value row = json::Value::newObject();
    row.set("name", d.name);
    row.set("display", d.display);
    row.set("for", d.forWhom);
    row.set("state", s.state);
    row.set("auto", s.autoStart);
    row.set("program", findProgram(d.exe));
    list.push(std::move(row));
  }
  json::Value out = json::Value::newObject();
  out.set("services", std::move(list));
  out.set("windows", true);
  return out;
}

Result<json::Value> apiService(web::Request& r) {
  auto body = read(r);
  if (!body) return fail(body.error());
  // From here on the steps use the row found, not the request's text, so only names in the table
  // get any further.
  const SvcDef* def = svcDef(body->memberText("name"));
  if (def == nullptr) return failMsg("no such program");
  std::string action = body->memberText("action");
  if (action == "start" || action == "stop") {
    if (auto st = svcControl(def->name, action == "start"); !st) return fail(st.error());
    return apiServices();
  }
  // Past this check anything but "install" means "remove", which the flag choice below relies on.
  if (action != "install" && action != "remove") return failMsg("unknown action");
  // Removing has no such condition, so a service can still be taken away on a computer without the
  // server's settings.
  if (action == "install" && !dbserver::serverConfig()) {
    return failMsg("set this computer up as the shop's database server first");
  }
  std::string program = findProgram(def->exe);
  if (program.empty()) return failMsg(def->exe + " isn't next to Tessary Setup or in a program folder beside it");
  auto [message, failure] = runProgram(program, action == "install" ? def->install : def->remove);
  logLine(def->display + " " + action + ": " + message);
  if (!failure) return failMsg(message);
  return apiServices();
}

}  // namespace tessary::setup
