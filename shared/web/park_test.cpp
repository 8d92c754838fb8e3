#include <gtest/gtest.h>

#include <chrono>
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
  testing::HeldHandler held;
  Router mux;
  mux.handle("/fast", [](ResponseWriter& w, Request&) { (void)w.write("fast"); });
  mux.handle("/slow", held.handler());
  ServerOptions o;
  o.ioThreads = 1;
  testing::LocalServer s(mux.handler(), o);
  Conn a(s.port);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    held.reset();
    auto first = a.roundTrip(request("GET", "/fast"));
    ASSERT_TRUE(first);
    Conn b(s.port);
    ASSERT_TRUE(b.send(request("GET", "/slow")));
    ASSERT_TRUE(held.waitStarted(10s));
    ASSERT_TRUE(a.send(request("GET", "/fast")));
    auto next = a.read(false, 5000);
    held.release();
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
