/*
 * Tests the installer search, the signed download, the signature check, the cluster install and
 * the firewall rules. The Postgres fixture makes a temporary folder and points the settings and
 * services variables into it. Signer signs a list with its own key, and FakeServer serves it
 * locally and notes the paths asked for, which tells a fetch from a cache hit. Environment
 * variables belong to the whole process, so these tests can't run side by side in one.
 */
#include "shared/cmd/tessarysetup/pgdownload.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <libpq-fe.h>

#include "shared/core/base64.h"
#include "shared/core/crypto.h"
#include "shared/platform/services.h"
#include "shared/web/server.h"

namespace tessary::setup {
namespace {

namespace fs = std::filesystem;

std::string b64(const unsigned char* p, size_t n) {
  return codec::base64Encode(std::string_view(reinterpret_cast<const char*>(p), n));
}

// A signing key the test makes, standing in for the publisher's.
struct Signer {
  // Made by the constructor and freed by the destructor. A copy would free the same key twice, so
  // pass a Signer by reference.
  EVP_PKEY* key = nullptr;
  Signer() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
  }
  ~Signer() { EVP_PKEY_free(key); }
  std::string pub() const {
    unsigned char raw[32];
    size_t n = 32;
    EVP_PKEY_get_raw_public_key(key, raw, &n);
    return b64(raw, n);
  }
  std::string doc(const std::string& release) const {
    unsigned char sig[64];
    size_t n = 64;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 hashes the message itself, so the digest argument is null and the signature is made
    // in one call over the whole text.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, sig, &n, reinterpret_cast<const unsigned char*>(release.data()), release.size());
    EVP_MD_CTX_free(ctx);
    return "{\"release\":" + release + ",\"sig\":\"" + b64(sig, n) + "\"}";
  }
};

std::string fileEntry(const std::string& name, const std::string& bytes) {
  return "{\"name\":\"" + name + "\",\"size\":" + std::to_string(bytes.size()) + ",\"sha256\":\"" +
         crypto::sha256Hex(bytes) + "\"}";
}

// The update server: a fixed table of paths, and the paths asked for.
class FakeServer {
 public:
  explicit FakeServer(std::map<std::string, std::string> table)
      : table_(std::move(table)), server_([this](web::ResponseWriter& w, web::Request& r) {
          std::lock_guard<std::mutex> g(mu_);
          asked_.push_back(r.path);
          auto it = table_.find(r.path);
          if (it == table_.end()) {
            w.writeHeader(404);
            return;
          }
          (void)w.write(it->second);
        }) {
    // Port 0 lets the system pick a free port, which is then read back for the address.
    auto id = server_.listen("127.0.0.1:0");
    base_ = "http://127.0.0.1:" + std::to_string(server_.port(*id)) + "/";
    (void)server_.serve(*id);
  }
  std::vector<std::string> asked() {
    std::lock_guard<std::mutex> g(mu_);
    return asked_;
  }
  const std::string& base() const { return base_; }

 private:
  std::mutex mu_;
  std::map<std::string, std::string> table_;
  std::vector<std::string> asked_;
  // Declared after the mutex, table and list that its handler uses, so it is built after them and
  // destroyed before them.
  web::Server server_;
  std::string base_;
};

class Postgres : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/setuppgXXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::setenv("TESSARY_CONFIG_DIR", (dir_ / "config").c_str(), 1);
    ::setenv("TESSARY_SERVICES", (dir_ / "services").c_str(), 1);
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", "/usr/bin:/bin", 1);  // no powershell here
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    ::unsetenv("TESSARY_CONFIG_DIR");
    ::unsetenv("TESSARY_SERVICES");
    fs::remove_all(dir_);
  }
  void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  fs::path dir_;
  std::string oldPath_;
};

// A match beside the program beats the postgresql folder even when older: 16.4 there wins over
// 17.2 in the subfolder. Once both are beside it, 17.2 wins by name, and the .zip doesn't count
// although its name sorts last.
TEST_F(Postgres, InstallerBesideTheProgramFirstLastNameWins) {
  fs::path d = dir_ / "prog";
  fs::create_directories(d);
  EXPECT_EQ(installerPath(d), "");
  touch(d / "postgresql" / "postgresql-17.2-1-windows-x64.exe");
  EXPECT_EQ(installerPath(d), (d / "postgresql" / "postgresql-17.2-1-windows-x64.exe").string());
  touch(d / "postgresql-16.4-1-windows-x64.exe");
  EXPECT_EQ(installerPath(d), (d / "postgresql-16.4-1-windows-x64.exe").string());
  touch(d / "postgresql-17.2-1-windows-x64.exe");
  touch(d / "postgresql-17.2-1-windows-x64.zip");
  EXPECT_EQ(installerPath(d), (d / "postgresql-17.2-1-windows-x64.exe").string());
}

