// The server and computers routes against a bare cluster of their own (the pg_setup_server
// fixture), which the set-up takes over. Two settings folders stand for the server and a user
// computer; the steps build on each other, so they run as one story in order.
#include "shared/cmd/tessarysetup/serverapi.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "shared/cmd/tessarysetup/backup.h"
#include "shared/cmd/tessarysetup/fakesvc_test.h"
#include "shared/cmd/tessarysetup/programs.h"
#include "shared/cmd/tessarysetup/services.h"
#include "shared/cmd/tessarysetup/util.h"
#include "shared/dbserver/server.h"
#include "shared/platform/services.h"
#include "shared/store/moved.h"
#include "shared/store/pg/config.h"
#include "shared/store/pg/db.h"
#include "tests/support/db.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/pgtest.h"
#include "tests/support/tempdir.h"

namespace tessary::setup {
namespace {

namespace fs = std::filesystem;
using tessary::testing::readFile;
using tessary::testing::ScopedEnv;
using tessary::testing::TempDir;

using tessary::testing::dsnValue;
// Checks the helpers alone, then runs the server routes' functions against a real PostgreSQL
// cluster. The fixture points the program's settings at a temporary folder through environment
// variables, and on() switches between the server's and the user computer's configuration. The
// long test is one sequence: refused input, import, refused and successful replace, joining,
// removal, codes and the log. Each step uses the database and files the earlier ones left, so
// steps can't be reordered or run alone.
std::string setting(const std::string& dsn, const char* key) { return dsnValue(dsn, key); }

// Builds a request body from name and value pairs, so the tests can call the functions directly
// without going through the router.
json::Value body(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Value v = json::Value::newObject();
  for (const auto& [k, m] : members) v.set(k, m);
  return v;
}

// rfind with position 0 can match only at the start, so it doesn't search the rest of the string.
bool startsWith(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

// Success gives "(no error)", so a comparison with an expected message fails readably instead of
// asking a good result for its error.
std::string errorOf(const Result<json::Value>& r) { return r ? "(no error)" : r.error().message(); }

// Keys are paths relative to dir; their parent folders are made as needed.
void writeTree(const fs::path& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [rel, data] : files) {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel) << data;
  }
}

// Call on() before using the functions under test: until then TESSARY_CONFIG_DIR hasn't been set
// by the fixture.
class ServerRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    admin = tessary::testing::serverPgDsn();
    // Stops here without a cluster, since the port below is read out of this connection string.
    ASSERT_FALSE(admin.empty()) << "no server cluster: run through ctest (fixture pg_setup_server)";
    port = std::stoi(setting(admin, "port"));
    env.set("TESSARY_PROGRAMDATA", (tmp / "machine").string());
    env.set("TESSARY_SERVICES", (tmp / "services").string());
    // Makes setUpServer connect as the cluster's administrator, so the bodies in the test need no
    // adminUser or adminPass.
    env.set("TESSARY_SETUP_ADMIN_DSN", admin);
    env.set("TESSARY_SETUP_PG_PORT", std::to_string(port));
    fs::create_directories(tmp / "server");
    fs::create_directories(tmp / "pc");
    // The restart pause becomes a no-op, so the replace step doesn't wait two seconds for the
    // service. The old one is kept for TearDown.
    prevPause = setRestartPauseForTest([](std::chrono::milliseconds) {});
  }
  void TearDown() override {
    setRestartPauseForTest(prevPause);
    // The replace step leaves this service running, so it is stopped here, also when the test
    // failed halfway.
    if (auto scm = platform::ServiceManager::connect()) scm->stop("TessaryRovarin");
  }
  void on(const char* computer) { env.set("TESSARY_CONFIG_DIR", (tmp / computer).string()); }
  void fakeService(const std::string& name) { testkit::fakeService(tmp.path(), name); }
  int starts(const std::string& name, int atLeast = 0) { return testkit::starts(tmp.path(), name, atLeast); }
  // The paths of the server's main office.
  std::vector<std::string> officeFiles() {
    // Switches to the server and stays there. A test that was acting as another computer has to
    // call on() again afterwards.
    on("server");
    auto cfg = dbserver::serverConfig();
    EXPECT_TRUE(cfg);
    std::vector<std::string> out;
    if (!cfg) return out;
    auto db = store::pg::Open(dbserver::OwnerDSN(*cfg), cfg->office);
    EXPECT_TRUE(db) << (db ? "" : db.error().message());
    if (!db) return out;
    auto list = (*db)->ReadDir("zuriredu");
    // A folder that can't be read gives an empty list, which then shows up as a difference in the
    // caller's comparison.
    if (list) for (const auto& e : *list) out.push_back(e.name);
    return out;
  }

  // Declared first and so destroyed last: the folder is still there while the members below it are
  // torn down.
  TempDir tmp;
  ScopedEnv env;
  std::string admin;
  int port = 0;
  PauseFn prevPause;
};

