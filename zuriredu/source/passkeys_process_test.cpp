// Face ID / fingerprint sign-in against the running program: keys registered and used over its
// TLS listener under the Tailscale name, P-256 and RSA, and refused on the plain port.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "shared/json/json.h"
#include "shared/passkeys/passkeys.h"
#include "shared/passkeys/testauthenticator.h"
#include "shared/platform/process.h"
#include "shared/web/baseports.h"
#include "tests/support/env.h"
#include "tests/support/tempdir.h"
#include "tests/support/http.h"

namespace tessary::zuriredu::testing {
using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;
using passkeys::testing::Authenticator;
using passkeys::testing::b64url;
using passkeys::testing::clientData;
using tessary::testing::ScopedEnv;

// The same name goes into the TLS server name, the Host header and the authenticator's data, and
// the program must return it as rpId.
constexpr const char* kTsName = "office-pc.tail7777.ts.net";
constexpr const char* kPw = "a new admin password";

// Text that doesn't parse becomes a default Value, so a bad answer ends in a failed expectation
// instead of the use of an empty result.
json::Value parsed(const std::string& body) {
  auto v = json::parse(body);
  return v ? *v : json::Value();
}

std::string body(std::initializer_list<std::pair<const char*, std::string>> members) {
  json::Writer w;
  w.beginObject();
  for (const auto& [k, v] : members) w.member(k, v);
  w.endObject();
  return w.str();
}

// Each test gets its own program on a fresh root folder, with the admin password changed and
// remote access switched on before the test body runs.
class PasskeysOverTLS : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going at the same time apart; a folder left by an earlier run
    // with the same id is cleared first.
    root_ = fs::temp_directory_path() / ("zuriredu-bio-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    prepareRoot(root_);
    // One offset moves both ports: if the plain port ends up 30 above its base, tlsPort() is 30
    // above its own.
    offset_ = freePortAbove(web::baseport::kDispatch, 2) - web::baseport::kDispatch;
    // A stand-in tailscale that knows nothing: the office certificate serves the TLS port.
    fs::create_directories(root_ / "bin");
    // The temporary stream closes at the end of the statement, so the script is fully written
    // before it is made executable.
    std::ofstream(root_ / "bin/tailscale") << "#!/bin/sh\nexit 1\n";
    ::chmod((root_ / "bin/tailscale").c_str(), 0755);
    env_.set("PATH", (root_ / "bin").string() + ":" + std::getenv("PATH"));
    env_.set("XDG_CONFIG_HOME", (root_ / "xdg").string());
    program_ = std::make_unique<Program>(root_, offset_);
    ASSERT_TRUE(program_->waitReady());
    ASSERT_TRUE(program_->signIn());
    std::string change = std::string(R"({"old":")") + kTestAdminPassword + R"(","pw":")" + kPw + "\"}";
    ASSERT_EQ(program_->send("POST", "/api/me/password", change).status, 200);
    ASSERT_EQ(program_->send("POST", "/api/remote", R"({"on": true})").status, 200);
  }
  // The program goes before its folder, so files aren't removed under it while it is in use.
  void TearDown() override {
    program_.reset();
    fs::remove_all(root_);
  }

  int tlsPort() const { return web::baseport::kDispatchRemote + offset_; }
  // The port is part of the host, so the origin in the signed client data names the same address
  // as the request's Host header.
  std::string host() const { return std::string(kTsName) + ":" + std::to_string(tlsPort()); }
  std::string origin() const { return "https://" + host(); }

  // One request over TLS under the Tailscale name.
  Answer tls(const std::string& target, const std::string& payload = "", const std::string& cookie = "") {
    std::string req = "POST " + target + " HTTP/1.1\r\nHost: " + host() +
                      "\r\nConnection: close\r\nContent-Type: application/json\r\nX-WDL: 1\r\n";
    if (!cookie.empty()) req += "Cookie: " + cookie + "\r\n";
    req += "Content-Length: " + std::to_string(payload.size()) + "\r\n\r\n" + payload;
    // The connection goes to the loopback address and only the server name carries the Tailscale
    // name, so no name lookup is needed. -ign_eof keeps openssl reading after the request on its
    // input ends; "Connection: close" lets the exchange finish before the timeout.
    auto r = platform::run({"openssl", "s_client", "-quiet", "-ign_eof", "-connect",
                            "127.0.0.1:" + std::to_string(tlsPort()), "-servername", kTsName},
                           {.timeout = std::chrono::seconds(20), .input = req});
    Answer a;
    if (!r) return a;
    const std::string& out = r->out;
    // The status starts after the 9 characters of "HTTP/1.1 " and atoi stops at the next space:
    // "HTTP/1.1 200 OK" gives 200. Without that start the status keeps its default.
    if (out.starts_with("HTTP/1.1 ")) a.status = std::atoi(out.c_str() + 9);
    auto headEnd = out.find("\r\n\r\n");
    if (headEnd == std::string::npos) return a;
    std::string head = out.substr(0, headEnd);
    // Only the first cookie is kept. When it is the last header, head has no line end after it;
    // find then gives npos, the length becomes huge, and substr stops at the end of head.
    if (auto c = head.find("Set-Cookie: "); c != std::string::npos)
      a.headers["set-cookie"] = head.substr(c + 12, head.find("\r\n", c) - c - 12);
    a.body = out.substr(headEnd + 4);
    // A chunked answer: the JSON lies between the size line and the next.
    if (head.find("chunked") != std::string::npos) {
      // Takes the first chunk only: "1a", a line end, the JSON and another line end give just the
      // JSON. An answer split over several chunks would be cut short here.
      auto start = a.body.find("\r\n") + 2;
      a.body = a.body.substr(start, a.body.find("\r\n", start) - start);
    }
    return a;
  }

