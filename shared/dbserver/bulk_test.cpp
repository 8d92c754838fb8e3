// The bulk copy against a real PostgreSQL server: import, export, walk, put and count of one
// office, and that a failed import saves nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "shared/dbserver/bulk.h"
#include "shared/dbserver/folder.h"
#include "tests/support/db.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::dbserver {
namespace {

namespace fs = std::filesystem;
using tessary::testing::clusterDsn;
using tessary::testing::query;
using tessary::testing::uniqueName;

using tessary::testing::TempDir;

using tessary::testing::writeFile;

// Sets a time with microseconds and a sub-microsecond part the database can't keep.
void setMtime(const std::string& path, int64_t sec, long nsec) {
  // Sets access and modification time alike. A failed ASSERT leaves only this helper, and the test
  // goes on.
  struct timespec ts[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Uses EXPECT because gtest's ASSERT can't be used in a function that returns a value. If lstat
// fails, the zeroed struct gives 0.
int64_t mtimeNs(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Each call opens an office under a name of its own, so tests can share the server and still start
// without rows.
std::shared_ptr<store::pg::DB> office() {
  auto db = store::pg::Open(clusterDsn(), uniqueName("bulk"));
  EXPECT_TRUE(db.has_value());
  return *db;
}

// Lists the rows in Walk's order, with a "/" added to folders so that one string shows both path
// and kind.
std::vector<std::string> paths(store::pg::DB& db) {
  std::vector<std::string> out;
  EXPECT_TRUE(Walk(db, [&](const Entry& e) {
    out.push_back(e.Path + (e.IsDir ? "/" : ""));
    return ok();
  }));
  return out;
}

// Takes one tree through import and export. It mixes entries that must arrive with ones that must
// stay behind: names that are skipped, a link and a pipe.
TEST(Bulk, ImportThenExportKeepsContentTimesAndSkipsWhatNeverTravels) {
  TempDir src;
  writeFile(src / "zuriredu/orders/o1.json", R"({"id":"o1"})");
  writeFile(src / "zuriredu/orders/O2.json", "two");
  writeFile(src / "zuriredu/empty.txt", "");
  writeFile(src / "Thumbs.db", "x");
  writeFile(src / "zuriredu/DESKTOP.INI", "x");
  writeFile(src / "zuriredu/orders/o3.json.tmp", "x");
  writeFile(src / "zuriredu/orders/o4.TMP", "kept");
  writeFile(src / "zuriredu/tessary-database.json", "{}");
  fs::create_directories(src / "tessary-moved.json");  // a folder skipped by name is still walked
  writeFile(src / "tessary-moved.json/inside.txt", "in");
  fs::create_symlink(src / "zuriredu/orders/o1.json", src / "link.json");
  mkfifo((src / "pipe").c_str(), 0600);
  // The last 789 ns are finer than a microsecond and must be gone after the round trip.
  setMtime(src / "zuriredu/orders/o1.json", 1700000000, 123456789);
  setMtime(src / "zuriredu/empty.txt", 1600000000, 1000);
  // Folder times are set after the files are written, because creating a file in a folder changes
  // the folder's time.
  setMtime(src / "zuriredu/orders", 1650000000, 555555000);
  setMtime(src / "zuriredu", 1640000000, 0);

  auto db = office();
  std::vector<std::string> seen;
  auto [counts, st] = ImportDir(*db, src.path().string(), [&](const std::string& p) { seen.push_back(p); });
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(counts.files, 5);  // o1, O2, empty.txt, o4.TMP, inside.txt
  // zuriredu and zuriredu/orders. The folder tessary-moved.json gets no row, though its file is
  // counted.
  EXPECT_EQ(counts.folders, 2);
  // The contents of o1, O2, o4.TMP and inside.txt; empty.txt adds 0, for 20 in all.
  EXPECT_EQ(counts.bytes, 11 + 3 + 4 + 2);
  // Walk order: name order per folder, a folder before its contents; the pipe is reported.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"pipe", "tessary-moved.json/inside.txt", "zuriredu",
                                      "zuriredu/empty.txt", "zuriredu/orders", "zuriredu/orders/O2.json",
                                      "zuriredu/orders/o1.json", "zuriredu/orders/o4.TMP"}));
  // The database sorts by lower-case path, so o1 comes before O2. The folder walk above compares
  // names as spelled, where "O" sorts before "o".
  EXPECT_EQ(paths(*db),
            (std::vector<std::string>{"tessary-moved.json/inside.txt", "zuriredu/", "zuriredu/empty.txt",
                                      "zuriredu/orders/", "zuriredu/orders/o1.json",
                                      "zuriredu/orders/O2.json", "zuriredu/orders/o4.TMP"}));
  // Read past the store's own code, to tell an empty file (zero bytes) from a folder's NULL data.
  auto empty = query(clusterDsn(),
                     "SELECT data IS NULL, octet_length(data), size FROM wdl_files WHERE office = $1 AND "
                     "lpath = 'zuriredu/empty.txt'",
                     {db->office()});
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0], (std::vector<std::string>{"f", "0", "0"}));

  TempDir outParent;
  // Neither "copy" nor "here" exists yet, so the export has to make both.
  std::string out = outParent / "copy/here";
  auto [exported, est] = ExportTo(*db, out);
  ASSERT_TRUE(est) << est.error().message();
  EXPECT_EQ(exported.files, 5);
  EXPECT_EQ(exported.bytes, 20);
  std::ifstream in(out + "/zuriredu/orders/o1.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"id":"o1"})");
  EXPECT_EQ(fs::file_size(out + "/zuriredu/empty.txt"), 0u);
  // Times come back to the microsecond the database keeps, folders included.
  EXPECT_EQ(mtimeNs(out + "/zuriredu/orders/o1.json"), 1700000000123456000LL);
  EXPECT_EQ(mtimeNs(out + "/zuriredu/empty.txt"), 1600000000000001000LL);
  // The export wrote files into this folder, so the time survives only because folder times are
  // set last.
  EXPECT_EQ(mtimeNs(out + "/zuriredu/orders"), 1650000000555555000LL);
  EXPECT_EQ(mtimeNs(out + "/zuriredu"), 1640000000000000000LL);
  struct stat st2 {};
  ASSERT_EQ(stat((out + "/zuriredu/orders/O2.json").c_str(), &st2), 0);
  // Exported files are readable and writable by the owner alone, and folders get 0700.
  EXPECT_EQ(st2.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((out + "/zuriredu/orders").c_str(), &st2), 0);
  EXPECT_EQ(st2.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(out + "/Thumbs.db"));
  EXPECT_FALSE(fs::exists(out + "/link.json"));
}

