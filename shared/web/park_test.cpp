#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "shared/web/conn.h"
#include "shared/web/router.h"
#include "shared/web/testsupport.h"

// Kept-alive connections waiting in the park's sets: none is left without a thread to take its
// next request, and none stays there past its idle limit.

namespace tessary::web {
namespace {

using namespace std::chrono_literals;
using testing::Conn;
using testing::request;

// A connection as the set sees it: an id and a socket.
struct StubConn final : ConnBase {
  explicit StubConn(uint64_t id) : ConnBase(ConnParts{nullptr, std::make_shared<Registry>(), id, nullptr, {}}) {}
  void start() override {}
  void closeIfIdle() override {}
  void forceClose() override {}
  Result<size_t> readBody(char*, size_t) override { return size_t{0}; }
  bool next(Work&) override { return false; }
  Status writeSync(Parts) override { return ok(); }
  bool finish(Parts, bool) override { return false; }
  void abort() override {}
};

TEST(ParkTest, BytesThatCameWhileTheConnectionWasServedAreReadWhenItIsParkedAgain) {
  // The socket stays in the set, edge-triggered, while its connection is out: the edge of bytes
  // that come meanwhile is seen once, by whoever waits, and must not be lost.
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ParkSet set;
  auto c = std::make_shared<StubConn>(1);
  std::vector<std::shared_ptr<ConnBase>> evicted;
  ASSERT_EQ(set.park(c, sv[0]), ParkSet::Parked::Wait);
  ASSERT_EQ(::write(sv[1], "a", 1), 1);
  auto got = set.wait(0, 5s, evicted);
  ASSERT_EQ(got.conn, c) << "the parked connection's bytes woke nobody";
  // Out now (its thread serves it); its next request comes and another thread waits meanwhile.
  char b;
  ASSERT_EQ(::read(sv[0], &b, 1), 1);
  ASSERT_EQ(::write(sv[1], "b", 1), 1);
  set.join(0);
  got = set.wait(0, 50ms, evicted);
  EXPECT_EQ(got.conn, nullptr);
  EXPECT_EQ(set.park(c, sv[0]), ParkSet::Parked::Ready) << "the request that came meanwhile would wait";
  // Read, it parks as before.
  ASSERT_EQ(::read(sv[0], &b, 1), 1);
  EXPECT_EQ(set.park(c, sv[0]), ParkSet::Parked::Wait);
  set.release(c->id);
  ::close(sv[0]);
  ::close(sv[1]);
}

TEST(ParkTest, OneWaitTakesEveryReadyConnectionAndHandsTheRestOn) {
  int sv[3][2];
  ParkSet set;
  set.setMaxWaiters(1);
  std::vector<std::shared_ptr<StubConn>> conns;
  std::vector<std::shared_ptr<ConnBase>> evicted;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv[i]), 0);
    conns.push_back(std::make_shared<StubConn>(i + 1));
    auto p = set.park(conns.back(), sv[i][0]);
    EXPECT_EQ(p, i == 0 ? ParkSet::Parked::Wait : ParkSet::Parked::Leave);
  }
  for (auto& s : sv) ASSERT_EQ(::write(s[1], "x", 1), 1);
  auto first = set.wait(0, 5s, evicted);
  ASSERT_NE(first.conn, nullptr);
  std::set<ConnBase*> seen{first.conn.get()};
  // The other two wait taken for the set's next wait, which the thread that served the first comes
  // back for.
  for (int k = 0; k < 2; ++k) {
    set.join(0);
    first = set.wait(0, 5s, evicted);
    ASSERT_NE(first.conn, nullptr) << "a ready connection was left without a thread";
    seen.insert(first.conn.get());
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_TRUE(evicted.empty());
  for (auto& c : conns) set.release(c->id);
  for (auto& s : sv) ::close(s[0]), ::close(s[1]);
}

// A server whose "/fast" answers at once and whose "/slow" waits in held until released.
struct FastAndSlow {
  explicit FastAndSlow(unsigned ioThreads) {
    mux.handle("/fast", [](ResponseWriter& w, Request&) { (void)w.write("fast"); });
    mux.handle("/slow", held.handler());
    ServerOptions o;
    o.ioThreads = ioThreads;
    server = std::make_unique<testing::LocalServer>(mux.handler(), o);
  }
  testing::HeldHandler held;
  Router mux;
  std::unique_ptr<testing::LocalServer> server;
};

TEST(ParkTest, ParkedConnectionIsAnsweredWhileItsWaitingThreadRunsABlockingHandler) {
  // One waiting thread at most: the one that answered A waits on the set, then takes B's request,
  // whose handler blocks until A has its next answer.
  FastAndSlow f(1);
  auto& held = f.held;
  auto& s = *f.server;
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

TEST(ParkTest, SlowRequestHoldsUpNoOtherKeptAliveConnection) {
  // Eight kept-alive connections over the sets, so the slow one shares its set (and at times the
  // batch its waiter took) with others: they are answered while its handler still runs.
  FastAndSlow f(4);
  auto& held = f.held;
  auto& s = *f.server;
  std::vector<std::unique_ptr<Conn>> conns;
  for (int i = 0; i < 8; ++i) {
    conns.push_back(std::make_unique<Conn>(s.port));
    ASSERT_TRUE(conns.back()->roundTrip(request("GET", "/fast")));
  }
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    held.reset();
    Conn& slow = *conns[round % 8];
    ASSERT_TRUE(slow.send(request("GET", "/slow")));
    for (auto& c : conns) {
      if (c.get() != &slow) {
        ASSERT_TRUE(c->send(request("GET", "/fast")));
      }
    }
    ASSERT_TRUE(held.waitStarted(10s));
    for (int k = 0; k < 3; ++k) {
      for (auto& c : conns) {
        if (c.get() == &slow) continue;
        if (k > 0) {
          ASSERT_TRUE(c->send(request("GET", "/fast")));
        }
        auto a = c->read(false, 10000);
        ASSERT_TRUE(a) << "a request waited for the slow one";
        EXPECT_EQ(a->body, "fast");
      }
    }
    held.release();
    auto a = slow.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->body, "slow");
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