  fs::path root_;
  int offset_ = 0;
  ScopedEnv env_;
  std::unique_ptr<Program> program_;
};

TEST_F(PasskeysOverTLS, P256AndRsaRegisterAndSignIn) {
  Answer in = tls("/api/login", body({{"user", "admin"}, {"pw", kPw}}));
  ASSERT_EQ(in.status, 200) << in.body;
  // A Cookie request header carries only the name=value pair, so everything from the first
  // semicolon is dropped.
  std::string cookie = in.header("set-cookie").substr(0, in.header("set-cookie").find(';'));
  // COSE algorithm numbers: -7 is ECDSA on P-256 with SHA-256, -257 is RSA with SHA-256. The order
  // decides which key is at index 1 below.
  for (int alg : {-7, -257}) {
    SCOPED_TRACE(alg);
    Authenticator a(alg, "device-" + std::to_string(-alg));
    json::Value opts = parsed(tls("/api/bio/regopts", "", cookie).body);
    ASSERT_EQ(opts.get("rpId").str(), kTsName);
    std::string challenge = passkeys::b64any(opts.get("challenge").str()).value_or("");
    Answer reg = tls("/api/bio/register",
                     body({{"id", b64url(a.credID())},
                           {"clientDataJSON", b64url(clientData("webauthn.create", challenge, origin()))},
                           {"attestationObject", b64url(a.attestation(kTsName))},
                           {"kind", "Face ID"},
                           {"device", "iPhone"}}),
                     cookie);
    ASSERT_EQ(reg.status, 200) << reg.body;

    // Neither this request nor the sign-in sends a cookie, so the key alone has to prove who it
    // is. The token goes back with the signature to name the challenge it answers.
    json::Value sopts = parsed(tls("/api/bio/opts").body);
    std::string sc = passkeys::b64any(sopts.get("challenge").str()).value_or("");
    // Set before authData() is built, so the signed data carries it; the saved key must show 7 at
    // the end.
    a.count = 7;
    std::string cd = clientData("webauthn.get", sc, origin());
    std::string ad = a.authData(kTsName, Authenticator::kUP | Authenticator::kUV, false);
    Answer bio = tls("/api/bio/login", body({{"token", sopts.get("token").str()},
                                             {"id", b64url(a.credID())},
                                             {"clientDataJSON", b64url(cd)},
                                             {"authenticatorData", b64url(ad)},
                                             {"signature", b64url(a.sign(ad, cd))}}));
    ASSERT_EQ(bio.status, 200) << bio.body;
    EXPECT_EQ(parsed(bio.body).get("user").str(), "admin");
    EXPECT_TRUE(parsed(bio.body).get("remote").asBool());
    EXPECT_NE(bio.header("set-cookie").find("Secure"), std::string::npos);
  }
  fs::path file = root_ / "appdata/TessaryZuriredu/passkeys.json";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits; what is left must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  json::Value saved = parsed([&] {
    std::ifstream f(file);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }());
  ASSERT_EQ(saved.get("keys").size(), 2u);
  EXPECT_EQ(saved.get("keys").at(1).get("alg").asInt().value_or(0), -257);
  EXPECT_EQ(saved.get("keys").at(1).get("count").asInt().value_or(0), 7);

  // The office PC's plain port never offers it.
  Answer plain = program_->send("POST", "/api/bio/opts");
  EXPECT_EQ(plain.status, 400);
  EXPECT_TRUE(parsed(plain.body).get("bioOff").asBool());
}

}  // namespace
}  // namespace tessary::zuriredu::testing
