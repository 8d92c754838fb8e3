/*
 * Runs the hand-over calls against real servers on loopback ports. RunningCopy plays the other
 * copy: a test makes a call, then compares the method, path, X-WDL header and body it noted. The
 * listening test uses two plain servers instead, one holding the port until a second thread closes
 * its listener.
 */
#include "shared/deskframe/handover.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace tessary::deskframe {
namespace {

// A running copy on a loopback port: answers body to every request and notes the last one.
class RunningCopy {
 public:
  RunningCopy()
      : server_([this](web::ResponseWriter& w, web::Request& r) {
          std::string got = r.readAll().value_or("");
          std::lock_guard lock(mu_);
          seen_ = r.method + " " + r.path + " " + r.headers.get("X-WDL") + " " + got;
          w.writeHeader(200);
          (void)w.write(body_);
        }) {
    // Port 0 lets the system pick a free port, so base_ can be built only after listen.
    auto id = server_.listen("127.0.0.1:0");
    base_ = "http://127.0.0.1:" + std::to_string(server_.port(*id)) + "/";
    (void)server_.serve(*id);
  }
  void answer(std::string body) {
    std::lock_guard lock(mu_);
    body_ = std::move(body);
  }
  std::string seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  const std::string& base() const { return base_; }

 private:
  // Guards body_ and seen_, which the handler and the test use from different threads.
  std::mutex mu_;
  std::string body_;
  std::string seen_;
  // Declared after the mutex and strings its handler uses, so it is destroyed before them.
  web::Server server_;
  std::string base_;
};

TEST(VersionAt, ReadsTheMemberByItsName) {
  RunningCopy copy;
  struct Case {
    std::string body;
    VersionName name;
    std::string want;
  } cases[] = {
      {R"({"version":"3.40","name":"x"})", VersionName::exact, "3.40"},
      {R"({"Version":"3.40"})", VersionName::exact, ""},
      {R"({"Version":"3.40"})", VersionName::anyCase, "3.40"},
      {R"({"VERSION":"2.1","version":"2.2"})", VersionName::anyCase, "2.1"},
      {R"({"version":340})", VersionName::exact, ""},
      {R"({"version":340})", VersionName::anyCase, ""},
      {R"(["version","3.40"])", VersionName::anyCase, ""},
      {"not json", VersionName::exact, ""},
      {R"({"version":"3.40"} trailing)", VersionName::exact, "3.40"},
  };
  for (const auto& c : cases) {
    copy.answer(c.body);
    EXPECT_EQ(versionAt(copy.base() + "api/info", c.name), c.want) << c.body;
    // A GET without the header or a body leaves the last two parts empty, hence the two blanks at
    // the end.
    EXPECT_EQ(copy.seen(), "GET /api/info  ") << c.body;
  }
}

TEST(AskToQuit, PostsWithTheHeaderAndTheBodyGiven) {
  RunningCopy copy;
  askToQuit(copy.base() + "api/quit");
  EXPECT_EQ(copy.seen(), "POST /api/quit 1 ");
  askToQuit(copy.base() + "admin/api/quit", "{}");
  EXPECT_EQ(copy.seen(), "POST /admin/api/quit 1 {}");
}

TEST(ListenAgain, TakesThePortOnceTheRunningCopyLetsGo) {
  web::Server holder([](web::ResponseWriter& w, web::Request&) { w.writeHeader(200); });
  auto held = holder.listen("127.0.0.1:0");
  ASSERT_TRUE(held);
  int port = holder.port(*held);
  std::string address = "127.0.0.1:" + std::to_string(port);
  web::Server server([](web::ResponseWriter& w, web::Request&) { w.writeHeader(200); });
  // The port must prove taken here, or getting it later would show nothing about waiting.
  ASSERT_FALSE(server.listen(address));
  // The running copy lets go only after this copy's first tries have failed.
  std::thread quitting([&] {
    // The tries come after about 250, 500 and 750 ms, so at 600 ms two have failed and the third
    // can succeed.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    (void)holder.closeListener(*held);
  });
  auto id = listenAgain(server, address);
  // Joined before the assertion, which returns on failure: destroying a thread still joinable
  // would end the whole test program.
  quitting.join();
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(server.port(*id), port);
}

}  // namespace
}  // namespace tessary::deskframe
