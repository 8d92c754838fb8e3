/*
 * Checks remote access inside the test process, without opening a port. Most tests build a
 * web::Request by hand and give it to the peer, host and relay checks, or send it through
 * handleSetupPage with serveInProcess and look at the recorded answer. The rest cover profile
 * identifiers, QR images and the Tailscale refresh, with openssl, base64 and zbarimg as outside
 * helpers. The office CA and the Tailscale state outlive a single call, so the profile test resets
 * the CA before and after, and the refresh cases depend on their order.
 */
#include "zuriredu/source/remote.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "shared/json/json.h"
#include "shared/web/baseports.h"
#include "shared/officeca/officeca.h"
#include "shared/platform/process.h"
#include "shared/web/baseports.h"
#include "shared/web/recorder.h"
#include "tests/support/env.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/qrcode.h"

namespace tessary::zuriredu {
namespace {

using namespace officeca;

using tessary::testing::ScopedEnv;
using tessary::testing::TempDir;

// The host may hold {port} or {port+1}, which withPort fills in from the TLS base port, so the
// cases needn't spell out numbers.
web::Request request(const std::string& peer, const std::string& host, const std::string& path = "/") {
  web::Request r = web::Request::make("GET", path);
  r.peer = web::IPAddr::parse(peer);
  r.host = tessary::testing::withPort(host, web::baseport::kDispatchRemote);
  return r;
}

TEST(RemoteChecks, WhoMayUseRemoteAccess) {
  const std::pair<std::string, bool> cases[] = {
      {"127.0.0.1", true},         {"::1", true},
      {"10.1.2.3", true},          {"172.16.0.9", true},
      {"172.32.0.9", false},       {"192.168.7.7", true},
      {"100.64.0.1", true},        {"100.128.0.1", false},
      {"169.254.3.3", true},       {"fe80::1", true},
      {"fd7a:115c:a1e0::5", true}, {"8.8.8.8", false},
      {"2001:db8::1", false},      {"::ffff:192.168.1.2", true},
  };
  for (const auto& [peer, want] : cases) {
    auto r = request(peer, "127.0.0.1");
    // A peer that failed to parse would also be refused, and a false case would then pass for the
    // wrong reason.
    ASSERT_TRUE(r.peer) << peer;
    EXPECT_EQ(remoteClientOK(r), want) << peer;
  }
  web::Request none = web::Request::make("GET", "/");
  EXPECT_FALSE(remoteClientOK(none)) << "no peer address";
}

TEST(RemoteChecks, HostNamesThisComputer) {
  // The names and addresses differ from machine to machine, so these cases are added at run time
  // to the fixed ones.
  OfficeNames names = officeNames();
  // Letter case, a final dot and a left-out port make no difference. A name under ts.net passes
  // but the bare domain doesn't, and [::1] is refused as a host although ::1 is accepted as a
  // peer.
  std::vector<std::pair<std::string, bool>> cases = {
      {"127.0.0.1:{port}", true},
      {"LOCALHOST.:{port}", true},
      {"localhost", true},
      {"office-pc.tail1234.ts.net:{port}", true},
      {"ts.net", false},
      {"evil.example.com:{port}", false},
      {"8.8.8.8:{port}", false},
      {"100.100.100.100:{port}", false},  // a tailnet address that isn't this computer's
      {"[::1]:{port}", false},
      {"", false},
  };
  for (const auto& n : names.names) cases.emplace_back(n + ":{port}", true);
  for (const auto& a : names.addrs) cases.emplace_back(ipText(a) + ":{port}", true);
  // The peer is the same throughout, so only the host decides.
  for (const auto& [host, want] : cases) EXPECT_EQ(remoteHostOK(request("10.0.0.2", host)), want) << host;
}

TEST(RemoteChecks, ARelayedOrTLSRequestIsNeverFromHere) {
  // The plain loopback request is the baseline; each case after it changes one thing.
  EXPECT_FALSE(isRemote(request("127.0.0.1", "127.0.0.1")));
  EXPECT_TRUE(isRemote(request("192.168.1.9", "127.0.0.1")));
  auto tls = request("127.0.0.1", "127.0.0.1");
  tls.tls = true;
  EXPECT_TRUE(isRemote(tls));
  // The value "x" is no address: the header's presence is enough. Each header gets a fresh
  // request, so none is covered by another.
  for (const char* h : {"X-BW-Client", "X-Forwarded-For", "Forwarded", "Via"}) {
    auto r = request("127.0.0.1", "127.0.0.1");
    r.headers.set(h, "x");
    EXPECT_TRUE(isRemote(r)) << h;
  }
}

TEST(SetupPage, RefusesPublicAndRelayedPeers) {
  struct Case {
    std::string peer;
    std::string header;
    int status;
  };
  // The loopback cases would pass on their address, so their 403 comes from the header.
  const Case cases[] = {
      {"203.0.113.9", "", 403},  {"2001:db8::1", "", 403},  {"127.0.0.1", "X-Forwarded-For", 403},
      {"127.0.0.1", "Via", 403}, {"192.168.1.20", "", 200}, {"100.70.1.1", "", 200},
  };
  for (const auto& c : cases) {
    auto r = request(c.peer, "office-pc.local:{port+1}");
    if (!c.header.empty()) r.headers.set(c.header, "1.2.3.4");
    auto rec = web::serveInProcess(handleSetupPage, r);
    EXPECT_EQ(rec.status(), c.status) << c.peer << " " << c.header;
    if (c.status == 403) {
      EXPECT_EQ(rec.body(), "forbidden\n");
    }
  }
  // The peer is an allowed one, so the unknown path gets as far as the 404.
  auto r = request("192.168.1.20", "office-pc.local:{port+1}", "/x");
  EXPECT_EQ(web::serveInProcess(handleSetupPage, r).status(), 404);
}

TEST(SetupPage, ValuesAreEscaped) {
  // The set-up page puts the request's host into its link, so markup in it has to come out as
  // text.
  auto r = request("192.168.1.20", "a<b>\"c:{port+1}");
  auto rec = web::serveInProcess(handleSetupPage, r);
  ASSERT_EQ(rec.status(), 200);
  EXPECT_EQ(rec.body().find("a<b>"), std::string::npos);
  // The check above would also pass on a page that left the host out; this one shows that it is
  // there, escaped.
  EXPECT_NE(rec.body().find("https://a&lt;b&gt;&#34;c:"), std::string::npos);
  EXPECT_NE(rec.body().find("<title>Tessary Zuriredu - set up this device</title>"), std::string::npos);
}

TEST(Profile, IdentifiersFollowTheCASerial) {
  // The first text has 30 characters and gets "00" at the end; the second has 34 and loses its
  // last two; the empty one becomes all zeros.
  const std::pair<std::string, std::string> cases[] = {
      {"0123456789ABCDEF0123456789ABCD", "01234567-89AB-CDEF-0123-456789ABCD00"},
      {"FF0123456789ABCDEF0123456789ABCDEF", "FF012345-6789-ABCD-EF01-23456789ABCD"},
      {"", "00000000-0000-0000-0000-000000000000"},
  };
  for (const auto& [hex, want] : cases) EXPECT_EQ(uuidFrom(hex), want) << hex;

  TempDir tmp;
  ScopedEnv env;
  env.set("TESSARY_APPDATA", tmp.path().string());
  // Comes after the data folder is redirected, so that the CA is looked for in the empty folder
  // and the two 404s below hold.
  resetOfficeCAForTest();
  auto r = request("192.168.1.20", "pc:{port+1}", "/office-ca.mobileconfig");
  EXPECT_EQ(web::serveInProcess(handleSetupPage, r).status(), 404) << "no CA yet";
  auto crt = request("192.168.1.20", "pc:{port+1}", "/office-ca.crt");
  EXPECT_EQ(web::serveInProcess(handleSetupPage, crt).status(), 404);
  // Creates the CA, after which the same two requests are served again and succeed.
  ASSERT_TRUE(refreshLocalCert());
  auto rec = web::serveInProcess(handleSetupPage, r);
  ASSERT_EQ(rec.status(), 200);
  EXPECT_EQ(rec.headers().get("Content-Type"), "application/x-apple-aspen-config");
  EXPECT_EQ(rec.headers().get("Cache-Control"), "no-store");
  std::string hex = caSerialHex();
  EXPECT_NE(rec.body().find("<string>" + uuidFrom(hex) + "</string>"), std::string::npos);
  // The profile needs two identifiers that differ; the "FF" in front shifts the serial by two
  // digits, so one serial gives both.
  EXPECT_NE(rec.body().find("<string>" + uuidFrom("FF" + hex) + "</string>"), std::string::npos);
  auto der = web::serveInProcess(handleSetupPage, crt);
  ASSERT_EQ(der.status(), 200);
  // The page shows the last 8 bytes of the fingerprint to compare with the office PC's.
  std::string fp = caFingerprint();
  auto setupPage = request("192.168.1.20", "pc:" + std::to_string(web::baseport::kDispatchDeviceSetup));
  auto page = web::serveInProcess(handleSetupPage, setupPage);
  // Eight bytes as hex pairs with seven separators make 23 characters.
  EXPECT_NE(page.body().find("ends in <code>" + fp.substr(fp.size() - 23) + "</code>"), std::string::npos)
      << page.body();
  EXPECT_EQ(der.body(), caDER());
  // The CA's folder goes away with tmp, so later tests must not go on with this one.
  resetOfficeCAForTest();
}

TEST(QRCode, DecodesToTheText) {
  TempDir tmp;
  for (const char* pattern : {"https://office-pc.local:{port}/", "http://192.168.1.5:{port+1}/"}) {
    std::string text = tessary::testing::withPort(pattern, web::baseport::kDispatchRemote);
    std::string url = qrData(text);
    ASSERT_TRUE(url.starts_with("data:image/png;base64,")) << url.substr(0, 40);
    // 22 is the length of the "data:image/png;base64," prefix checked above.
    std::ofstream(tmp / "b64") << url.substr(22);
    auto png = platform::run({"base64", "-d", (tmp / "b64").string()});
    ASSERT_TRUE(png && png->success());
    const std::string& b = png->out;
    ASSERT_GT(b.size(), 24u);
    EXPECT_EQ(b.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // After the 8-byte signature and a 4-byte length come the chunk name and then width and
    // height, four bytes each, high byte first; 0xdc is 220. The explicit 12 keeps the zero bytes
    // in the string.
    EXPECT_EQ(b.substr(12, 12), std::string("IHDR\0\0\0\xdc\0\0\0\xdc", 12)) << "220 x 220";
    // The unnamed stream closes at the end of the statement, so the file is complete before
    // zbarimg opens it.
    std::ofstream(tmp / "q.png", std::ios::binary) << b;
    auto scan = platform::run({"zbarimg", "--raw", "-q", (tmp / "q.png").string()});
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->out, text + "\n");
  }
  EXPECT_EQ(qrData(std::string(5000, 'x')), "") << "too long for a code of this size";
}

// "?" stands for an answer that doesn't parse or lacks the member, which keeps it apart from the
// empty text several cases expect.
std::string statusMember(const std::string& name) {
  auto v = json::parse(remoteStatus(request("127.0.0.1", "127.0.0.1")));
  return v && v->find(name) ? v->find(name)->str() : "?";
}

TEST(TailscaleRefresh, EachFailureLeavesItsSentenceAndALoadedCertificateStays) {
  TempDir tmp;
  ScopedEnv env;
  env.set("PATH", (tmp / "bin").string() + ":/usr/bin:/bin");
  env.set("ProgramFiles", std::nullopt);
  std::filesystem::create_directories(tmp / "bin");
  std::filesystem::create_directories(tmp / "local");
  setLocalDir((tmp / "local").string());
  ASSERT_TRUE(
      platform::run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                     "-nodes", "-days", "30", "-subj", "/CN=pc.tail9.ts.net", "-keyout",
                     (tmp / "ts.key").string(), "-out", (tmp / "ts.crt").string()}));
  // Both arguments are shell commands pasted into the script, one for each subcommand the refresh
  // calls.
  auto fake = [&](const std::string& status, const std::string& cert) {
    std::ofstream(tmp / "bin/tailscale")
        << "#!/bin/sh\ncase \"$1\" in\nstatus) " << status << " ;;\ncert) " << cert << " ;;\nesac\n";
    ::chmod((tmp / "bin/tailscale").c_str(), 0755);
  };
  const std::string ok =
      "cp '" + (tmp / "ts.crt").string() + "' \"$3\" && cp '" + (tmp / "ts.key").string() + "' \"$5\"";
  const std::string domains = R"(echo '{"CertDomains":["pc.tail9.ts.net."]}')";
  struct Case {
    std::string status, cert, wantStatus, wantURL;
  };
  std::string url = "https://pc.tail9.ts.net:" + std::to_string(web::baseport::kDispatchRemote) + "/";
  // The cases run in order on the same state. Up to the seventh no certificate has loaded, so the
  // address is empty; from then on it stays, whatever fails. In the sixth, 300 zeros are printed
  // and the sentence keeps 240 of them.
  const Case cases[] = {
      {"", "", "Tailscale isn't installed on this PC (only needed to open Zuriredu away from the office).",
       ""},
      {"exit 1", "", "Tailscale isn't running or isn't signed in on this PC.", ""},
      {R"(echo '{"CertDomains":[]}')", "", "HTTPS certificates are turned off for your Tailscale network.",
       ""},
      {"echo not json", "", "HTTPS certificates are turned off for your Tailscale network.", ""},
      {domains, "echo nope; exit 1", "Tailscale couldn't issue the certificate for pc.tail9.ts.net: nope",
       ""},
      {domains, "printf '%0300d' 0; exit 1",
       "Tailscale couldn't issue the certificate for pc.tail9.ts.net: " + std::string(240, '0'), ""},
      {domains, ok, "", url},
      // A later failure keeps the certificate that loaded.
      {"exit 1", "", "Tailscale isn't running or isn't signed in on this PC.", url},
      // Files an earlier run left still load when issuing fails.
      {domains, "exit 1", "", url},
  };
  for (const auto& c : cases) {
    // An empty status means that there is no tailscale program at all; removing one that isn't
    // there does no harm.
    if (c.status.empty()) {
      std::filesystem::remove(tmp / "bin/tailscale");
    } else {
      fake(c.status, c.cert);
    }
    // The refresh runs in this thread, so its result can be read straight after.
    tsRefreshOnce();
    std::string got = statusMember("tailscaleStatus");
    // The sentences as given; the "turned off" status goes on with a second sentence.
    bool twoSentences = c.wantStatus.starts_with("HTTPS");
    EXPECT_EQ(twoSentences ? got.substr(0, c.wantStatus.size()) : got, c.wantStatus) << c.status;
    EXPECT_EQ(statusMember("tailscale"), c.wantURL) << c.status;
  }
}

}  // namespace
}  // namespace tessary::zuriredu
