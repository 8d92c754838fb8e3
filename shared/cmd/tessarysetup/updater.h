#pragma once
// The update service: on the shop's server it downloads the newest signed release of the shop's
// channel into the database's office "_updates" (files first, the list last); on every computer it
// applies the release kept there to the install folder. Each check is recorded in
// "update-status.json" in the settings folder, which the page's updates card shows.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/store/pg/config.h"
#include "shared/store/pg/db.h"
#include "shared/updates/updates.h"
#include "shared/web/request.h"

namespace tessary::setup {

inline constexpr const char* kUpdatesOffice = "_updates";

// update-status.json. Times are RFC 3339; "" reads as not yet.
struct UpdStatus {
  std::string installed, latest, channel, url, checked, applied, error, notes;
};
std::string statusFile();
// Missing or unreadable: all fields empty.
UpdStatus loadStatus();
// Two-blank JSON, mode 0644, through a temporary file; an unreadable file is kept as
// update-status.json.bad-<time> first.
Status saveStatus(const UpdStatus& s);

// The office "_updates" with this computer's settings and the connection string used (the owner's
// on a server that holds its password, else this computer's own).
struct UpdDB {
  std::shared_ptr<store::pg::DB> db;
  store::pg::Config cfg;
  std::string dsn;
};
Result<UpdDB> updateDB();

// The publisher's key the checks use (the built-in one unless a test set another).
std::string publisherKey();
void setPublisherKeyForTest(std::string key);

// Downloads the channel's release into the office unless it holds it already.
Status fetchRelease(store::pg::DB& db, const std::string& url, const std::string& channel);
// Brings this computer's program files up to the release kept in the office.
Status applyRelease(store::pg::DB& db, const updates::Release& r, bool server);

// One check, recorded in the status file; gives the check's error.
Status updateOnce(UpdStatus& st);

// The service loop's timings and what ends the process after the setup program replaced itself.
struct UpdaterTimings {
  std::chrono::milliseconds first{std::chrono::seconds(120)};
  std::chrono::milliseconds tick{std::chrono::seconds(60)};
  std::chrono::milliseconds every{std::chrono::hours(4)};
  std::chrono::milliseconds exitAfterSelf{std::chrono::seconds(2)};
};
// The timings from $TESSARY_UPDATER_TIMINGS ("first,tick,every,exit" in milliseconds; tests), else
// the defaults.
UpdaterTimings updaterTimings();
// Tests: whether this process counts as the service loop, and what ends it (default: _Exit).
void setUpdaterProcessForTest(bool running, std::function<void(int)> exit);
// The -updater mode: never returns.
[[noreturn]] void runUpdater();

// The page's routes: GET /api/updates, POST /api/updates/settings, POST /api/updates/now.
json::Value apiUpdates();
Result<json::Value> apiUpdateSettings(web::Request& r);
Result<json::Value> apiUpdateNow(web::Request& r);

// Whether an update address may be stored: empty, "https://...", or exactly the host
// "http://127.0.0.1" with an optional port and path (a local test server).
bool updateURLAllowed(std::string_view url);

}  // namespace tessary::setup
