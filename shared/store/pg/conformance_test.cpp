// The store's own conformance suite, run unchanged on data folders that live in the database:
// one mounted the way the managed data folder is (behind the moved gate), one found through a
// pointer file.
#include <filesystem>
#include <fstream>

#include "shared/json/json.h"
#include "shared/store/mount.h"
#include "shared/store/path.h"
#include "shared/store/pg/db.h"
#include "shared/store/pg/moved.h"
#include "shared/store/pg/paths.h"
#include "shared/store/pg/pointer.h"
#include "shared/store/store_conformance.h"
#include "tests/support/db.h"
#include "tests/support/pgtest.h"

namespace tessary::store::pg {
namespace {

namespace fs = std::filesystem;
using store::testing::ConformanceTarget;
using store::testing::StoreConformance;

// The office of a data folder: named after its scratch folder, so a child process finds it again.
std::string officeOf(const std::string& dataDir) { return "conf_" + baseName(dirName(dataDir)); }

std::shared_ptr<DB> openOffice(const std::string& dataDir) {
  auto db = Open(tessary::testing::testPgDsn(), officeOf(dataDir));
  EXPECT_TRUE(db) << db.error().message();
  return *db;
}

// A scratch folder's name may come round again in a later run: its office starts empty.
void emptyOffice(DB& db) {
  auto entries = db.ReadDir("");
  ASSERT_TRUE(entries) << entries.error().message();
  for (const auto& e : *entries) ASSERT_TRUE(db.RemoveAll(e.name));
}

// Moves a row's time back, as a lock row left by a crashed writer has it.
void ageRow(const std::string& dataDir, const std::string& path, int seconds) {
  auto rows = tessary::testing::query(
      tessary::testing::testPgDsn(),
      "UPDATE wdl_files SET mtime = mtime - make_interval(secs => $3::int) "
      "WHERE office = $1 AND lpath = $2 RETURNING 1",
      {officeOf(dataDir), lowerPath(path.substr(dataDir.size() + 1)), std::to_string(seconds)});
  ASSERT_EQ(rows.size(), 1u) << path;
}

ConformanceTarget mountedTarget() {
  auto attach = [](const std::string& dataDir) {
    auto db = openOffice(dataDir);
    auto gate = std::make_shared<MovedGate>(db->pool());
    Mount(dataDir, Guard(db, [gate] { return gate->check(); }));
  };
  return {"PgMount",
          [attach](const std::string& scratch) {
            std::string dataDir = scratch + "/data";
            emptyOffice(*openOffice(dataDir));
            attach(dataDir);
            return dataDir;
          },
          attach, ageRow};
}

ConformanceTarget pointerTarget() {
  return {"PgPointer",
          [](const std::string& scratch) {
            std::string dataDir = scratch + "/data";
            emptyOffice(*openOffice(dataDir));
            fs::create_directories(dataDir);
            std::string file = dataDir + "/tessary-database.json";
            json::Value pointer{json::Object{}};
            pointer.set("database", tessary::testing::testPgDsn());
            pointer.set("office", officeOf(dataDir));
            std::ofstream(file) << json::encode(pointer, {.indent = 2});
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
            RegisterOpener();
            return dataDir;
          },
          [](const std::string&) { RegisterOpener(); }, ageRow};
}

INSTANTIATE_TEST_SUITE_P(Pg, StoreConformance, ::testing::Values(mountedTarget(), pointerTarget()),
                         store::testing::targetName);

}  // namespace
}  // namespace tessary::store::pg
