// The secure listener in this process, with a stand-in `tailscale` on PATH: the certificate each
// handshake gets, the secure-only gate for phones on the plain address, the setup page's switch,
// and the Tailscale status sentences.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "field/source/appstate.h"
#include "field/source/movepage.h"
#include "field/source/requestguard.h"
#include "field/source/routes.h"
#include "field/source/secure.h"
#include "field/source/tailscale.h"
#include "shared/json/json.h"
#include "shared/officeca/officeca.h"
#include "shared/platform/process.h"
#include "shared/web/recorder.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The capitals matter: the address is expected back in this spelling, while handshakes are also
// tried in all capitals.
constexpr const char* kTsName = "Office-PC.tail1234.ts.net";

std::string run(const std::vector<std::string>& argv, const std::string& input = "") {
  platform::RunOptions o{.timeout = std::chrono::seconds(20)};
  if (!input.empty()) o.input = input;
  auto r = platform::run(argv, o);
  // Standard output and error are joined, and a failed start becomes text too, so a failing
  // expectation prints the reason.
  return r ? r->out + r->err : "run failed: " + r.error().message();
}

// The subject and issuer of the certificate a handshake presents; sni "" sends no name.
std::string presented(const std::string& sni) {
  std::vector<std::string> argv{"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(securePort())};
  if (sni.empty()) {
    // Without this option s_client may choose a server name by itself; the test needs a handshake
    // that carries none.
    argv.push_back("-noservername");
  } else {
    argv.insert(argv.end(), {"-servername", sni});
  }
  // A line starting with Q makes s_client quit, so the run ends after the handshake instead of
  // waiting for the timeout.
  std::string hello = run(argv, "Q\n");
  auto begin = hello.find("-----BEGIN CERTIFICATE-----");
  auto end = hello.find("-----END CERTIFICATE-----");
  if (begin == std::string::npos || end == std::string::npos) return "no certificate: " + hello;
  // end is where the closing marker begins; adding its 25 characters keeps it in the PEM text,
  // which x509 needs to read the certificate.
  return run({"openssl", "x509", "-noout", "-subject", "-issuer"}, hello.substr(begin, end + 25 - begin) + "\n");
}

// One request over TLS without a server name; the whole answer.
std::string tlsGet(const std::string& path) {
  // -ign_eof keeps the connection open after the request has been piped in, and "Connection:
  // close" has the server end it, so the whole answer is collected.
  return run({"openssl", "s_client", "-quiet", "-ign_eof", "-noservername", "-connect",
              "127.0.0.1:" + std::to_string(securePort())},
             "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(securePort()) +
                 "\r\nConnection: close\r\n\r\n");
}

// The listener, routes and front are made once and shared by the tests below. A test that changes
// the switch must therefore put it back, or the gate's tests would depend on the order they run
// in.
class SecureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new tessary::testing::TempDir;
    const fs::path root = root_->path();
    for (const char* d : {"bin", "appdata/TessaryRovarin", "programdata", "config"}) fs::create_directories(root / d);
    ::setenv("TESSARY_APPDATA", (root / "appdata").c_str(), 1);
    ::setenv("TESSARY_PROGRAMDATA", (root / "programdata").c_str(), 1);
    ::setenv("TESSARY_CONFIG_DIR", (root / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "xdg").c_str(), 1);
    ::setenv("PATH", ((root / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    ::unsetenv("ProgramFiles");
    // The variable takes a distance, not a port: if the default were 8000 and the free port 8100,
    // the offset would be 100.
    int offset = tessary::testing::freePortAbove(kDefaultPort, 2) - kDefaultPort;
    ::setenv("TESSARY_PORT_OFFSET", std::to_string(offset).c_str(), 1);
    setPortFromSettings(0);
    // Self-signed, so its issuer equals its subject; that is how the tests tell it from the office
    // leaf. -nodes leaves the key without a passphrase, which nobody could type here.
    run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days",
         "30", "-subj", std::string("/CN=") + kTsName, "-keyout", (root / "ts.key").string(), "-out",
         (root / "ts.crt").string()});
    // The name is given with a final dot, as in DNS, while tsURL expects the address without it.
    fakeTailscale(R"(echo '{"CertDomains":["Office-PC.tail1234.ts.net."]}')", copyCert());
    routes_ = new std::shared_ptr<web::Router>(buildRoutes());
    // The same front serves the TLS listener and the in-process requests of serve, so both pass
    // through the same guards.
    front_ = new web::Handler(front((*routes_)->handler()));
    startTailscaleHTTPS(*front_);
    // Waits at most 300 x 50 ms, 15 seconds. Running out doesn't fail here; the first test asserts
    // "on" and prints the status.
    for (int i = 0; i < 300 && !tsHTTPSInfo()["on"].asBool(); ++i) std::this_thread::sleep_for(50ms);
  }

  // Writes a shell script that answers by its first argument; a command other than status or cert
  // prints nothing and succeeds. It can be called again to change the answers, also after the
  // script was removed, hence the chmod each time.
  static void fakeTailscale(const std::string& status, const std::string& cert) {
    const fs::path exe = root_->path() / "bin/tailscale";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before it is made executable.
    std::ofstream(exe) << "#!/bin/sh\ncase \"$1\" in\nstatus) " << status << " ;;\ncert) " << cert << " ;;\nesac\n";
    ::chmod(exe.c_str(), 0755);
  }
  static std::string copyCert() {
    const fs::path root = root_->path();
    // $3 and $5 are the cert command's third and fifth arguments, where the certificate and the
    // key are copied. With &&, a failed first copy also fails the command.
    return "cp '" + (root / "ts.crt").string() + "' \"$3\" && cp '" + (root / "ts.key").string() + "' \"$5\"";
  }

  // One request through the front as if from peer to the plain port with this Host.
  static web::Recorder serve(const std::string& peer, const std::string& method, const std::string& target,
                             const std::string& host, const std::string& body = "") {
    web::Request r = web::Request::make(method, target, body);
    // Setting the peer by hand lets one process play a phone, a tailnet device or this PC without
    // opening a connection.
    r.peer = web::IPAddr::parse(peer);
    // Hosts are written with {port} because the real port is only known at run time.
    r.host = tessary::testing::withPort(host, port());
    if (method != "GET" && method != "HEAD") r.headers.set("X-WDL", "1");
    return web::serveInProcess(*front_, r);
  }
  static std::string tsURL() { return "https://" + std::string(kTsName) + ":" + std::to_string(securePort()) + "/"; }

  static tessary::testing::TempDir* root_;
  static std::shared_ptr<web::Router>* routes_;
  static web::Handler* front_;
};
tessary::testing::TempDir* SecureTest::root_ = nullptr;
std::shared_ptr<web::Router>* SecureTest::routes_ = nullptr;
web::Handler* SecureTest::front_ = nullptr;

