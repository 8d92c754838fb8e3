#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shared/web/router.h"
#include "shared/web/testsupport.h"

namespace tessary::web {
namespace {

using namespace std::chrono_literals;
using testing::Conn;
using testing::request;

TEST(LoadTest, OneSlowHandlerStallsNoOther) {
  // The slow handler holds its thread until every fast request has been answered: were it to stall
  // the others, they would wait for it and the clients' reads would give up.
  testing::HeldHandler held;
  Router mux;
  mux.handle("/slow", held.handler());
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
  ASSERT_TRUE(held.waitStarted(10s));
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
  EXPECT_FALSE(slowDone);  // the slow one was still running all along
  held.release();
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
  for (int i = 0; i < 1000 && st.activeHandlers > 0; ++i) {
    std::this_thread::sleep_for(10ms);
    st = s.server.stats();
  }
  EXPECT_EQ(st.connections, 1000u);
  EXPECT_EQ(st.activeHandlers, 0u);
  // A few threads, not one per connection: on a busy machine a request can come while the thread
  // that answered the one before is not yet free again, and then starts another.
  EXPECT_LE(st.handlerThreads, 32u);
  // Every one of them is still usable.
  EXPECT_EQ(conns.front()->roundTrip(request("GET", "/"))->body, "ok");
  EXPECT_EQ(conns.back()->roundTrip(request("GET", "/"))->body, "ok");
}

TEST(LoadTest, ManyKeptAliveConnectionsEachGetTheirOwnAnswers) {
  // Few threads take many connections' requests in turns: every answer must come back on the
  // connection that asked, through reconnects and a client that goes away mid-run.
  ServerOptions o;
  o.ioThreads = 2;
  testing::LocalServer s([](ResponseWriter& w, Request& r) { (void)w.write(r.path); }, o);
  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 24; ++t) {
    clients.emplace_back([&, t] {
      auto c = std::make_unique<Conn>(s.port);
      for (int i = 0; i < 300; ++i) {
        if (i % 50 == 49) c = std::make_unique<Conn>(s.port);
        if (t == 0 && i == 150) {  // sends half a request and leaves
          (void)c->send("GET /gone HTTP/1.1\r\nHo");
          c = std::make_unique<Conn>(s.port);
        }
        std::string path = "/echo/" + std::to_string(t) + "/" + std::to_string(i);
        auto a = c->roundTrip(request("GET", path));
        if (!a) {
          ++failed;
          c = std::make_unique<Conn>(s.port);
        } else if (a->body != path) {
          ++wrong;
        }
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace tessary::web
