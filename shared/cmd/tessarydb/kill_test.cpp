// tessarydb killed (SIGKILL) at many moments of an import into the database and of an export back
// to a folder, then run again: afterwards every file and folder is there once, with its bytes.
// An import killed halfway leaves the office as it was before (old or new, never a mix).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "tests/support/child.h"
#include "tests/support/datatree.h"
#include "tests/support/db.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using tessary::testing::TempDir;

using Tree = tessary::testing::DataTree;
using tessary::testing::folderTree;
using tessary::testing::officeTree;

constexpr int kRounds = 10;
constexpr int kKilled = 128 + SIGKILL;

struct Ran {
  int status = -1;
  std::chrono::milliseconds took{};
};

// Runs the tool; with killAfter, kills it then (unless it ended first).
Ran tool(const std::vector<std::string>& args, const fs::path& config, const std::string& log,
         std::optional<std::chrono::milliseconds> killAfter = std::nullopt) {
  auto start = std::chrono::steady_clock::now();
  tessary::testing::Child c(TESSARYDB_PROGRAM, args,
                            {"TESSARY_CONFIG_DIR=" + config.string(), "PGPASSFILE=" + config.string() + "/none"}, {},
                            log);
  Ran r;
  if (killAfter) {
    r.status = c.waitExit(*killAfter);
    if (r.status < 0) {
      ::kill(c.pid(), SIGKILL);
      r.status = c.waitExit(std::chrono::seconds(30));
    }
  } else {
    r.status = c.waitExit(std::chrono::minutes(3));
  }
  r.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return r;
}

TEST(TessarydbKilled, ImportAndExportRunAgainHoldEveryRecordOnce) {
  std::string dsn = tessary::testing::clusterDsn();
  ASSERT_FALSE(dsn.empty());
  std::string office = tessary::testing::uniqueName("kill");
  TempDir tmp;
  fs::path data = tmp / "data", config = tmp / "config";
  fs::create_directories(config);
  std::string log = (tmp / "tool.log").string();
  tessary::testing::writeShop(data, 30, 40);
  const std::vector<std::string> importArgs = {"import", "-q", "-replace", "-data", data.string(), "-db", dsn, "-office", office};

  // A whole run first: how long one takes sets the moments of the kills.
  Ran whole = tool(importArgs, config, log);
  ASSERT_EQ(whole.status, 0) << tessary::testing::readFile(log);
  Tree before = folderTree(data);
  ASSERT_EQ(officeTree(dsn, office), before);

  int cut = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("import round " + std::to_string(round));
    // The shop changed since: one record rewritten, one added.
    tessary::testing::writeFile(data / "coll3" / "r7.json", "{\"round\":" + std::to_string(round) + "}");
    tessary::testing::writeFile(data / "coll9" / ("new" + std::to_string(round) + ".json"), "{}");
    Tree after = folderTree(data);
    auto at = whole.took * (round + 1) / (kRounds + 1);
    Ran killed = tool(importArgs, config, log, at);
    if (killed.status == kKilled) ++cut;
    Tree now = officeTree(dsn, office);
    EXPECT_TRUE(now == before || now == after) << "a killed import left part of itself (" << now.size() << " rows)";
    ASSERT_EQ(tool(importArgs, config, log).status, 0) << tessary::testing::readFile(log);
    EXPECT_EQ(officeTree(dsn, office), after);
    EXPECT_EQ(tool({"verify", "-q", "-data", data.string(), "-db", dsn, "-office", office}, config, log).status, 0);
    before = after;
  }
  EXPECT_GT(cut, 0) << "no import was killed before it ended";

  Ran wholeExport = tool({"export", "-to", (tmp / "out-whole").string(), "-db", dsn, "-office", office}, config, log);
  ASSERT_EQ(wholeExport.status, 0) << tessary::testing::readFile(log);
  ASSERT_EQ(folderTree(tmp / "out-whole"), before);
  cut = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("export round " + std::to_string(round));
    fs::path out = tmp / ("out" + std::to_string(round));
    auto at = wholeExport.took * (round + 1) / (kRounds + 1);
    auto exportTo = [&](const fs::path& to, std::optional<std::chrono::milliseconds> kill = std::nullopt) {
      return tool({"export", "-to", to.string(), "-db", dsn, "-office", office}, config, log, kill);
    };
    Ran killed = exportTo(out, at);
    if (killed.status == kKilled) ++cut;
    // Run again: a folder the killed run wrote into is refused (it is no whole copy), so the
    // copy goes to another empty folder.
    fs::path again = out;
    if (killed.status != 0 && fs::exists(out) && !fs::is_empty(out)) {
      EXPECT_EQ(exportTo(out).status, 1) << "a half-written copy is never added to";
      again = tmp / ("out" + std::to_string(round) + "-again");
    }
    if (killed.status != 0) {
      ASSERT_EQ(exportTo(again).status, 0) << tessary::testing::readFile(log);
    }
    EXPECT_EQ(folderTree(again), before);
  }
  EXPECT_GT(cut, 0) << "no export was killed before it ended";
  tessary::testing::query(dsn, "DELETE FROM wdl_files WHERE office = $1", {office});
}

}  // namespace
}  // namespace tessary