TEST_F(SecureTest, TailnetNameGetsTheTailscaleCertificateOtherwiseTheOfficeLeaf) {
  ASSERT_TRUE(tsHTTPSInfo()["on"].asBool()) << tsHTTPSInfo()["status"].str();
  EXPECT_EQ(tsHTTPSInfo()["url"].str(), tsURL());
  // A final dot and other capitals still name the tailnet.
  for (const std::string& sni : {std::string(kTsName), std::string("OFFICE-PC.TAIL1234.TS.NET.")}) {
    std::string got = presented(sni);
    EXPECT_NE(got.find("issuer=CN = Office-PC.tail1234.ts.net"), std::string::npos) << sni << "\n" << got;
  }
  // No name, an address and a foreign name must each get the office leaf; the second check makes
  // sure that the tailnet name doesn't show up in it.
  for (const std::string& sni : {std::string(""), std::string("192.168.1.10"), std::string("other.example")}) {
    std::string got = presented(sni);
    EXPECT_NE(got.find("O = Tessary"), std::string::npos) << "'" << sni << "'\n" << got;
    EXPECT_EQ(got.find(kTsName), std::string::npos) << sni;
  }
  // Over TLS: the same chain, with HSTS; /api/info names the Tailscale address.
  std::string info = tlsGet("/api/info");
  EXPECT_NE(info.find("HTTP/1.1 200"), std::string::npos) << info;
  EXPECT_NE(info.find("Strict-Transport-Security: max-age=31536000"), std::string::npos) << info;
  EXPECT_NE(info.find("\"httpsUrl\":\"" + tsURL() + "\""), std::string::npos) << info;
}

