/*
 * Checks the name rule directly and fetchCert from end to end, with a shell script named tailscale
 * put first on PATH in place of the real tool. The script's answers to `status` and `cert` are
 * chosen per case, and a real key and certificate made with openssl let the loading step run in
 * full. The cases share one folder for the fetched files, so what one leaves there is seen by the
 * next.
 */
#include "shared/tailcert/tailcert.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "shared/platform/process.h"
#include "tests/support/env.h"
#include "tests/support/tempdir.h"

namespace tessary::tailcert {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using namespace std::chrono_literals;

TEST(TailCert, MagicDNSNames) {
  EXPECT_TRUE(isMagicDNSName("pc.tail9.ts.net"));
  EXPECT_TRUE(isMagicDNSName("PC.Tail9.TS.NET."));
  EXPECT_FALSE(isMagicDNSName(".ts.net"));
  EXPECT_FALSE(isMagicDNSName("pc.ts.network"));
  EXPECT_FALSE(isMagicDNSName("192.168.1.10"));
}

// Each run of the stand-in tool: what it did, what came of it.
TEST(TailCert, EachStepsOutcomeAndFilesLeftByAnEarlierRun) {
  TempDir tmp;
  ScopedEnv env;
  // The temporary bin comes first so that its script is found; the system folders stay because
  // openssl here and cp in the script are looked up there.
  env.set("PATH", (tmp / "bin").string() + ":/usr/bin:/bin");
  env.set("ProgramFiles", std::nullopt);
  std::filesystem::create_directories(tmp / "bin");
  std::filesystem::create_directories(tmp / "app");
  ASSERT_TRUE(platform::run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                             "-nodes", "-days", "30", "-subj", "/CN=pc.tail9.ts.net", "-keyout",
                             (tmp / "ts.key").string(), "-out", (tmp / "ts.crt").string()}));
  const std::string app = (tmp / "app").string();
  // Writes the script anew, branching on its first argument; without the chmod it could not be
  // executed.
  auto fake = [&](const std::string& status, const std::string& cert) {
    std::ofstream(tmp / "bin/tailscale") << "#!/bin/sh\ncase \"$1\" in\nstatus) " << status << " ;;\ncert) "
                                         << cert << " ;;\nesac\n";
    ::chmod((tmp / "bin/tailscale").c_str(), 0755);
  };
  // The script sees `cert --cert-file <crt> --key-file <key> <domain>`, so $3 is the certificate's
  // path and $5 the key's.
  const std::string copy =
      "cp '" + (tmp / "ts.crt").string() + "' \"$3\" && cp '" + (tmp / "ts.key").string() + "' \"$5\"";
  const std::string domains = R"(echo '{"CertDomains":["pc.tail9.ts.net.","other.ts.net"]}')";
  struct Case {
    std::string status, cert;
    Outcome want;
    std::string said, certFailure;
  };
  // The order matters: both NotLoaded cases need a folder that is still empty, and the last case
  // needs the files that the copy before it left. The 300 zeros that printf writes show the cut at
  // 240 bytes.
  const Case cases[] = {
      {"", "", Outcome::NotInstalled, "", ""},
      {"echo out; echo '  not signed in  ' >&2; exit 1", "", Outcome::StatusFailed, "not signed in", ""},
      {R"(echo '{"CertDomains":[]}')", "", Outcome::NoDomains, "", ""},
      {"echo not json", "", Outcome::NoDomains, "", ""},
      {domains, "echo nope; exit 1", Outcome::NotLoaded, "", "nope"},
      {domains, "printf '%0300d' 0; exit 1", Outcome::NotLoaded, "", std::string(240, '0')},
      {domains, copy, Outcome::Loaded, "", ""},
      // Issuing fails, but the files of the run before still load.
      {domains, "echo busy >&2; exit 1", Outcome::Loaded, "", "busy"},
  };
  for (const auto& c : cases) {
    // An empty status stands for a computer without the tool, so the script is removed rather than
    // written.
    if (c.status.empty()) {
      std::filesystem::remove(tmp / "bin/tailscale");
    } else {
      fake(c.status, c.cert);
    }
    Fetch f = fetchCert(app);
    EXPECT_EQ(f.outcome, c.want) << c.status << " / " << c.cert;
    EXPECT_EQ(f.said, c.said) << c.status;
    EXPECT_EQ(f.certFailure, c.certFailure) << c.cert;
    if (c.want == Outcome::Loaded) {
      EXPECT_EQ(f.domain, "pc.tail9.ts.net");
      ASSERT_TRUE(f.cert);
      EXPECT_EQ(f.cert->names, (std::vector<std::string>{"pc.tail9.ts.net", "pc.tail9.ts.net."}));
    }
  }
  EXPECT_TRUE(std::filesystem::exists(certFile(app)));
  EXPECT_TRUE(std::filesystem::exists(keyFile(app)));
}

TEST(TailCert, HungToolIsKilledAndCountsAsAFailedRun) {
  TempDir tmp;
  ScopedEnv env;
  env.set("PATH", (tmp / "bin").string() + ":/usr/bin:/bin");
  std::filesystem::create_directories(tmp / "bin");
  // exec turns the shell itself into the sleep, so killing the started process leaves no sleeping
  // child behind.
  std::ofstream(tmp / "bin/tailscale") << "#!/bin/sh\nexec /bin/sleep 600\n";
  ::chmod((tmp / "bin/tailscale").c_str(), 0755);
  Fetch f = fetchCert(tmp.path().string(), 300ms);
  EXPECT_EQ(f.outcome, Outcome::StatusFailed);
  EXPECT_NE(f.said.find("did not finish within"), std::string::npos) << f.said;
}

}  // namespace
}  // namespace tessary::tailcert
