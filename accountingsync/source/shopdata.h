#pragma once
// Where the shop's data is (a data folder or the shop's database), the page's card for it,
// joining the shop's database with a pairing code, and the reachability check of the data with
// its outage record.

#include <string>

#include "accountingsync/source/config.h"
#include "shared/core/clock.h"
#include "shared/core/error.h"
#include "shared/web/response.h"

namespace tessary::acctsync {

// This computer keeps the shop's data in the shop's database (settled once per process).
bool usesDatabase();
// "the data folder <dir>", "the shop's database on <server>" or "the shop's database".
std::string dataWhere(const Config& c);
// The page's "Shop's data" value: dataDir, or dataWhere without its leading "the ".
std::string dataShown(const Config& c);
// The card "1. The shop's data" as HTML.
std::string dataCard(const Config& c);

// POST /joindb.
void handleJoinDB(web::ResponseWriter& w, web::Request& r);
// Starts a new copy with "-restarted" and ends this one.
void restartSelf();

// nil when the shop's data is reachable; else the check's error. Records and logs an outage once,
// and its end in the status file's lastFolderOutage.
Status folderCheck(const std::string& exchangeDir);
struct FolderDown {
  TimePoint since{};
  TimePoint last{};
  std::string folder;  // "" when there is no outage
};
FolderDown folderDown();
// The sentence the Web Connector shows while an outage stops its session.
std::string folderMsg(const std::string& folder, TimePoint since);
// For tests: forgets the outage state.
void resetFolderStateForTest();

}  // namespace tessary::acctsync
