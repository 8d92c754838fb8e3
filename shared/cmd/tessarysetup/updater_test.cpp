// The update service's checks against the test cluster: a shop server and a user computer (two
// settings folders and two install folders), a fake update server on loopback with lists signed
// at test time.
#include "shared/cmd/tessarysetup/updater.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "shared/cmd/tessarysetup/programs.h"
#include "shared/core/crypto.h"
#include "shared/dbserver/bulk.h"
#include "shared/dbserver/server.h"
#include "shared/platform/services.h"
#include "tests/support/db.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/releases.h"
#include "tests/support/tempdir.h"

namespace tessary::setup {
namespace {

namespace fs = std::filesystem;
using tessary::testing::clusterDsn;
using tessary::testing::dsnValue;
using tessary::testing::FakeUpdateServer;
using tessary::testing::query;
using tessary::testing::readFile;
using tessary::testing::ScopedEnv;
using tessary::testing::Signer;
using tessary::testing::TempDatabase;
using tessary::testing::TempDir;
using tessary::testing::uniqueName;

// A stand-in program file: records the flag it is run with in the folder's "flags".
std::string program(const std::string& name, const std::string& version) {
  return "#!/bin/sh\n# " + name + " " + version + "\necho \"" + name + " $1\" >> \"$(dirname \"$0\")/flags\"\n";
}

struct Published {
  std::string suite, channel;
  std::map<std::string, std::string> files;     // name -> bytes
  std::map<std::string, std::string> programs;  // key -> version
};

class Updates : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("TESSARY_PROGRAMDATA", (tmp / "programdata").string());
    std::string admin = clusterDsn();
    owner = uniqueName("own");
    pc = uniqueName("pc");
    query(admin, "CREATE ROLE " + owner + " LOGIN PASSWORD 'owner-pw'");
    query(admin, "CREATE ROLE " + pc + " LOGIN PASSWORD 'pc-pw' IN ROLE " + owner);
    query(admin, "ALTER DATABASE " + tdb.name() + " OWNER TO " + owner);
    for (const char* who : {"server", "pc"}) {
      fs::create_directories(tmp / who / "config");
      fs::copy_file(dsnValue(admin, "sslrootcert"), tmp / who / "config" / "server.crt");
      store::pg::Config c;
      c.role = std::string(who) == "server" ? "server" : "computer";
      c.server = dsnValue(admin, "host");
      c.port = std::stoi(dsnValue(admin, "port"));
      c.database = tdb.name();
      c.user = pc;
      c.password = "pc-pw";
      if (c.role == "server") {
        c.ownerUser = owner;
        c.ownerPassword = "owner-pw";
      }
      on(who);
      ASSERT_TRUE(store::pg::SaveConfig(c));
    }
    setPublisherKeyForTest(signer.publicKey());
    on("server");
    auto u = updateDB();
    ASSERT_TRUE(u) << u.error().message();
    ASSERT_TRUE(u->db->Ready());
    auto s = dbserver::Session::connect(u->dsn);
    ASSERT_TRUE(s);
    ASSERT_TRUE(dbserver::setInfo(*s, {{"update_url", fake.base()}}));
  }
  void TearDown() override { setPublisherKeyForTest(""); }

