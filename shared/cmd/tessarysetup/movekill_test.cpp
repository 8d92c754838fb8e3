// A shop's move killed (SIGKILL) at many moments: while the move file is written from the old
// server's database, and while it is unpacked and brought into the new one. Run again, the move
// file holds every record once and reads back, and the new office holds every record once with
// its bytes. A move file that exists at its name is always whole; a killed restore leaves the new
// office as it was.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "shared/cmd/tessarysetup/movefile.h"
#include "shared/core/clock.h"
#include "shared/dbserver/bulk.h"
#include "shared/store/pg/config.h"
#include "shared/store/pg/db.h"
#include "tests/support/datatree.h"
#include "tests/support/db.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/forked.h"
#include "tests/support/tempdir.h"

namespace tessary::setup {
namespace {

namespace fs = std::filesystem;
using tessary::testing::DataTree;
using tessary::testing::folderTree;
using tessary::testing::officeTree;
using tessary::testing::TempDir;

constexpr int kRounds = 10;  // kills of each kind

// What a whole, readable move file holds (unpacked into the restore folder), or why not.
std::string moveFileTree(const std::string& file, DataTree& out) {
  if (auto st = checkMoveFile(file); !st) return st.error().message();
  auto u = unpackMove(file);
  if (!u) return u.error().message();
  out = folderTree(u->dir);
  return "";
}

// A child's failure, on its standard error for the test's output.
bool said(const Error& e) {
  std::fprintf(stderr, "%s\n", e.message().c_str());
  return false;
}

struct Ended {
  bool killed = false;
  std::chrono::milliseconds took{};
};

// Runs body in a child process; kills it after killAfter unless it ended first. The child ends
// with status 0 when body gave true.
Ended inChild(const std::function<bool()>& body, std::optional<std::chrono::milliseconds> killAfter) {
  auto start = std::chrono::steady_clock::now();
  tessary::testing::Forked child([&] { return body() ? 0 : 1; });
  Ended e;
  std::optional<int> status;
  while (child.started() && !(status = child.ended())) {
    if (killAfter && std::chrono::steady_clock::now() - start >= *killAfter) {
      status = child.kill();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  e.killed = status >= 128;  // the body itself gives 0 or 1
  EXPECT_TRUE(e.killed || status == 0) << "the run failed on its own";
  e.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return e;
}

TEST(MoveKilled, MoveFileAndRestoreRunAgainHoldEveryRecordOnce) {
  std::string dsn = tessary::testing::clusterDsn();
  ASSERT_FALSE(dsn.empty());
  TempDir tmp;
  tessary::testing::ScopedEnv env;
  env.set("TESSARY_CONFIG_DIR", (tmp / "config").string());
  fs::create_directories(tmp / "config");
  fs::copy_file(tessary::testing::dsnValue(dsn, "sslrootcert"), store::pg::CertFile());
  store::pg::Config cfg;
  cfg.server = tessary::testing::dsnValue(dsn, "host");
  cfg.port = std::stoi(tessary::testing::dsnValue(dsn, "port"));
  cfg.database = tessary::testing::dsnValue(dsn, "dbname");
  cfg.ownerUser = tessary::testing::dsnValue(dsn, "user");
  cfg.ownerPassword = tessary::testing::dsnValue(dsn, "password");
  cfg.office = tessary::testing::uniqueName("old");
  cfg.shop = "Acme Locks";
  const std::string newOffice = tessary::testing::uniqueName("new");

  // The old server's office.
  fs::path data = tmp / "data";
  tessary::testing::writeShop(data, 30, 40);
  // The database is used in child processes only: a connection of this process would be shared
  // with every child forked after it.
  inChild(
      [&] {
        auto db = store::pg::Open(dsn, cfg.office);
        if (!db) return said(db.error());
        auto st = dbserver::ImportDir(**db, data.string(), nullptr).second;
        return st ? true : said(st.error());
      },
      std::nullopt);
  const DataTree shop = officeTree(dsn, cfg.office);
  ASSERT_EQ(shop, folderTree(data));

  // Packing up.
  fs::path stick = tmp / "stick";
  fs::create_directories(stick);
  auto pack = [&](const std::string& dest) {
    return [&cfg, dest] {
      auto m = writeMoveFile(cfg, dest, {});
      return m ? true : said(m.error());
    };
  };
  Ended whole = inChild(pack((stick / "whole.tessarymove").string()), std::nullopt);
  DataTree got;
  ASSERT_EQ(moveFileTree((stick / "whole.tessarymove").string(), got), "");
  ASSERT_EQ(got, shop);
  int cut = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("packing round " + std::to_string(round));
    std::string file = (stick / ("move" + std::to_string(round) + kMoveExt)).string();
    // Moments over the whole run, and as many again in its second half, where the archive is
    // written out.
    auto at = whole.took * (round + 1) / (kRounds + 1);
    if (round % 2 == 1) at = whole.took / 2 + at / 2;
    Ended e = inChild(pack(file), at);
    cut += e.killed ? 1 : 0;
    if (fs::exists(file)) {
      DataTree there;
      EXPECT_EQ(moveFileTree(file, there), "") << "a move file at its name reads back";
      EXPECT_EQ(there, shop);
    }
    // Packing up again to the same place.
    inChild(pack(file), std::nullopt);
    DataTree again;
    ASSERT_EQ(moveFileTree(file, again), "");
    EXPECT_EQ(again, shop);
  }
  EXPECT_GT(cut, 0) << "no packing was killed before it ended";
  // Nothing unfinished is left on the stick by the killed packings: no ".partial" file and no
  // temporary file of the archive, each a copy of the shop's data.
  for (const auto& e : fs::directory_iterator(stick))
    EXPECT_TRUE(e.path().filename().string().ends_with(kMoveExt)) << e.path().filename();

  // Restoring on the new server: unpacked, then brought into its office.
  const std::string moveFile = (stick / "whole.tessarymove").string();
  auto restore = [&] {
    auto u = unpackMove(moveFile);
    if (!u) return said(u.error());
    auto db = store::pg::Open(dsn, newOffice);
    if (!db) return said(db.error());
    auto st = dbserver::ReplaceDir(**db, u->dir, nullptr).second;
    return st ? true : said(st.error());
  };
  Ended wholeRestore = inChild(restore, std::nullopt);
  ASSERT_EQ(officeTree(dsn, newOffice), shop);
  ASSERT_TRUE(tessary::testing::query(dsn, "DELETE FROM wdl_files WHERE office = $1", {newOffice}).empty());
  cut = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("restore round " + std::to_string(round));
    // Into an empty office, or over one that holds other rows.
    if (round % 2 == 0) {
      tessary::testing::query(dsn, "DELETE FROM wdl_files WHERE office = $1", {newOffice});
    } else {
      inChild(
          [&] {
            auto db = store::pg::Open(dsn, newOffice);
            if (!db) return said(db.error());
            auto st = dbserver::Put(**db, "stale/left.json", false, "{}", now());
            return st ? true : said(st.error());
          },
          std::nullopt);
    }
    DataTree before = officeTree(dsn, newOffice);
    Ended e = inChild(restore, wholeRestore.took * (round + 1) / (kRounds + 1));
    cut += e.killed ? 1 : 0;
    DataTree now = officeTree(dsn, newOffice);
    EXPECT_TRUE(now == before || now == shop) << "a killed restore left part of itself (" << now.size() << " rows)";
    inChild(restore, std::nullopt);
    EXPECT_EQ(officeTree(dsn, newOffice), shop);
  }
  EXPECT_GT(cut, 0) << "no restore was killed before it ended";
  for (const std::string& o : {cfg.office, newOffice})
    tessary::testing::query(dsn, "DELETE FROM wdl_files WHERE office = $1", {o});
}

}  // namespace
}  // namespace tessary::setup
