// The office file system against the throw-away cluster. Each test has an office of its own, so
// tests run side by side on one database.
#include "shared/store/pg/db.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "shared/store/pg/paths.h"
#include "tests/support/db.h"

// Runs the office file system, the connection pool and the parameter list against a live
// PostgreSQL server and checks both the answers and the rows behind them. The fixture writes
// through a handle on a fresh office, while its row and lpaths helpers read wdl_files with SQL of
// their own, so a wrong row can't hide behind an equally wrong read. Pool and schema tests do
// without the fixture, because connection counts and the schema version don't belong to one
// office. The counting test starts this same binary eight more times, and the worker test it
// selects by name does the increments in the parent's office.
extern char** environ;

namespace tessary::store::pg {
namespace {

using tessary::testing::clusterDsn;
using tessary::testing::query;
using tessary::testing::uniqueName;

// The failure of a result, without its value.
template <class T>
Status status(const Result<T>& r) {
  // Lets calls with different value types share the one Status() signature of the failure table.
  if (!r) return std::unexpected(r.error());
  return ok();
}

// There is no TearDown: an office's rows stay in the database, so a test's empty start rests on
// the new name alone.
class Office : public ::testing::Test {
 protected:
  // Open makes only the pool, so the assert catches an unreadable connection string; a server that
  // is down shows at the test's first operation.
  void SetUp() override {
    dsn_ = clusterDsn();
    office_ = uniqueName("office");
    auto db = Open(dsn_, office_);
    ASSERT_TRUE(db) << db.error().message();
    db_ = *db;
  }
  // path, parent, name, is_dir of the row at lpath; empty when there is none.
  std::vector<std::string> row(const std::string& lpath) {
    // The cast gives "true" or "false"; an uncast boolean arrives as "t" or "f".
    auto r =
        query(dsn_, "SELECT path, parent, name, is_dir::text FROM wdl_files WHERE office = $1 AND lpath = $2",
              {office_, lpath});
    return r.empty() ? std::vector<std::string>{} : r[0];
  }
  std::vector<std::string> lpaths() {
    std::vector<std::string> out;
    // Byte order keeps the expected lists independent of the database's locale: "ab.json" sorts
    // before "ab/y" because "." is 0x2E and "/" is 0x2F.
    for (auto& r : query(dsn_, "SELECT lpath FROM wdl_files WHERE office = $1 ORDER BY lpath COLLATE \"C\"",
                         {office_})) {
      out.push_back(r[0]);
    }
    return out;
  }
  // The parent folder must exist already, as a plain write doesn't make it. A failed assert leaves
  // only this helper, and the test goes on.
  void put(const std::string& path, std::string_view data = "{}") {
    auto s = db_->WriteFile(path, data, false);
    ASSERT_TRUE(s) << path << ": " << s.error().message();
  }
  // Makes the missing parents too: "recs/o_1%/inner" on an empty office gives three rows.
  void mkdir(const std::string& path) {
    auto s = db_->MkdirAll(path);
    ASSERT_TRUE(s) << path << ": " << s.error().message();
  }