TEST_F(Postgres, BadListsAreRefusedBeforeAnyFetch) {
  Signer s;
  const std::string inst = "installer bytes";
  struct Case {
    std::string release, error;
  } cases[] = {
      {"{\"suite\":\"17.2\",\"files\":[" + fileEntry("a.exe", inst) + "," + fileEntry("b.exe", inst) + "]}",
       "the PostgreSQL installer's list is wrong"},
      {"{\"suite\":\"17.2\",\"files\":[" + fileEntry("../evil.exe", inst) + "]}",
       "the PostgreSQL installer's name is wrong"},
      {"{\"suite\":\"17.2\",\"files\":[" + fileEntry("sub/pg.exe", inst) + "]}",
       "the PostgreSQL installer's name is wrong"},
  };
  for (const auto& c : cases) {
    // a.exe is on offer, so a fetch in the first case would be answered; the list being the only
    // path asked for shows that the refusal came first.
    FakeServer srv({{"/postgresql/release.json", s.doc(c.release)}, {"/postgresql/a.exe", inst}});
    auto r = downloadPostgres({srv.base(), s.pub(), {}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.error);
    EXPECT_EQ(srv.asked(), std::vector<std::string>{"/postgresql/release.json"});
  }
  EXPECT_FALSE(fs::exists(dir_ / "evil.exe"));
  EXPECT_EQ(downloadPostgres({"", s.pub(), {}}).error().message(),
            "this copy of Tessary Setup can't download PostgreSQL");
}

TEST_F(Postgres, FetchedInstallerIsCheckedAndCached) {
  Signer s;
  const std::string inst = "the real installer";
  const std::string name = "postgresql-17.2-1-windows-x64.exe";
  std::string good = s.doc("{\"suite\":\"17.2\",\"files\":[" + fileEntry(name, inst) + "]}");
  {
    // The list is genuine but the bytes under its name are not, so the list's signature passes and
    // the check of the bytes must stop it before a file is written.
    FakeServer tampered({{"/postgresql/release.json", good}, {"/postgresql/" + name, "a changed installer"}});
    auto r = downloadPostgres({tampered.base(), s.pub(), {}});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("isn't the one Tessary published - it wasn't run"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::path(downloadDir()) / name));
  }
  FakeServer srv({{"/postgresql/release.json", good}, {"/postgresql/" + name, inst}});
  auto r = downloadPostgres({srv.base(), s.pub(), {}});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, (fs::path(downloadDir()) / name).string());
  EXPECT_EQ(srv.asked().size(), 2u);
  ASSERT_TRUE(downloadPostgres({srv.base(), s.pub(), {}}));
  EXPECT_EQ(srv.asked().size(), 3u);  // the list only: the cached copy still matches
  // The damaged copy no longer matches, so the list and the installer are both asked for again: 3
  // + 2 = 5. Reading the file back shows that the new bytes replaced the old.
  std::ofstream(*r) << "damaged";
  ASSERT_TRUE(downloadPostgres({srv.base(), s.pub(), {}}));
  EXPECT_EQ(srv.asked().size(), 5u);
  std::ifstream in(*r);
  std::string back((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(back, inst);
}

TEST_F(Postgres, SignatureVerdictFromPowerShell) {
  fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  // Writes a shell script that takes PowerShell's place: it saves the path it got through the
  // environment to ps.path, then prints the given verdict. It is found because bin comes first on
  // PATH.
  auto fakePS = [&](const std::string& says) {
    std::ofstream(bin / "powershell") << "#!/bin/sh\necho \"$TY_PG_INSTALLER\" > '"
                                      << (dir_ / "ps.path").string() << "'\necho '" << says << "'\n";
    fs::permissions(bin / "powershell", fs::perms::owner_all);
  };
  fakePS("Valid|CN=ENTERPRISEDB CORPORATION, O=X");
  // An apostrophe would end a quoted string if the path were pasted into the command text; in the
  // environment it arrives whole.
  EXPECT_TRUE(osSignedByEDB("/some/it's path.exe"));
  std::ifstream in(dir_ / "ps.path");
  std::string seen;
  std::getline(in, seen);
  EXPECT_EQ(seen, "/some/it's path.exe");
  fakePS("NotSigned|");
  auto r = osSignedByEDB("/x.exe");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "the PostgreSQL installer isn't signed by EnterpriseDB - it wasn't run (NotSigned|)");

  // A freshly fetched installer that fails the check is removed, so the next try fetches again.
  Signer s;
  const std::string inst = "installer";
  const std::string name = "postgresql-17.2-1-windows-x64.exe";
  // The script still answers "NotSigned|" while the list, size and digest are right, so it is the
  // signature check that refuses this one.
  FakeServer srv(
      {{"/postgresql/release.json", s.doc("{\"suite\":\"17.2\",\"files\":[" + fileEntry(name, inst) + "]}")},
       {"/postgresql/" + name, inst}});
  EXPECT_FALSE(downloadPostgres({srv.base(), s.pub(), {}}));
  EXPECT_FALSE(fs::exists(fs::path(downloadDir()) / name));
}

