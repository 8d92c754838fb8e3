// The managed data folder, the moved gate and pointer files, through the store's routing, against
// a database of the test's own (the moved marker is shop-wide).
#include "shared/store/pg/managed.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/json/json.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/pg/config.h"
#include "shared/store/pg/moved.h"
#include "shared/store/pg/pointer.h"
#include "tests/support/db.h"

namespace tessary::store::pg {
namespace {

namespace fs = std::filesystem;
using tessary::testing::query;
using tessary::testing::dsnValue;
using tessary::testing::TempDatabase;
using tessary::testing::uniqueName;

// Gives each test a settings folder of its own and uses the store's general calls, such as Save
// and Stat, to see where a path ends up: in an office of the database, at a mount that only
// reports a failure, or in no managed folder. ManagedDataDir decides once per process, so the
// environment has to be set and the decision reset before a test first calls it. The reset doesn't
// undo a mount, so folder names must differ from test to test.
class Managed : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / uniqueName("tessary-managed");
    fs::create_directories(dir_ / "config");
    fs::create_directories(dir_ / "programdata");
    setenv("TESSARY_CONFIG_DIR", (dir_ / "config").c_str(), 1);
    setenv("TESSARY_PROGRAMDATA", (dir_ / "programdata").c_str(), 1);
    resetManagedForTest();
  }
  void TearDown() override {
    resetManagedForTest();
    fs::remove_all(dir_);
  }
  // Settings for a login of its own whose password needs quoting, on the test's own database.
  Config settingsFor(const TempDatabase& tdb) {
    std::string admin = tessary::testing::clusterDsn();
    std::string role = uniqueName("pc");
    // SQL writes a quote twice and C++ a backslash twice, so this and c.password are the same
    // text, with two quotes and two backslashes: the characters a quoted value in a connection
    // string must escape.
    query(admin, "CREATE ROLE " + role + " LOGIN PASSWORD 'it''s\\a\\''secret'");
    // The store's first operation makes the tables under this login, which needs the right to
    // create them; an owner has it.
    query(admin, "ALTER DATABASE " + tdb.name() + " OWNER TO " + role);
    // copy_file throws when the target exists, so a second call in the same test would fail here.
    fs::copy_file(dsnValue(admin, "sslrootcert"), CertFile());
    Config c;
    c.role = "computer";
    c.server = dsnValue(admin, "host");
    c.port = std::stoi(dsnValue(admin, "port"));
    c.database = tdb.name();
    c.user = role;
    c.password = "it's\\a\\'secret";
    c.office = "north";
    c.setUp = "2025-03-05T10:00:00Z";
    return c;
  }
  fs::path dir_;
};

TEST_F(Managed, NoSettingsNoManagedFolder) {
  // A missing settings file is the one load failure that leaves the folder unmanaged; other
  // failures mount a folder that reports them.
  EXPECT_EQ(ManagedDataDir(), (std::pair<std::string, bool>{"", false}));
  EXPECT_EQ(ManagedNote(), "");
}

TEST_F(Managed, UnusableSettingsStillClaimTheFolder) {
  // Names a server and nothing else, so loading fails for another reason than a missing file.
  std::ofstream(dir_ / "config" / "database.json") << R"({"server": "db"})";
  auto [dir, managed] = ManagedDataDir();
  ASSERT_TRUE(managed);
  EXPECT_EQ(dir, (dir_ / "config" / "data").string());
  auto st = Stat(dir + "/zuriredu");
  ASSERT_FALSE(st);
  EXPECT_EQ(
      st.error().message(),
      "stat zuriredu: the database could not be opened: this computer's database settings are incomplete - "
      "run Tessary Setup again");
  // The note is empty here too, so an empty note doesn't prove that the folder is unmanaged.
  EXPECT_EQ(ManagedNote(), "");
}