  std::string dsn_;
  std::string office_;
  std::shared_ptr<DB> db_;
};

TEST(Paths, LowerCaseKeys) {
  EXPECT_EQ(lowerPath("Zuriredu/Orders/O1.json"), "zuriredu/orders/o1.json");
  EXPECT_EQ(lowerPath("İ.json"), "i.json");            // one code point to one: no combining dot added
  EXPECT_EQ(lowerPath("ÄRGER/ΣΟΦΊΑ"), "ärger/σοφία");  // simple mapping: no final-sigma rule
  // parentOf gives a lower-cased key, which can be compared with lpath, while nameOf keeps the
  // caller's letters.
  EXPECT_EQ(parentOf("Zuriredu/Orders/O1.json"), "zuriredu/orders");
  EXPECT_EQ(parentOf("O1.json"), "");
  EXPECT_EQ(nameOf("Zuriredu/Orders/O1.json"), "O1.json");
}

TEST(OpenHandle, OnePerConnectionStringAndOffice) {
  std::string dsn = clusterDsn();
  auto a = Open(dsn, "");
  auto b = Open(dsn, "main");
  auto c = Open(dsn, "north");
  ASSERT_TRUE(a && b && c);
  // The same object also means one ready_ flag and one mutex, so both callers share a single
  // schema step.
  EXPECT_EQ(a->get(), b->get());
  EXPECT_NE(a->get(), c->get());
  EXPECT_EQ((*a)->office(), "main");
  EXPECT_FALSE(Open("host='unterminated", "main"));
}

TEST_F(Office, RowsKeepTheCallersLetterCase) {
  mkdir("zuriredu/orders");
  put("Zuriredu/Orders/O1.json", "{}");
  // The path column holds the whole path as this call spelled it, even though the folder rows
  // above say "zuriredu/orders"; only the parent column is lower-cased.
  EXPECT_EQ(row("zuriredu/orders/o1.json"),
            (std::vector<std::string>{"Zuriredu/Orders/O1.json", "zuriredu/orders", "O1.json", "false"}));
  // Finds the row by its key and replaces the content, not the spelling: Stat still says
  // "O1.json", now with the 7 bytes of the new text.
  put("zuriredu/orders/o1.json", R"({"a":1})");
  auto info = db_->Stat("ZURIREDU/ORDERS/O1.JSON");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "O1.json");
  EXPECT_EQ(info->size, 7);
  EXPECT_EQ(*db_->ReadFile("zuriredu/orders/o1.json"), R"({"a":1})");

