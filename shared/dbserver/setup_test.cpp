// The server set-up and pairing against a cluster of their own (the pg_server fixture): the set-up
// takes it over, a second settings folder stands for another computer of the shop. The steps
// build on each other, so they run as one story in order.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "shared/core/clock.h"
#include "shared/dbserver/pairing.h"
#include "shared/dbserver/server.h"
#include "tests/support/db.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/pgtest.h"
#include "tests/support/tempdir.h"

namespace tessary::dbserver {
namespace {

namespace fs = std::filesystem;
using tessary::testing::ScopedEnv;
using tessary::testing::TempDir;

std::string adminDsn() { return tessary::testing::serverPgDsn(); }

// Rows of one statement as the administrator, in the shop database or another.
std::vector<std::vector<std::string>> adminQuery(const std::string& sql, const std::string& db = "tessary",
                                                 const std::vector<std::string>& params = {}) {
  auto s = Session::connect(adminDsn() + " dbname=" + db);
  EXPECT_TRUE(s) << (s ? "" : s.error().message());
  if (!s) return {};
  auto r = s->query(sql, params);
  EXPECT_TRUE(r) << sql << ": " << (r ? "" : r.error().message());
  return r ? *r : std::vector<std::vector<std::string>>{};
}

bool roleExists(const std::string& role) {
  return !adminQuery("SELECT 1 FROM pg_roles WHERE rolname = $1", "postgres", {role}).empty();
}

using tessary::testing::readFile;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(adminDsn().empty()) << "no server cluster: run through ctest (fixture pg_server)";
    env.set("TESSARY_PROGRAMDATA", (machine.path()).string());
    port = std::stoi(tessary::testing::dsnValue(adminDsn(), "port"));
    root = tessary::testing::dsnValue(adminDsn(), "host");
  }
  // Which computer's settings folder the code under test sees.
  void on(const TempDir& dir) { env.set("TESSARY_CONFIG_DIR", dir.path().string()); }
  ServerSetup request(bool listen, bool tailscale) {
    ServerSetup s;
    s.AdminDSN = adminDsn();
    s.Host = "shop-server";
    s.Port = port;
    s.Shop = "Acme Locks";
    s.Computer = "front desk";
    s.Listen = listen;
    s.Tailscale = tailscale;
    return s;
  }
  // A computer's connection string, as its programs build it from its own settings folder.
  std::string dsnOf(const TempDir& dir) {
    on(dir);
    auto c = store::pg::LoadConfig();
    EXPECT_TRUE(c) << (c ? "" : c.error().message());
    return c ? c->DSN() : "";
  }
  Config serverSettings() {
    on(server);
    auto c = serverConfig();
    EXPECT_TRUE(c) << (c ? "" : c.error().message());
    return c ? *c : Config{};
  }

  ScopedEnv env;
  TempDir machine, server, pc1, pc2, pc3, pc4;
  int port = 0;
  std::string root;
};

