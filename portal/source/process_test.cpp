// The portal as a process: the public gate, registration and sign-out over HTTP, the setup page's
// guards, the single-instance rule and the take-over of an older copy, and a fuzz run of the gate.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "portal/source/testsupport.h"
#include "shared/core/crypto.h"
#include "shared/platform/process.h"
#include "shared/platform/services.h"
#include "shared/web/baseports.h"
#include "shared/web/server.h"
#include "tests/support/files.h"

namespace tessary::portal::testing {
namespace {

namespace fs = std::filesystem;

// The account SetUp writes and the registration bodies share this key, so a registration in these
// tests matches acc1. The /c/ page answers 200 whatever follows the prefix.
const std::string kKey = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefgh";

using tessary::testing::readFile;

// Gives each test a root folder of its own with one account in it, and a port offset. The portal
// runs as a separate process on both, so a test can change files under root_ while it runs and
// read back what it wrote. Portal objects are locals of the test body and are gone before TearDown
// runs.
class PortalProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name make the path, so test programs running side by side
    // don't share a folder.
    root_ = fs::temp_directory_path() / ("portal-process-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A failed run leaves its folder behind and process ids come round again, so old files are
    // cleared before prepareRoot fills the root.
    fs::remove_all(root_);
    prepareRoot(root_);
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // portal starts. It creates no folders; they have to exist by now.
    std::ofstream(root_ / "data/zuriredu/portal/accounts.json")
        << R"({"accounts":[{"id":"acc1","name":"Ann & Co","key":")" << kKey << R"(","pin":"123456"}]})";
    offset_ = freeOffset();
  }
  void TearDown() override {
    // After a failure the root stays, so the log and the data files can be read.
    if (!HasFailure()) fs::remove_all(root_);
  }
  fs::path root_;
  int offset_ = 0;
};

// Whole values are compared, so the policy text here has to change together with kCSP in the
// public handler. The second argument names the request in the message, because a loop calls this
// for many answers.
void expectSecurityHeaders(const Answer& a, const std::string& what) {
  EXPECT_EQ(a.header("x-content-type-options"), "nosniff") << what;
  EXPECT_EQ(a.header("x-frame-options"), "DENY") << what;
  EXPECT_EQ(a.header("referrer-policy"), "no-referrer") << what;
  EXPECT_EQ(
      a.header("content-security-policy"),
      "default-src 'self'; img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; frame-ancestors "
      "'none'; frame-src 'self' blob:")
      << what;
}

// Takes one phone through its life in order: refused without a cookie, registered, answered,
// signed out and refused again. The steps share one process and one root, so each builds on the
// files and the cookie left by the one before. The data folder is taken away last, since no step
// after that could register.
TEST_F(PortalProcess, GateRegistrationAndSignOut) {
  Portal p(root_, offset_);
  ASSERT_TRUE(p.waitReady());
  // Both POST rows lack X-WCP with the exact value 1 and stop at 400, before the session check;
  // GET /api/me passes that check and gets 401. GET /api/register is 401 too, as only a POST is
  // taken ahead of the session. %73 decodes to "s", so those rows must meet the same 404 as the
  // plain /setup spelling.
  struct Case {
    Call call;
    int status;
    std::string body;  // "" : not compared
  } cases[] = {
      {{.target = "/healthz"}, 200, "ok"},
      {{.method = "POST", .target = "/api/me", .body = "{}"}, 400, "bad request\n"},
      {{.method = "POST", .target = "/api/register", .headers = {{"X-WCP", "2"}}, .body = "{}"},
       400,
       "bad request\n"},
      {{.target = "/api/me"},
       401,
       "{\"error\":\"This phone isn't set up yet - open the link you were sent.\"}\n"},
      {{.target = "/api/register"}, 401, ""},
      {{.target = "/setup/status"}, 404, "404 page not found\n"},
      {{.target = "/setup.html"}, 404, "404 page not found\n"},
      {{.target = "/%73etup/status"}, 404, "404 page not found\n"},
      {{.target = "/%73etup.html"}, 404, "404 page not found\n"},
      {{.target = "/a/%2e%2e/setup.html"}, 404, "404 page not found\n"},
      {{.target = "/nothing.js"}, 404, ""},
      {{.target = "/api/brand"}, 200, ""},
      {{.target = "/c/" + kKey}, 200, ""},
      {{.target = "/app.css"}, 200, ""},
  };
  for (const auto& c : cases) {
    auto a = p.pub(c.call);
    EXPECT_EQ(a.status, c.status) << c.call.method << " " << c.call.target << ": " << a.body;
    if (!c.body.empty()) {
      EXPECT_EQ(a.body, c.body) << c.call.target;
    }
    // Refusals are checked as well as pages: a branch that answered before the headers were set
    // would show up here.
    expectSecurityHeaders(a, c.call.target);
  }
  // The shell carries the shop's name, escaped.
  fs::create_directories(root_ / "data/company");
  // Written while the portal is running, so the next GET must show the name without a restart.
  std::ofstream(root_ / "data/company/company.json") << R"({"name":"Smith & Sons <Locksmiths>"})";
  auto shell = p.pub({.target = "/"});
  EXPECT_NE(shell.body.find("<title>Smith &amp; Sons &lt;Locksmiths&gt;</title>"), std::string::npos);
  // The short name ends before the ampersand: "Smith & Sons <Locksmiths>" gives "Smith", while the
  // title above keeps the whole name.
  EXPECT_NE(shell.body.find("content=\"Smith\""), std::string::npos);

  auto reg = p.pub({.method = "POST",
                    .target = "/api/register",
                    .headers = {{"X-WCP", "1"}, {"Content-Type", "application/json"}},
                    .body = R"({"key":")" + kKey + R"(","pin":"123456","name":"Ann"})"});
  ASSERT_EQ(reg.status, 200) << reg.body;
  std::string sc = reg.header("set-cookie");
  // The name=value pair ends at the first semicolon and the attributes follow it; a Cookie header
  // carries the pair alone.
  std::string cookie = sc.substr(0, sc.find(';'));
  // The pair has the form wcp=id.token. For wcp=ab.cd the dot is at 6, so the token is cd and the
  // id, two characters from position 4, is ab.
  std::string token = cookie.substr(cookie.find('.') + 1);
  std::string id = cookie.substr(4, cookie.find('.') - 4);
  // The record is found by the id and must hold the SHA-256 of the token in hex.
  EXPECT_NE(readFile(root_ / "data/zuriredu/portal/devices" / (id + ".json")).find(crypto::sha256Hex(token)),
            std::string::npos);

  auto me = p.pub({.target = "/api/me", .headers = {{"Cookie", cookie}}});
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_NE(me.body.find("\"you\":\"Ann\""), std::string::npos) << me.body;
  // The JSON writer turns & into a six-character escape, so the expected text has a backslash and
  // u0026 where the account's name has the ampersand.
  EXPECT_NE(me.body.find("Ann \\u0026 Co"), std::string::npos) << me.body;
  // With a session, an unlisted path gets as far as the route table and ends in 404; without one
  // it would be 401.
  EXPECT_EQ(p.pub({.target = "/api/nothing", .headers = {{"Cookie", cookie}}}).status, 404);

  auto out =
      p.pub({.method = "POST", .target = "/api/signout", .headers = {{"Cookie", cookie}, {"X-WCP", "1"}}});
  EXPECT_EQ(out.status, 200);
  // Max-Age=0 tells the browser to drop the cookie at once.
  EXPECT_NE(out.header("set-cookie").find("Max-Age=0"), std::string::npos);
  EXPECT_NE(readFile(root_ / "data/zuriredu/portal/devices" / (id + ".off")).find(" signed out on the phone"),
            std::string::npos);
  // The old cookie is sent again on purpose: a sign-out has to hold on the server even when the
  // phone still has its cookie.
  EXPECT_EQ(p.pub({.target = "/api/me", .headers = {{"Cookie", cookie}}}).status, 401);

  // An unreachable data folder: the office text before any session, /healthz still fine.
  std::ofstream(root_ / "appdata/TessaryCustomerPortal/settings.json")
      << "{\"dataDir\": \"" << (root_ / "gone").string() << "\"}";
  // Key and PIN are still right, so the 503 comes from the folder check, which the gate makes
  // before it looks at registration.
  auto down = p.pub({.method = "POST",
                     .target = "/api/register",
                     .headers = {{"X-WCP", "1"}},
                     .body = R"({"key":")" + kKey + R"(","pin":"123456","name":"Ann"})"});
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(
      down.body,
      "{\"error\":\"The office can't be reached right now. Try again in a little while, or call us.\"}\n");
  auto health = p.pub({.target = "/healthz"});
  EXPECT_EQ(health.body, "ok");
  expectSecurityHeaders(health, "/healthz, folder gone");
}

// The refusal texts differ from guard to guard, so a row shows which check answered as well as
// that the request was refused. The accepted change and the quit come after the table, because the
// quit ends the process.
TEST_F(PortalProcess, SetupPageAnswersOnlyThisComputer) {
  Portal p(root_, offset_);
  ASSERT_TRUE(p.waitReady());
  // Serves below as the Origin of a change that is let through, the counterpart of the foreign
  // Origin refused in the table.
  std::string host = "127.0.0.1:" + std::to_string(p.setupPort());
  std::string refusal =
      "forbidden - open this page at http://127.0.0.1:" + std::to_string(p.setupPort()) + "/\n";
  // GET /setup/quit without X-WCP is 403, while GET /setup/funneloff with it is 405: a request
  // that fails on both counts is refused for the header.
  struct Case {
    Call call;
    int status;
    std::string body;
  } cases[] = {
      {{.target = "/setup/status", .host = "shop-pc:" + std::to_string(p.setupPort())}, 403, refusal},
      {{.target = "/setup/status", .headers = {{"X-Forwarded-For", "203.0.113.1"}}}, 403, refusal},
      {{.target = "/", .headers = {{"Via", "1.1 relay"}}}, 403, refusal},
      {{.method = "POST",
        .target = "/setup/quit",
        .headers = {{"X-WCP", "1"}, {"Origin", "https://evil.example"}}},
       403,
       "forbidden\n"},
      {{.target = "/setup/quit"}, 403, "this PC only\n"},
      {{.method = "POST", .target = "/setup/datadir", .body = "{}"}, 403, "this PC only\n"},
      {{.method = "POST",
        .target = "/setup/datadir",
        .headers = {{"X-WCP", "1"}},
        .body = R"({"dir":"/no/such"})"},
       400,
       "{\"error\":\"That folder can't be opened from this PC.\"}\n"},
      {{.method = "POST",
        .target = "/setup/publicurl",
        .headers = {{"X-WCP", "1"}},
        .body = R"({"url":"http://x"})"},
       400,
       ""},
      {{.target = "/nothing"}, 404, "404 page not found\n"},
      // A change answers only POST, whatever headers a GET carries.
      {{.target = "/setup/funneloff", .headers = {{"X-WCP", "1"}}}, 405, "method not allowed\n"},
      {{.method = "PUT", .target = "/setup/datadir", .headers = {{"X-WCP", "1"}}, .body = R"({"dir":""})"},
       405,
       "method not allowed\n"},
      {{.target = "/setup/funnel", .headers = {{"X-WCP", "1"}}}, 405, "method not allowed\n"},
      {{.target = "/setup/autostart", .headers = {{"X-WCP", "1"}}}, 405, "method not allowed\n"},
      {{.target = "/setup/publicurl", .headers = {{"X-WCP", "1"}}}, 405, "method not allowed\n"},
  };
  for (const auto& c : cases) {
    auto a = p.setup(c.call);
    EXPECT_EQ(a.status, c.status) << c.call.method << " " << c.call.target << ": " << a.body;
    if (!c.body.empty()) {
      EXPECT_EQ(a.body, c.body) << c.call.target;
    }
  }
  // A custom address typed with capitals, a path and a query is kept as https://host/.
  auto saved = p.setup({.method = "POST",
                        .target = "/setup/publicurl",
                        .headers = {{"X-WCP", "1"}, {"Origin", "http://" + host}},
                        .body = R"({"url":"HTTPS://Portal.Example.com:8444/app?x=1"})"});
  EXPECT_EQ(saved.status, 200) << saved.body;
  auto status = p.setup({.target = "/setup/status"});
  EXPECT_NE(status.body.find("\"customUrl\":\"https://Portal.Example.com:8444/\""), std::string::npos)
      << status.body;
  EXPECT_NE(status.body.find("\"url\":\"https://Portal.Example.com:8444/\""), std::string::npos)
      << status.body;
  EXPECT_NE(readFile(root_ / "data/zuriredu/portal/public.json").find("https://Portal.Example.com:8444/"),
            std::string::npos);
  // The one account is the one SetUp wrote.
  EXPECT_NE(status.body.find("\"accounts\":1"), std::string::npos) << status.body;

  auto quit = p.setup({.method = "POST", .target = "/setup/quit", .headers = {{"X-WCP", "1"}}, .body = "{}"});
  // The reply has to get out before the process ends, and the exit code 0 then shows an orderly
  // end.
  EXPECT_EQ(quit.status, 200);
  EXPECT_EQ(p.waitExit(std::chrono::seconds(10)), 0);
}

// The status follows what the stand-in tailscale reports about its funnels.
TEST_F(PortalProcess, SetupStatusFollowsTheFunnels) {
  // The funnel on 8443 leads to this run's public port and counts as the portal's own; the one on
  // 443 leads to port 3000 and must be listed as another program's. Addition binds tighter than
  // <<, so the sum of base port and offset is printed as one number. The "<b>" is there to test
  // the escaping.
  std::ofstream(root_ / "status.json")
      << R"({"AllowFunnel": {"pc.tail9.ts.net:8443": true, "pc.tail9.ts.net:443": true},
    "Web": {"pc.tail9.ts.net:8443": {"Handlers": {"/": {"Proxy": "http://127.0.0.1:)"
      << web::baseport::kPortalPublic + offset_ << R"("}}},
            "pc.tail9.ts.net:443": {"Handlers": {"/": {"Proxy": "http://127.0.0.1:3000<b>"}}}}})";
  // The script looks at its second argument alone: "status" prints the report file as it is at
  // that moment, and other calls print the login text. A file made by ofstream isn't executable,
  // hence the chmod after it.
  std::ofstream(root_ / "bin/tailscale")
      << "#!/bin/sh\nif [ \"$2\" = status ]; then cat '" << (root_ / "status.json").string()
      << "'; else echo 'To allow, visit https://login.tailscale.com/f/funnel?node=x1'; fi\n";
  ::chmod((root_ / "bin/tailscale").c_str(), 0755);
  Portal p(root_, offset_);
  ASSERT_TRUE(p.waitReady());
  auto status = p.setup({.target = "/setup/status"});
  EXPECT_NE(status.body.find("\"url\":\"https://pc.tail9.ts.net:8443/\""), std::string::npos) << status.body;
  EXPECT_NE(status.body.find(
                "\"otherFunnels\":[\"https://pc.tail9.ts.net → http://127.0.0.1:3000\\u003cb\\u003e\"]"),
            std::string::npos)
      << status.body;
  EXPECT_NE(status.body.find("\"tailscale\":true"), std::string::npos);
  // By the time the status is answered, the funnel's address is in public.json too.
  EXPECT_NE(readFile(root_ / "data/zuriredu/portal/public.json").find("https://pc.tail9.ts.net:8443/"),
            std::string::npos);

  // Our funnel gone: turning it on yields the login link Tailscale printed.
  std::ofstream(root_ / "status.json") << "{}";
  auto on = p.setup({.method = "POST", .target = "/setup/funnel", .headers = {{"X-WCP", "1"}}, .body = "{}"});
  EXPECT_EQ(on.status, 200);
  // The link is picked out of the sentence the script prints, with its query kept.
  EXPECT_NE(on.body.find("\"link\":\"https://login.tailscale.com/f/funnel?node=x1\""), std::string::npos)
      << on.body;
}

TEST_F(PortalProcess, SecondCopyOfTheSameVersionOpensTheSetupPage) {
  Portal first(root_, offset_);
  ASSERT_TRUE(first.waitReady());
  // The script appends a line for each call, so a page opened twice would fail the exact
  // comparison below.
  std::ofstream(root_ / "bin/xdg-open")
      << "#!/bin/sh\necho \"$@\" >> '" << (root_ / "opened").string() << "'\n";
  ::chmod((root_ / "bin/xdg-open").c_str(), 0755);
  Portal second(root_, offset_, {}, /*window=*/true);
  // Meeting a running copy of the same version isn't an error, so the code is 0; thirty seconds is
  // the limit, not a fixed wait.
  EXPECT_EQ(second.waitExit(std::chrono::seconds(30)), 0);
  // The opener runs detached; wait for its line.
  for (int i = 0; i < 200 && readFile(root_ / "opened").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // The loop above gives up after 200 × 25 ms = 5 seconds, and this line then reports the failure.
  // The address has the first copy's port, as its setup page is the one being served.
  EXPECT_EQ(readFile(root_ / "opened"), "http://127.0.0.1:" + std::to_string(first.setupPort()) + "/\n");
  // The first copy must have come through the second one's start unharmed.
  EXPECT_EQ(first.pub({.target = "/healthz"}).status, 200);
}

// A stand-in for an older copy: holds the public port, reports "1.30" with start-at-sign-in on, and
// lets go of the port when asked to quit.
TEST_F(PortalProcess, OlderCopyIsTakenOver) {
  // The handler sets the flag while the test body polls it, so it is atomic. It is declared ahead
  // of the servers, which makes it outlive the handler that holds a reference to it.
  std::atomic<bool> quitAsked{false};
  web::Server oldPub([](web::ResponseWriter& w, web::Request&) { (void)w.write("old"); });
  auto pubID = oldPub.listen("127.0.0.1:" + std::to_string(web::baseport::kPortalPublic + offset_));
  ASSERT_TRUE(pubID);
  ASSERT_TRUE(oldPub.serve(*pubID));
  // Plays the two calls a take-over makes: the status, which gives version and autostart, and the
  // quit, which counts only as a POST with X-WCP set to 1. A quit sent without the header would
  // leave the flag false.
  web::Server oldSetup([&](web::ResponseWriter& w, web::Request& r) {
    if (r.path == "/setup/status") {
      (void)w.write(R"({"version":"1.30","autostart":true})");
    } else if (r.path == "/setup/quit" && r.method == "POST" && r.headers.get("X-WCP") == "1") {
      quitAsked = true;
      (void)w.write(R"({"ok":true})");
    }
  });
  auto setupID = oldSetup.listen("127.0.0.1:" + std::to_string(web::baseport::kPortalSetup + offset_));
  ASSERT_TRUE(setupID);
  ASSERT_TRUE(oldSetup.serve(*setupID));

  Portal fresh(root_, offset_);
  // The new copy can open the setup port only after the old one let it go too.
  for (int i = 0; i < 400 && !quitAsked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // The wait above lasts at most 400 × 25 ms = 10 seconds. Without a quit request the test stops
  // here, as closing the ports would prove nothing about the take-over.
  ASSERT_TRUE(quitAsked);
  // Stands for the old copy's exit: until both listeners are gone, the new copy can't have the
  // same addresses.
  ASSERT_TRUE(oldPub.closeListener(*pubID));
  oldSetup.close();
  // The message is built only on failure, and the zero timeout makes waitExit look without
  // waiting.
  ASSERT_TRUE(fresh.waitReady()) << "exit " << fresh.waitExit(std::chrono::milliseconds(0));
  EXPECT_EQ(fresh.pub({.target = "/healthz"}).body, "ok");
  EXPECT_NE(readFile(root_ / "appdata/TessaryCustomerPortal/portal.log")
                .find("version 1.30 is running - taking over from it"),
            std::string::npos);
  // The old copy started with the computer, so the new one does now.
  auto status = fresh.setup({.target = "/setup/status"});
  EXPECT_NE(status.body.find("\"autostart\":true"), std::string::npos) << status.body;
}

// With the portal's service installed, a copy started by hand keeps the running one, even an older one.
TEST_F(PortalProcess, NoTakeOverBesideTheService) {
  ::setenv("TESSARY_PROGRAMDATA", (root_ / "programdata").c_str(), 1);
  ::unsetenv("TESSARY_SERVICES");
  auto scm = platform::ServiceManager::connect();
  ASSERT_TRUE(scm) << scm.error().message();
  // The test makes no call to start the service; the server below plays the running copy.
  ASSERT_TRUE(scm->create({.name = "TessaryCustomerPortal",
                           .display = "Tessary Customer Portal",
                           .command = {PORTAL_PROGRAM, "service"}}));
  std::atomic<bool> quitAsked{false};
  // One server on both ports gives every path the same answer. Its version is the one taken over
  // in the test above, so the version alone would call for a take-over. A request for /setup/quit
  // sets the flag whatever its method or headers.
  web::Server old([&](web::ResponseWriter& w, web::Request& r) {
    if (r.path == "/setup/quit") quitAsked = true;
    (void)w.write(R"({"version":"1.30","autostart":false})");
  });
  auto pubID = old.listen("127.0.0.1:" + std::to_string(web::baseport::kPortalPublic + offset_));
  auto setupID = old.listen("127.0.0.1:" + std::to_string(web::baseport::kPortalSetup + offset_));
  ASSERT_TRUE(pubID && setupID);
  ASSERT_TRUE(old.serve(*pubID) && old.serve(*setupID));
  std::ofstream(root_ / "bin/xdg-open")
      << "#!/bin/sh\necho \"$@\" >> '" << (root_ / "opened").string() << "'\n";
  ::chmod((root_ / "bin/xdg-open").c_str(), 0755);
  Portal byHand(root_, offset_, {}, /*window=*/true);
  EXPECT_EQ(byHand.waitExit(std::chrono::seconds(30)), 0);
  // Read after the process has ended, so no late quit request can follow.
  EXPECT_FALSE(quitAsked);
  // The opener can outlive the copy that started it, hence up to 5 seconds more after the exit.
  for (int i = 0; i < 200 && readFile(root_ / "opened").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(readFile(root_ / "opened"),
            "http://127.0.0.1:" + std::to_string(web::baseport::kPortalSetup + offset_) + "/\n");
}

// The portal reads the data folder the shop database keeps; elsewhere it runs as a desktop program.
TEST_F(PortalProcess, ServiceRefusedWhereTheShopDatabaseIsNotUsed) {
  // Runs the program to its end without the Portal helper, so the folders under the root and the
  // port offset are passed by hand.
  auto r = platform::run({PORTAL_PROGRAM, "install-service"},
                         {.timeout = std::chrono::seconds(60),
                          .env = {"TESSARY_APPDATA=" + (root_ / "appdata").string(),
                                  "TESSARY_CONFIG_DIR=" + (root_ / "config").string(),
                                  "TESSARY_PROGRAMDATA=" + (root_ / "programdata").string(),
                                  "TESSARY_PORT_OFFSET=" + std::to_string(offset_), "WD_NO_WINDOW=1"}});
  // A refusal is still a completed run: r tells whether the program could be run, and exitCode
  // holds its verdict.
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->exitCode, 1);
  EXPECT_EQ(r->out,
            "error: background services run on the shop's database server - set this computer up as the "
            "server with Tessary Setup first\n");
  // The refusal must come before any program is copied, so not even the folder may exist.
  EXPECT_FALSE(fs::exists(root_ / "programdata/Tessary/programs"));
}

// Random paths, headers and bodies against the gate: never a 500, never a crash.
TEST_F(PortalProcess, GateFuzzSmoke) {
  Portal p(root_, offset_);
  ASSERT_TRUE(p.waitReady());
  // The fixed seed and plain remainders, in place of library distributions, let the same build
  // send the same requests each time, so a failing round comes back.
  std::mt19937 rng(20261217);
  const std::vector<std::string> paths = {
      "/",           "/api/",    "/api/me",     "/api/register", "/api/signout",
      "/api/docs/x", "/c/",      "/setup",      "/icon-512.png", "/manifest.webmanifest",
      "/logo.png",   "/healthz", "/index.html", "/%2e%2e/",      "/api/brand",
      "/sw.js"};
  const std::vector<std::string> methods = {"GET", "POST", "PUT", "DELETE", "HEAD", "OPTIONS", "PATCH"};
  // Gives 0 to max characters from 0x21 to 0x7e (0x21 + 93): printable ASCII with no blank and no
  // line break. Quotes and backslashes can break the JSON, but nothing can split a header into
  // two.
  auto junk = [&](size_t max) {
    std::string s;
    size_t n = rng() % (max + 1);
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(0x21 + rng() % 94);
    return s;
  };
  // With % and dots in the set, targets get broken escapes and ".." parts; with no blank, ? or #,
  // a target stays one word in the request line and gains no query.
  const std::string safe = "abcdefghijklmnopqrstuvwxyz0123456789-._~%/";
  for (int round = 0; round < 600; ++round) {
    Call c;
    c.method = methods[rng() % methods.size()];
    c.target = paths[rng() % paths.size()];
    // Adds 0 to 11 characters; the count is drawn once, when the loop starts.
    for (int i = rng() % 12; i > 0; --i) c.target += safe[rng() % safe.size()];
    if (rng() % 3 == 0) c.headers["X-WCP"] = "1";
    if (rng() % 2 == 0) c.headers["Cookie"] = "wcp=" + junk(80);
    if (rng() % 4 == 0) c.headers["X-Forwarded-For"] = junk(30) + ", " + junk(15);
    if (rng() % 5 == 0) c.headers["User-Agent"] = junk(200);
    if (c.method == "POST" || c.method == "PUT") {
      // Half of the bodies are plain junk and half have the shape of a registration, so that the
      // code past the JSON parser is reached as well.
      c.body = rng() % 2
                   ? junk(300)
                   : R"({"key":")" + junk(32) + R"(","pin":")" + junk(6) + R"(","name":")" + junk(90) + "\"}";
      c.headers["Content-Type"] = "application/json";
    }
    auto a = p.pub(c);
    // HTTP statuses have three digits, so 0 can't be an answer the portal sent.
    ASSERT_NE(a.status, 0) << c.method << " " << c.target;
    // This rules out 503 as well as 500, so the data folder has to stay reachable through all
    // rounds.
    ASSERT_LT(a.status, 500) << c.method << " " << c.target << ": " << a.body;
  }
  EXPECT_EQ(p.pub({.target = "/healthz"}).body, "ok");
}

}  // namespace
}  // namespace tessary::portal::testing