  // MkdirAll adds only the missing levels, each in the letter case of the call.
  mkdir("Zuriredu/Orders/Ärger/Sub");
  EXPECT_EQ(row("zuriredu/orders/ärger"),
            (std::vector<std::string>{"Zuriredu/Orders/Ärger", "zuriredu/orders", "Ärger", "true"}));
  // A level that exists keeps its first spelling, although the call said "Zuriredu".
  EXPECT_EQ(row("zuriredu"), (std::vector<std::string>{"zuriredu", "", "zuriredu", "true"}));
}

TEST_F(Office, EveryWriteGivesANewRevision) {
  put("f.json", "0");
  std::vector<int64_t> times;
  for (int i = 0; i < 40; ++i) {
    put("f.json", std::to_string(i % 10));  // same size every time
    times.push_back(unixNanos(db_->Stat("f.json")->mtime));
  }
  for (size_t i = 1; i < times.size(); ++i) {
    // 1000 ns is the one microsecond by which a write has to move the row time. All contents here
    // are one byte long, so without that step two writes within one clock tick would look alike.
    // PostgreSQL keeps times to the microsecond, hence the three zeros at the end of each value.
    EXPECT_GE(times[i] - times[i - 1], 1000) << i;
    EXPECT_EQ(times[i] % 1000, 0);
  }
  put("empty", "");
  EXPECT_EQ(db_->Stat("empty")->size, 0);
  EXPECT_EQ(*db_->ReadFile("empty"), "");
  // Asked in SQL, because an empty answer from ReadFile doesn't prove that the column holds zero
  // bytes and not NULL.
  EXPECT_EQ(query(dsn_, "SELECT data IS NULL FROM wdl_files WHERE office = $1 AND lpath = 'empty'",
                  {office_})[0][0],
            "f");
}

TEST_F(Office, FailuresNameOperationPathAndCause) {
  mkdir("dir/sub");
  put("dir/file.json");
  put("dir/sub/x.json");
  // The message is compared whole, with the path as the caller spelled it. Its first word need not
  // be the method's name: a write fails as "open", but as "write" on the root, and a listing fails
  // as "readdir" on a file, but as "stat" on a missing folder.
  struct Case {
    const char* what;
    std::function<Status()> op;
    std::string message;
    // Null where only the text is checked, as for the refusals to remove the root.
    const ErrorKind* kind;
  } cases[] = {
      {"exclusive write of a file", [&] { return db_->WriteFile("dir/file.json", "x", true); },
       "open dir/file.json: file already exists", &ErrExists},
      {"write onto a folder", [&] { return db_->WriteFile("Dir/Sub", "x", false); },
       "open Dir/Sub: is a directory", &ErrIsDir},
      {"write below a missing folder", [&] { return db_->WriteFile("nope/x.json", "x", false); },
       "open nope/x.json: no such file or directory", &ErrNotFound},
      {"write of the root", [&] { return db_->WriteFile("", "x", false); }, "write : is a directory",
       &ErrIsDir},
      {"read of a folder", [&] { return status(db_->ReadFile("dir")); }, "read dir: is a directory",
       &ErrIsDir},
      {"read of a missing file", [&] { return status(db_->ReadFile("dir/nope")); },
       "open dir/nope: no such file or directory", &ErrNotFound},
      {"listing of a file", [&] { return status(db_->ReadDir("dir/file.json")); },
       "readdir dir/file.json: not a directory", &ErrNotDir},
      {"listing of a missing folder", [&] { return status(db_->ReadDir("dir/nope")); },
       "stat dir/nope: no such file or directory", &ErrNotFound},
      {"remove of a full folder", [&] { return db_->Remove("dir/sub"); },
       "remove dir/sub: directory not empty", &ErrExists},
      {"remove of a missing file", [&] { return db_->Remove("dir/nope"); },
       "remove dir/nope: no such file or directory", &ErrNotFound},
      {"remove of the root", [&] { return db_->Remove(""); },
       "remove : the data folder itself can't be removed", nullptr},
      {"removeall of the root", [&] { return db_->RemoveAll(""); },
       "removeall : the data folder itself can't be removed", nullptr},
      {"mkdir through a file", [&] { return db_->MkdirAll("dir/file.json/a/b"); },
       "mkdir dir/file.json/a/b: not a directory", &ErrNotDir},
      {"mkdir of a file", [&] { return db_->MkdirAll("dir/file.json"); },
       "mkdir dir/file.json: not a directory", &ErrNotDir},
  };
  auto before = lpaths();
  for (const auto& c : cases) {
    Status s = c.op();
    // Has to stop the test: error() of a result that succeeded is undefined.
    ASSERT_FALSE(s) << c.what;
    EXPECT_EQ(s.error().message(), c.message) << c.what;
    if (c.kind != nullptr) {
      EXPECT_TRUE(s.error().is(*c.kind)) << c.what;
    }
  }
  EXPECT_EQ(lpaths(), before);  // no failure left a row behind or took one away

  ASSERT_TRUE(db_->Remove("dir/sub/x.json"));
  ASSERT_TRUE(db_->Remove("dir/sub"));  // empty now
  // Succeeds without a row, where Remove of a missing path fails with ErrNotFound.
  ASSERT_TRUE(db_->RemoveAll("never/was"));
}

TEST_F(Office, RemoveAllTakesWholeSegmentsOnly) {
  // Ids may hold "_" and "%": they must match as themselves, never as patterns.
  mkdir("recs/o_1%/inner");
  mkdir("a/x");
  mkdir("ab/y");
  // Several of these are near misses. As a LIKE pattern, "o_1%" would also match "oa1%", "ox1y"
  // and "o_1_"; as a bare prefix it would take "o_1%x" and "o_1%.json", just as "a" would take
  // "ab".
  for (const char* f : {"recs/o_1%/p.json", "recs/o_1%/inner/q.json", "recs/o_1%x", "recs/oa1%", "recs/o_1_",
                        "recs/oX1Y", "recs/o_1%.json", "a/x/1.json", "ab/y/2.json", "ab.json"}) {
    put(f);
  }
  ASSERT_TRUE(db_->RemoveAll("Recs/O_1%"));
  ASSERT_TRUE(db_->RemoveAll("a"));
  // 17 rows were made. The first call takes four (the folder, inner and a file in each), the
  // second takes three (a, a/x and its file), so ten stay.
  EXPECT_EQ(lpaths(),
            (std::vector<std::string>{"ab", "ab.json", "ab/y", "ab/y/2.json", "recs", "recs/o_1%.json",
                                      "recs/o_1%x", "recs/o_1_", "recs/oa1%", "recs/ox1y"}));
}

TEST_F(Office, RenameMovesFoldersWithTheirRows) {
  mkdir("X/s");
  mkdir("y");
  put("X/a.json", "12345");
  put("X/s/b.json");
  // Taken before the move to compare with the moved row, so that a revision read at the old path
  // still fits the file at the new one.
  auto revBefore = FileRev(*db_->Stat("x/a.json"));

  ASSERT_TRUE(db_->Rename("x", "y/Z"));
  EXPECT_EQ(lpaths(), (std::vector<std::string>{"y", "y/z", "y/z/a.json", "y/z/s", "y/z/s/b.json"}));
  EXPECT_EQ(row("y/z"), (std::vector<std::string>{"y/Z", "y", "Z", "true"}));
  // Rows below the folder get the new prefix in all three path columns: spelled "y/Z" in path,
  // lower-cased in parent and lpath. The part after the prefix keeps its own letters.
  EXPECT_EQ(row("y/z/a.json"), (std::vector<std::string>{"y/Z/a.json", "y/z", "a.json", "false"}));
  EXPECT_EQ(row("y/z/s/b.json"), (std::vector<std::string>{"y/Z/s/b.json", "y/z/s", "b.json", "false"}));
  EXPECT_EQ(FileRev(*db_->Stat("y/z/a.json")), revBefore);  // a move keeps the revision

  // Letter case only: the row itself changes, the rows below keep their stored text.
  ASSERT_TRUE(db_->Rename("y/z", "y/zz"));
  // Both names have the key "y/zz", so this is a change of spelling and not a move onto an
  // existing folder, which would be refused.
  ASSERT_TRUE(db_->Rename("y/zz", "Y/ZZ"));
  EXPECT_EQ(row("y/zz"), (std::vector<std::string>{"Y/ZZ", "y", "ZZ", "true"}));
  // The rename from "y/z" wrote this prefix; the one after it touched the folder's row alone, so
  // "y/zz" here stands beside "Y/ZZ" there.
  EXPECT_EQ(row("y/zz/a.json"), (std::vector<std::string>{"y/zz/a.json", "y/zz", "a.json", "false"}));
  ASSERT_TRUE(db_->Rename("nothing", "NOTHING"));  // succeeds even without a row

  // A file onto a file replaces it.
  put("y/zz/c.json", "new");
  ASSERT_TRUE(db_->Rename("y/zz/c.json", "y/zz/A.json"));
  EXPECT_EQ(*db_->ReadFile("y/zz/a.json"), "new");
  // The row takes the spelling the rename asked for, not that of the "a.json" it replaced.
  EXPECT_EQ(row("y/zz/a.json"), (std::vector<std::string>{"y/zz/A.json", "y/zz", "A.json", "false"}));
  EXPECT_FALSE(db_->Stat("y/zz/c.json"));
}

TEST_F(Office, RenameRefusals) {
  mkdir("f/sub");
  mkdir("g");
  put("f/a.json");
  put("g/b.json");
  // The message names the side that causes the refusal: the source when it is missing or would
  // move into itself, the target when it exists or lacks its folder. A move onto the root is
  // reported under the source. "f" into "F/sub/deeper" is refused because paths are compared by
  // their lower-cased keys.
  struct Case {
    std::string from, to, message;
    const ErrorKind* kind;
  } cases[] = {
      {"f", "F/sub/deeper", "rename f: a folder can't be moved into itself", nullptr},
      {"", "x", "rename : the data folder itself can't be moved", nullptr},
      {"f/a.json", "", "rename f/a.json: the data folder itself can't be moved", nullptr},
      {"f/a.json", "g", "rename g: file already exists", &ErrExists},
      {"f", "g/b.json", "rename g/b.json: file already exists", &ErrExists},
      {"f/a.json", "nope/a.json", "rename nope/a.json: no such file or directory", &ErrNotFound},
      {"f/nope.json", "g/x.json", "rename f/nope.json: no such file or directory", &ErrNotFound},
  };
  auto before = lpaths();
  for (const auto& c : cases) {
    Status s = db_->Rename(c.from, c.to);
    ASSERT_FALSE(s) << c.from << " -> " << c.to;
    EXPECT_EQ(s.error().message(), c.message);
    if (c.kind != nullptr) {
      EXPECT_TRUE(s.error().is(*c.kind)) << c.message;
    }
  }
  // Rename is a transaction, so a refusal at any point has to leave both the source and the target
  // rows in place.
  EXPECT_EQ(lpaths(), before);
}

TEST_F(Office, ListingsAndBulkRead) {
  mkdir("c/sub");
  put("c/b.json", "[2]");
  put("c/B.json2", "x");
  put("c/A.json", "[1]");
  put("c/X.JSON", "[3]");
  put("c/t_%.json", "[4]");

  auto entries = db_->ReadDir("C");
  ASSERT_TRUE(entries) << entries.error().message();
  std::vector<std::string> names;
  for (auto& e : *entries) names.push_back(e.name + (e.isDir ? "/" : ""));
  // Sorted by the bytes of the stored name, so "X.JSON" comes before "b.json". The slash after
  // "sub" is added by the loop above.
  EXPECT_EQ(names, (std::vector<std::string>{"A.json", "B.json2", "X.JSON", "b.json", "sub/", "t_%.json"}));
  EXPECT_EQ((*entries)[0].info->size, 3);

  auto files = db_->ReadDirFiles("c", ".json");
  ASSERT_TRUE(files);
  std::vector<std::string> got;
  for (auto& f : *files) got.push_back(f.Name + "=" + f.Data);
  // The suffix is matched by exact letters up to the end of the name, which leaves out both
  // "X.JSON" and "B.json2".
  EXPECT_EQ(got, (std::vector<std::string>{"A.json=[1]", "b.json=[2]", "t_%.json=[4]"}));
  // An empty suffix fits every file; the folder "sub" isn't counted.
  EXPECT_EQ(db_->ReadDirFiles("c", "")->size(), 5u);
  // Taken literally, the suffix fits "t_%.json" alone; as a LIKE pattern it would also match
  // "A.json" and "b.json".
  EXPECT_EQ(db_->ReadDirFiles("c", "_%.json")->size(), 1u);
  auto none = db_->ReadDirFiles("missing", ".json");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // The root has no row in wdl_files, so these are fixed values: the name ".", a folder, time
  // zero.
  auto root = db_->Stat("");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, ".");
  EXPECT_TRUE(root->isDir);
  EXPECT_EQ(unixNanos(root->mtime), 0);
  EXPECT_EQ(db_->ReadDir("")->size(), 1u);

