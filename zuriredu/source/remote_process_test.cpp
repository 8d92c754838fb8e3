// Remote access of the running program: /api/remote, the TLS listener and its certificate
// choice, the set-up page, with a stand-in `tailscale` on PATH that records its arguments.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "shared/json/json.h"
#include "shared/platform/process.h"
#include "shared/web/baseports.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;
using tessary::testing::ScopedEnv;

constexpr const char* kTsName = "Office-PC.tail1234.ts.net";

using tessary::testing::readFile;

// Text that doesn't parse gives a default Value rather than failing here, so a broken answer shows
// only in what the caller expects of it.
json::Value parsed(const std::string& body) {
  auto v = json::parse(body);
  return v ? *v : json::Value();
}

// Standard output comes first, standard error after it, and the exit code is dropped, so callers
// have to judge by the text. An empty input counts as none.
std::string run(const std::vector<std::string>& argv, const std::string& input = "") {
  platform::RunOptions o{.timeout = std::chrono::seconds(20)};
  if (!input.empty()) o.input = input;
  auto r = platform::run(argv, o);
  return r ? r->out + r->err : "run failed: " + r.error().message();
}

// The certificate a TLS handshake asking for sni presents: "subject=...\nissuer=...".
std::string presented(int port, const std::string& sni) {
  // The Q line makes s_client hang up once it is connected; only the handshake matters here.
  std::string hello = run(
      {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-servername", sni}, "Q\n");
  auto begin = hello.find("-----BEGIN CERTIFICATE-----");
  auto end = hello.find("-----END CERTIFICATE-----");
  if (begin == std::string::npos || end == std::string::npos) return "no certificate: " + hello;
  return run({"openssl", "x509", "-noout", "-subject", "-issuer", "-ext", "subjectAltName"},
             hello.substr(begin, end + 25 - begin) + "\n");
}

// One HTTP/1.1 request over TLS; the whole answer as text.
std::string tlsRequest(int port, const std::string& host, const std::string& path) {
  // With -ign_eof the client stays after its input ends, until the server closes; "Connection:
  // close" brings that about, else the call would last until the timeout in run. The name in the
  // handshake stays "localhost" whatever the Host header says.
  return run({"openssl", "s_client", "-quiet", "-ign_eof", "-connect", "127.0.0.1:" + std::to_string(port),
              "-servername", "localhost"},
             "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
}

class RemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run side by side out of each other's folders.
    root_ = fs::temp_directory_path() / ("zuriredu-remote-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    prepareRoot(root_);
    // One shift serves all ports: if the free port is 10 above kDispatch, tlsPort and setupPort
    // also lie 10 above their own bases.
    offset_ = freePortAbove(web::baseport::kDispatch, 3) - web::baseport::kDispatch;
    fs::create_directories(root_ / "bin");
    // The certificate signs itself, so its issuer is kTsName too. That is how the handshake checks
    // tell it from the office leaf, whose issuer is the office certificate.
    run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days",
         "90", "-subj", std::string("/CN=") + kTsName, "-addext",
         std::string("subjectAltName=DNS:") + kTsName, "-keyout", (root_ / "ts.key").string(), "-out",
         (root_ / "ts.crt").string()});
    // Each call adds one line to argv.log, with "|" after every argument. For "cert", the third
    // and fifth arguments are the paths after --cert-file and --key-file, and the script copies
    // the prepared pair there.
    std::ofstream(root_ / "bin/tailscale")
        << "#!/bin/sh\n"
        << "printf '%s|' \"$@\" >> '" << (root_ / "argv.log").string() << "'\necho >> '"
        << (root_ / "argv.log").string() << "'\n"
        << "case \"$1\" in\n"
        << "status) echo '{\"BackendState\":\"Running\",\"CertDomains\":[\"" << kTsName << ".\"]}' ;;\n"
        << "cert) cp '" << (root_ / "ts.crt").string() << "' \"$3\" && cp '" << (root_ / "ts.key").string()
        << "' \"$5\" ;;\n"
        << "esac\n";
    ::chmod((root_ / "bin/tailscale").c_str(), 0755);
    env_.set("PATH", (root_ / "bin").string() + ":" + std::getenv("PATH"));
    // Keeps the start-up entry inside the test folder, where the last test reads it.
    env_.set("XDG_CONFIG_HOME", (root_ / "xdg").string());
  }
  void TearDown() override {
    // The program has to go before its folder does, since it keeps its settings there.
    program_.reset();
    fs::remove_all(root_);
  }
  // EXPECT is used since ASSERT can't stand in a function that returns a value; a failed start is
  // recorded and the test goes on.
  Program& start() {
    program_ = std::make_unique<Program>(root_, offset_);
    EXPECT_TRUE(program_->waitReady());
    EXPECT_TRUE(program_->signIn());
    return *program_;
  }
  int tlsPort() const { return web::baseport::kDispatchRemote + offset_; }
  int setupPort() const { return web::baseport::kDispatchDeviceSetup + offset_; }
  std::string settings() const { return readFile(root_ / "appdata/TessaryZuriredu/settings.json"); }

  fs::path root_;
  int offset_ = 0;
  ScopedEnv env_;
  std::unique_ptr<Program> program_;
};