  // Which computer the code under test is.
  void on(const std::string& who) {
    env.set("TESSARY_CONFIG_DIR", (tmp / who / "config").string());
    env.set("TESSARY_INSTALL_DIR", (tmp / who / "install").string());
  }
  void installed(const std::string& who, const std::string& suite, std::map<std::string, std::string> programs) {
    on(who);
    fs::create_directories(tmp / who / "install");
    ASSERT_TRUE(saveInstalled({.suite = suite, .programs = std::move(programs), .office = {}, .at = ""}));
  }
  std::string releaseText(const Published& p) {
    std::string files, progs;
    for (const auto& [name, bytes] : p.files) {
      files += std::string(files.empty() ? "" : ",") + "{\"name\":\"" + name + "\",\"size\":" +
               std::to_string(bytes.size()) + ",\"sha256\":\"" + crypto::sha256Hex(bytes) + "\"}";
    }
    for (const auto& [k, v] : p.programs) progs += std::string(progs.empty() ? "" : ",") + "\"" + k + "\":\"" + v + "\"";
    return "{\"suite\":\"" + p.suite + "\",\"channel\":\"" + p.channel +
           "\",\"published\":\"2026-12-01T10:00:00Z\",\"programs\":{" + progs + "},\"files\":[" + files + "]}";
  }
  // Puts the release on the update server, its list under the given channel's name.
  void publish(const Published& p, const std::string& underChannel = "") {
    for (const auto& [name, bytes] : p.files) fake.set("/releases/" + p.suite + "/" + name, bytes);
    fake.set("/channels/" + (underChannel.empty() ? p.channel : underChannel) + ".json",
             signer.document(releaseText(p)));
  }
  Published release(const std::string& suite, const std::string& channel = "stable") {
    Published p{suite, channel, {}, {{"rovarin", "r" + suite}, {"zuriredu", "z" + suite}}};
    for (const char* n : {"TessarySetup", "tessarydb", "TessaryRovarin", "TessaryZuriredu"}) p.files[n] = program(n, suite);
    return p;
  }
  std::shared_ptr<store::pg::DB> office() {
    auto u = updateDB();
    EXPECT_TRUE(u);
    return u->db;
  }
  std::vector<std::string> installFiles(const std::string& who) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(tmp / who / "install", ec), end; !ec && it != end; it.increment(ec))
      out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir tmp;
  ScopedEnv env;
  TempDatabase tdb;
  std::string owner, pc;
  Signer signer;
  FakeUpdateServer fake;
};

TEST_F(Updates, TheServerStoresFilesThenTheListAndEveryComputerAppliesItsOwnFiles) {
  // The server runs the field program's service; the user computer has the dispatch program.
  installed("server", "1.0", {{"rovarin", "r1.0"}});
  installed("pc", "1.0", {{"zuriredu", "z1.0"}});
  on("server");
  auto scm = platform::ServiceManager::connect();
  ASSERT_TRUE(scm);
  ASSERT_TRUE(scm->create({.name = "TessaryRovarin", .command = {"/bin/true"}}));

  // A file the server can't download: nothing but the files before it reach the office.
  Published r = release("2.0");
  publish(r);
  fake.drop("/releases/2.0/TessaryZuriredu");
  UpdStatus st;
  auto failed = updateOnce(st);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().starts_with("downloading TessaryZuriredu: ")) << failed.error().message();
  EXPECT_FALSE(office()->ReadFile("channels/stable.json"));
  EXPECT_TRUE(office()->ReadFile("releases/2.0/TessaryRovarin"));
  EXPECT_EQ(loadStatus().error, failed.error().message());
  EXPECT_EQ(installFiles("server"), (std::vector<std::string>{"installed.json"}));

  publish(r);
  auto done = updateOnce(st);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(readFile(tmp / "server" / "install" / "TessaryRovarin"), r.files["TessaryRovarin"]);
  EXPECT_EQ(installFiles("server"),
            (std::vector<std::string>{"TessaryRovarin", "TessarySetup", "flags", "installed.json", "tessarydb"}));
  EXPECT_EQ(readFile(tmp / "server" / "install" / "flags"), "TessaryRovarin -install-service\n");
  Installed srv = loadInstalled();
  EXPECT_EQ(srv.suite, "2.0");
  EXPECT_EQ(srv.programs, (std::map<std::string, std::string>{{"rovarin", "r2.0"}}));
  UpdStatus saved = loadStatus();
  EXPECT_EQ(saved.installed, "2.0");
  EXPECT_EQ(saved.latest, "2.0");
  EXPECT_EQ(saved.url, fake.base());
  EXPECT_EQ(saved.channel, "stable");
  EXPECT_EQ(saved.error, "");
  EXPECT_FALSE(saved.applied.empty());

  // The user computer reads only the database: the update server isn't asked again.
  size_t asked = fake.asked().size();
  on("pc");
  done = updateOnce(st);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(fake.asked().size(), asked);
  EXPECT_EQ(installFiles("pc"), (std::vector<std::string>{"TessarySetup", "TessaryZuriredu", "installed.json", "tessarydb"}));
  EXPECT_EQ(loadInstalled().programs, (std::map<std::string, std::string>{{"zuriredu", "z2.0"}}));
  EXPECT_EQ(loadStatus().installed, "2.0");
}

