// The store's own conformance suite, run unchanged on data folders that live in the database:
// one mounted the way the managed data folder is (behind the moved gate), one found through a
// pointer file.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shared/json/json.h"
#include "shared/store/mount.h"
#include "shared/store/path.h"
#include "shared/store/pg/db.h"
#include "shared/store/pg/moved.h"
#include "shared/store/pg/paths.h"
#include "shared/store/pg/pointer.h"
#include "shared/store/records.h"
#include "shared/store/store_conformance.h"
#include "tests/support/db.h"
#include "tests/support/pgtest.h"
#include "tests/support/tempdir.h"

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

// A Put by revision takes the record's lock row, writes and lets the row go in one transaction:
// it never passes a lock row that another computer holds, and leaves none behind.
TEST(PgPut, OneStepReplaceHonoursTheLockRow) {
  tessary::testing::TempDir tmp;
  const std::string dataDir = (tmp / "data").string();
  auto db = openOffice(dataDir);
  emptyOffice(*db);
  Mount(dataDir, db);
  const std::string rec = "zuriredu/orders/o1.json", lock = rec + ".lock";
  auto rev = Put(dataDir, Orders, "o1", R"({"v":0})", "");
  ASSERT_TRUE(rev) << rev.error().message();

  struct Case {
    const char* name;
    bool held;        // another computer holds the lock row
    bool currentRev;  // the revision given is the record's
    bool written;
  } cases[] = {
      {"free", false, true, true},
      {"held elsewhere", true, true, false},
      {"older revision", false, false, false},
  };
  for (const auto& c : cases) {
    std::string before = *Get(dataDir, Orders, "o1");
    std::string cur = RevOf(dataDir, Orders, "o1");
    std::string heldRev = c.held ? *db->WriteFileIfRev(lock, "", "") : "";
    auto w = db->ReplaceIfRevUnlocked(rec, R"({"v":9})", c.currentRev ? cur : *rev, lock);
    ASSERT_TRUE(w) << c.name << ": " << w.error().message();
    EXPECT_EQ(w->has_value(), c.written) << c.name;
    EXPECT_EQ(*Get(dataDir, Orders, "o1"), c.written ? R"({"v":9})" : before) << c.name;
    if (c.written) {
      EXPECT_EQ(**w, RevOf(dataDir, Orders, "o1")) << c.name;
    }
    auto left = db->Stat(lock);
    EXPECT_EQ(left.has_value(), c.held) << c.name << ": the lock row";
    if (left) {
      EXPECT_EQ(FileRev(*left), heldRev) << c.name << ": the lock row";
    }
    if (c.held) {
      ASSERT_TRUE(db->RemoveIfRev(lock, heldRev));
    }
  }

  // Through the store: the Put waits while the row is held elsewhere, then writes.
  std::string heldRev = *db->WriteFileIfRev(lock, "", "");
  std::atomic<bool> done{false};
  Result<std::string> put = fail(ErrBusy);
  std::thread writer([&] {
    put = Put(dataDir, Orders, "o1", R"({"v":2})", RevOf(dataDir, Orders, "o1"));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done) << "the Put went past a held lock row";
  ASSERT_TRUE(db->RemoveIfRev(lock, heldRev));
  writer.join();
  ASSERT_TRUE(put) << put.error().message();
  EXPECT_EQ(*Get(dataDir, Orders, "o1"), R"({"v":2})");
  EXPECT_FALSE(db->Stat(lock));
}

INSTANTIATE_TEST_SUITE_P(Pg, StoreConformance, ::testing::Values(mountedTarget(), pointerTarget()),
                         store::testing::targetName);

}  // namespace
}  // namespace tessary::store::pg