// Needs a file system that tells case apart, or the two notes files would be one. Folder "a" comes
// first in the walk, so rows were already added when the clash is met, and the zero count shows
// that they were undone.
TEST(Bulk, CaseClashFailsNamingBothAndSavesNothing) {
  TempDir src;
  writeFile(src / "a/first.json", "1");
  writeFile(src / "b/Notes.txt", "1");
  writeFile(src / "b/notes.TXT", "2");
  auto db = office();
  auto [counts, st] = ImportDir(*db, src.path().string(), nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "\"b/Notes.txt\" and \"b/notes.TXT\" differ only in upper/lower case - rename one first");
  auto n = Count(*db);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->files + n->folders, 0);
}

TEST(Bulk, AnOfficeWithOnlyFoldersHoldsData) {
  TempDir src;
  writeFile(src / "x.json", "{}");
  auto db = office();
  // The office now has 0 files and 1 folder. That sum of 1 is enough for the refusal, so x.json
  // must not appear in the listing below.
  ASSERT_TRUE(Put(*db, "zuriredu", true, "", store::Time{}));
  auto [counts, st] = ImportDir(*db, src.path().string(), nullptr);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrHasData));
  EXPECT_EQ(st.error().message(),
            "the database already has data for office \"" + db->office() + "\" - use -replace to replace it");
  EXPECT_EQ(paths(*db), std::vector<std::string>{"zuriredu/"});
}

