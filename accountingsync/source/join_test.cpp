// Joining the shop's database from the page: a bare cluster of its own made the shop's server, the
// program as a process on an offset port, and the copy that starts again after the join.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shared/dbserver/pairing.h"
#include "shared/dbserver/server.h"
#include "shared/web/request.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/pgtest.h"
#include "tests/support/program.h"
#include "tests/support/tempdir.h"

namespace tessary::acctsync {
namespace {

namespace fs = std::filesystem;
using tessary::testing::AccountingSync;
using tessary::testing::Answer;
using tessary::testing::readFile;
using tessary::testing::ScopedEnv;
using tessary::testing::TempDir;

std::string adminDsn() { return tessary::testing::serverPgDsn(); }

int adminPort() {
  std::string dsn = adminDsn();
  auto p = dsn.find("port=");
  return p == std::string::npos ? 0 : std::stoi(dsn.substr(p + 5));
}

std::string message(const Answer& a) {
  std::string loc = a.header("location");
  if (!loc.starts_with("/?msg=")) return "<no message: " + std::to_string(a.status) + " " + loc + ">";
  return web::unescape(loc.substr(6), true).value_or("<bad escape>");
}

TEST(JoinDB, PairingCodeJoinsAndTheNewCopyServesTheDatabase) {
  ASSERT_FALSE(adminDsn().empty()) << "no server cluster: run through ctest (fixture acctsync_pg)";
  TempDir server, machine, root;
  std::string code;
  {
    ScopedEnv env;
    env.set("TESSARY_CONFIG_DIR", server.path().string());
    env.set("TESSARY_PROGRAMDATA", machine.path().string());
    dbserver::ServerSetup s;
    s.AdminDSN = adminDsn();
    s.Host = "shop-server";
    s.Port = adminPort();
    s.Shop = "Acme <Locks>";
    s.Computer = "front desk";
    s.Listen = true;
    auto made = dbserver::SetupServer(s);
    ASSERT_TRUE(made) << made.error().message();
    auto cfg = dbserver::serverConfig();
    ASSERT_TRUE(cfg) << cfg.error().message();
    auto fresh = dbserver::NewCode(*cfg);
    ASSERT_TRUE(fresh) << fresh.error().message();
    code = fresh->code;
  }
  std::string lowerCode = code;
  for (auto& c : lowerCode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string at = "127.0.0.1:" + std::to_string(adminPort());

  int offset = tessary::testing::freeOffset(web::baseport::kAccountingSync);
  AccountingSync p(root.path(), offset);
  ASSERT_TRUE(p.waitReady()) << p.why();
  auto join = [&](const std::string& body) {
    return p.call({.method = "POST",
                   .target = "/joindb",
                   .headers = {{"Origin", "http://127.0.0.1:" + std::to_string(p.port())}},
                   .body = body});
  };
  struct Case {
    std::string body, msg;
  } refused[] = {
      {"server=" + at + "&code=", "Couldn't set it up: type the server computer's name and the code shown on it"},
      {"server=" + at + "&code=ABCD-EFGH",
       "Couldn't set it up: the code isn't right, or it has run out - make a new one in Tessary Setup on the "
       "server"},
  };
  for (const auto& c : refused) {
    Answer a = join(c.body);
    EXPECT_EQ(a.status, 303) << c.body;
    EXPECT_EQ(message(a), c.msg) << c.body;
  }
  // Letters after the colon: the standard port, where this server isn't.
  EXPECT_TRUE(message(join("server=127.0.0.1:abc&code=" + code)).starts_with("Couldn't set it up: "));
  EXPECT_FALSE(fs::exists(root.path() / "config" / "database.json"));

  Answer a = join("server=+" + at + "+&code=" + lowerCode);
  EXPECT_EQ(a.status, 303);
  EXPECT_EQ(message(a),
            "Done - this computer uses the shop's database on 127.0.0.1 now. Tessary_Accounting_Sync started "
            "again with it; refresh this page in a few seconds.");
  EXPECT_EQ(p.waitExit(std::chrono::seconds(10)), 0);

  // The new copy runs on its own (started by the old one): found by its page, stopped by /quit.
  std::string page;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    Answer g = p.get("/");
    if (g.status == 200) {
      page = g.body;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(page.empty()) << "no copy answered after the join";
  EXPECT_NE(page.find("This computer uses <b>Acme &lt;Locks&gt;</b>'s database on <b>127.0.0.1</b> (set up "),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("action=\"/joindb\""), std::string::npos);
  EXPECT_NE(page.find("<td>Shop's data</td><td>shop&#39;s database on 127.0.0.1</td>"), std::string::npos);
  EXPECT_EQ(message(join("server=" + at + "&code=" + code)), "This computer already uses the shop's database.");
  std::string log = readFile(p.home() / "Tessary_Accounting_Sync.log");
  EXPECT_NE(log.find("set up with the shop's database on 127.0.0.1 (Acme <Locks>) - starting again"),
            std::string::npos)
      << log;
  EXPECT_EQ(p.call({.method = "POST",
                    .target = "/quit",
                    .headers = {{"Origin", "http://127.0.0.1:" + std::to_string(p.port())}}})
                .status,
            200);
}

}  // namespace
}  // namespace tessary::acctsync