  auto folder = db_->Open("c/sub");  // a folder opens as an empty reader
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->info.isDir);
  // One byte more than the file's three, so a count of 3 shows that the content ended there and
  // did not just fill the buffer.
  char buf[4];
  EXPECT_EQ(*folder->file->Read(buf), 0u);
  auto file = db_->Open("c/a.json");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->info.name, "A.json");
  EXPECT_EQ(*file->file->Read(buf), 3u);
}

TEST_F(Office, RevisionWriteIsOneCompareAndSwap) {
  mkdir("r");
  auto created = db_->WriteFileIfRev("r/a.json", "one", "");
  ASSERT_TRUE(created) << created.error().message();
  // The answered revision is the one a later Stat gives, so a caller can go on to its next write
  // without asking again.
  EXPECT_EQ(*created, FileRev(*db_->Stat("r/a.json")));
  EXPECT_TRUE(db_->WriteFileIfRev("r/a.json", "two", "").error().is(ErrConflict));

  auto next = db_->WriteFileIfRev("R/A.json", "three", *created);
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_NE(*next, *created);
  EXPECT_TRUE(db_->WriteFileIfRev("r/a.json", "four", *created).error().is(ErrConflict));
  // A missing file and text that is no revision both count as a conflict, like an outdated
  // revision. A missing parent folder and a folder at the path keep causes of their own, since
  // reading again and retrying wouldn't help there.
  EXPECT_TRUE(db_->WriteFileIfRev("r/gone.json", "x", *created).error().is(ErrConflict));
  EXPECT_TRUE(db_->WriteFileIfRev("r/a.json", "x", "garbage").error().is(ErrConflict));
  EXPECT_TRUE(db_->WriteFileIfRev("nope/a.json", "x", "").error().is(ErrNotFound));
  EXPECT_TRUE(db_->WriteFileIfRev("r", "x", "1000-0").error().is(ErrIsDir));
  EXPECT_EQ(*db_->ReadFile("r/a.json"), "three");

  // Removal by revision: an older revision, a folder or a missing file leave everything as is.
  EXPECT_TRUE(db_->RemoveIfRev("r/a.json", *created).error().is(ErrConflict));
  // This is the folder's current revision, so the refusal comes from the row being a folder, not
  // from a mismatch.
  EXPECT_TRUE(db_->RemoveIfRev("r", FileRev(*db_->Stat("r"))).error().is(ErrConflict));
  EXPECT_TRUE(db_->RemoveIfRev("r/gone.json", *next).error().is(ErrConflict));
  EXPECT_EQ(*db_->ReadFile("r/a.json"), "three");
  ASSERT_TRUE(db_->RemoveIfRev("R/a.JSON", *next));
  EXPECT_TRUE(db_->Stat("r/a.json").error().is(ErrNotFound));
  EXPECT_TRUE(db_->Stat("r"));
}