// A failure injected after some rows went into the COPY: nothing of the import is kept, and a
// replace keeps every old row.
TEST(Bulk, FailureHalfwayLeavesTheOfficeAsItWas) {
  TempDir src;
  for (int i = 0; i < 6; ++i)
    writeFile(src / ("f/" + std::to_string(i) + ".json"), std::string(100, 'a' + i));
  struct Case {
    const char* name;
    // The import starts from an empty office and the replace from one with an old file, so "as it
    // was" means something different in each case.
    bool replace;
  } cases[] = {{"import", false}, {"replace", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto db = office();
    if (c.replace) {
      ASSERT_TRUE(Put(*db, "old/kept.json", false, "old", store::Time{}));
    }
    std::vector<std::string> before = paths(*db);
    int rows = 0;
    // The hook runs once for each row added: f, f/0.json, f/1.json, then f/2.json, where the
    // fourth call fails.
    ImportHook prev = setImportHook(
        [&](const std::string&) -> Status { return ++rows == 4 ? failMsg("disk went away") : ok(); });
    auto [counts, st] = c.replace ? ReplaceDir(*db, src.path().string(), nullptr)
                                  : ImportDir(*db, src.path().string(), nullptr);
    // Restored before the checks, since the hook refers to the local rows and an ASSERT may leave
    // the test early.
    setImportHook(prev);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "disk went away");
    EXPECT_EQ(paths(*db), before);
    // Without the fault the same call goes through and leaves exactly the folder's rows.
    auto [again, st2] = c.replace ? ReplaceDir(*db, src.path().string(), nullptr)
                                  : ImportDir(*db, src.path().string(), nullptr);
    ASSERT_TRUE(st2) << st2.error().message();
    // One folder and six files. For the replace, 7 also shows that old/ and old/kept.json were
    // deleted.
    EXPECT_EQ(paths(*db).size(), 7u);
    EXPECT_EQ(paths(*db).front(), "f/");
  }
}

TEST(Bulk, PutMakesFoldersAndKeepsTheFirstSpelling) {
  auto db = office();
  store::Time t = store::fromUnixNanos(1700000000000000000LL);
  ASSERT_TRUE(Put(*db, "zuriredu/settings.json", false, "{}", t));
  EXPECT_EQ(paths(*db), (std::vector<std::string>{"zuriredu/", "zuriredu/settings.json"}));
  // The same key in other letters must update the one row. Path and name keep the first spelling,
  // while data, the size of 7 bytes and the time, five seconds later, are new.
  ASSERT_TRUE(Put(*db, "ZURIREDU/Settings.JSON", false, "{\"a\":1}", t + std::chrono::seconds(5)));
  auto rows = query(clusterDsn(),
                    "SELECT path, name, convert_from(data, 'UTF8'), size, extract(epoch FROM mtime)::bigint "
                    "FROM wdl_files WHERE office = $1 AND NOT is_dir",
                    {db->office()});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"zuriredu/settings.json", "settings.json", "{\"a\":1}", "7",
                                               "1700000005"}));
  EXPECT_TRUE(Put(*db, "", false, "x", t));  // nothing to store
  auto n = Count(*db);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->files, 1);
  // Only "zuriredu" is there: the second Put found it under its other spelling and made no second
  // folder.
  EXPECT_EQ(n->folders, 1);
  EXPECT_EQ(n->bytes, 7);
  // A folder part that is a file: nothing is written.
  EXPECT_FALSE(Put(*db, "zuriredu/settings.json/inner.json", false, "x", t));
  // Still the folder and the file. Making "zuriredu/settings.json" as a parent folder failed
  // before the row was written.
  EXPECT_EQ(paths(*db).size(), 2u);
}

TEST(Bulk, ExportRefusesRowPathsThatLeaveTheFolder) {
  // Between them these reach each kind of refusal: a ".." or "." part, a leading "/", an empty
  // part, a backslash and a colon.
  const char* bad[] = {"../escape.txt", "a/../../b.txt", "/etc/x", "a//b", "a\\b", "c:x", "./a"};
  for (const char* p : bad) {
    SCOPED_TRACE(p);
    auto db = office();
    // Written straight into the table, as any computer's login could.
    query(clusterDsn(),
          "INSERT INTO wdl_files (office, path, lpath, parent, name, is_dir, data, size) "
          "VALUES ($1, $2, lower($2), '', $2, false, 'x', 1)",
          {db->office(), p});
    TempDir parent;
    // A level below the temporary folder, so that "../escape.txt" would land in parent, where it
    // can be looked for.
    std::string out = parent / "out";
    auto [counts, st] = ExportTo(*db, out);
    ASSERT_FALSE(st);
    // The message must quote the path, so that the offending row can be found.
    EXPECT_NE(st.error().message().find(quote(p)), std::string::npos) << st.error().message();
    EXPECT_FALSE(fs::exists(parent.path().string() + "/escape.txt"));
    EXPECT_FALSE(fs::exists("/tmp/escape.txt"));
    // The export makes the folder before it reads any row, so it exists but must hold nothing.
    EXPECT_TRUE(fs::is_empty(out));
  }
}

}  // namespace
}  // namespace tessary::dbserver