TEST_F(Setup, ServerSetUpPairingAndRepair) {
  const std::string dataDir = root + "/data";
  const std::string log = root + "/server.log";
  // Every statement is logged, so the test can see that no secret ever travels in one.
  adminQuery("ALTER SYSTEM SET log_statement = 'all'", "postgres");
  adminQuery("SELECT pg_reload_conf()", "postgres");

  // A login that isn't a superuser: refused, nothing made.
  adminQuery("CREATE ROLE plain_login LOGIN PASSWORD 'plain-pass-1'", "postgres");
  {
    on(server);
    ServerSetup s = request(true, false);
    s.AdminDSN = "host=" + root + " port=" + std::to_string(port) + " user=plain_login password=plain-pass-1";
    auto r = SetupServer(s);
    ASSERT_FALSE(r);
    EXPECT_EQ(
        r.error().message(),
        "that login isn't PostgreSQL's administrator (use the \"postgres\" login set when PostgreSQL was "
        "installed)");
    EXPECT_FALSE(roleExists("wdl_owner"));
    EXPECT_TRUE(adminQuery("SELECT 1 FROM pg_database WHERE datname = 'tessary'", "postgres").empty());
  }

  // The first set-up.
  on(server);
  auto first = SetupServer(request(true, false));
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(std::regex_match(first->Code, std::regex("[A-HJKMNP-Z2-9]{4}-[A-HJKMNP-Z2-9]{4}")))
      << first->Code;
  EXPECT_TRUE(first->Restart);  // the cluster listened on 127.0.0.1 only
  EXPECT_TRUE(first->Notes.empty());
  for (const char* role : {"wdl_owner", "wdl_app", "wdl_pairing"}) EXPECT_TRUE(roleExists(role)) << role;
  EXPECT_EQ(
      adminQuery(
          "SELECT tableowner FROM pg_tables WHERE tablename IN ('wdl_files','wdl_info','wdl_computers') "
          "GROUP BY tableowner"),
      (std::vector<std::vector<std::string>>{{"wdl_owner"}}));
  EXPECT_EQ(adminQuery("SELECT value FROM wdl_info WHERE key = 'shop'")[0][0], "Acme Locks");
  EXPECT_EQ(modeOf(dataDir + "/tessary-server.crt"), 0600u);
  EXPECT_EQ(modeOf(dataDir + "/tessary-server.key"), 0600u);
  const std::string cert = readFile(dataDir + "/tessary-server.crt");
  EXPECT_EQ(readFile((server / "server.crt").string()), cert);
  EXPECT_EQ(modeOf((server / "server.crt").string()), 0644u);
  EXPECT_EQ(adminQuery("SELECT value FROM wdl_info WHERE key = 'server_cert'")[0][0], cert);
  std::string hba = readFile(dataDir + "/pg_hba.conf");
  EXPECT_TRUE(hba.starts_with("# Tessary begin: computers on the shop's network\n")) << hba;
  EXPECT_NE(hba.find("host    all all 127.0.0.1/32   scram-sha-256"), std::string::npos);
  EXPECT_EQ(modeOf(dataDir + "/pg_hba.conf"), 0600u);

  Config s1 = serverSettings();
  EXPECT_EQ(s1.role, "server");
  EXPECT_EQ(s1.ownerUser, "wdl_owner");
  EXPECT_EQ(s1.ownerPassword.size(), 32u);
  EXPECT_TRUE(s1.network);
  EXPECT_TRUE(s1.user.starts_with("wdl_pc_"));
  std::string file = readFile((server / "database.json").string());
  EXPECT_EQ(file.find(s1.ownerPassword), std::string::npos);  // kept protected
  EXPECT_EQ(file.find(s1.password), std::string::npos);
  // The owner signs in over TLS checked against the certificate on record.
  auto owner = Session::connect(OwnerDSN(s1));
  ASSERT_TRUE(owner) << owner.error().message();
  EXPECT_EQ(PQsslInUse(owner->raw()), 1);

  // A second computer pairs with the code typed in lower case with blanks around it.
  std::string typed = "  " + first->Code + " ";
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  on(pc1);
  auto joined = Join(" 127.0.0.1 ", port, typed, "Back office");
  ASSERT_TRUE(joined) << joined.error().message();
  EXPECT_EQ(joined->role, "computer");
  EXPECT_EQ(joined->server, "127.0.0.1");
  EXPECT_EQ(joined->shop, "Acme Locks");
  EXPECT_TRUE(joined->ownerPassword.empty());
  EXPECT_EQ(readFile((pc1 / "server.crt").string()), cert);
  std::string pc1Dsn = dsnOf(pc1);
  auto pc1Live = Session::connect(pc1Dsn);
  ASSERT_TRUE(pc1Live) << pc1Live.error().message();
  EXPECT_EQ(PQsslInUse(pc1Live->raw()), 1);
  ASSERT_TRUE(pc1Live->query("SELECT count(*) FROM wdl_files"));
  EXPECT_FALSE(pc1Live->query("SELECT * FROM wdl_computers"));  // computers see only the store

  // Neither the owner's password nor the code nor a computer's password reached a statement.
  std::string logText = readFile(log);
  EXPECT_NE(logText.find("SCRAM-SHA-256$"), std::string::npos);
  for (const std::string& secret : {s1.ownerPassword, first->Code})
    EXPECT_EQ(logText.find(secret), std::string::npos);

  // The repair: a second run keeps the certificate and the paired computer, renews the owner's
  // password and replaces the server's own login.
  on(server);
  auto second = SetupServer(request(true, false));
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_FALSE(second->Code.empty());
  EXPECT_EQ(readFile(dataDir + "/tessary-server.crt"), cert);
  Config s2 = serverSettings();
  EXPECT_NE(s2.ownerPassword, s1.ownerPassword);
  EXPECT_NE(s2.user, s1.user);
  EXPECT_FALSE(roleExists(s1.user));
  EXPECT_EQ(
      adminQuery("SELECT removed IS NOT NULL FROM wdl_computers WHERE login = $1", "tessary", {s1.user}),
      (std::vector<std::vector<std::string>>{{"t"}}));
  EXPECT_TRUE(pc1Live->query("SELECT 1")) << "the paired computer's open connection survives";
  EXPECT_TRUE(Session::connect(pc1Dsn)) << "and it can still sign in";
  EXPECT_FALSE(Session::connect(OwnerDSN(s1))) << "the old owner password is gone";
  std::string hba2 = readFile(dataDir + "/pg_hba.conf");
  EXPECT_EQ(hba2, hba) << "the same choices give the same file";

  // The computers list, oldest first, with who is connected now.
  auto list = Computers(s2);
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].Name, "Back office");
  EXPECT_TRUE((*list)[0].Connected);
  EXPECT_EQ((*list)[1].Name, "front desk (server)");
  EXPECT_EQ((*list)[1].Login, s2.user);

  // Removing: never the server's own login; another computer's login stops at once.
  auto self = RemoveComputer(s2, s2.user);
  ASSERT_FALSE(self);
  EXPECT_EQ(self.error().message(), "that's this computer (the server)");
  auto notPc = RemoveComputer(s2, "postgres");
  ASSERT_FALSE(notPc);
  EXPECT_EQ(notPc.error().message(), "not a computer's login");
  EXPECT_TRUE(roleExists("postgres"));
  ASSERT_TRUE(RemoveComputer(s2, joined->user));
  EXPECT_FALSE(pc1Live->query("SELECT 1")) << "the removed computer's connection was ended";
  EXPECT_FALSE(Session::connect(pc1Dsn));
  EXPECT_FALSE(roleExists(joined->user));
  list = Computers(s2);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].Login, s2.user);
  auto owner2 = Session::connect(OwnerDSN(s2));
  ASSERT_TRUE(owner2);
  auto noName = owner2->query("SELECT * FROM wdl_add($1)", {"   "});
  ASSERT_FALSE(noName);
  EXPECT_EQ(noName.error().message(), "the computer needs a name");

  // One code pairs several computers in a row; each gets its own login.
  auto code = NewCode(s2);
  ASSERT_TRUE(code) << code.error().message();

  // A server that would take the code without channel binding (as a relay in between would) is
  // refused before the code is sent.
  {
    std::string saved = readFile(dataDir + "/pg_hba.conf");
    std::ofstream(dataDir + "/pg_hba.conf", std::ios::trunc)
        << "hostssl all wdl_pairing 127.0.0.1/32 password\n"
        << saved;
    adminQuery("SELECT pg_reload_conf()", "postgres");
    on(pc2);
    auto relayed = Join("127.0.0.1", port, code->code, "Van 1");
    std::ofstream(dataDir + "/pg_hba.conf", std::ios::trunc) << saved;
    adminQuery("SELECT pg_reload_conf()", "postgres");
    ASSERT_FALSE(relayed);
    EXPECT_NE(relayed.error().message().find("channel binding"), std::string::npos)
        << relayed.error().message();
    EXPECT_FALSE(fs::exists(pc2 / "database.json"));
  }
  for (auto [dir, name] : {std::pair{&pc2, "Van 1"}, {&pc3, "Van 2"}, {&pc4, "Van 3"}}) {
    on(*dir);
    auto j = Join("127.0.0.1", port, code->code, name);
    ASSERT_TRUE(j) << name << ": " << j.error().message();
  }
  on(server);
  list = Computers(s2);
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const auto& c : *list) names.push_back(c.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"front desk (server)", "Van 1", "Van 2", "Van 3"}));

  // A replaced code, an ended code and a code past its 24 hours all get the same sentence.
  const std::string refused =
      "the code isn't right, or it has run out - make a new one in Tessary Setup on the server";
  auto newer = NewCode(s2);
  ASSERT_TRUE(newer);
  TempDir spare;
  on(spare);
  auto old = Join("127.0.0.1", port, code->code, "Spare");
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error().message(), refused);
  on(server);
  ASSERT_TRUE(EndCode(s2));
  on(spare);
  auto ended = Join("127.0.0.1", port, newer->code, "Spare");
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message(), refused);
  {
    on(server);
    FakeClock yesterday(now() - std::chrono::hours(25));
    ScopedClock frozen(yesterday);
    code = NewCode(s2);
    ASSERT_TRUE(code);
  }
  on(spare);
  auto expired = Join("127.0.0.1", port, code->code, "Spare");
  ASSERT_FALSE(expired);
  EXPECT_EQ(expired.error().message(), refused);
  EXPECT_FALSE(fs::exists(spare / "database.json"));
  EXPECT_FALSE(fs::exists(spare / "server.crt"));
  auto nobody = Join("no-such-host.invalid", port, "ABCD-EFGH", "Spare");
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error().message(), "no computer called \"no-such-host.invalid\" was found on the network");
  EXPECT_EQ(Join("  ", port, "x", "Spare").error().message(),
            "type the server computer's name and the code shown on it");

  // A repair that fails while making the server's new own login keeps the earlier one working.
  adminQuery(
      "CREATE FUNCTION no_more_computers() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN RAISE EXCEPTION 'no more computers'; END$$");
  adminQuery(
      "CREATE TRIGGER no_more BEFORE INSERT ON wdl_computers FOR EACH ROW EXECUTE FUNCTION "
      "no_more_computers()");
  on(server);
  auto broken = SetupServer(request(true, false));
  adminQuery("DROP TRIGGER no_more ON wdl_computers");
  adminQuery("DROP FUNCTION no_more_computers()");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().message().find("no more computers"), std::string::npos)
      << broken.error().message();
  EXPECT_TRUE(roleExists(s2.user));
  EXPECT_EQ(serverSettings().user, s2.user);
  EXPECT_TRUE(Session::connect(dsnOf(server))) << "the server's own login still signs in";

  // Tailscale only: only its block, a code, and a restart while the listen address isn't "*".
  on(server);
  auto ts = SetupServer(request(false, true));
  ASSERT_TRUE(ts) << ts.error().message();
  EXPECT_FALSE(ts->Code.empty());
  EXPECT_TRUE(ts->Restart);
  hba = readFile(dataDir + "/pg_hba.conf");
  EXPECT_TRUE(hba.starts_with("# Tessary begin: the shop's computers over Tailscale\n")) << hba;
  EXPECT_EQ(hba.find("computers on the shop's network"), std::string::npos);

  // Neither: no code, no restart, no block; the paired vans still connect.
  auto none = SetupServer(request(false, false));
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_TRUE(none->Code.empty());
  EXPECT_FALSE(none->Restart);
  hba = readFile(dataDir + "/pg_hba.conf");
  EXPECT_EQ(hba.find("# Tessary"), std::string::npos) << hba;
  EXPECT_TRUE(Session::connect(dsnOf(pc3)));

  logText = readFile(log);
  Config last = serverSettings();
  for (const std::string& secret : {last.ownerPassword, s2.ownerPassword, code->code, newer->code}) {
    EXPECT_EQ(logText.find(secret), std::string::npos);
  }
}

}  // namespace
}  // namespace tessary::dbserver
