// Numbers claimed against a data folder in the shop database by several processes of several
// claiming threads each, as the programs' number routes claim them: every claim gets a number,
// and none is handed out twice. More numbers are claimed than one claim tries candidates, so a
// claimer that fell behind (or started again at 1000) would run out; with this many claiming at
// once, so would one that steps on through numbers taken meanwhile instead of looking again.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shared/docno/docno.h"
#include "shared/store/mount.h"
#include "shared/store/pg/db.h"
#include "tests/support/db.h"
#include "tests/support/forked.h"
#include "tests/support/tempdir.h"

namespace tessary::docno {
namespace {

TEST(DocNoOnTheDatabase, ManyClaimersAllGetTheirOwnNumber) {
  constexpr int kProcs = 32;
  constexpr int kThreads = 4;
  constexpr int kClaims = 15;
  std::string dsn = tessary::testing::clusterDsn();
  ASSERT_FALSE(dsn.empty());
  std::string office = tessary::testing::uniqueName("docno");
  tessary::testing::TempDir out;
  std::string dir = "/tmp/docno-pg-" + office;

  // Each process opens its own connections after the fork.
  tessary::testing::inProcesses(kProcs, [&](int i) {
    std::ofstream numbers(out.path() / ("numbers-" + std::to_string(i)));
    std::ofstream errors(out.path() / ("errors-" + std::to_string(i)));
    auto db = store::pg::Open(dsn, office);
    if (!db) {
      errors << db.error().message() << "\n";
      return false;
    }
    store::Mount(dir, *db);
    std::mutex mu;
    std::vector<std::thread> claimers;
    for (int t = 0; t < kThreads; ++t) {
      claimers.emplace_back([&, t] {
        for (int n = 0; n < kClaims; ++n) {
          auto no = claimDocNo(dir, (n + t) % 2 == 0 ? "wo" : "inv");
          std::lock_guard lock(mu);
          if (no)
            numbers << *no << "\n";
          else
            errors << no.error().message() << "\n";
        }
      });
    }
    for (auto& c : claimers) c.join();
    return true;
  });

  std::set<std::string> seen;
  std::size_t total = 0;
  for (int i = 0; i < kProcs; ++i) {
    std::ifstream in(out.path() / ("numbers-" + std::to_string(i)));
    for (std::string no; std::getline(in, no);) {
      ++total;
      EXPECT_TRUE(seen.insert(no).second) << no << " handed out twice";
    }
    std::ifstream err(out.path() / ("errors-" + std::to_string(i)));
    for (std::string line; std::getline(err, line);) ADD_FAILURE() << "process " << i << ": " << line;
  }
  EXPECT_EQ(total, static_cast<std::size_t>(kProcs * kThreads * kClaims));
}

}  // namespace
}  // namespace tessary::docno