TEST_F(Managed, MovedMarkStopsWritesNotReads) {
  TempDatabase tdb;
  Config c = settingsFor(tdb);
  ASSERT_TRUE(SaveConfig(c));
  EXPECT_EQ(ManagedNote(),
            "This computer uses the shop's database on " + c.server + " (set up with Tessary Setup).");

  // Installed before the first change, so that the gate's 5 seconds pass only when the test moves
  // the clock.
  FakeClock clock(*timefmt::parseRfc3339("2025-06-01T12:00:00Z"));
  ScopedClock useClock(clock);
  auto [dir, managed] = ManagedDataDir();
  ASSERT_TRUE(managed);
  ASSERT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  std::string file = dir + "/zuriredu/o1.json";
  // The gate asks the database here, at 12:00:00, and keeps the answer "not moved", which still
  // holds for the save after the marker is written.
  auto saved = Save(file, "{}");  // the login with the quoted password works
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(query(tdb.dsn(), "SELECT path FROM wdl_files WHERE office = 'north' AND name = 'o1.json'").size(),
            1u);

  query(tdb.dsn(), "INSERT INTO wdl_info (key, value) VALUES ('moved', $1)",
        {R"({"at": "2025-03-05T21:04:00Z", "from": "OLD-PC"})"});
  ASSERT_TRUE(Save(file, "{}")) << "an answer is kept for 5 seconds";
  // At exactly 5 seconds the kept answer has run out.
  clock.advance(std::chrono::seconds(5));
  auto refused = Save(file, R"({"x":1})");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(ErrReadOnly));
  MovedInfo at;
  at.at = *timefmt::parseRfc3339("2025-03-05T21:04:00Z");
  EXPECT_EQ(refused.error().message(), "Tessary is read-only: " + MovedMessage(at));
  EXPECT_FALSE(Remove(file));
  EXPECT_FALSE(Rename(file, dir + "/zuriredu/o2.json"));
  EXPECT_FALSE(MkdirAll(dir + "/other"));
  auto read = Read(file);
  ASSERT_TRUE(read) << "reading goes on";
  // Also shows that the refused save left the old content in place.
  EXPECT_EQ(*read, "{}");

  // A marker without a usable time still counts; the sentence then shows the time of the check.
  query(tdb.dsn(), "UPDATE wdl_info SET value = 'not json' WHERE key = 'moved'");
  clock.advance(std::chrono::seconds(6));
  MovedInfo checkTime;
  // Equals the time of the gate's check, because the fake clock stands still until the save below.
  checkTime.at = clock.now();
  EXPECT_EQ(Save(file, "{}").error().message(), "Tessary is read-only: " + MovedMessage(checkTime));

  // Removing the marker lifts the state just as fast; a marker that can't be read blocks nothing.
  query(tdb.dsn(), "DELETE FROM wdl_info WHERE key = 'moved'");
  clock.advance(std::chrono::seconds(6));
  EXPECT_TRUE(Save(file, R"({"y":2})"));
  // Makes the gate's query fail while wdl_files stays usable, so the save itself can still
  // succeed.
  query(tdb.dsn(), "ALTER TABLE wdl_info RENAME TO wdl_info_away");
  clock.advance(std::chrono::seconds(6));
  EXPECT_TRUE(Save(file, R"({"z":3})"));
  // Has to be back before InfoValues reads the table.
  query(tdb.dsn(), "ALTER TABLE wdl_info_away RENAME TO wdl_info");

  query(tdb.dsn(), "INSERT INTO wdl_info (key, value) VALUES ('shop', 'Key Shop')");
  auto values = InfoValues({"shop", "update_url", "schema"});
  ASSERT_TRUE(values) << values.error().message();
  // "update_url" has no row and is left out, not given as empty; "schema" was written by the
  // schema step.
  EXPECT_EQ(*values, (std::map<std::string, std::string>{{"schema", "1"}, {"shop", "Key Shop"}}));
}

// No explicit registration: linking the library registers the opener at program start.
TEST_F(Managed, PointerFilesOpenTheirOffice) {
  TempDatabase tdb;
  struct Case {
    std::string name;
    std::string database;
    std::string error;  // "" when the folder lands in the database
  } cases[] = {
      {"good", tdb.dsn(), ""},
      {"extra", tdb.dsn() + " sslkey=/tmp/stolen.key",
       "stat zuriredu: the database could not be opened: tessary-database.json: the connection setting "
       "\"sslkey\""},
      {"blank", "  ",
       "stat zuriredu: the database could not be opened: tessary-database.json doesn't name a database"},
  };
  for (const auto& c : cases) {
    fs::path data = dir_ / c.name / "data";
    fs::create_directories(data);
    {
      std::ofstream out(data / "tessary-database.json");
      // The connection string is encoded as JSON, since quotes or backslashes in it would break
      // the file; the case names are plain words.
      out << R"({"database": )" << json::encode(json::Value(c.database)) << R"(, "office": ")" << c.name
          << "\"}";
    }
    fs::permissions(data / "tessary-database.json", fs::perms::owner_read | fs::perms::owner_write);
    auto saved = Save(data.string() + "/zuriredu/a.json", "{}");
    if (c.error.empty()) {
      ASSERT_TRUE(saved) << saved.error().message();
      EXPECT_FALSE(fs::exists(data / "zuriredu")) << "nothing lands on the disk";
      // Save also made a row for the folder "zuriredu", so the filter on is_dir leaves the file as
      // the first row.
      EXPECT_EQ(
          query(tdb.dsn(), "SELECT path FROM wdl_files WHERE office = $1 AND is_dir = false", {c.name})[0][0],
          "zuriredu/a.json");
    } else {
      ASSERT_FALSE(saved);
      // The expected text is that of a Stat, as the message starts with the operation and the
      // path.
      auto st = Stat(data.string() + "/zuriredu");
      ASSERT_FALSE(st);
      // Only the start is compared, because the message may go on after the named setting.
      EXPECT_TRUE(st.error().message().starts_with(c.error)) << st.error().message();
    }
  }
}

}  // namespace
}  // namespace tessary::store::pg