TEST(Schema, StepRunsUntilTheVersionIsCurrent) {
  tessary::testing::TempDatabase tdb;
  auto first = Open(tdb.dsn(), "a");
  ASSERT_TRUE(first);
  ASSERT_TRUE((*first)->MkdirAll("x")) << "the first operation makes the tables";
  EXPECT_EQ(query(tdb.dsn(), "SELECT value FROM wdl_info WHERE key = 'schema'")[0][0], "1");
  // The view lists files, not folders: "x" alone gives no row, and x/r1.json then appears as
  // folder "x", id "r1" and its text.
  EXPECT_EQ(query(tdb.dsn(), "SELECT folder, id FROM wdl_records WHERE office = 'a'").size(), 0u);
  ASSERT_TRUE((*first)->WriteFile("x/r1.json", R"({"n":1})", false));
  EXPECT_EQ(query(tdb.dsn(), "SELECT folder, id, json_text FROM wdl_records WHERE office = 'a'")[0],
            (std::vector<std::string>{"x", "r1", R"({"n":1})"}));

  // The dropped view shows whether the step did its work: at version 10, above the current 1, it
  // stays gone, and at 0 it is made again.
  struct Case {
    std::string version;
    bool remade;
  } cases[] = {{"10", false}, {"0", true}};
  for (const auto& c : cases) {
    // IF EXISTS is needed because the first case ends with the view still gone.
    query(tdb.dsn(), "DROP VIEW IF EXISTS wdl_records");
    query(tdb.dsn(), "UPDATE wdl_info SET value = $1 WHERE key = 'schema'", {c.version});
    // Opening office "a" again would give the same handle, whose ready_ is already set, and the
    // step would not run.
    auto fresh = Open(tdb.dsn(), uniqueName("o"));  // a new handle runs the step again
    // Even a Stat of the root, which reads no row, passes the schema step first; the case with
    // version 0 relies on that.
    ASSERT_TRUE((*fresh)->Stat(""));
    EXPECT_EQ(query(tdb.dsn(), "SELECT count(*) FROM pg_views WHERE viewname = 'wdl_records'")[0][0],
              c.remade ? "1" : "0")
        << c.version;
  }
}