// One program goes through the whole cycle: off, on, the Tailscale certificate arriving,
// handshakes and requests on both ports, then off again. The steps build on each other, so their
// order matters.
TEST_F(RemoteTest, OnServesTheChainOverTLSWithTheRightCertificate) {
  Program& p = start();
  Answer off = p.get("/api/remote");
  ASSERT_EQ(off.status, 200);
  EXPECT_FALSE(parsed(off.body).find("on")->asBool());
  EXPECT_EQ(parsed(off.body).find("setupQR"), nullptr) << "codes only while on";

  Answer on = p.send("POST", "/api/remote", R"({"on": true})");
  ASSERT_EQ(on.status, 200) << on.body;
  json::Value st = parsed(on.body);
  EXPECT_TRUE(st.find("on")->asBool());
  EXPECT_TRUE(st.find("here")->asBool());
  // 95 characters are 32 bytes as hex pairs with a separator between them: 64 + 31.
  EXPECT_EQ(st.find("fingerprint")->str().size(), 95u);
  EXPECT_EQ(st.find("officeQR")->array().size(), st.find("office")->array().size());
  EXPECT_NE(settings().find("\"remote\": true"), std::string::npos) << settings();

  // The Tailscale refresh runs beside; its certificate then serves the tailnet name.
  std::string tsURL = "https://" + std::string(kTsName) + ":" + std::to_string(tlsPort()) + "/";
  // The answer to the POST doesn't wait for the certificate, so this polls up to 300 times with 50
  // ms between, about 15 seconds. If it never comes, the expectations below fail.
  for (int i = 0; i < 300 && parsed(p.get("/api/remote").body).find("tailscale")->str().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  json::Value later = parsed(p.get("/api/remote").body);
  EXPECT_EQ(later.find("tailscale")->str(), tsURL);
  EXPECT_EQ(later.find("tailscaleStatus")->str(), "");
  EXPECT_TRUE(later.find("tailscaleQR")->str().starts_with("data:image/png;base64,"));
  std::string dir = (root_ / "appdata/TessaryZuriredu").string();
  std::string argv = readFile(root_ / "argv.log");
  EXPECT_NE(argv.find("status|--json|\n"), std::string::npos) << argv;
  EXPECT_NE(argv.find("cert|--cert-file|" + dir + "/tailscale-https.crt|--key-file|" + dir +
                      "/tailscale-https.key|" + kTsName + "|\n"),
            std::string::npos)
      << argv;

  for (std::string sni :
       {std::string(kTsName), std::string("office-pc.TAIL1234.ts.net."), std::string(kTsName) + "."}) {
    std::string cert = presented(tlsPort(), sni);
    EXPECT_NE(cert.find("issuer=CN = " + std::string(kTsName)), std::string::npos) << sni << ": " << cert;
  }
  // Names other than the tailnet one, even one that isn't this computer's, still get a
  // certificate: the office leaf.
  for (std::string sni : {"office-pc.local", "localhost", "other.example.com"}) {
    std::string cert = presented(tlsPort(), sni);
    EXPECT_NE(cert.find("issuer=CN = Tessary office certificate ("), std::string::npos)
        << sni << ": " << cert;
    EXPECT_NE(cert.find("IP Address:127.0.0.1"), std::string::npos) << cert;
  }

  // The same chain, over TLS: this computer's names pass, a public name doesn't.
  std::string host = "127.0.0.1:" + std::to_string(tlsPort());
  EXPECT_TRUE(tlsRequest(tlsPort(), host, "/api/info").starts_with("HTTP/1.1 200"))
      << tlsRequest(tlsPort(), host, "/api/info");
  // The handshake succeeds as before, so the 403 comes from the Host header alone.
  std::string refused = tlsRequest(tlsPort(), "www.example.com:" + std::to_string(tlsPort()), "/api/info");
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 403")) << refused;
  // The blank line ends the headers, so this finds the word at the very start of the body.
  EXPECT_NE(refused.find("\r\n\r\nforbidden"), std::string::npos);

  // The set-up page: this computer yes, a relayed request no.
  Answer page = http(setupPort(), {.target = "/", .host = "office-pc.local:" + std::to_string(setupPort())});
  EXPECT_EQ(page.status, 200);
  // The link takes its host name from the request but swaps the set-up port for the TLS one.
  EXPECT_NE(page.body.find("https://office-pc.local:" + std::to_string(tlsPort()) + "/"), std::string::npos);
  EXPECT_NE(page.body.find("Have Tailscale on this device?"), std::string::npos);
  EXPECT_EQ(page.header("cache-control"), "no-store");
  // The connection comes from this computer, as the one before did; the forwarding header alone
  // turns it away.
  Answer relayed = http(setupPort(), {.target = "/", .headers = {{"X-Forwarded-For", "203.0.113.5"}}});
  EXPECT_EQ(relayed.status, 403);
  Answer crt = http(setupPort(), {.target = "/office-ca.crt"});
  EXPECT_EQ(crt.status, 200);
  EXPECT_EQ(crt.header("content-type"), "application/x-x509-ca-cert");

  Answer offAgain = p.send("POST", "/api/remote", R"({"on": false})");
  ASSERT_EQ(offAgain.status, 200);
  EXPECT_FALSE(parsed(offAgain.body).find("on")->asBool());
  // Turning it off takes the member out of the settings rather than storing false.
  EXPECT_EQ(settings().find("\"remote\""), std::string::npos) << settings();
  EXPECT_EQ(http(setupPort(), {.target = "/"}).status, 0) << "the set-up page closed too";
}

TEST_F(RemoteTest, ATakenPortAnswers409AndKeepsTheSettings) {
  Program& p = start();
  // The test takes the TLS port itself while remote access is still off, which is why the bind can
  // succeed after start().
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(static_cast<uint16_t>(tlsPort()));
  a.sin6_addr = in6addr_any;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  std::string before = settings();
  Answer taken = p.send("POST", "/api/remote", R"({"on": true})");
  ::close(fd);
  std::string msg = "Port " + std::to_string(tlsPort()) +
                    " is in use by another program, so other devices can't open Zuriredu.";
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(parsed(taken.body).find("error")->str(), msg);
  // A failed attempt must not be remembered as on, or the next start would try it again.
  EXPECT_EQ(settings(), before);
  json::Value st = parsed(p.get("/api/remote").body);
  EXPECT_FALSE(st.find("on")->asBool());
  // The socket is closed by now, yet the status still gives the reason the last attempt failed.
  EXPECT_EQ(st.find("error")->str(), msg);
}

TEST_F(RemoteTest, BodiesAndStartWithTheComputer) {
  Program& p = start();
  // The last body is well-formed JSON of 4,109 bytes, so only its length can bring the 413.
  const std::pair<std::string, int> bodies[] = {
      {"{}", 200},
      {"[1]", 400},
      {R"({"on": "yes"})", 400},
      {"{", 400},
      {R"({"x": ")" + std::string(4100, 'a') + "\"}", 413},
  };
  for (const auto& [body, status] : bodies) {
    Answer a = p.send("POST", "/api/remote", body);
    EXPECT_EQ(a.status, status) << body.substr(0, 20);
    if (status == 400) {
      EXPECT_EQ(parsed(a.body).find("error")->str(), "bad request");
    }
  }
  // The body is one that POST accepts, so the method alone is refused.
  EXPECT_EQ(p.send("PUT", "/api/remote", "{}").status, 405);

  // Off first (which also turns the start-up entry off), then the entry on again.
  Answer both = p.send("POST", "/api/remote", R"({"on": false, "autostart": true})");
  ASSERT_EQ(both.status, 200) << both.body;
  EXPECT_TRUE(parsed(both.body).find("autostart")->asBool());
  std::string entry = readFile(root_ / "xdg/autostart/TessaryZuriredu.desktop");
  // The program's path stands in quotes in the entry, so a path with spaces stays one argument.
  EXPECT_NE(entry.find("X-Tessary-Run=\"" + std::string(TESSARY_TEST_PROGRAM) + "\" --background"),
            std::string::npos)
      << entry;
  // This body says nothing of autostart, yet the entry must go: turning remote access off takes it
  // along.
  Answer off = p.send("POST", "/api/remote", R"({"on": false})");
  EXPECT_FALSE(parsed(off.body).find("autostart")->asBool());
  EXPECT_FALSE(fs::exists(root_ / "xdg/autostart/TessaryZuriredu.desktop"));
}

}  // namespace
}  // namespace tessary::zuriredu::testing
