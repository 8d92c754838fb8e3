/*
 * Checks the setup program's frame through its public functions, from command line parsing to
 * handing the page port over to a newer copy. Handlers run directly against a recorder where no
 * real port is needed, and real servers stand in for the rest. The `busy` lock and the environment
 * variables belong to the whole process, so a test that takes or sets one has to put it back for
 * the tests after it.
 */
#include "shared/cmd/tessarysetup/util.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shared/cmd/tessarysetup/handoff.h"
#include "shared/web/recorder.h"
#include "shared/web/server.h"

namespace tessary::setup {
namespace {

TEST(ParseFlags, KnownFlagsAndValues) {
  auto f = parseFlags({"-nowindow", "-keep", "7", "--uninstall", "-version=false"});
  ASSERT_TRUE(f) << f.error().message();
  EXPECT_TRUE(f->nowindow);
  EXPECT_TRUE(f->uninstall);
  EXPECT_FALSE(f->version);
  EXPECT_EQ(f->keep, 7);
  EXPECT_EQ(parseFlags({})->keep, 14);
  EXPECT_EQ(parseFlags({"-keep=3"})->keep, 3);
}

TEST(ParseFlags, BadCommandLinesNameTheProblemAndListTheFlags) {
  // In turn: an unknown flag, a value that isn't a number, a missing value, an empty one, a switch
  // that is neither true nor false, and an unknown flag behind a good one.
  std::vector<std::vector<std::string>> bad = {
      {"-bogus"}, {"-keep", "many"}, {"-keep"}, {"-keep="}, {"-version=maybe"}, {"-nowindow", "-x"},
  };
  for (const auto& args : bad) {
    auto f = parseFlags(args);
    ASSERT_FALSE(f) << args[0];
    EXPECT_NE(f.error().message().find("-updater"), std::string::npos) << f.error().message();
    EXPECT_NE(f.error().message().find("print this Setup's version and stop"), std::string::npos);
  }
}

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/setupframeXXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::setenv("TESSARY_CONFIG_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TESSARY_CONFIG_DIR");
    std::filesystem::remove_all(dir_);
  }
  // getline takes off the LF and leaves the CR, so a logged line still ends in CR here.
  std::vector<std::string> logLines() const {
    std::ifstream in(std::filesystem::path(dir_) / "setup.log");
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  static web::Recorder serve(const web::Handler& h, web::Request r) {
    web::Recorder w;
    h(w, r);
    return w;
  }
  static web::Request withWDL(web::Request r, const char* v = "1") {
    r.headers.set("X-WDL", v);
    return r;
  }
  std::string dir_;
};

TEST_F(Frame, WrapperWantsXWDLExactlyOneOnEveryMethod) {
  int ran = 0;
  auto h = wrap("/api/x", [&](web::Request&) -> Result<json::Value> {
    ++ran;
    return json::Value::newObject();
  });
  for (const char* method : {"GET", "POST"}) {
    EXPECT_EQ(serve(h, web::Request::make(method, "/api/x")).status(), 403);
    // "11" and " 1" rule out a prefix match and trimming; the empty value rules out a check for
    // the header's mere presence.
    for (const char* v : {"true", "11", "", " 1"}) {
      auto w = serve(h, withWDL(web::Request::make(method, "/api/x"), v));
      EXPECT_EQ(w.status(), 403) << method << " " << v;
      EXPECT_EQ(w.body(), "forbidden");
    }
  }
  EXPECT_EQ(ran, 0);
  auto ok = serve(h, withWDL(web::Request::make("GET", "/api/x")));
  EXPECT_EQ(ok.status(), 200);
  EXPECT_EQ(ran, 1);
}

TEST_F(Frame, HandlerErrorIs400WithErrorAndOneLogLine) {
  auto h =
      wrap("/api/boom", [](web::Request&) -> Result<json::Value> { return failMsg("The disk is full."); });
  auto w = serve(h, withWDL(web::Request::make("GET", "/api/boom")));
  EXPECT_EQ(w.status(), 400);
  EXPECT_EQ(w.headers().get("Content-Type").substr(0, 16), "application/json");
  auto v = json::parse(w.body());
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["error"].str(), "The disk is full.");
  auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  // "YYYY-MM-DD HH:MM:SS  text" and CR LF
  EXPECT_EQ(lines[0].substr(19), "  /api/boom: The disk is full.\r");
  EXPECT_EQ(lines[0][4], '-');
  EXPECT_EQ(lines[0][13], ':');
}

TEST_F(Frame, ReadTakesPostBodiesUpToTheLimit) {
  // Builds valid JSON of exactly n bytes: the opening takes 6 and the closing quote and brace 2,
  // so n = 65536 gets 65528 filler bytes. An n below 8 would wrap the unsigned subtraction.
  auto body = [](size_t n) {
    std::string s = "{\"a\":\"";
    s += std::string(n - s.size() - 2, 'x');
    return s + "\"}";
  };
  auto at = web::Request::make("POST", "/api/x", body(kBodyLimit));
  EXPECT_TRUE(read(at));
  auto over = web::Request::make("POST", "/api/x", body(kBodyLimit + 1));
  EXPECT_FALSE(read(over));
  auto get = web::Request::make("GET", "/api/x", "{}");
  auto r = read(get);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "POST only");
  auto junk = web::Request::make("POST", "/api/x", "{nope");
  EXPECT_FALSE(read(junk));
}