// Values keep their pointers and lengths as more are added, also past the room kept up front
// (short ones live inside the list and move with it when it grows).
TEST(Params, PointersFollowTheValuesAsTheListGrows) {
  Params p;
  std::vector<std::string> want;
  for (int i = 0; i < 40; ++i) {
    // Every third value has 100 to 139 characters, too many for a string's inner buffer; the
    // others have two or three and sit inside the string object. Both kinds have to survive a
    // growing list.
    want.push_back(i % 3 == 0 ? std::string(100 + i, 'a' + i % 26) : "v" + std::to_string(i));
    if (i % 2 == 0) {
      p.text(want.back());
    } else {
      p.bytes(want.back());
    }
  }
  ASSERT_EQ(p.count(), 40);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(std::string_view(p.values()[i], p.lengths()[i]), want[i]) << i;
    // Even entries came in through text() and odd ones through bytes(), and libpq's format codes
    // are 0 for text and 1 for binary.
    EXPECT_EQ(p.formats()[i], i % 2) << i;
  }
}

TEST(Pool, LimitsOpenAndIdleConnections) {
  auto pool = Pool::make(
      clusterDsn(), PoolOptions{.maxOpen = 3, .maxIdle = 2, .idleTimeout = std::chrono::milliseconds(300)});
  ASSERT_TRUE(pool);
  std::vector<Conn> held;
  for (int i = 0; i < 3; ++i) {
    auto c = (*pool)->acquire();
    ASSERT_TRUE(c) << c.error().message();
    held.push_back(std::move(*c));
  }
  EXPECT_EQ((*pool)->openCount(), 3);
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    auto c = (*pool)->acquire();  // waits: all three are out
    got = c.has_value();
  });
  // Gives the waiter time to reach acquire; if got were set by then, a fourth connection would
  // have been handed out.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(got);
  // Destroying the Conn gives its connection back, which has to wake the waiter; otherwise the
  // join below never returns.
  held.pop_back();
  waiter.join();
  EXPECT_TRUE(got);
  // The waiter's connection is back already, so these two make three returned, with room for two
  // idle.
  held.clear();
  EXPECT_EQ((*pool)->idleCount(), 2);  // the third was closed on return
  EXPECT_EQ((*pool)->openCount(), 2);
  // More than twice the 300 ms limit, which leaves the janitor time to act.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ((*pool)->openCount(), 0);  // idle ones closed after the time-out

  // In a libpq connection string a later keyword replaces an earlier one, so this password wins
  // and the login fails, but only at acquire.
  auto refused = Pool::make(clusterDsn() + " password=wrong", {});
  ASSERT_TRUE(refused);  // making a pool does not connect
  EXPECT_FALSE((*refused)->acquire());
}

