#pragma once
// The data folder: which one is used (shop database, this computer's choice, or the key shop
// program's), the reachability test of every data handler, the locks of a change in it, switching
// it from the office app, and the dispatch settings document shared by every dispatch computer.

#include <functional>
#include <mutex>
#include <string>

#include "shared/core/error.h"
#include "shared/deskframe/datafolder.h"
#include "shared/store/records.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "zuriredu/source/datalock.h"

namespace tessary::zuriredu {

// The key shop program's data folder: its settings' dataDir when not blank, else its own folder.
std::string shopDataDir();
// At start: the managed database folder, else this computer's choice, else shopDataDir.
std::string chooseDataDir();
// The path can be looked up through the routed file system and is a folder.
inline bool dirReachable(const std::string& path) { return deskframe::folderReachable(path); }

// Both locks of a change that also takes a store lock, released in the reverse order.
struct ChangeLocks {
  store::Unlock held;  // the store lock; none when the folder wasn't reachable
  std::unique_lock<DataLock> data;
  std::string dir;         // the data folder in use while both are held
  bool reachable = false;  // dirReachable(dir) when the data lock was taken
};

// For a change that needs a store lock (lockIn takes it in a given data folder): waits for that
// lock first, without the data lock, so that a record held by another program or computer stalls
// this request only; then takes the data lock alone. When the data folder was switched during
// the wait, locks again in the new one. The error is the store lock's.
// knownThere, when given, tells of a folder the caller just wrote in (no need to look at it again).
Result<ChangeLocks> lockForChange(const std::function<Result<store::Unlock>(const std::string& dir)>& lockIn,
                                  const std::function<bool(const std::string& dir)>& knownThere = {});

// zuriredu/settings.json in the data folder.
std::string dsettingsFile(const std::string& dataDir);

// The managed database folder, or "" when this computer keeps a data folder of its own; the
// shop database note ("" when this computer doesn't use the database).
using deskframe::managedDir;
using deskframe::managedNote;

// Answers the managed-folder refusal (400) and returns true when the folder can't be changed here.
bool refuseIfManaged(web::ResponseWriter& w);
// The error of the unreachable answer for dir: "data folder not reachable", or the shop
// database's sentence when dir lives in the database.
std::string unreachableText(const std::string& dir);
// 503 {"error": unreachableText(dataDir())}.
void answerUnreachable(web::ResponseWriter& w);

// What a change of the dispatch settings meets when their file is there but can't be read.
inline constexpr const char* kUnreadableSettings =
    "The Zuriredu settings (zuriredu/settings.json in the data folder) can't be read. The file is kept as it "
    "is and nothing was saved over it.";
// 409 {"data": null, "rev", "unreadable": true, "error": kUnreadableSettings}.
void answerUnreadableSettings(web::ResponseWriter& w, const std::string& rev);

void handleDataDir(web::ResponseWriter& w, web::Request& r);
void handleDSettings(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::zuriredu