TEST_F(Frame, QuitAnswers409WhileBusyAnd200OnceFree) {
  int exits = 0;
  auto q = quitRoute([&] { ++exits; });
  EXPECT_EQ(serve(q, web::Request::make("POST", "/api/quit", "{}")).status(), 403);
  {
    std::lock_guard<std::timed_mutex> hold(busy());
    auto w = serve(q, withWDL(web::Request::make("POST", "/api/quit", "{}")));
    EXPECT_EQ(w.status(), 409);
    EXPECT_EQ((*json::parse(w.body()))["error"].str(), "busy - wait until it's done");
  }
  auto w = serve(q, withWDL(web::Request::make("POST", "/api/quit", "{}")));
  EXPECT_EQ(w.status(), 200);
  EXPECT_TRUE((*json::parse(w.body()))["ok"].asBool());
  // The lock stays taken: no route runs before the process ends.
  EXPECT_FALSE(busy().try_lock());
  // The exit call comes after a 300 ms delay and writes to this test's local counter, so the test
  // must not return before it. 200 rounds of 20 ms allow about 4 s.
  for (int i = 0; i < 200 && exits == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(exits, 1);
  // Later tests in this process take the same lock and would block if it stayed taken.
  busy().unlock();
}

TEST_F(Frame, StateMembersFollowTheSettingsFile) {
  auto s = state();
  EXPECT_EQ(s["version"].str(), "1.16");
  EXPECT_TRUE(s["windows"].asBool());
  EXPECT_FALSE(s["product"].asBool());
  EXPECT_TRUE(s.find("role") == nullptr);
  EXPECT_TRUE(s.find("configError") == nullptr);
  std::ofstream(std::filesystem::path(dir_) / "database.json") << "{not json";
  s = state();
  EXPECT_TRUE(s.find("role") == nullptr);
  ASSERT_TRUE(s.find("configError") != nullptr);
  EXPECT_FALSE(s["configError"].str().empty());
}

TEST_F(Frame, PgAnswersKnocksOnTheSeamPort) {
  web::Server pg([](web::ResponseWriter&, web::Request&) {});
  // Port 0 lets the system pick a free port. Listening is enough for the knock, because the system
  // completes the TCP connection before the program accepts it.
  auto id = pg.listen("127.0.0.1:0");
  ASSERT_TRUE(id);
  int port = pg.port(*id);
  ::setenv("TESSARY_SETUP_PG_PORT", std::to_string(port).c_str(), 1);
  EXPECT_TRUE(pgAnswers());
  pg.close();
  EXPECT_FALSE(pgAnswers());
  ::unsetenv("TESSARY_SETUP_PG_PORT");
}

TEST_F(Frame, InstalledCopyThatHangsIsKilledAndIgnored) {
  auto install = std::filesystem::path(dir_) / "install";
  std::filesystem::create_directories(install);
  ::setenv("TESSARY_INSTALL_DIR", install.c_str(), 1);
  EXPECT_EQ(installedSetupVersion(), "");
  std::ofstream(install / "TessarySetup") << "#!/bin/sh\nsleep 30\necho 9.9\n";
  std::filesystem::permissions(install / "TessarySetup", std::filesystem::perms::owner_all);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(installedSetupVersion(std::chrono::milliseconds(300)), "");
  // The script sleeps 30 s, so finishing in under 20 s shows that the copy was stopped at its 300
  // ms limit and not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  // Writing over the existing file keeps its execute permission, so it isn't set again.
  std::ofstream(install / "TessarySetup") << "#!/bin/sh\necho '  1.16.1 '\n";
  EXPECT_EQ(installedSetupVersion(), "1.16.1");
  ::unsetenv("TESSARY_INSTALL_DIR");
}

TEST_F(Frame, NewCopyGivesUpWhileTheRunningOneIsBusy) {
  // A free page port between 48399 and 59399 (above the fixed one, below the browser tests' range).
  int offset = 0;
  {
    web::Server probe([](web::ResponseWriter&, web::Request&) {});
    // The process id spreads the starting points of parallel runs: id 12345 gives 1000 + 3345 =
    // 4345, then 4352 and so on. Offsets start at 1000, so 0 can mean that none was found.
    for (int off = 1000 + (::getpid() % 9000); offset == 0 && off < 12000; off += 7) {
      if (probe.listen("127.0.0.1:" + std::to_string(kPort + off))) offset = off;
    }
    // Frees the port that was found, since the first copy has to listen on it next.
    probe.close();
  }
  ASSERT_NE(offset, 0);
  ::setenv("TESSARY_PORT_OFFSET", std::to_string(offset).c_str(), 1);
  int exits = 0;
  web::Server first(pageHandler([&] { ++exits; }));
  auto id = takePort(first);
  ASSERT_TRUE(id);
  ASSERT_TRUE(first.serve(*id));
  {
    // With the lock held, the first copy's quit route can only answer 409, so the port stays taken
    // and its exit function isn't called.
    std::lock_guard<std::timed_mutex> hold(busy());
    web::Server second(pageHandler([] {}));
    EXPECT_FALSE(takePort(second, 3, std::chrono::milliseconds(10)));
  }
  EXPECT_EQ(exits, 0);
  first.close();
  ::unsetenv("TESSARY_PORT_OFFSET");
}

}  // namespace
}  // namespace tessary::setup