TEST(ServerHelpers, EscAndRandPassAndHostPort) {
  // The quote gets a backslash in front and the backslash is doubled, the two characters that
  // matter inside a quoted connection value.
  EXPECT_EQ(esc(R"(it's a\b)"), R"(it\'s a\\b)");
  std::string p = randPass();
  EXPECT_EQ(p.size(), 20u);
  EXPECT_EQ(p.find_first_not_of("abcdefghjkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ23456789"), std::string::npos);
  // Two calls giving the same 20 characters would mean the random bytes aren't being used.
  EXPECT_NE(randPass(), p);
  // The last three have no port to split off: a plain name, a bare IPv6 address whose colons
  // belong to it, and a bracketed address with nothing after the bracket.
  struct Case {
    const char* in;
    bool split;
    const char* host;
    const char* port;
  } cases[] = {
      {"shop-server:5433", true, "shop-server", "5433"},
      {"192.168.1.5:5433", true, "192.168.1.5", "5433"},
      {"[fe80::1]:5433", true, "fe80::1", "5433"},
      {"shop-server", false, "", ""},
      {"fe80::1", false, "", ""},
      {"[fe80::1]", false, "", ""},
  };
  for (const auto& c : cases) {
    std::string h, pt;
    EXPECT_EQ(splitHostPort(c.in, h, pt), c.split) << c.in;
    // Host and port are compared only after a split, as they carry no result otherwise.
    if (c.split) {
      EXPECT_EQ(h, c.host) << c.in;
      EXPECT_EQ(pt, c.port) << c.in;
    }
  }
}

