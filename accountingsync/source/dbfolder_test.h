#pragma once
// For the tests over the shop's database: a temporary program home and a data folder mounted on
// the test cluster, as on a joined computer, with its exchange folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "accountingsync/source/frame.h"
#include "accountingsync/source/shopdata.h"
#include "shared/exchange/exchange.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/pg/db.h"
#include "tests/support/pgtest.h"
#include "tests/support/tempdir.h"

namespace tessary::acctsync {

struct DbFolder {
  tessary::testing::TempDir tmp;
  std::shared_ptr<store::pg::DB> db;
  std::string data;
  exchange::store x;

  // Fails the test (and leaves db empty) when there is no cluster.
  void open(const std::string& office) {
    ::setenv("TESSARY_EXE_PATH", (tmp.path() / kName).c_str(), 1);
    resetHomeForTest();
    resetFolderStateForTest();
    std::string dsn = tessary::testing::testPgDsn();
    ASSERT_FALSE(dsn.empty()) << "no test cluster: run through `ctest -L pg` or set TESSARY_TEST_PG";
    auto opened = store::pg::Open(dsn, office + "_" + std::to_string(::getpid()));
    ASSERT_TRUE(opened) << opened.error().message();
    db = *opened;
    data = (tmp.path() / "data").string();
    store::Mount(data, db);
    ASSERT_TRUE(store::MkdirAll(data + "/zuriredu"));
    x.dir = exchange::folderOf(data);
  }
};

}  // namespace tessary::acctsync