const Stmt kOne{"pool_test_one", "SELECT 1"};

// Many threads on few connections: every connection given back reaches a waiter, so all of them
// finish (a lost wake-up leaves some waiting for ever: the watchdog ends the run with a message).
TEST(Pool, EveryWaiterGetsAConnection) {
  // 16 threads send 640 statements over two connections. With room for one idle, a return can also
  // close a connection, so waiters have to get on in that case too.
  auto pool = Pool::make(clusterDsn(), PoolOptions{.maxOpen = 2, .maxIdle = 1});
  ASSERT_TRUE(pool);
  std::atomic<int> done{0};
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    // 1200 steps of 100 ms give the threads two minutes.
    for (int i = 0; i < 1200 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!finished) {
      std::fprintf(stderr, "Pool.EveryWaiterGetsAConnection: %d of 16 threads left waiting\n",
                   16 - done.load());
      // Ends the process at once, since threads that wait for ever can't be joined.
      std::_Exit(1);
    }
  });
  std::vector<std::thread> users;
  for (int t = 0; t < 16; ++t) {
    users.emplace_back([&] {
      for (int i = 0; i < 40; ++i) EXPECT_TRUE((*pool)->exec(kOne, Params{}));
      ++done;
    });
  }
  for (auto& u : users) u.join();
  // Has to be set before the join, or the watchdog would run its full time and end the process.
  finished = true;
  watchdog.join();
  EXPECT_EQ(done, 16);
  EXPECT_LE((*pool)->openCount(), 2);
}

// Idle connections that the server closed meanwhile (a restart, an administrator's kill) are
// found before a statement is sent on them: the next statements work, on new connections.
TEST(Pool, ClosedIdleConnectionsAreReplaced) {
  auto pool = Pool::make(clusterDsn(), PoolOptions{.maxOpen = 2, .maxIdle = 2});
  ASSERT_TRUE(pool);
  static const Stmt kPid{"pool_test_pid", "SELECT pg_backend_pid()::text"};
  std::vector<std::string> pids;
  {
    // Both are held at once to get two server processes; taking them in turn could give the same
    // one twice. The end of this block returns both.
    std::vector<Conn> held;
    for (int i = 0; i < 2; ++i) {
      auto c = (*pool)->acquire();
      ASSERT_TRUE(c) << c.error().message();
      auto r = c->exec(kPid, Params{});
      ASSERT_TRUE(r) << r.error().message();
      pids.push_back(r->text(0, 0));
      held.push_back(std::move(*c));
    }
  }
  ASSERT_EQ((*pool)->idleCount(), 2);
  // Sent over a connection outside the pool. The second argument waits up to 10,000 ms for the
  // process to end, so the next statement meets a closed connection and not one still closing.
  for (const auto& pid : pids) query(clusterDsn(), "SELECT pg_terminate_backend($1::int, 10000)", {pid});
  for (int i = 0; i < 4; ++i) {
    auto r = (*pool)->exec(kPid, Params{});
    ASSERT_TRUE(r) << "statement " << i << ": " << r.error().message();
    EXPECT_NE(r->text(0, 0), pids[0]);
    EXPECT_NE(r->text(0, 0), pids[1]);
  }
  // Both dead connections were dropped, and the four statements, sent one after another, shared a
  // single new one.
  EXPECT_EQ((*pool)->openCount(), 1);
}