TEST_F(SecureTest, GateSendsPhonesOnThePlainAddressToTheSecureOne) {
  // The cases below need the gate closed; with the switch at plain HTTP the refused requests would
  // go on to the router.
  ASSERT_TRUE(httpBlocked());
  const std::string office = "https://192.168.1.10:" + std::to_string(securePort()) + "/";
  struct Case {
    const char* name;
    std::string peer, method, target, host;
    int status;
    std::string contains;  // in the body
    std::string absent = "";
  };
  const Case cases[] = {
      {"phone by private address", "192.168.1.20", "GET", "/", "192.168.1.10:{port}", 200,
       "href=\"" + office + "\"", ""},
      {"phone over Tailscale", "100.101.102.103", "GET", "/", "100.70.1.2:{port}", 200, "href=\"" + tsURL() + "\"",
       "Download the office certificate"},
      {"API call", "192.168.1.20", "POST", "/api/tc/punch", "192.168.1.10:{port}", 403, "\"secureOnly\":true"},
      {"other method elsewhere", "192.168.1.20", "PUT", "/x", "192.168.1.10:{port}", 403,
       "Use the secure address: " + office},
      {"HEAD", "192.168.1.20", "HEAD", "/", "192.168.1.10:{port}", 200, ""},
      {"CA certificate", "192.168.1.20", "GET", "/office-ca.crt", "192.168.1.10:{port}", 200, "", "secure connection"},
      {"this PC", "127.0.0.1", "GET", "/api/info", "127.0.0.1:{port}", 200, "\"httpsUrl\""},
  };
  for (const auto& c : cases) {
    web::Recorder got = serve(c.peer, c.method, c.target, c.host);
    EXPECT_EQ(got.status(), c.status) << c.name << ": " << got.body();
    // An empty contains is found at position 0 in whatever body comes back, so the HEAD case
    // checks the status alone.
    EXPECT_NE(got.body().find(c.contains), std::string::npos) << c.name << ": " << got.body();
    // An empty absent has to be skipped: it would be found at position 0 and fail the check.
    if (!c.absent.empty()) {
      EXPECT_EQ(got.body().find(c.absent), std::string::npos) << c.name;
    }
  }
  web::Recorder page = serve("192.168.1.20", "GET", "/", "192.168.1.10:{port}");
  EXPECT_EQ(page.header().get("Cache-Control"), "no-store");
  EXPECT_EQ(page.header().get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.body().find("Download the office certificate"), std::string::npos);
  // The last 8 bytes of the CA's fingerprint.
  std::string fp = officeca::caFingerprint();
  // 32 bytes as two hex digits each, with 31 separators: 64 + 31 = 95.
  ASSERT_EQ(fp.size(), 95u);
  // The first 24 bytes take 24 x 3 = 72 characters with their separators, which leaves 23
  // characters: 8 bytes and 7 separators.
  EXPECT_NE(page.body().find("ends in <span class=\"fp\">" + fp.substr(72) + "</span>"), std::string::npos);
  EXPECT_EQ(serve("192.168.1.20", "HEAD", "/", "192.168.1.10:{port}").body(), "");
  auto api = json::parse(serve("192.168.1.20", "POST", "/api/tc/punch", "192.168.1.10:{port}").body());
  ASSERT_TRUE(api);
  EXPECT_EQ((*api)["error"].str(), "This app now only works on the secure address: " + office);
  EXPECT_EQ((*api)["httpsUrl"].str(), office);
}

TEST_F(SecureTest, SetupPageSwitchTurnsTheGateOffAndOn) {
  auto post = [](const std::string& body) { return serve("127.0.0.1", "POST", "/admin/api/secure", "127.0.0.1:{port}", body); };
  web::Recorder off = post(R"({"allowHttp": true})");
  ASSERT_EQ(off.status(), 200) << off.body();
  auto st = json::parse(off.body());
  ASSERT_TRUE(st);
  EXPECT_EQ(st->size(), 9u);
  EXPECT_FALSE((*st)["wanted"].asBool());
  EXPECT_TRUE((*st)["active"].asBool());
  EXPECT_FALSE((*st)["blocked"].asBool());
  // The same phone request that got the move page in the gate's test must now get something else.
  EXPECT_EQ(serve("192.168.1.20", "GET", "/", "192.168.1.10:{port}").body().find("secure connection"),
            std::string::npos);
  // A body that is empty counts as secure-only on.
  web::Recorder on = post("");
  ASSERT_EQ(on.status(), 200);
  auto st2 = json::parse(on.body());
  // This also leaves the switch at secure-only, as the other tests expect it.
  EXPECT_TRUE((*st2)["blocked"].asBool());
  EXPECT_EQ((*st2)["url"].str(), tsURL());
  EXPECT_EQ((*st2)["fingerprint"].str(), officeca::caFingerprint());
  // Loopback passes the gate, so the GET gets as far as the handler and its method check.
  EXPECT_EQ(serve("127.0.0.1", "GET", "/admin/api/secure", "127.0.0.1:{port}").status(), 405);
  EXPECT_EQ(serve("192.168.1.20", "POST", "/admin/api/secure", "192.168.1.10:{port}").status(), 403);
}

