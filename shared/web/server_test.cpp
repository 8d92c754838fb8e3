/*
 * Runs real servers inside the test process and checks what a client sees over TCP: statuses,
 * headers, bodies and whether the connection stays open. Most tests build a router, start a server
 * on it and send raw requests through a client connection; two work on the server class directly
 * to open, close and break listeners. Handlers run on the server's threads, so whatever they share
 * with the test thread goes through a mutex, an atomic or the order of request and answer.
 * Connections are often reused on purpose, since a wrongly framed answer shows up as a wrong next
 * answer.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "shared/web/router.h"
#include "shared/web/server.h"
#include "shared/web/testsupport.h"

namespace tessary::web {
namespace {

using testing::Conn;
using testing::LocalServer;
using testing::request;
using namespace std::chrono_literals;

// One router with the routes the cases below need.
struct Fixture {
  Router mux;
  std::string lastPeer;
  Fixture() {
    // The trailing slash makes this a subtree: the cases below expect /admin/deep/x to land here
    // and a bare /admin to be redirected to /admin/.
    mux.handle("/admin/", [](ResponseWriter& w, Request&) { (void)w.write("admin"); });
    mux.handle("/plain", [](ResponseWriter& w, Request&) { (void)w.write("hello"); });
    mux.handle("/typed", [](ResponseWriter& w, Request&) {
      // Set before the first write, and it must win over the text/plain type that /plain gets
      // without asking for one.
      w.header().set("Content-Type", "application/json");
      (void)w.write("{}");
    });
    mux.handle("/empty", [](ResponseWriter& w, Request&) { w.writeHeader(204); });
    // The answer reports the cookies the client sent, even though setCookie has already queued a
    // new sid: a request with sid=abc gets "abc" in the body and "new" only in Set-Cookie.
    mux.handle("/cookies", [](ResponseWriter& w, Request& r) {
      setCookie(w, Cookie{.name = "sid", .value = "new", .path = "/", .httpOnly = true});
      (void)w.write(r.cookie("sid").value_or("-") + "|" + r.cookie("other").value_or("-"));
    });
    mux.handle("/upload", [](ResponseWriter& w, Request& r) {
      // The cap has to be in place before readAll. A body of exactly 100 bytes passes; the 101st
      // makes readAll fail with ErrTooBig, which becomes 413, while any other read error becomes
      // 400.
      r.limitBody(100);
      auto body = r.readAll();
      if (!body) return error(w, body.error().message(), body.error().is(ErrTooBig) ? 413 : 400);
      (void)w.write("got " + std::to_string(body->size()));
    });
    mux.handle("/big", [](ResponseWriter& w, Request&) {
      // Five writes of 100000 bytes make 500000 with no Content-Length set, so the server has to
      // frame an answer whose length it was not told.
      std::string chunk(100000, 'b');
      for (int i = 0; i < 5; ++i) (void)w.write(chunk);
    });
    mux.handle("/peer", [](ResponseWriter& w, Request& r) {
      (void)w.write(r.peer ? r.peer->str() + " " + (r.peer->loopback() ? "loopback" : "remote") : "none");
    });
  }
};

TEST(ServerTest, AnswersLikeTheMuxModel) {
  Fixture f;
  LocalServer s(f.mux.handler());
  ASSERT_NE(s.port, 0);
  Conn c(s.port);  // one keep-alive connection for every case
  // A null header or body means that part of the answer is not compared, while an empty body
  // string demands that nothing came.
  struct Case {
    std::string method, target;
    int status;
    const char* header;
    const char* value;
    const char* body;
  };
  const Case cases[] = {
      {"GET", "/plain", 200, "Content-Type", "text/plain; charset=utf-8", "hello"},
      {"GET", "/typed", 200, "Content-Type", "application/json", "{}"},
      {"GET", "/nothing", 404, "Content-Type", "text/plain; charset=utf-8", "404 page not found\n"},
      {"GET", "//plain?a=1", 301, "Location", "/plain?a=1", nullptr},
      {"GET", "/x/../plain", 301, "Location", "/plain", nullptr},
      {"GET", "/admin", 301, "Location", "/admin/", nullptr},
      {"GET", "/admin/deep/x", 200, nullptr, nullptr, "admin"},
      {"HEAD", "/plain", 200, "Content-Length", "5", ""},
      {"GET", "/empty", 204, nullptr, nullptr, ""},
      {"GET", "/peer", 200, nullptr, nullptr, "127.0.0.1 loopback"},
  };
  for (const Case& k : cases) {
    // The flag tells the client that no body follows a HEAD answer. Content-Length is still 5
    // there, so a client that went by it would wait for bytes that never come.
    auto a = c.roundTrip(request(k.method, k.target), k.method == "HEAD");
    ASSERT_TRUE(a) << k.target;
    EXPECT_EQ(a->status, k.status) << k.target;
    if (k.header) {
      EXPECT_EQ(a->headers.get(k.header), k.value) << k.target;
    }
    if (k.body) {
      EXPECT_EQ(a->body, k.body) << k.target;
    }
    // HTTP/1.1 keeps connections open by default, so no header is needed to say so; a "close" here
    // would also break the cases that follow on the same connection.
    EXPECT_FALSE(a->headers.has("Connection")) << k.target;
  }
  // A 204 has no body, so neither a length nor a default content type may be added to it.
  auto e = c.roundTrip(request("GET", "/empty"));
  EXPECT_FALSE(e->headers.has("Content-Length"));
  EXPECT_FALSE(e->headers.has("Content-Type"));
}

TEST(ServerTest, CookiesBothWays) {
  Fixture f;
  LocalServer s(f.mux.handler());
  Conn c(s.port);
  // One cookie is bare and one quoted; the quotes are not part of the value, so the handler sees
  // q.
  auto a = c.roundTrip(request("GET", "/cookies", "Cookie: sid=abc; other=\"q\"\r\n"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->body, "abc|q");
  EXPECT_EQ(a->headers.get("Set-Cookie"), "sid=new; Path=/; HttpOnly");
}

TEST(ServerTest, BodyCapRefusesOneByteMoreAndClosesTheConnection) {
  Fixture f;
  LocalServer s(f.mux.handler());
  {
    Conn c(s.port);
    auto a = c.roundTrip(request("POST", "/upload", "", std::string(100, 'x')));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->body, "got 100");
    EXPECT_FALSE(c.closedByPeer(200));  // kept alive
  }
  // Both framings carry 101 bytes. The chunk sizes are hexadecimal: 32 is 50 and 33 is 51, so each
  // chunk fits under the cap by itself and only a count kept across chunks notices the excess.
  for (bool chunked : {false, true}) {
    Conn c(s.port);
    std::string req = chunked
                          ? "POST /upload HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "32\r\n" +
                                std::string(50, 'x') + "\r\n33\r\n" + std::string(51, 'x') + "\r\n0\r\n\r\n"
                          : request("POST", "/upload", "", std::string(101, 'x'));
    auto a = c.roundTrip(req);
    ASSERT_TRUE(a) << chunked;
    EXPECT_EQ(a->status, 413) << chunked;
    EXPECT_EQ(a->body, "http: request body too large\n");
    EXPECT_EQ(a->headers.get("Connection"), "close");
    // A small body that a handler ignores is skipped and the connection kept, but a body over the
    // cap ends the connection even when it is a single byte too long.
    EXPECT_TRUE(c.closedByPeer()) << chunked;
  }
}

// A body comes to the handler whole and in order whatever its size and however it arrives, and
// what the client sent after it is the next request, also when one read brought both.
TEST(ServerTest, BodiesWholeAndTheNextRequestKept) {
  Router mux;
  mux.handle("/echo", [](ResponseWriter& w, Request& r) {
    auto body = r.readAll();
    if (!body) return error(w, body.error().message(), 400);
    (void)w.write(*body);
  });
  mux.handle("/plain", [](ResponseWriter& w, Request&) { (void)w.write("hello"); });
  LocalServer s(mux.handler());
  // The sizes run from a single byte to several hundred thousand, with 65536 and 65537 on either
  // side of a 64 KiB boundary.
  for (size_t size : {1, 3000, 5000, 65536, 65537, 300000}) {
    std::string body(size, '\0');
    // A period of 23 shares no factor with power-of-two block sizes, so a lost or repeated block
    // shows. Losing 4096 bytes, for example, shifts the letters after it by 2, since 4096 = 178 *
    // 23 + 2.
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 23);
    const std::string req = request("POST", "/echo", "", body);
    for (bool inTwo : {false, true}) {
      Conn c(s.port);
      if (inTwo) {
        // The head and part of the body, a pause, then the rest with the next request.
        size_t cut = req.size() - size / 2;
        // With size 3000 the second send starts with the last 1500 body bytes. With size 1, size /
        // 2 is 0, so the whole request goes first and the second send holds only the next request.
        ASSERT_TRUE(c.send(req.substr(0, cut)));
        // TCP keeps no message boundaries; the pause makes it likely that the server reads the
        // first part by itself.
        std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(c.send(req.substr(cut) + request("GET", "/plain")));
      } else {
        ASSERT_TRUE(c.send(req + request("GET", "/plain")));
      }
      auto a = c.read();
      ASSERT_TRUE(a) << size;
      EXPECT_EQ(a->status, 200) << size;
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing two bodies of up to 300000
      // bytes; the received size is printed instead.
      EXPECT_TRUE(a->body == body) << size << (inTwo ? " in two" : " in one") << ": " << a->body.size();
      auto next = c.read();
      ASSERT_TRUE(next) << size;
      EXPECT_EQ(next->body, "hello") << size;
    }
  }
}

// What a handler holds until its answer is on its way goes once the client can have the answer,
// and before the next request on the connection is served.
TEST(ServerTest, HeldUntilAnsweredGoesAfterTheAnswer) {
  std::promise<void> answered;
  std::shared_future<void> clientHasIt = answered.get_future().share();
  std::atomic<int> released{0};
  std::atomic<bool> afterTheAnswer{false};
  // The destructor does the checking. It waits until the test thread says it has read the answer,
  // so a server that dropped the object before sending would sit out the 10 s and record false.
  struct Held {
    std::shared_future<void> clientHasIt;
    std::atomic<bool>& afterTheAnswer;
    std::atomic<int>& released;
    ~Held() {
      // Stored before released goes up, so whoever sees the count at 1 also finds this result in
      // place.
      afterTheAnswer = clientHasIt.wait_for(10s) == std::future_status::ready;
      ++released;
    }
  };
  Router mux;
  mux.handle("/hold", [&](ResponseWriter& w, Request&) {
    w.holdUntilAnswered(std::make_shared<Held>(clientHasIt, afterTheAnswer, released));
    (void)w.write("saved");
  });
  mux.handle("/released", [&](ResponseWriter& w, Request&) { (void)w.write(std::to_string(released)); });
  LocalServer s(mux.handler());
  Conn c(s.port);
  // Both requests go out at once, so the second is already waiting while the first one's object is
  // still held; a server that started it too early would answer "0".
  ASSERT_TRUE(c.send(request("GET", "/hold") + request("GET", "/released")));
  auto a = c.read();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->body, "saved");
  // Only now may the destructor finish, which ties "after the answer" to the client having really
  // read "saved".
  answered.set_value();
  auto next = c.read();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "1");
  EXPECT_TRUE(afterTheAnswer);
}

TEST(ServerTest, StreamsLargeAnswersAndHeadHasNoBody) {
  Fixture f;
  LocalServer s(f.mux.handler());
  Conn c(s.port);
  auto a = c.roundTrip(request("GET", "/big"));
  ASSERT_TRUE(a);
  // Without a declared length the client needs chunk framing to find the end of the body and keep
  // using the connection.
  EXPECT_EQ(a->headers.get("Transfer-Encoding"), "chunked");
  EXPECT_EQ(a->body, std::string(500000, 'b'));
  auto h = c.roundTrip(request("HEAD", "/big"), true);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->status, 200);
  // The connection is still in step: nothing of a body followed the HEAD answer.
  auto next = c.roundTrip(request("GET", "/plain"));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "hello");
}

TEST(ServerTest, MalformedRequestsAndOversizedHeaders) {
  Fixture f;
  ServerOptions o;
  // The 5000-byte X value below exceeds this limit but would fit within the default of 65536, so
  // the 431 also shows that the option is honoured.
  o.maxHeaderBytes = 4096;
  LocalServer s(f.mux.handler(), o);
  struct Case {
    std::string req;
    int status;
  };
  const Case cases[] = {
      {"GET /plain HTTP/1.1\r\n\r\n", 400},           // no Host
      {"GET /%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400},  // bad escape
      {"GET /plain HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400},
      {"GET /plain HTTP/1.1\r\nHost: x\r\nhost: x\r\n\r\n", 400},  // even when they agree
      {"GET /plain HTTP/1.1\r\nHost: x\r\nX: " + std::string(5000, 'a') + "\r\n\r\n", 431},
  };
  // Each case needs its own connection, because the server closes it after refusing a request it
  // can't parse or accept.
  for (const Case& k : cases) {
    Conn c(s.port);
    auto a = c.roundTrip(k.req);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, k.status);
    EXPECT_TRUE(c.closedByPeer());
  }
}

// The limits the server keeps, each row with options that make its limit show at once. A row that
// waits for something that must not happen gives it a moment only; whatever must happen is waited
// for (the client's reads wait up to 10 s).
TEST(ServerTest, Limits) {
  std::mutex mu;
  std::condition_variable cv;
  // Written by a handler thread and read by the test thread, hence under mu. Empty means that no
  // /read has finished since the row began.
  std::optional<std::string> readResult;  // what the last /read saw
  Router mux;
  mux.handle("/plain", [](ResponseWriter& w, Request&) { (void)w.write("hello"); });
  mux.handle("/read", [&](ResponseWriter& w, Request& r) {
    auto body = r.readAll();
    {
      // The result is published before any answer is written, so a row can see why the read failed
      // even when the connection is ending and no answer reaches the client.
      std::lock_guard lk(mu);
      readResult = body ? "got " + std::to_string(body->size()) : body.error().message();
      cv.notify_all();
    }
    if (!body) return error(w, body.error().message(), 400);
    (void)w.write("got " + std::to_string(body->size()));
  });
  mux.handle("/ignore", [](ResponseWriter& w, Request&) { (void)w.write("ignored"); });
  mux.handle("/scrub", [](ResponseWriter& w, Request&) {
    w.header().set("X", "a\r\nY: b");
    (void)w.write("ok");
  });
  auto waitRead = [&]() -> std::string {
    std::unique_lock lk(mu);
    cv.wait_for(lk, 10s, [&] { return readResult.has_value(); });
    return readResult.value_or("(the handler never finished reading)");
  };
  // Turns a small setter into a full ServerOptions for a row; fields it leaves at zero keep the
  // built-in limits.
  auto opts = [](auto set) {
    ServerOptions o;
    set(o);
    return o;
  };

  struct Row {
    const char* name;
    ServerOptions opts;
    std::function<void(LocalServer&)> check;
  };
  const Row rows[] = {
      {"a header that stops coming ends the connection",
       opts([](ServerOptions& o) { o.readHeaderTimeout = 200ms; }),
       [](LocalServer& s) {
         Conn c(s.port);
         ASSERT_TRUE(c.send("GET /plain HTTP/1.1\r\nHost: x\r\n"));
         // The 10 s wait is shorter than the default header limit of 15 s, so the close can only
         // count if the 200 ms option was applied.
         EXPECT_TRUE(c.closedByPeer(10000));
       }},
      {"the header clock holds for a kept-alive connection's next request too",
       opts([](ServerOptions& o) { o.readHeaderTimeout = 200ms; }),
       [](LocalServer& s) {
         Conn c(s.port);
         ASSERT_TRUE(c.roundTrip(request("GET", "/plain")));
         ASSERT_TRUE(c.send("GET /plain HTTP/1.1\r\nHost: x\r\n"));
         EXPECT_TRUE(c.closedByPeer(10000));
       }},
      {"a body that stops coming fails the handler's read and ends the connection",
       opts([](ServerOptions& o) { o.readTimeout = 300ms; }),
       [&](LocalServer& s) {
         Conn c(s.port);
         ASSERT_TRUE(c.send("POST /read HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nab"));
         // Two of the ten announced bytes arrive, so readAll blocks until the 300 ms limit ends
         // it; the default of 600 s would outlast the wait.
         EXPECT_EQ(waitRead(), "i/o timeout");
         EXPECT_TRUE(c.closedByPeer(10000));
       }},
      {"connections over the cap wait until one closes", opts([](ServerOptions& o) { o.maxConnections = 2; }),
       [](LocalServer& s) {
         // Held by pointer so that the row can close this connection midway, while the others stay
         // open.
         auto first = std::make_unique<Conn>(s.port);
         Conn second(s.port);
         // The round trips make sure both connections are accepted and counted before the third
         // one arrives.
         ASSERT_TRUE(first->roundTrip(request("GET", "/plain")));
         ASSERT_TRUE(second.roundTrip(request("GET", "/plain")));
         Conn third(s.port);  // taken into the listen queue by the kernel
         ASSERT_TRUE(third.send(request("GET", "/plain")));
         EXPECT_FALSE(third.read(false, 300)) << "answered beyond the cap";
         EXPECT_EQ(s.server.stats().connections, 2u);
         // Closing one connection drops the count below the cap, which makes the server resume its
         // paused listener and take the third from the queue, its request already sent.
         first.reset();
         auto a = third.read();
         ASSERT_TRUE(a);
         EXPECT_EQ(a->body, "hello");
       }},
      {"a small unread body is skipped and the connection kept",
       {},
       [](LocalServer& s) {
         Conn c(s.port);
         auto a = c.roundTrip(request("POST", "/ignore", "", std::string(1000, 'x')));
         ASSERT_TRUE(a);
         EXPECT_EQ(a->body, "ignored");
         auto next = c.roundTrip(request("GET", "/plain"));
         ASSERT_TRUE(next);
         EXPECT_EQ(next->body, "hello");
       }},
      {"a large unread body is not read to its end: the connection closes",
       {},
       [](LocalServer& s) {
         Conn c(s.port);
         // 4 << 20 is 4194304 bytes. The answer must still reach the client although the server
         // stops reading long before the body's end.
         auto a = c.roundTrip(request("POST", "/ignore", "", std::string(4 << 20, 'x')));
         ASSERT_TRUE(a);
         EXPECT_EQ(a->body, "ignored");
         EXPECT_TRUE(c.closedByPeer(10000));
       }},
      {"100-continue comes when the handler reads the body",
       {},
       [&](LocalServer& s) {
         Conn c(s.port);
         ASSERT_TRUE(
             c.send("POST /read HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n"));
         auto interim = c.read();
         ASSERT_TRUE(interim);
         EXPECT_EQ(interim->status, 100);
         // The body goes out only after the interim answer, as the handler is blocked in readAll
         // until then.
         ASSERT_TRUE(c.send("hello"));
         auto a = c.read();
         ASSERT_TRUE(a);
         EXPECT_EQ(a->status, 200);
         EXPECT_EQ(a->body, "got 5");
       }},
      {"no 100-continue when the handler answers without the body",
       {},
       [](LocalServer& s) {
         Conn c(s.port);
         ASSERT_TRUE(
             c.send("POST /ignore HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n"));
         // The first thing read must be the final answer; a stray interim one would show up here
         // as status 100.
         auto a = c.read();
         ASSERT_TRUE(a);
         EXPECT_EQ(a->status, 200);
         EXPECT_EQ(a->body, "ignored");
       }},
      {"line breaks in a header value set by a handler start no header of their own",
       {},
       [](LocalServer& s) {
         auto a = Conn(s.port).roundTrip(request("GET", "/scrub"));
         ASSERT_TRUE(a);
         // CR and LF each turn into a space, which is why there are two between "a" and "Y".
         EXPECT_EQ(a->headers.get("X"), "a  Y: b");
         EXPECT_FALSE(a->headers.has("Y"));
         EXPECT_EQ(a->body, "ok");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    {
      // A result left by an earlier row would satisfy waitRead at once and hide a read that never
      // finished.
      std::lock_guard lk(mu);
      readResult.reset();
    }
    LocalServer s(mux.handler(), row.opts);
    ASSERT_NE(s.port, 0);
    // A failed ASSERT inside check returns from that lambda only, so the remaining rows still run.
    row.check(s);
  }
}

TEST(ServerTest, ListenersOpenAndCloseWhileRunning) {
  Fixture f;
  Server srv(f.mux.handler());
  auto a = srv.listen("127.0.0.1:0");
  ASSERT_TRUE(a);
  uint16_t port = srv.port(*a);
  ASSERT_TRUE(srv.serve(*a));

  // A port held elsewhere is reported by listen, before anything is served.
  int other = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(other, 1), 0);
  // The bind above asked for port 0, so the number the kernel chose has to be read back before it
  // can be tried.
  getsockname(other, reinterpret_cast<sockaddr*>(&sa), &len);
  auto held = srv.listen("127.0.0.1:" + std::to_string(ntohs(sa.sin_port)));
  ASSERT_FALSE(held);
  EXPECT_TRUE(held.error().is(ErrBusy));
  ::close(other);

  auto b = srv.listen("127.0.0.1:0");
  ASSERT_TRUE(b);
  ASSERT_TRUE(srv.serve(*b));
  Conn idle(port);
  // Completing a request first leaves the connection accepted, registered and idle, the state
  // closeListener is expected to end.
  ASSERT_TRUE(idle.roundTrip(request("GET", "/plain")));
  ASSERT_TRUE(srv.closeListener(*a));
  EXPECT_TRUE(idle.closedByPeer());  // its idle connections go with it
  // No retry is needed: closeListener returns only after the acceptor has been closed on its
  // strand.
  EXPECT_FALSE(Conn(port).ok());
  EXPECT_TRUE(Conn(srv.port(*b)).roundTrip(request("GET", "/plain")));  // the other one goes on

  auto again = srv.listen("127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(again) << again.error().message();
  ASSERT_TRUE(srv.serve(*again));
  auto r = Conn(port).roundTrip(request("GET", "/plain"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "hello");
}

// The listening socket of this process bound to port, found through its descriptors.
int listeningFd(uint16_t port) {
  // Starts past the three standard streams. Numbers that are not open sockets make getsockname
  // fail and are passed over; a listener at 1024 or above is not found and gives -1.
  for (int fd = 3; fd < 1024; ++fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int listening = 0;
    socklen_t ll = sizeof listening;
    // Connections accepted on a port share its local port number, so SO_ACCEPTCONN is what tells
    // the listening socket from them.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0 && sa.sin_family == AF_INET &&
        ntohs(sa.sin_port) == port && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &ll) == 0 &&
        listening)
      return fd;
  }
  return -1;
}

TEST(ServerTest, WaitEndsWithTheListener) {
  Fixture f;
  Server srv(f.mux.handler());
  // Closed: wait answers ok.
  auto a = srv.listen("127.0.0.1:0");
  ASSERT_TRUE(a);
  ASSERT_TRUE(srv.serve(*a));
  auto closed = std::async(std::launch::async, [&] { return srv.wait(*a); });
  // Shows that wait really blocks, and gives its thread time to look the listener up:
  // closeListener removes the id, and a wait that began after that would answer ErrNotFound
  // instead of ok.
  EXPECT_EQ(closed.wait_for(50ms), std::future_status::timeout);
  ASSERT_TRUE(srv.closeListener(*a));
  EXPECT_TRUE(closed.get());

  // A listening socket that breaks under the server ends the wait with the failure.
  auto b = srv.listen("127.0.0.1:0");
  ASSERT_TRUE(b);
  ASSERT_TRUE(srv.serve(*b));
  int fd = listeningFd(srv.port(*b));
  ASSERT_GE(fd, 0);
  auto broken = std::async(std::launch::async, [&] { return srv.wait(*b); });
  // Shutting the socket down makes the pending accept fail while the descriptor stays open and
  // owned by the server. On Linux the error is EINVAL, which is not among those the server
  // retries, so the listener ends with a failure.
  ASSERT_EQ(::shutdown(fd, SHUT_RDWR), 0);
  // A future from std::async blocks in its destructor until the thread is done, so leaving the
  // test with wait still running would hang it; closing the listener first ends that wait.
  if (broken.wait_for(10s) != std::future_status::ready) {
    (void)srv.closeListener(*b);  // lets the waiting thread go
    FAIL() << "wait went on after the listening socket broke";
  }
  auto st = broken.get();
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("accept on port"), std::string::npos) << st.error().message();
}

TEST(ServerTest, AbortDropsTheConnectionAndFailuresAnswer500) {
  Router mux;
  mux.handle("/abort", [](ResponseWriter&, Request&) { throw AbortHandler{}; });
  mux.handle("/throw", [](ResponseWriter&, Request&) { throw std::runtime_error("boom"); });
  std::string reported;
  // The reporter is global and refers to a local string. It runs before the 500 is produced, so
  // once the client has the answer the string is complete.
  setFailureReporter(
      [&](const Request& r, std::string_view what) { reported = r.path + " " + std::string(what); });
  LocalServer s(mux.handler());
  {
    Conn c(s.port);
    // AbortHandler drops the connection without any answer and without a report, so the client
    // gets nothing to parse.
    EXPECT_FALSE(c.roundTrip(request("GET", "/abort")));
  }
  Conn c(s.port);
  auto a = c.roundTrip(request("GET", "/throw"));
  // Cleared before the assertions, since a failed ASSERT_TRUE returns at once and would leave the
  // global reporter pointing at a string that is gone.
  setFailureReporter(nullptr);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 500);
  EXPECT_EQ(reported, "/throw boom");
}

}  // namespace
}  // namespace tessary::web
