#include "shared/cmd/tessarysetup/backup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "shared/cmd/tessarysetup/handoff.h"
#include "shared/cmd/tessarysetup/programs.h"
#include "shared/cmd/tessarysetup/util.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/dbserver/bulk.h"
#include "shared/dbserver/server.h"
#include "shared/platform/folders.h"
#include "shared/platform/schedtasks.h"
#include "shared/store/pg/config.h"
#include "shared/store/pg/db.h"

namespace tessary::setup {

namespace fs = std::filesystem;

std::string backupsDir() { return (fs::path(store::pg::ConfigDir()) / "backups").string(); }

namespace {

void removeTree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

void prune(long keep) {
  if (keep <= 0) return;
  std::vector<std::string> days;
  std::error_code ec;
  for (fs::directory_iterator it(backupsDir(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code dec;
    if (name.size() == 10 && name.starts_with("20") && it->is_directory(dec)) days.push_back(name);
  }
  std::sort(days.begin(), days.end());
  for (size_t i = 0; days.size() - i > static_cast<size_t>(keep); ++i) {
    removeTree((fs::path(backupsDir()) / days[i]).string());
  }
}

}  // namespace

Status runBackup(long keep) {
  auto cfg = store::pg::LoadConfig();
  if (!cfg) return fail(cfg.error());
  std::string dsn = cfg->ownerPassword.empty() ? cfg->DSN() : dbserver::OwnerDSN(*cfg);
  auto db = store::pg::Open(dsn, cfg->office);
  if (!db) return fail(db.error());

  // The backups hold all the shop's data: owner-only, like everything under them.
  if (auto st = platform::makeOwnerDirs(backupsDir()); !st) return st;
  if (::chmod(backupsDir().c_str(), 0700) != 0) return fail(errnoError("chmod", backupsDir(), errno));
  std::string day = (fs::path(backupsDir()) / timefmt::formatDay(now(), timefmt::Zone::local())).string();
  std::string work = day + ".partial";
  removeTree(work);
  auto [counts, exported] = dbserver::ExportTo(**db, work);
  if (!exported) {
    removeTree(work);
    return exported;
  }

  // Today's earlier copy is only given up once the new one has taken its place.
  std::string aside = day + ".replaced";
  bool hadEarlier = fs::exists(day);
  if (hadEarlier) {
    removeTree(aside);
    if (renamePath(day, aside) != 0) {
      Error e = errnoError("rename", day, errno);
      removeTree(work);
      return fail(e);
    }
  }
  if (renamePath(work, day) != 0) {
    Error e = errnoError("rename", work, errno);
    if (hadEarlier) (void)renamePath(aside, day);
    return fail(e);
  }
  if (hadEarlier) removeTree(aside);

  char mb[32];
  std::snprintf(mb, sizeof mb, "%.1f", static_cast<double>(counts.bytes) / 1000000.0);
  logLine("backup: " + std::to_string(counts.files) + " files (" + mb + " MB) to " + day);
  prune(keep);
  return ok();
}

Status scheduleBackup() {
  std::string self = selfPath();
  if (self.empty()) return failMsg("the path of Tessary Setup can't be read");
  (void)platform::deleteTask(kOldBackupTask);
  platform::DailyTask t;
  t.name = kBackupTask;
  t.at = "02:15";
  t.account = "SYSTEM";
  t.highest = true;
  t.command = "\"" + self + "\" -backup -keep 14";
  return platform::createDailyTask(t);
}

}  // namespace tessary::setup
