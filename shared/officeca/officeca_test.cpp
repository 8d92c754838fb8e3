#include "shared/officeca/officeca.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "shared/core/clock.h"
#include "shared/platform/process.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

extern char** environ;

namespace tessary::officeca {
namespace {

using tessary::testing::ScopedEnv;
using tessary::testing::TempDir;

using tessary::testing::readFile;

unsigned modeOf(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0xffff;
}

std::string openssl(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> argv{"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::RunOptions o;
  if (!input.empty()) o.input = input;
  auto r = platform::run(argv, o);
  return r ? r->out + r->err : r.error().message();
}

TEST(OfficeNames, AddressesAndNames) {
  auto v4 = [](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return IfAddr{.up = true, .loopback = false, .hasMask = true, .v4 = IPv4{a, b, c, d}};
  };
  IfAddr down = v4(192, 168, 9, 9);
  down.up = false;
  IfAddr loop = v4(127, 0, 0, 1);
  loop.loopback = true;
  IfAddr noMask = v4(10, 9, 9, 9);
  noMask.hasMask = false;
  OfficeNames n = officeNamesFrom(
      "Office-PC", {v4(192, 168, 1, 5), v4(10, 0, 0, 7), v4(100, 101, 1, 2), v4(8, 8, 8, 8),
                    v4(172, 15, 0, 1), v4(172, 16, 0, 1), v4(172, 31, 255, 1), v4(172, 32, 0, 1), down, loop,
                    noMask, IfAddr{.up = true, .hasMask = true}, v4(10, 0, 0, 7)});
  std::vector<std::string> addrs;
  for (const auto& a : n.addrs) addrs.push_back(ipText(a));
  EXPECT_EQ(addrs,
            (std::vector<std::string>{"10.0.0.7", "10.0.0.7", "172.16.0.1", "172.31.255.1", "192.168.1.5"}));
  EXPECT_EQ(n.names, (std::vector<std::string>{"office-pc.local", "office-pc", "localhost"}));

  // Only a tailnet address: no office address at all.
  OfficeNames ts = officeNamesFrom("pc", {v4(100, 64, 0, 1), v4(100, 127, 255, 254)});
  EXPECT_TRUE(ts.addrs.empty());
  EXPECT_EQ(officeNamesFrom("", {}).names, std::vector<std::string>{"localhost"});
}

// One process of the race below: makes (or reads) the CA and writes its fingerprint.
TEST(OfficeCAChild, MakeAndReport) {
  const char* out = std::getenv("OFFICE_CA_CHILD_OUT");
  if (out == nullptr) GTEST_SKIP() << "started by the race test only";
  ASSERT_TRUE(refreshLocalCert()) << caError();
  std::ofstream(out) << caFingerprint();
}

TEST(OfficeCA, ThreeProcessesAtOnceMakeOneCA) {
  for (int round = 0; round < 20; ++round) {
    TempDir tmp;
    std::vector<pid_t> kids;
    for (int i = 0; i < 3; ++i) {
      std::vector<std::string> env{"TESSARY_APPDATA=" + tmp.path().string(),
                                   "OFFICE_CA_CHILD_OUT=" + (tmp / ("fp" + std::to_string(i))).string()};
      for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
      std::vector<char*> envp;
      for (auto& s : env) envp.push_back(s.data());
      envp.push_back(nullptr);
      std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
      std::string filter = "--gtest_filter=OfficeCAChild.MakeAndReport";
      char* argv[] = {self.data(), filter.data(), nullptr};
      pid_t pid;
      ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
      kids.push_back(pid);
    }
    for (pid_t pid : kids) {
      int st = 0;
      ::waitpid(pid, &st, 0);
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    std::string fp0 = readFile(tmp / "fp0");
    EXPECT_EQ(fp0.size(), 95u);
    EXPECT_EQ(readFile(tmp / "fp1"), fp0) << "round " << round;
    EXPECT_EQ(readFile(tmp / "fp2"), fp0) << "round " << round;
    auto dir = tmp / "TessaryOfficeCertificate";
    EXPECT_FALSE(std::filesystem::exists(dir / "office-ca.key.new"));
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(dir / "office-ca.key"), 0600u);
    EXPECT_EQ(modeOf(dir / "office-ca.crt"), 0600u);
    EXPECT_NE(readFile(dir / "office-ca.key").find("-----BEGIN EC PRIVATE KEY-----"), std::string::npos);
  }
}

struct CAFixture {
  TempDir tmp;
  ScopedEnv env;
  CAFixture() {
    env.set("TESSARY_APPDATA", tmp.path().string());
    resetOfficeCAForTest();
  }
  ~CAFixture() { resetOfficeCAForTest(); }
};

TEST(OfficeCA, LeafNamesThisComputerAndChainsToTheCA) {
  CAFixture f;
  EXPECT_EQ(caFingerprint(), "");
  ASSERT_TRUE(refreshLocalCert()) << caError();
  auto leaf = localLeaf();
  ASSERT_TRUE(leaf);
  auto dir = f.tmp / "TessaryOfficeCertificate";
  std::string ca = readFile(dir / "office-ca.crt");
  EXPECT_NE(leaf->certPem.find(ca), std::string::npos) << "the chain carries the CA";
  std::ofstream(f.tmp / "leaf.pem") << leaf->certPem.substr(0, leaf->certPem.find(ca));
  EXPECT_NE(openssl({"verify", "-CAfile", (dir / "office-ca.crt").string(), "-purpose", "sslserver",
                     (f.tmp / "leaf.pem").string()})
                .find(": OK"),
            std::string::npos);
  std::string text = openssl({"x509", "-noout", "-text", "-in", (f.tmp / "leaf.pem").string()});
  EXPECT_NE(text.find("DNS:localhost"), std::string::npos) << text;
  EXPECT_NE(text.find("IP Address:127.0.0.1"), std::string::npos) << text;
  for (const auto& a : officeNames().addrs)
    EXPECT_NE(text.find("IP Address:" + ipText(a)), std::string::npos);
  std::string catext = openssl({"x509", "-noout", "-text", "-in", (dir / "office-ca.crt").string()});
  EXPECT_NE(catext.find("CA:TRUE, pathlen:0"), std::string::npos) << catext;
  EXPECT_NE(catext.find("O = Tessary"), std::string::npos) << catext;

  // A second refresh with the same names keeps the leaf.
  ASSERT_TRUE(refreshLocalCert());
  EXPECT_EQ(localLeaf()->certPem, leaf->certPem);
}

TEST(OfficeCA, ACAThatEndsSoonIsReplaced) {
  CAFixture f;
  auto dir = f.tmp / "TessaryOfficeCertificate";
  std::filesystem::create_directories(dir);
  openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "20",
           "-subj", "/CN=old", "-keyout", (dir / "office-ca.key").string(), "-out",
           (dir / "office-ca.crt").string()});
  std::string old = readFile(dir / "office-ca.crt");
  ASSERT_FALSE(old.empty());
  ASSERT_TRUE(refreshLocalCert()) << caError();
  EXPECT_NE(readFile(dir / "office-ca.crt"), old);
  EXPECT_EQ(openssl({"x509", "-noout", "-subject", "-in", (dir / "office-ca.crt").string()}).find("CN = old"),
            std::string::npos);
}

// Validity is reckoned on the injected clock: five years on, the leaf has run out and a new one is
// issued from that moment.
TEST(OfficeCA, ValidityFollowsTheClock) {
  CAFixture f;
  ASSERT_TRUE(refreshLocalCert()) << caError();
  std::string first = localLeaf()->certPem;
  FakeClock later(now() + std::chrono::hours(24 * 365 * 5));
  ScopedClock at(later);
  ASSERT_TRUE(refreshLocalCert()) << caError();
  std::string leaf = localLeaf()->certPem;
  EXPECT_NE(leaf, first);
  std::ofstream(f.tmp / "later.pem") << leaf.substr(0, leaf.find("-----END CERTIFICATE-----"))
                                     << "-----END CERTIFICATE-----\n";
  std::time_t t = nowSeconds();
  std::tm tm{};
  gmtime_r(&t, &tm);
  EXPECT_NE(openssl({"x509", "-noout", "-startdate", "-in", (f.tmp / "later.pem").string()})
                .find(" " + std::to_string(tm.tm_year + 1900) + " GMT"),
            std::string::npos);
}

TEST(OfficeCA, OnlyTheOldFolderIsUsedWhereItIs) {
  CAFixture f;
  std::filesystem::create_directories(f.tmp / "RerererIrizozAzudizodudi");
  ASSERT_TRUE(refreshLocalCert()) << caError();
  EXPECT_TRUE(std::filesystem::exists(f.tmp / "RerererIrizozAzudizodudi" / "office-ca.crt"));
  EXPECT_FALSE(std::filesystem::exists(f.tmp / "TessaryOfficeCertificate"));
  std::string fp = caFingerprint();
  resetOfficeCAForTest();
  ASSERT_TRUE(refreshLocalCert());
  EXPECT_EQ(caFingerprint(), fp) << "read back, not made again";
}

TEST(OfficeCA, AMakerThatDiedIsCleanedUpAfterOneFailure) {
  CAFixture f;
  auto dir = f.tmp / "TessaryOfficeCertificate";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "office-ca.key.new") << "";
  EXPECT_FALSE(refreshLocalCert());
  EXPECT_TRUE(caError().starts_with("Couldn't make the office certificate: ")) << caError();
  EXPECT_FALSE(std::filesystem::exists(dir / "office-ca.key.new"));
  EXPECT_TRUE(refreshLocalCert()) << caError();
  EXPECT_EQ(caError(), "");
}

}  // namespace
}  // namespace tessary::officeca