// The voluntary context switches of one thread of this process.
long switchesOf(const std::string& tid) {
  std::ifstream in("/proc/self/task/" + tid + "/status");
  std::string line;
  // Matching the start of the line skips "nonvoluntary_ctxt_switches"; the label is 24 characters
  // long, and stol skips the blank space after it.
  while (std::getline(in, line))
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(24));
  return -1;
}

// Whether the thread sleeps now (waits for something), from its state in /proc.
bool asleep(const std::string& tid) {
  std::ifstream in("/proc/self/task/" + tid + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("State:")) return line.find("(sleeping)") != std::string::npos;
  return false;
}

// The folder names in /proc/self/task are the kernel's thread ids, so two of these sets show which
// threads started in between.
std::set<std::string> threadIds() {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
    out.insert(e.path().filename());
  return out;
}

// A statement's end wakes no thread when nobody waits for a connection: the pool's janitor sleeps
// through a run of statements instead of waking for each one.
TEST(Pool, StatementsDoNotWakeTheJanitor) {
  // The long idle limit keeps a time-out from waking the janitor during the count.
  auto pool = Pool::make(clusterDsn(), PoolOptions{.idleTimeout = std::chrono::minutes(5)});
  ASSERT_TRUE(pool);
  auto before = threadIds();
  ASSERT_TRUE((*pool)->exec(kOne, Params{}));  // the first connection back starts the janitor
  std::vector<std::string> started;
  for (const auto& t : threadIds())
    if (!before.contains(t)) started.push_back(t);
  ASSERT_EQ(started.size(), 1u) << "the janitor thread";
  while (!asleep(started[0])) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Read only once the thread sleeps, because falling asleep is itself a voluntary switch and
  // would otherwise be counted.
  long sleeping = switchesOf(started[0]);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE((*pool)->exec(kOne, Params{}));
  // One wake per statement would add about 200; the 5 leaves room for a few unrelated ones.
  EXPECT_LE(switchesOf(started[0]) - sleeping, 5) << "the janitor woke for the statements";
}

// One worker process of the count test: 200 increments of one counter through revision writes.
TEST(PgWorker, DISABLED_Increment) {
  const char* office = std::getenv("TESSARY_PG_WORKER_OFFICE");
  ASSERT_NE(office, nullptr);
  auto db = Open(clusterDsn(), office);
  ASSERT_TRUE(db);
  // done rises only after a successful write, so a conflict goes round again with fresh values.
  for (int done = 0; done < 200;) {
    // The revision has to be read before the content. If another process writes in between, the
    // older revision makes the write fail; in the opposite order an old number could be saved
    // under a new revision and a count lost.
    auto info = (*db)->Stat("n");
    auto data = (*db)->ReadFile("n");
    ASSERT_TRUE(info && data);
    auto w = (*db)->WriteFileIfRev("n", std::to_string(std::stoll(*data) + 1), FileRev(*info));
    if (w) {
      ++done;
    } else {
      ASSERT_TRUE(w.error().is(ErrConflict)) << w.error().message();
    }
  }
}

TEST_F(Office, EightProcessesCountExactly) {
  put("n", "0");
  std::string env = "TESSARY_PG_WORKER_OFFICE=" + office_;
  // Holds bare pointers into environ and env, so both must stay unchanged until the last spawn;
  // the list has to end with a null.
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(env.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=PgWorker.DISABLED_Increment";
  std::string disabled = "--gtest_also_run_disabled_tests";
  std::string self = "/proc/self/exe";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  std::vector<pid_t> pids;
  // All eight are started before the first wait, so that they compete for the same file.
  for (int i = 0; i < 8; ++i) {
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Eight workers times 200 increments; a lost update would leave a smaller number.
  EXPECT_EQ(*db_->ReadFile("n"), "1600");
}

}  // namespace
}  // namespace tessary::store::pg
