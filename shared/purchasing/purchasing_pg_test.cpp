// Purchase order numbers taken by two processes at once on a data folder in the shop database.

#include <unistd.h>

#include <cstdio>
#include <set>

#include <gtest/gtest.h>

#include "shared/purchasing/porecord.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/pg/db.h"
#include "shared/store/records.h"
#include "tests/support/forked.h"
#include "tests/support/pgtest.h"

namespace tessary::purchasing {
namespace {

TEST(POsOnTheDatabase, NumbersFromTwoProcessesAreDistinct) {
  std::string dsn = tessary::testing::testPgDsn();
  ASSERT_FALSE(dsn.empty()) << "no test cluster: run through `ctest -L pg` or set TESSARY_TEST_PG";
  std::string office = "pos_" + std::to_string(::getpid()) + "_" + std::to_string(::time(nullptr));
  std::string dir = "/tmp/pos-pg-" + office;
  auto mount = [&] {
    auto db = store::pg::Open(dsn, office);
    if (!db) return false;
    store::Mount(dir, *db);
    return true;
  };
  constexpr int kProcs = 2, kEach = 6;
  // Each process has its own connection, as two programs would; this one connects after them.
  EXPECT_TRUE(tessary::testing::inProcesses(kProcs, [&](int) {
    if (!mount() || !store::MkdirAll(dir + "/zuriredu")) return false;
    for (int j = 0; j < kEach; ++j)
      if (auto id = poNewID(dir); !id) {
        std::fprintf(stderr, "poNewID: %s\n", id.error().message().c_str());
        return false;
      }
    return true;
  }));
  ASSERT_TRUE(mount());
  std::set<std::string> ids;
  for (const auto& id : store::IDs(dir, store::POs)) {
    ids.insert(id);
    EXPECT_EQ(store::Get(dir, store::POs, id).value_or(""), "{}");
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kProcs * kEach));
}

}  // namespace
}  // namespace tessary::purchasing
