// tessarydb run as a process against the throw-away cluster: every command, its messages and
// exit statuses, the pointer file and the note it leaves.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "shared/dbserver/bulk.h"
#include "shared/platform/process.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/pg/pointer.h"
#include "tests/support/db.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using tessary::testing::clusterDsn;
using tessary::testing::query;
using tessary::testing::uniqueName;

using tessary::testing::TempDir;

using tessary::testing::writeFile;

using tessary::testing::readFile;

// The cluster's connection settings by name.
std::map<std::string, std::string> clusterSettings() {
  std::map<std::string, std::string> out;
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(clusterDsn().c_str(), &err);
  for (PQconninfoOption* o = opts; o != nullptr && o->keyword != nullptr; ++o) {
    if (o->val != nullptr) out[o->keyword] = o->val;
  }
  PQconninfoFree(opts);
  return out;
}

// Runs the tool with this test's settings folder (empty unless a test writes one) and env.
struct Tool {
  TempDir config;
  std::vector<std::string> env;
  Tool() {
    env = {"TESSARY_CONFIG_DIR=" + config.path().string(), "PGPASSFILE=" + config.path().string() + "/none"};
  }
  platform::RunResult operator()(std::vector<std::string> args) const {
    args.insert(args.begin(), TESSARYDB_PROGRAM);
    platform::RunOptions opts;
    opts.env = env;
    opts.timeout = std::chrono::minutes(2);
    auto r = platform::run(args, opts);
    EXPECT_TRUE(r.has_value());
    return r ? *r : platform::RunResult{};
  }
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(Tessarydb, UsageErrorsExitWithTwoAndHelpWithZero) {
  Tool tool;
  const std::string usageLine =
      "tessarydb import|verify|switch|export|status|put -data <data folder> [-db postgres://...] [-office "
      "main]\n";
  auto none = tool({});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.err, usageLine);
  auto unknown = tool({"frobnicate", "-data", "/tmp"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.err, usageLine);

  auto badFlag = tool({"status", "-colour", "red"});
  EXPECT_EQ(badFlag.exitCode, 2);
  EXPECT_TRUE(badFlag.err.starts_with("flag provided but not defined: -colour\n")) << badFlag.err;
  auto badValue = tool({"import", "-data", "/tmp", "-q=maybe"});
  EXPECT_EQ(badValue.exitCode, 2);
  EXPECT_TRUE(badValue.err.starts_with("invalid boolean value \"maybe\" for -q: parse error\n"))
      << badValue.err;

  auto help = tool({"import", "-h"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* text :
       {"the data folder", "the database (postgres://user:password@server:5432/tessary?sslmode=",
        "which office's data in the database (default main)",
        "import: replace what the database already has for this office",
        "export: an empty folder to copy into",
        "put: the file's path in the data folder (zuriredu/settings.json)", "put: the file to save",
        "less output"}) {
    EXPECT_NE(help.err.find(text), std::string::npos) << text;
  }
}

TEST(Tessarydb, ImportWithoutDataFailsBeforeTheDatabase) {
  Tool tool;
  for (const char* cmd : {"import", "verify", "switch"}) {
    auto r = tool({cmd, "-db", "host=no.such.host.invalid connect_timeout=1"});
    EXPECT_EQ(r.exitCode, 1) << cmd;
    EXPECT_EQ(r.err, "tessarydb: -data (the data folder) is needed\n") << cmd;
  }
  auto noDb = tool({"status"});
  EXPECT_EQ(noDb.exitCode, 1);
  EXPECT_EQ(
      noDb.err,
      "tessarydb: -db (the database) is needed: this folder hasn't been switched to one, and this computer "
      "hasn't been set up with Tessary Setup\n");
}

// How the tool shows the cluster's connection: every setting but the password, in the client
// library's order.
std::string clusterPlace() {
  auto cs = clusterSettings();
  return "postgres user='" + cs["user"] + "' connect_timeout='" + cs["connect_timeout"] + "' dbname='" +
         cs["dbname"] + "' host='" + cs["host"] + "' port='" + cs["port"] + "' sslmode='" + cs["sslmode"] +
         "' sslrootcert='" + cs["sslrootcert"] + "'";
}

// import -> verify -> switch -> status -> export, then the switched folder opens through its
// pointer: the password comes from the account's password file, which switch wrote, never from
// the pointer, and no message or note shows it.
TEST(Tessarydb, RoundTripThroughTheDatabase) {
  // One account: its home holds the password file (none yet).
  TempDir home;
  Tool tool;
  tool.env = {"TESSARY_CONFIG_DIR=" + tool.config.path().string(),
              "PGPASSFILE=", "HOME=" + home.path().string()};
  TempDir data;
  writeFile(data / "zuriredu/orders/o1.json", R"({"id":"o1"})");
  writeFile(data / "zuriredu/settings.json", "{}");
  writeFile(data / "zuriredu/thumbs.db", "skip");
  for (int i = 0; i < 1000; ++i) writeFile(data / ("zuriredu/many/" + std::to_string(i) + ".json"), "{}");
  // The password written with blanks around "=" and in quotes.
  auto cs = clusterSettings();
  std::string plain = clusterDsn();
  std::string dsn = plain.substr(0, plain.find("password=")) + "password = '" + cs["password"] + "'" +
                    plain.substr(plain.find(" sslmode="));
  std::string office = uniqueName("tool");
  std::string place = clusterPlace() + ", office \"" + office + "\"";
  auto showsNoPassword = [&](const std::string& text) {
    EXPECT_EQ(text.find(cs["password"]), std::string::npos) << text;
  };

  auto imp = tool({"import", "-data", data.path().string(), "-db", dsn, "-office", office});
  ASSERT_EQ(imp.exitCode, 0) << imp.err;
  auto out = lines(imp.out);
  ASSERT_EQ(out.size(), 4u) << imp.out;
  EXPECT_EQ(out[0], "  500...");
  EXPECT_EQ(out[1], "  1000...");
  EXPECT_TRUE(out[2].starts_with("Imported 1002 files and 3 folders (0.0 MB) into " + place + " in "))
      << out[2];
  EXPECT_EQ(out[3], "Checked: the database matches the folder. Run 'tessarydb switch' to start using it.");
  showsNoPassword(imp.out);
  EXPECT_FALSE(fs::exists(home / ".pgpass"));  // only switch keeps the password

  auto again = tool({"import", "-data", data.path().string(), "-db", dsn, "-office", office, "-q"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.err,
            "tessarydb: import failed (nothing was saved): the database already has data for office \"" +
                office + "\" - use -replace to replace it\n");

  auto ver = tool({"verify", "-data", data.path().string(), "-db", dsn, "-office", office});
  EXPECT_EQ(ver.exitCode, 0) << ver.err;
  EXPECT_EQ(ver.out, "The database matches the folder.\n");

  const std::string othersNeed =
      "Every other computer that opens this folder needs the same entry in the PostgreSQL password file of "
      "the account that runs the programs (or pairing through Tessary Setup).";
  auto sw = tool({"switch", "-data", data.path().string(), "-db", dsn, "-office", office});
  ASSERT_EQ(sw.exitCode, 0) << sw.err;
  EXPECT_EQ(sw.out, "Switched: the programs use " + place + " from their next start.\n" +
                        "The password is in this account's PostgreSQL password file (" +
                        (home / ".pgpass").string() + ").\n" + othersNeed + "\n");
  showsNoPassword(sw.out + sw.err);
  std::string pointer = readFile(data / "tessary-database.json");
  EXPECT_EQ(pointer.find("password"), std::string::npos) << pointer;
  EXPECT_NE(pointer.back(), '\n');
  auto parsed = store::pg::ReadPointer(pointer);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->office, office);
  std::string note = readFile(data / "MOVED TO DATABASE - read me.txt");
  showsNoPassword(note);
  auto noteLines = lines(note);
  ASSERT_EQ(noteLines.size(), 5u);
  for (const auto& l : noteLines) EXPECT_TRUE(l.ends_with("\r")) << l;
  EXPECT_TRUE(noteLines[0].starts_with("On ")) << noteLines[0];
  EXPECT_TRUE(
      noteLines[0].ends_with(" the data in this folder was moved into a database (" + place + ").\r"));
  EXPECT_EQ(noteLines[3],
            "To go back: tessarydb export -data <this folder> -to <an empty folder>, then point the programs "
            "at that "
            "folder.\r");
  EXPECT_EQ(noteLines[4], othersNeed + "\r");
  for (const fs::path& file :
       {data / "tessary-database.json", data / "MOVED TO DATABASE - read me.txt", home / ".pgpass"}) {
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
  EXPECT_EQ(tool({"switch", "-data", data.path().string(), "-db", dsn, "-office", office}).err,
            "tessarydb: this data folder already uses a database\n");
  EXPECT_EQ(tool({"import", "-data", data.path().string(), "-db", dsn}).err,
            "tessarydb: this data folder already uses a database - nothing to import\n");

  // No -db: the pointer names the database and office; the password comes from the password file
  // that switch wrote (nothing else here writes one).
  auto status = tool({"status", "-data", data.path().string()});
  ASSERT_EQ(status.exitCode, 0) << status.err;
  auto statusLines = lines(status.out);
  ASSERT_EQ(statusLines.size(), 2u);
  EXPECT_EQ(statusLines[0], "switched - the programs use the database");
  EXPECT_TRUE(statusLines[1].ends_with(", office \"" + office + "\": 1002 files, 3 folders, 0.0 MB"))
      << statusLines[1];

  // A program that opens the folder reads the database's copy through the pointer.
  ASSERT_EQ(setenv("PGPASSFILE", (home / ".pgpass").c_str(), 1), 0);
  store::pg::RegisterOpener();
  auto db = store::pg::Open(dsn, office);
  ASSERT_TRUE(db);
  ASSERT_TRUE(dbserver::Put(**db, "zuriredu/settings.json", false, R"({"from":"db"})", store::Time{}));
  auto routed = store::Read(data / "zuriredu/settings.json");
  ASSERT_TRUE(routed) << routed.error().message();
  EXPECT_EQ(*routed, R"({"from":"db"})");

  TempDir back;
  auto exp = tool({"export", "-data", data.path().string(), "-to", back / "copy"});
  ASSERT_EQ(exp.exitCode, 0) << exp.err;
  EXPECT_EQ(exp.out, "Exported 1002 files (0.0 MB) to " + (back / "copy").string() + ".\n");
  EXPECT_EQ(readFile(back / "copy/zuriredu/orders/o1.json"), R"({"id":"o1"})");
  EXPECT_FALSE(fs::exists(back / "copy/zuriredu/thumbs.db"));

  auto full = tool({"export", "-data", data.path().string(), "-to", back / "copy"});
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(full.err, "tessarydb: " + (back / "copy").string() + " isn't empty\n");

  // A string the client library can't read is refused without being shown.
  auto bad = tool({"status", "-db", "postgresql://u:" + cs["password"] + "@[::1/x"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err,
            "tessarydb: the database connection string can't be read (it isn't shown here, as it may hold a "
            "password)\n");
}

TEST(Tessarydb, VerifyQuietPrintsTwentyOfThirtyDifferences) {
  Tool tool;
  TempDir data;
  std::string dsn = clusterDsn();
  std::string office = uniqueName("toolq");
  writeFile(data / "a.json", "{}");
  ASSERT_EQ(tool({"import", "-q", "-data", data.path().string(), "-db", dsn, "-office", office}).exitCode, 0);
  for (int i = 0; i < 30; ++i) writeFile(data / ("new" + std::to_string(i) + ".json"), "{}");
  auto quiet = tool({"verify", "-q", "-data", data.path().string(), "-db", dsn, "-office", office});
  EXPECT_EQ(quiet.exitCode, 1);
  EXPECT_EQ(quiet.err, "tessarydb: 30 differences\n");
  EXPECT_EQ(lines(quiet.out).size(), 20u);
  EXPECT_TRUE(quiet.out.starts_with("  missing from the database: new0.json\n")) << quiet.out;
  auto loud = tool({"verify", "-data", data.path().string(), "-db", dsn, "-office", office});
  EXPECT_EQ(lines(loud.out).size(), 30u);

  // Every kind of difference, and switch refuses while any remain.
  TempDir other;
  fs::create_directories(other / "a.json");
  writeFile(other / "b.json", "{}");
  auto kinds = tool({"switch", "-data", other.path().string(), "-db", dsn, "-office", office});
  EXPECT_EQ(kinds.exitCode, 1);
  EXPECT_EQ(kinds.err,
            "tessarydb: 2 differences between the folder and the database - import again (-replace) first\n");
  EXPECT_EQ(kinds.out, "  file/folder mismatch: a.json\n  missing from the database: b.json\n");
  EXPECT_FALSE(fs::exists(other / "tessary-database.json"));
  fs::remove_all(other / "a.json");
  fs::remove(other / "b.json");
  writeFile(other / "a.json", "{\"changed\":1}");
  EXPECT_EQ(tool({"verify", "-data", other.path().string(), "-db", dsn, "-office", office}).out,
            "  different: a.json\n");
  ASSERT_EQ(tool({"import", "-replace", "-q", "-data", data.path().string(), "-db", dsn, "-office", office})
                .exitCode,
            0);
  fs::remove(data / "new7.json");
  EXPECT_EQ(tool({"verify", "-data", data.path().string(), "-db", dsn, "-office", office}).out,
            "  only in the database: new7.json\n");
}

TEST(Tessarydb, PutStoresUnderACleanKey) {
  Tool tool;
  TempDir files;
  std::string dsn = clusterDsn();
  std::string office = uniqueName("toolput");
  writeFile(files / "s.json", R"({"k":1})");
  auto put = tool({"put", "-db", dsn, "-office", office, "-key", "\\zuriredu\\settings.json/", "-file",
                   files / "s.json"});
  ASSERT_EQ(put.exitCode, 0) << put.err;
  EXPECT_EQ(put.out, "");
  auto rows = query(dsn, "SELECT path, is_dir FROM wdl_files WHERE office = $1 ORDER BY lpath", {office});
  EXPECT_EQ(rows,
            (std::vector<std::vector<std::string>>{{"zuriredu", "t"}, {"zuriredu/settings.json", "f"}}));
  EXPECT_EQ(tool({"put", "-db", dsn, "-office", office, "-key", "x"}).err,
            "tessarydb: -key and -file are needed\n");
}

// Without -db and a pointer the tool takes this computer's settings: the owner's login on the
// server, the computer's own login elsewhere.
TEST(Tessarydb, ThisComputersSettingsChooseTheLogin) {
  auto cs = clusterSettings();
  struct Case {
    const char* name;
    bool server;
  } cases[] = {{"server", true}, {"user computer", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tool tool;
    fs::copy_file(cs["sslrootcert"], tool.config / "server.crt");
    std::string office = uniqueName("toolcfg");
    // The server's own login is made unusable, so only the owner's can work there.
    std::string user = c.server ? "wdl_pc_nobody" : cs["user"];
    std::string password = c.server ? "wrong" : cs["password"];
    std::string json = R"({"role":")" + std::string(c.server ? "server" : "computer") + R"(","server":")" +
                       cs["host"] + R"(","port":)" + cs["port"] + R"(,"database":")" + cs["dbname"] +
                       R"(","user":")" + user + R"(","password":")" + password + R"(","office":")" + office +
                       "\"";
    if (c.server) json += R"(,"ownerUser":")" + cs["user"] + R"(","ownerPassword":")" + cs["password"] + "\"";
    writeFile(tool.config / "database.json", json + "}");
    auto st = tool({"status"});
    ASSERT_EQ(st.exitCode, 0) << st.err;
    EXPECT_EQ(st.out, "this computer's connection (Tessary Setup)\npostgres user='" + cs["user"] +
                          "' connect_timeout='10' dbname='" + cs["dbname"] + "' host='" + cs["host"] +
                          "' port='" + cs["port"] + "' sslmode='verify-ca' sslrootcert='" +
                          (tool.config / "server.crt").string() + "', office \"" + office +
                          "\": 0 files, 0 folders, 0.0 MB\n");
  }
}

}  // namespace
}  // namespace tessary