TEST_F(SecureTest, TailscaleStatusSentences) {
  struct Case {
    std::string status, cert;
    bool loaded;
    std::string want;
  };
  // The cases run in order on shared state. The second takes its text from tsWhyNotFor because
  // tsConnected depends on the machine running the test. The last expects true although the cert
  // command fails, as a certificate was already obtained during the set-up.
  const Case cases[] = {
      {"", "", false, "Tailscale isn't installed on this PC."},
      {"echo 'not logged in' >&2; exit 1", "", false, tsWhyNotFor("not logged in", tsConnected(), false)},
      {R"(echo '{"CertDomains":[]}')", "", false,
       "HTTPS certificates are turned off for your Tailscale network. Turn on MagicDNS and HTTPS Certificates "
       "at login.tailscale.com > DNS."},
      {R"(echo '{"CertDomains":["Office-PC.tail1234.ts.net."]}')", "echo denied; exit 1", true, ""},
  };
  for (const auto& c : cases) {
    if (c.status.empty()) {
      // This stands for "not installed" only where /usr/bin and /bin, the rest of PATH, hold no
      // tailscale either.
      fs::remove(root_->path() / "bin/tailscale");
    } else {
      fakeTailscale(c.status, c.cert);
    }
    EXPECT_EQ(tsRefresh(), c.loaded) << c.status;
    EXPECT_EQ(tsHTTPSInfo()["status"].str(), c.want) << c.status;
    // A failure after a success keeps the Tailscale address.
    EXPECT_EQ(tsHTTPSInfo()["url"].str(), tsURL()) << c.status;
  }
  // The short wait after a failure is what the service sentence promises with "within 10 minutes";
  // changing one means changing the other.
  EXPECT_EQ(tsRefreshWait(false), 10min);
  EXPECT_EQ(tsRefreshWait(true), 12h);
}

TEST(TsWhyNot, Sentences) {
  const std::string s300(300, 's');
  struct Case {
    std::string said;
    bool connected, service;
    std::string want;
  };
  const std::string conn =
      "Tailscale is connected on this PC, but wouldn't let this program ask it for this PC's secure (https) "
      "certificate";
  // Not connected gives the same sentence with or without the service flag; the flag matters only
  // once connected. What Tailscale said is cut to 200 characters, and only the connected sentences
  // put a full stop after it.
  const Case cases[] = {
      {"", false, false, "Tailscale isn't running or isn't signed in on this PC."},
      {"stopped", false, true, "Tailscale isn't running or isn't signed in on this PC. Tailscale said: stopped"},
      {s300, false, false, "Tailscale isn't running or isn't signed in on this PC. Tailscale said: " + s300.substr(0, 200)},
      {"", true, false, conn + "."},
      {"access denied", true, false, conn + ". Tailscale said: access denied."},
      {"x", true, true,
       conn + " - this program runs as a Windows service. In Tailscale (its icon by the clock) > Preferences, turn "
              "on \"Run unattended\" (that also keeps Tailscale on when nobody is signed in to this PC), - this "
              "page picks it up within 10 minutes. Tailscale said: x."},
  };
  for (const auto& c : cases) EXPECT_EQ(tsWhyNotFor(c.said, c.connected, c.service), c.want) << c.said;
}

TEST(MovePage, TextsAreEscapedAndTheTailscaleStepOnlyWithItsAddress) {
  // The address carries a quote and a tag to show that both are escaped, and the empty third
  // argument is what must keep the Tailscale step off the page.
  std::string page = movePageHTML("https://pc.local:1/\"<x>", true, "", "AB CD");
  EXPECT_NE(page.find("https://pc.local:1/&#34;&lt;x&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<x>"), std::string::npos);
  EXPECT_EQ(page.find("Tailscale secure address instead"), std::string::npos);
  EXPECT_NE(page.find("ends in <span class=\"fp\">AB CD</span>"), std::string::npos);
  EXPECT_EQ(page.find(".exe"), std::string::npos);
  std::string both = movePageHTML("https://10.0.0.2:1/", true, "https://pc.ts.net:1/", "");
  EXPECT_NE(both.find("<a href=\"https://pc.ts.net:1/\">use the Tailscale secure address instead</a>"),
            std::string::npos);
  // With office false the page asks for the Tailscale app and must not mention a certificate.
  std::string ts = movePageHTML("https://pc.ts.net:1/", false, "https://pc.ts.net:1/", "");
  EXPECT_NE(ts.find("Make sure the Tailscale app on this phone is switched on."), std::string::npos);
  EXPECT_EQ(ts.find("Office certificate"), std::string::npos);
  // The escaped "<" keeps a "</script>" inside the text from ending the script element that the
  // literal stands in.
  EXPECT_EQ(jsString("a</script>&"), R"("a\u003c/script\u003e\u0026")");
}

}  // namespace
}  // namespace tessary::field
