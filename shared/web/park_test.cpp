#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "shared/web/router.h"
#include "shared/web/testsupport.h"

// Kept-alive connections waiting in the shared set: none is left without a thread to take its
// next request, and none stays there past its idle limit.

namespace tessary::web {
namespace {

using namespace std::chrono_literals;
using testing::Conn;
using testing::request;

TEST(ParkTest, ParkedConnectionIsAnsweredWhileItsWaitingThreadRunsABlockingHandler) {
  // One waiting thread at most: the one that answered A waits on the set, then takes B's request,
  // whose handler blocks until A has its next answer.
  std::mutex mu;
  std::condition_variable cv;
  bool started = false, release = false;
  Router mux;
  mux.handle("/fast", [](ResponseWriter& w, Request&) { (void)w.write("fast"); });
  mux.handle("/slow", [&](ResponseWriter& w, Request&) {
    std::unique_lock lk(mu);
    started = true;
    cv.notify_all();
    cv.wait_for(lk, 30s, [&] { return release; });
    (void)w.write("slow");
  });
  ServerOptions o;
  o.ioThreads = 1;
  testing::LocalServer s(mux.handler(), o);
  Conn a(s.port);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    {
      std::lock_guard lk(mu);
      started = release = false;
    }
    auto first = a.roundTrip(request("GET", "/fast"));
    ASSERT_TRUE(first);
    Conn b(s.port);
    ASSERT_TRUE(b.send(request("GET", "/slow")));
    {
      std::unique_lock lk(mu);
      ASSERT_TRUE(cv.wait_for(lk, 10s, [&] { return started; }));
    }
    ASSERT_TRUE(a.send(request("GET", "/fast")));
    auto next = a.read(false, 5000);
    {
      std::lock_guard lk(mu);
      release = true;
      cv.notify_all();
    }
    ASSERT_TRUE(next) << "the parked connection's request was left waiting";
    EXPECT_EQ(next->body, "fast");
    auto slow = b.read();
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->body, "slow");
  }
}

TEST(ParkTest, IdleLimitHoldsForAConnectionParkedBesideBusyOnes) {
  ServerOptions o;
  o.ioThreads = 1;
  o.idleTimeout = 200ms;
  testing::LocalServer s([](ResponseWriter& w, Request&) { (void)w.write("ok"); }, o);
  Conn idle(s.port);
  ASSERT_TRUE(idle.roundTrip(request("GET", "/")));
  // Another connection keeps the waiting thread busy all along.
  Conn busy(s.port);
  bool closed = false;
  auto until = std::chrono::steady_clock::now() + 20s;
  while (!closed && std::chrono::steady_clock::now() < until) {
    auto a = busy.roundTrip(request("GET", "/"));
    ASSERT_TRUE(a);
    closed = idle.closedByPeer(0);
  }
  EXPECT_TRUE(closed) << "the idle connection was never closed";
}

}  // namespace
}  // namespace tessary::web