TEST_F(Postgres, StandInClusterAnswersWithThePasswordNowhereRecorded) {
  fs::path pd = dir_ / "programdata";
  fs::create_directories(pd);
  // mkdtemp makes the folder for its owner alone. When the test runs as root the server runs as
  // postgres, which needs the execute bit to pass through to its data.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  ::setenv("TESSARY_PROGRAMDATA", pd.c_str(), 1);
  ::setenv("TESSARY_CONFIG_DIR", (dir_ / "config").c_str(), 1);
  int port = 0;
  {
    // Borrows a free port: the system picks one, and the probe goes away at the end of the block
    // so that PostgreSQL can take it.
    web::Server probe([](web::ResponseWriter&, web::Request&) {});
    auto id = probe.listen("127.0.0.1:0");
    port = probe.port(*id);
  }
  const std::string password = "Zq7-secret-pw-KX9";
  auto st = installPostgres(password, port);
  auto mgr = platform::ServiceManager::connect();
  // Stops the service on leaving the test, also when an ASSERT returns early. That is why st is
  // tested only after this guard is in place.
  struct Stop {
    std::optional<platform::ServiceManager>& m;
    ~Stop() {
      if (m) m->stop(kPgService);
    }
  };
  std::optional<platform::ServiceManager> m;
  if (mgr) m = *mgr;
  Stop stop{m};
  ASSERT_TRUE(st) << st.error().message();
  std::string dsn =
      "host=127.0.0.1 port=" + std::to_string(port) + " user=postgres dbname=postgres password=";
  PGconn* ok = PQconnectdb((dsn + password).c_str());
  EXPECT_EQ(PQstatus(ok), CONNECTION_OK) << PQerrorMessage(ok);
  // A setting that only a restart takes up: the server moves to another port.
  int moved = 0;
  {
    web::Server probe([](web::ResponseWriter&, web::Request&) {});
    auto id = probe.listen("127.0.0.1:0");
    moved = probe.port(*id);
  }
  // The last port line in the file wins, and PostgreSQL reads the port only at start, so an answer
  // on the new one proves a real restart.
  std::ofstream(pgDataDir() / "postgresql.conf", std::ios::app) << "port = " << moved << "\n";
  PQfinish(ok);
  ASSERT_TRUE(restartPostgres());
  std::string movedDsn =
      "host=127.0.0.1 port=" + std::to_string(moved) + " user=postgres dbname=postgres password=";
  bool back = false;
  // restartPostgres returns without waiting for an answer, so this keeps trying, with up to 10
  // seconds of pauses (100 times 100 ms).
  for (int i = 0; i < 100 && !back; ++i) {
    PGconn* c = PQconnectdb((movedDsn + password).c_str());
    back = PQstatus(c) == CONNECTION_OK;
    PQfinish(c);
    if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(back) << "no answer on the new port after the restart";
  // A refused wrong password shows that the good logins above were really checked.
  PGconn* bad = PQconnectdb((movedDsn + "wrong").c_str());
  EXPECT_NE(PQstatus(bad), CONNECTION_OK);
  PQfinish(bad);
  for (const auto& words : platform::readJournal()) {
    for (const auto& w : words) EXPECT_EQ(w.find(password), std::string::npos) << w;
  }
  std::ifstream log(dir_ / "config" / "setup.log");
  std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_EQ(text.find(password), std::string::npos);
  EXPECT_FALSE(fs::exists(pgDataDir().parent_path() / ".pw"));
  ::unsetenv("TESSARY_PROGRAMDATA");
}

TEST_F(Postgres, FirewallRulesInOrder) {
  // Reads the whole journal again on each call, joins the words of an entry with spaces and keeps
  // the netsh lines in order.
  auto netsh = [] {
    std::vector<std::string> out;
    for (const auto& words : platform::readJournal()) {
      std::string line;
      for (const auto& w : words) line += (line.empty() ? "" : " ") + w;
      if (line.find("netsh") != std::string::npos) out.push_back(line);
    }
    return out;
  };
  ASSERT_TRUE(openFirewall(5432, false, false));
  auto lines = netsh();
  ASSERT_EQ(lines.size(), 4u);
  for (const auto& l : lines) EXPECT_NE(l.find(" delete rule name="), std::string::npos) << l;
  EXPECT_NE(lines[0].find("Wendle's shop database (PostgreSQL)"), std::string::npos);
  ASSERT_TRUE(openFirewall(5433, true, true));
  lines = netsh();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_NE(lines[7].find("add rule name=Tessary database (PostgreSQL) dir=in action=allow protocol=TCP "
                          "localport=5433 remoteip=localsubnet profile=any"),
            std::string::npos)
      << lines[7];
  EXPECT_NE(lines[9].find("remoteip=100.64.0.0/10,fd7a:115c:a1e0::/48"), std::string::npos) << lines[9];
}

}  // namespace
}  // namespace tessary::setup
