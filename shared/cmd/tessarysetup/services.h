#pragma once
// The suite's services on the server: the service table rows, their state and start/stop, the
// update service TessaryUpdate that the setup program makes for itself, and the page's routes.
// Services live in the system's service table (the platform stand-in); nothing is kept here.

#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/request.h"

namespace tessary::setup {

// One service of the suite, made and removed by its own program's flag.
struct SvcDef {
  std::string name;     // the service's name in the table
  std::string display;  // shown on the page and in messages
  std::string exe;      // the program that makes the service
  std::string install;  // its one argument that makes the service
  std::string remove;   // ... and the one that takes it away
  std::string forWhom;  // who uses it
};

// The rows, in their fixed order.
const std::vector<SvcDef>& svcDefs();
const SvcDef* svcDef(std::string_view name);

inline constexpr const char* kUpdaterService = "TessaryUpdate";

// "running", "stopped" or "" when the service isn't installed; auto when it starts by itself.
struct SvcState {
  std::string state;
  bool autoStart = false;
};
SvcState svcState(std::string_view name);
bool svcExists(std::string_view name);

// Starts or stops the service. Stopping waits (up to about 20 s) for it to end; stopping a service
// that isn't running is an error, as is anything the service table refuses.
Status svcControl(std::string_view name, bool start);

// Makes (or brings up to date) TessaryUpdate: the setup program at exe with -updater, automatic
// delayed start, restarted 10, 60 and 300 s after a failure; starts it when it isn't running.
Status installUpdaterService(const std::string& exe);
// Stops and deletes TessaryUpdate; failures are ignored.
void removeUpdaterService();
// In the -updater mode: when the service table started this process, its stop control ends it
// with status 0. Otherwise nothing.
void startUpdaterService();

// GET /api/services and POST /api/service.
json::Value apiServices();
Result<json::Value> apiService(web::Request& r);

}  // namespace tessary::setup