TEST_F(ServerRoutes, ServerImportReplacePairingAndComputers) {
  on("server");
  const std::string p = std::to_string(port);
  EXPECT_EQ(errorOf(setUpServer(body({{"port", p}}))), "type the shop's name");
  // The fixture's cluster already answers on this port, so the install is refused before any
  // installer runs.
  EXPECT_EQ(errorOf(setUpServer(body({{"shop", "Acme"}, {"install", true}, {"port", p}}))),
            "PostgreSQL is already running on this computer - choose \"use the PostgreSQL already here\" and "
            "type its administrator password");
  EXPECT_FALSE(fs::exists(tmp / "server" / "database.json")) << "nothing set up before the checks pass";
  // The missing folder is noticed before SetupServer is called, so the import below still meets an
  // untouched cluster.
  EXPECT_EQ(errorOf(setUpServer(body({{"shop", "Acme"}, {"port", p}, {"importFrom", (tmp / "none").string()}}))),
            "the data folder to bring in can't be opened: " + (tmp / "none").string());

  // A data folder brought in, then marked as moved.
  fs::path old = tmp / "olddata";
  // 7 and 8 bytes in one folder, hence "2 files in 1 folders (0.0 MB)" below.
  writeTree(old, {{"zuriredu/a.json", "{\"a\":1}"}, {"zuriredu/b.json", "{\"b\":22}"}});
  // The blanks around the name are there to be trimmed; the marker checked below must hold "Acme
  // Locks".
  auto r = setUpServer(body({{"shop", "  Acme Locks "}, {"port", p}, {"importFrom", old.string()}}));
  ASSERT_TRUE(r) << errorOf(r);
  EXPECT_EQ((*r).memberText("imported"), "2 files in 1 folders (0.0 MB)");
  // No install was asked for, so there is no new administrator password to show.
  EXPECT_EQ((*r).memberText("superPass"), "");
  std::string code = (*r).memberText("code");
  EXPECT_EQ(code.size(), 9u);
  auto marker = store::ReadMovedMarker(readFile(old / "tessary-moved.json"));
  EXPECT_EQ(marker.shop, "Acme Locks");
  EXPECT_FALSE(marker.server.empty());
  struct stat st {};
  ASSERT_EQ(::stat((old / "tessary-moved.json").c_str(), &st), 0);
  // The mask leaves just the permission bits, without the file type that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(officeFiles(), (std::vector<std::string>{"a.json", "b.json"}));

  // A second import without replace: refused, the server stays set up.
  fs::path newer = tmp / "newdata";
  writeTree(newer, {{"zuriredu/c.json", "{}"}});
  on("server");
  EXPECT_EQ(errorOf(setUpServer(body({{"shop", "Acme Locks"}, {"port", p}, {"importFrom", newer.string()}}))),
            "the database is set up, but nothing was brought in: the shop's database already has data (test "
            "calls, logins ...). To bring this folder in instead, tick \"Replace what's in the database now\" "
            "and set up the server again - what's there now is backed up first");
  // The refusal came after SetupServer had run, so the server must still answer its routes.
  EXPECT_TRUE(listComputers());

  // Replace with a backup that can't be made: nothing replaced.
  on("server");
  // A plain file with the folder's name keeps the backup from creating its folder, so runBackup
  // fails before anything is replaced.
  std::ofstream(backupsDir()) << "a file where the backups folder goes";
  EXPECT_TRUE(startsWith(
      errorOf(setUpServer(body({{"shop", "Acme Locks"}, {"port", p}, {"importFrom", newer.string()}, {"replace", true}}))),
      "the database is set up, but the data already in it couldn't be backed up, so nothing was replaced: "));
  EXPECT_EQ(officeFiles(), (std::vector<std::string>{"a.json", "b.json"}));
  on("server");
  // Cleared away so that the next case gets past the backup and fails at the rename instead.
  fs::remove(backupsDir());
  // ... and one whose copy can't be kept aside from the nightly run: nothing replaced either.
  auto prevRename = setRenameForTest([](const std::string& from, const std::string& to) {
    if (to.find("-before-replace-") != std::string::npos) {
      errno = EACCES;
      return -1;
    }
    return ::rename(from.c_str(), to.c_str());
  });
  EXPECT_TRUE(startsWith(
      errorOf(setUpServer(body({{"shop", "Acme Locks"}, {"port", p}, {"importFrom", newer.string()}, {"replace", true}}))),
      "the database is set up, but the data already in it couldn't be backed up, so nothing was replaced: "));
  // Put back before the successful replace, which needs the real rename.
  setRenameForTest(prevRename);
  EXPECT_EQ(officeFiles(), (std::vector<std::string>{"a.json", "b.json"}));
  on("server");

  // Replace: backed up first (kept aside), the running services restarted, the stopped ones left.
  fakeService("TessaryRovarin");
  fakeService("TessaryZuriredu");
  // One service runs and the other is left stopped, so the replace has to tell them apart.
  ASSERT_TRUE(svcControl("TessaryRovarin", true));
  ASSERT_EQ(starts("TessaryRovarin", 1), 1);  // its program runs before it is restarted
  r = setUpServer(body({{"shop", "Acme Locks"}, {"port", p}, {"importFrom", newer.string()}, {"replace", true}}));
  ASSERT_TRUE(r) << errorOf(r);
  EXPECT_EQ((*r).memberText("imported"), "1 files in 1 folders (0.0 MB)");
  // a.json and b.json are gone: a replace doesn't merge the folder into the old data.
  EXPECT_EQ(officeFiles(), (std::vector<std::string>{"c.json"}));
  on("server");
  int aside = 0;
  for (const auto& e : fs::directory_iterator(backupsDir()))
    if (e.path().filename().string().find("-before-replace-") != std::string::npos) ++aside;
  // Exactly one, from the replace that succeeded; the two failed attempts must not have left a
  // copy under this name.
  EXPECT_EQ(aside, 1);
  // One start by the test and one by the replace. The stopped service stays at 0.
  EXPECT_EQ(starts("TessaryRovarin", 2), 2);
  EXPECT_EQ(starts("TessaryZuriredu"), 0);
  EXPECT_EQ(svcState("TessaryRovarin").state, "running");
  bool noted = false;
  for (const auto& n : (*r)["notes"].array()) noted |= startsWith(n.str(), "The data that was in the database before");
  EXPECT_TRUE(noted);
  // The set-up gave a new code, and the join below uses this one, not the one from the first
  // import.
  code = (*r).memberText("code");

  // Joining: refused on the server; a user computer joins "host:port" with the code.
  EXPECT_EQ(errorOf(joinServer(body({{"server", "127.0.0.1:" + p}, {"code", code}}))),
            "this computer is the shop's database server - it doesn't need to join one");
  on("pc");
  EXPECT_EQ(errorOf(newCode()), "this computer isn't the shop's database server");
  // The blanks must be trimmed and the port in the text must win over port 1, where no join could
  // succeed.
  auto j = joinServer(body({{"server", " 127.0.0.1:" + p + " "}, {"code", code}, {"port", 1}}));
  ASSERT_TRUE(j) << errorOf(j);
  EXPECT_EQ((*j).memberText("server"), "127.0.0.1");
  EXPECT_EQ((*j).memberText("shop"), "Acme Locks");
  // Still acting as the user computer, so this is the configuration the join saved. Its login is
  // used below for the removal.
  auto pcCfg = store::pg::LoadConfig();
  ASSERT_TRUE(pcCfg);
  EXPECT_EQ(pcCfg->port, port);

  // The computers list, oldest first; the server's own login can't be removed, the other can.
  on("server");
  auto list = listComputers();
  ASSERT_TRUE(list) << errorOf(list);
  const auto& rows = (*list)["computers"].array();
  ASSERT_EQ(rows.size(), 2u);
  std::string self = (*list).memberText("self");
  // The server was set up before the other computer joined, so its own login comes first.
  EXPECT_EQ(rows[0].memberText("login"), self);
  EXPECT_EQ(rows[1].memberText("login"), pcCfg->user);
  EXPECT_EQ(errorOf(removeComputer(self)), "that's this computer (the server)");
  auto left = removeComputer(pcCfg->user);
  ASSERT_TRUE(left) << errorOf(left);
  EXPECT_EQ((*left)["computers"].array().size(), 1u);
  // The user computer's saved connection string still holds its old login, so a refused connection
  // shows that the removal reached PostgreSQL and not just the list.
  PGconn* c = PQconnectdb(pcCfg->DSN().c_str());
  EXPECT_NE(PQstatus(c), CONNECTION_OK) << "a removed computer's login stops working";
  // libpq wants PQfinish even when the connection failed, to free the object.
  PQfinish(c);

  // A new code, then ended: it no longer pairs.
  auto nc = newCode();
  ASSERT_TRUE(nc) << errorOf(nc);
  ASSERT_TRUE(endCode());
  on("pc");
  // Takes away the configuration of the earlier join, so the pairing starts on a computer that
  // isn't set up.
  fs::remove(tmp / "pc" / "database.json");
  // The server text has no port here, so the port member is the one used. The ended code is then
  // what is left to refuse.
  EXPECT_FALSE(joinServer(body({{"server", "127.0.0.1"}, {"code", (*nc).memberText("code")}, {"port", port}})));

  // The log says what was done, never a password or a connection string.
  on("server");
  // Read at the end, so it covers what the server's steps above wrote.
  std::string log = readFile(logPath());
  EXPECT_NE(log.find("setting up the server for Acme Locks"), std::string::npos) << log;
  auto serverCfg = dbserver::serverConfig();
  ASSERT_TRUE(serverCfg);
  for (const std::string& secret :
       {setting(admin, "password"), serverCfg->ownerPassword, serverCfg->password}) {
    // Looking for an empty password would prove nothing about the log, so each one must have a
    // value first.
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(log.find(secret), std::string::npos) << "a password in setup.log";
  }
  // Catches a logged connection string as well, whatever password it holds.
  EXPECT_EQ(log.find("password="), std::string::npos) << log;
}

}  // namespace
}  // namespace tessary::setup