TEST_F(Updates, WhatDoesntVerifyOrIsntNewerReplacesNothing) {
  on("server");
  Published current = release("2.0");
  publish(current);
  installed("pc", "", {{"zuriredu", ""}});
  on("server");
  installed("server", "1.0", {});
  UpdStatus st;
  ASSERT_TRUE(updateOnce(st));
  on("pc");
  auto db = office();

  Signer other;
  Published changed = release("3.0");
  std::string changedList = signer.document(releaseText(changed));
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string error;  // "" : no error, and nothing applied
  } cases[] = {
      {"a changed file",
       [&] {
         for (const auto& [n, b] : changed.files)
           ASSERT_TRUE(dbserver::Put(*db, "releases/3.0/" + n, false, b + (n == "TessarySetup" ? "x" : ""), {}));
         ASSERT_TRUE(dbserver::Put(*db, "channels/stable.json", false, changedList, {}));
       },
       "TessarySetup doesn't match the signed release (damaged or changed) - it was NOT installed"},
      {"another key's list",
       [&] { ASSERT_TRUE(dbserver::Put(*db, "channels/stable.json", false, other.document(releaseText(changed)), {})); },
       "the release isn't signed by Tessary's publisher - it was NOT installed"},
      {"another channel's list",
       [&] {
         Published beta = release("3.0", "beta");
         ASSERT_TRUE(dbserver::Put(*db, "channels/stable.json", false, signer.document(releaseText(beta)), {}));
       },
       "the release list is for the beta channel, not stable - it was NOT installed"},
      {"an older suite",
       [&] {
         installed("pc", "2.5", {{"zuriredu", ""}});
         Published older = release("2.1");
         for (const auto& [n, b] : older.files) ASSERT_TRUE(dbserver::Put(*db, "releases/2.1/" + n, false, b, {}));
         ASSERT_TRUE(dbserver::Put(*db, "channels/stable.json", false, signer.document(releaseText(older)), {}));
       },
       ""},
  };
  for (const auto& c : cases) {
    on("pc");
    c.arrange();
    auto before = readFile(tmp / "pc" / "install" / "TessarySetup");
    auto suiteBefore = loadInstalled().suite;
    auto r = updateOnce(st);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.name << ": " << r.error().message();
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message(), c.error) << c.name;
    }
    EXPECT_EQ(readFile(tmp / "pc" / "install" / "TessarySetup"), before) << c.name;
    EXPECT_EQ(loadInstalled().suite, suiteBefore) << c.name;
  }
}

TEST_F(Updates, TheUpdaterThatReplacedItselfEndsWithAFailureAndItsRestartFindsTheSuiteInstalled) {
  env.set("TESSARY_UPDATER_TIMINGS", "0,0,0,50");
  std::promise<int> exited;
  setUpdaterProcessForTest(true, [&](int code) { exited.set_value(code); });
  installed("server", "1.0", {});
  publish(release("2.0"));
  UpdStatus st;
  ASSERT_TRUE(updateOnce(st));
  auto code = exited.get_future();
  ASSERT_EQ(code.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(code.get(), 1);
  setUpdaterProcessForTest(false, nullptr);

  // The new program's first check: the suite is there, nothing is put in place again.
  std::string applied = loadStatus().applied;
  fs::remove(tmp / "server" / "install" / "tessarydb");
  ASSERT_TRUE(updateOnce(st));
  EXPECT_EQ(loadStatus().installed, "2.0");
  EXPECT_EQ(loadStatus().applied, applied);
  EXPECT_FALSE(fs::exists(tmp / "server" / "install" / "tessarydb"));
}

TEST(UpdateAddress, OnlyHttpsOrTheLocalHostItself) {
  for (const char* ok : {"", "https://updates.example.com", "http://127.0.0.1", "http://127.0.0.1:8080",
                         "http://127.0.0.1:8080/tessary", "http://127.0.0.1/x"}) {
    EXPECT_TRUE(updateURLAllowed(ok)) << ok;
  }
  for (const char* bad : {"http://example.com", "http://127.0.0.1.example.com", "http://127.0.0.1@example.com",
                          "http://127.0.0.10", "http://127.0.0.1:", "http://127.0.0.1:80x", "ftp://127.0.0.1"}) {
    EXPECT_FALSE(updateURLAllowed(bad)) << bad;
  }
}

}  // namespace
}  // namespace tessary::setup
