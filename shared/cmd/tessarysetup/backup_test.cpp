// The nightly backup against the test cluster: a computer's own login on a database of its own,
// day folders under a temporary settings folder, and the scheduled task's table.
#include "shared/cmd/tessarysetup/backup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "shared/cmd/tessarysetup/handoff.h"
#include "shared/cmd/tessarysetup/programs.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/platform/schedtasks.h"
#include "shared/store/pg/config.h"
#include "shared/store/pg/db.h"
#include "tests/support/db.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::setup {
namespace {

namespace fs = std::filesystem;
using tessary::testing::clusterDsn;
using tessary::testing::dsnValue;
using tessary::testing::query;
using tessary::testing::readFile;
using tessary::testing::ScopedEnv;
using tessary::testing::TempDatabase;
using tessary::testing::TempDir;
using tessary::testing::uniqueName;

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("TESSARY_CONFIG_DIR", (tmp / "config").string());
    env.set("TESSARY_PROGRAMDATA", (tmp / "programdata").string());
    fs::create_directories(tmp / "config");
    // A computer's settings: its own login, owner of the test's database, no owner password.
    std::string admin = clusterDsn();
    role = uniqueName("pc");
    query(admin, "CREATE ROLE " + role + " LOGIN PASSWORD 'pc-secret'");
    query(admin, "ALTER DATABASE " + tdb.name() + " OWNER TO " + role);
    fs::copy_file(dsnValue(admin, "sslrootcert"), store::pg::CertFile());
    cfg.role = "computer";
    cfg.server = dsnValue(admin, "host");
    cfg.port = std::stoi(dsnValue(admin, "port"));
    cfg.database = tdb.name();
    cfg.user = role;
    cfg.password = "pc-secret";
    cfg.office = "north";
    ASSERT_TRUE(store::pg::SaveConfig(cfg));
    auto opened = store::pg::Open(cfg.DSN(), "north");
    ASSERT_TRUE(opened);
    db = *opened;
    put("zuriredu/o1.json", "{\"n\":1}");
    today = timefmt::formatDay(now(), timefmt::Zone::local());
  }
  void TearDown() override { setRenameForTest(prevRename); }
  void put(const std::string& path, const std::string& data) {
    ASSERT_TRUE(db->MkdirAll(fs::path(path).parent_path().string()));
    ASSERT_TRUE(db->WriteFile(path, data, false));
  }
  fs::path backups() const { return tmp / "config" / "backups"; }
  void oldDays(int n) {
    for (int i = 1; i <= n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "2001-01-%02d", i);
      fs::create_directories(backups() / name);
    }
  }

  TempDir tmp;
  ScopedEnv env;
  TempDatabase tdb;
  std::string role;
  store::pg::Config cfg;
  std::shared_ptr<store::pg::DB> db;
  std::string today;
  RenameFn prevRename = setRenameForTest(nullptr);
};

TEST_F(Backup, ReplacesTodaysFolderAndKeepsOnlyTheNewestDayFolders) {
  setRenameForTest(prevRename);
  oldDays(14);
  // Entries that are not 10-character "20..." folders are never pruned.
  std::ofstream(backups() / "2001-01-00") << "a file";
  fs::create_directories(backups() / "2000-12-31.partial");
  fs::create_directories(backups() / "1999-01-01");
  fs::create_directories(backups() / "notes");

  {
    auto st = runBackup(14);
    ASSERT_TRUE(st) << st.error().message();
  }
  EXPECT_EQ(readFile(backups() / today / "zuriredu" / "o1.json"), "{\"n\":1}");
  EXPECT_EQ(fs::status(backups()).permissions() & fs::perms::all, fs::perms::owner_all);
  auto left = entries(backups());
  EXPECT_EQ(std::count(left.begin(), left.end(), "2001-01-01"), 0) << "15 day folders become 14";
  EXPECT_EQ(std::count(left.begin(), left.end(), "2001-01-02"), 1);
  for (const char* kept : {"2001-01-00", "2000-12-31.partial", "1999-01-01", "notes"}) {
    EXPECT_EQ(std::count(left.begin(), left.end(), kept), 1) << kept;
  }
  EXPECT_EQ(left.size(), 14u + 4u);

  // A second run the same day replaces the folder; keep 0 removes nothing.
  put("zuriredu/o1.json", "{\"n\":2}");
  {
    auto st = runBackup(0);
    ASSERT_TRUE(st) << st.error().message();
  }
  EXPECT_EQ(readFile(backups() / today / "zuriredu" / "o1.json"), "{\"n\":2}");
  EXPECT_EQ(entries(backups()).size(), 14u + 4u);
  EXPECT_NE(readFile(tmp / "config" / "setup.log").find("backup: 1 files (0.0 MB) to " + (backups() / today).string()),
            std::string::npos);
}

TEST_F(Backup, AFailedRenameKeepsTodaysEarlierCopy) {
  setRenameForTest(prevRename);
  {
    auto st = runBackup(14);
    ASSERT_TRUE(st) << st.error().message();
  }
  put("zuriredu/o1.json", "{\"n\":2}");
  std::string day = (backups() / today).string();
  setRenameForTest([day](const std::string& from, const std::string& to) {
    if (to == day && from.ends_with(".partial")) {
      errno = EACCES;
      return -1;
    }
    return ::rename(from.c_str(), to.c_str());
  });
  auto st = runBackup(14);
  ASSERT_FALSE(st);
  EXPECT_EQ(readFile(backups() / today / "zuriredu" / "o1.json"), "{\"n\":1}");
  EXPECT_FALSE(fs::exists(day + ".replaced"));
}

TEST_F(Backup, AFailedExportLeavesNoWorkFolderAndPrunesNothing) {
  oldDays(15);
  cfg.password = "wrong";
  ASSERT_TRUE(store::pg::SaveConfig(cfg));
  ASSERT_FALSE(runBackup(14));
  EXPECT_EQ(entries(backups()).size(), 15u);
  EXPECT_FALSE(fs::exists(backups() / (today + ".partial")));
}

TEST_F(Backup, SchedulingTwiceLeavesOneTaskAndDropsTheOldName) {
  ASSERT_TRUE(platform::createDailyTask({.name = kOldBackupTask, .at = "02:00", .command = "old"}));
  ASSERT_TRUE(scheduleBackup());
  ASSERT_TRUE(scheduleBackup());
  auto tasks = platform::listTasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].name, "Tessary nightly backup");
  EXPECT_EQ(tasks[0].at, "02:15");
  EXPECT_EQ(tasks[0].account, "SYSTEM");
  EXPECT_TRUE(tasks[0].highest);
  EXPECT_EQ(tasks[0].command, "\"" + selfPath() + "\" -backup -keep 14");
}

}  // namespace
}  // namespace tessary::setup
