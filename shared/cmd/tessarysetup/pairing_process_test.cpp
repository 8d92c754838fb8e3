// Pairing as two computers do it: two setup programs as processes on their own ports, each with its
// own settings folder, the first making a bare cluster of its own the shop's server, the second
// joining it over HTTP with the pairing code. The steps build on each other, so they run in order.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <filesystem>
#include <string>

#include "shared/cmd/tessarysetup/setuprun_test.h"
#include "shared/json/json.h"
#include "shared/store/pg/config.h"
#include "tests/support/db.h"
#include "tests/support/env.h"
#include "tests/support/pgtest.h"

namespace {

namespace fs = std::filesystem;
using tessary::setup::testkit::Folder;
using tessary::setup::testkit::freeOffset;
using tessary::setup::testkit::SetupRun;

tessary::json::Value parsed(const std::string& body) {
  auto v = tessary::json::parse(body);
  EXPECT_TRUE(v) << body;
  return v ? *v : tessary::json::Value();
}

std::string errorOf(const tessary::testing::Answer& a) { return parsed(a.body).memberText("error"); }

// The computer's own login as its settings folder holds it (the password protected with that
// computer's key and the server's certificate, kept in its folders).
struct Login {
  std::string user, dsn;
  int port = 0;
};
Login loginOf(const Folder& f) {
  tessary::testing::ScopedEnv env;
  env.set("TESSARY_CONFIG_DIR", (f.root() / "config").string());
  env.set("TESSARY_APPDATA", (f.root() / "appdata").string());
  env.set("TESSARY_PROGRAMDATA", (f.root() / "programdata").string());
  auto cfg = tessary::store::pg::LoadConfig();
  EXPECT_TRUE(cfg) << (cfg ? "" : cfg.error().message());
  if (!cfg) return {};
  return {cfg->user, cfg->DSN(), cfg->port};
}

std::string logInError(const Login& l) {
  PGconn* c = PQconnectdb(l.dsn.c_str());
  std::string why = PQstatus(c) == CONNECTION_OK ? "" : PQerrorMessage(c);
  PQfinish(c);
  return why;
}

TEST(SetupPairing, TwoComputersJoinListRemoveAndEndTheCode) {
  std::string admin = tessary::testing::serverPgDsn();
  ASSERT_FALSE(admin.empty()) << "no server cluster: run through ctest (fixture pg_setup_server5)";
  std::string port = tessary::testing::dsnValue(admin, "port");
  Folder serverDir, pcDir;
  auto env = [&](const Folder& f) {
    return std::map<std::string, std::string>{{"TESSARY_SETUP_ADMIN_DSN", admin},
                                              {"TESSARY_SETUP_PG_PORT", port},
                                              {"TESSARY_SERVICES", (f.root() / "services").string()}};
  };
  SetupRun server(serverDir, freeOffset(), {"-nowindow"}, "server", env(serverDir));
  ASSERT_TRUE(server.waitReady()) << server.err();
  SetupRun pc(pcDir, freeOffset(), {"-nowindow"}, "pc", env(pcDir));
  ASSERT_TRUE(pc.waitReady()) << pc.err();

  auto set = server.api("POST", "/api/server", "1", R"({"shop":"Acme Locks","port":")" + port + R"("})");
  ASSERT_EQ(set.status, 200) << set.body;
  std::string code = parsed(set.body).memberText("code");
  ASSERT_EQ(code.size(), 9u) << set.body;

  // Only the server hands out codes, and it doesn't join itself.
  auto refused = pc.api("POST", "/api/newcode");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(errorOf(refused), "this computer isn't the shop's database server");
  auto self = server.api("POST", "/api/join", "1", R"({"server":"127.0.0.1:)" + port + R"(","code":")" + code + R"("})");
  EXPECT_EQ(self.status, 400);
  EXPECT_EQ(errorOf(self), "this computer is the shop's database server - it doesn't need to join one");

  // "host:port" joins that port.
  auto join = pc.api("POST", "/api/join", "1", R"({"server":"127.0.0.1:)" + port + R"(","code":")" + code + R"("})");
  ASSERT_EQ(join.status, 200) << join.body;
  EXPECT_EQ(parsed(join.body).memberText("server"), "127.0.0.1");
  EXPECT_EQ(parsed(join.body).memberText("shop"), "Acme Locks");
  Login pcLogin = loginOf(pcDir);
  EXPECT_EQ(std::to_string(pcLogin.port), port);
  EXPECT_EQ(logInError(pcLogin), "");

  // The server lists both, itself first; removing the other ends its login.
  auto list = parsed(server.api("GET", "/api/computers").body);
  const auto& rows = list.get("computers");
  ASSERT_EQ(rows.size(), 2u) << list.get("computers").size();
  EXPECT_EQ(rows.array()[0].memberText("login"), list.memberText("self"));
  EXPECT_EQ(rows.array()[1].memberText("login"), pcLogin.user);
  auto removed = server.api("POST", "/api/remove", "1", R"({"login":")" + pcLogin.user + R"("})");
  ASSERT_EQ(removed.status, 200) << removed.body;
  EXPECT_EQ(parsed(removed.body).get("computers").size(), 1u);
  EXPECT_NE(logInError(pcLogin), "") << "a removed computer's login stops working";

  // A code that was ended no longer pairs.
  auto fresh = server.api("POST", "/api/newcode");
  ASSERT_EQ(fresh.status, 200) << fresh.body;
  std::string newer = parsed(fresh.body).memberText("code");
  ASSERT_EQ(server.api("POST", "/api/endcode").status, 200);
  fs::remove(pcDir.root() / "config" / "database.json");
  auto late = pc.api("POST", "/api/join", "1", R"({"server":"127.0.0.1:)" + port + R"(","code":")" + newer + R"("})");
  EXPECT_EQ(late.status, 400) << late.body;
  EXPECT_FALSE(errorOf(late).empty());
  EXPECT_FALSE(fs::exists(pcDir.root() / "config" / "database.json"));
}

}  // namespace
