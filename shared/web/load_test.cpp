#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shared/web/router.h"
#include "shared/web/testing.h"

namespace tessary::web {
namespace {

using namespace std::chrono_literals;
using testing::Conn;
using testing::request;

TEST(LoadTest, OneSlowHandlerStallsNoOther) {
  Router mux;
  mux.handle("/slow", [](ResponseWriter& w, Request&) {
    std::this_thread::sleep_for(5s);
    (void)w.write("slow");
  });
  mux.handle("/fast", [](ResponseWriter& w, Request&) { (void)w.write("fast"); });
  ServerOptions o;
  o.ioThreads = 1;  // the strictest case: one I/O thread for everything
  testing::LocalServer s(mux.handler(), o);

  std::atomic<bool> slowDone{false};
  std::thread slow([&] {
    Conn c(s.port);
    auto a = c.roundTrip(request("GET", "/slow"));
    slowDone = a && a->body == "slow";
  });
  std::this_thread::sleep_for(100ms);
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> clients;
  std::atomic<int> done{0};
  for (int t = 0; t < 10; ++t) {
    clients.emplace_back([&] {
      Conn c(s.port);
      for (int i = 0; i < 10; ++i) {
        auto a = c.roundTrip(request("GET", "/fast"));
        if (a && a->body == "fast") ++done;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(done, 100);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_FALSE(slowDone);  // the slow one was still running all along
  slow.join();
  EXPECT_TRUE(slowDone);
}

TEST(LoadTest, IdleKeepAliveConnectionsHoldNoHandlerThread) {
  testing::LocalServer s([](ResponseWriter& w, Request&) { (void)w.write("ok"); });
  std::vector<std::unique_ptr<Conn>> conns;
  for (int i = 0; i < 1000; ++i) {
    auto c = std::make_unique<Conn>(s.port);
    ASSERT_TRUE(c->ok()) << i;
    auto a = c->roundTrip(request("GET", "/"));
    ASSERT_TRUE(a) << i;
    conns.push_back(std::move(c));
  }
  // The last answer can reach the client a moment before its thread is counted as free.
  Server::Stats st = s.server.stats();
  for (int i = 0; i < 100 && st.activeHandlers > 0; ++i) {
    std::this_thread::sleep_for(10ms);
    st = s.server.stats();
  }
  EXPECT_EQ(st.connections, 1000u);
  EXPECT_EQ(st.activeHandlers, 0u);
  EXPECT_LE(st.handlerThreads, 4u);
  // Every one of them is still usable.
  EXPECT_EQ(conns.front()->roundTrip(request("GET", "/"))->body, "ok");
  EXPECT_EQ(conns.back()->roundTrip(request("GET", "/"))->body, "ok");
}

}  // namespace
}  // namespace tessary::web
