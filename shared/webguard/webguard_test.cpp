/*
 * Tests the guard around a small router, partly in process with a Recorder and partly over real
 * connections to a LocalServer. The fixture's routes each end in a different way: success, an
 * exception, a failure after output has begun, an over-long body or a deliberate abort. Tests that
 * read the crash log call CrashLog first, because its path is process-wide and would otherwise be
 * the one an earlier test left. The tests at the end check the limits and the tunnel headers
 * without the fixture.
 */
#include "shared/webguard/webguard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shared/core/clock.h"
#include "shared/web/recorder.h"
#include "shared/web/router.h"
#include "shared/web/testsupport.h"
#include "tests/support/files.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::webguard {

// Outside the anonymous namespace so that the stack can name it (from the symbol table).
[[gnu::noinline]] void failingLookup(int depth) {
  // From /boom the depth runs 3, 2, 1, 0 and the last call throws, so the throw lies well below
  // the handler.
  if (depth > 0) return failingLookup(depth - 1);
  throw std::runtime_error("the map is gone");
}

namespace {

using web::testing::Conn;
using web::testing::request;

using tessary::testing::readFile;

struct GuardTest : ::testing::Test {
  tessary::testing::TempDir tmp;
  // Members are initialized in the order declared: dir needs tmp, and log needs dir.
  std::filesystem::path dir = tmp.path();
  std::filesystem::path log = dir / "crash.log";
  web::Router mux;
  void SetUp() override {
    std::filesystem::create_directories(dir);
    mux.handle("/ok", [](web::ResponseWriter& w, web::Request&) { (void)w.write("ok"); });
    mux.handle("/boom", [](web::ResponseWriter&, web::Request&) { failingLookup(3); });
    mux.handle("/half", [](web::ResponseWriter& w, web::Request&) {
      (void)w.write("begun ");
      // Not a std::exception, so it takes the guard's last catch, and it comes after output has
      // begun.
      throw 42;
    });
    mux.handle("/echo", [](web::ResponseWriter& w, web::Request& r) {
      auto b = r.readAll();
      // Reading past the guard's limit comes back as an error value, not an exception, so the
      // handler answers 413 itself.
      if (!b) return web::error(w, b.error().message(), 413);
      (void)w.write(std::to_string(b->size()));
    });
    mux.handle("/abort", [](web::ResponseWriter&, web::Request&) { throw web::AbortHandler{}; });
  }
};

TEST_F(GuardTest, SecurityHeadersAndStaticTypes) {
  // Catches each path without a route of its own; /own.js first sets a type to show what the 404
  // helper does with it.
  mux.handle("/", [](web::ResponseWriter& w, web::Request& r) {
    if (r.path == "/own.js") w.header().set("Content-Type", "text/x-own");
    web::notFound(w, r);
  });
  auto guarded = Wrap(mux.handler(), kBodyLimit);
  struct Case {
    const char* path;
    const char* type;  // nullptr: the guard sets none (the answer's own type shows)
  };
  // The rows cover upper-case extensions, the lower-case /api/ prefix, a dot in a folder name
  // only, and a last extension that isn't on the guard's list.
  const Case cases[] = {
      {"/app.JS", "text/javascript; charset=utf-8"},
      {"/api/list.json", nullptr},
      {"/API/list.json", "application/json"},
      {"/", nullptr},
      {"/report", nullptr},
      {"/a.b/c", nullptr},
      {"/x.tar.gz", nullptr},
      {"/m.webmanifest", "application/manifest+json"},
      {"/own.js", "text/x-own"},
  };
  for (const Case& c : cases) {
    web::Request r = web::Request::make("GET", c.path);
    web::Recorder rec;
    web::Headers& h = rec.header();
    guarded(rec, r);
    // The 404 helper sets its own type, so look at what the guard left before the handler ran.
    web::Request r2 = web::Request::make("GET", c.path);
    web::Recorder probe;
    // An empty handler changes nothing, so the probe holds just what the guard set.
    Wrap([](web::ResponseWriter&, web::Request&) {}, kBodyLimit)(probe, r2);
    // For /own.js the guard itself gives the script type; text/x-own comes from the handler, so
    // the row can't be compared here.
    if (c.type && std::string(c.path) != "/own.js") {
      EXPECT_EQ(probe.headers().get("Content-Type"), c.type) << c.path;
    }
    if (!c.type) {
      EXPECT_FALSE(probe.headers().has("Content-Type")) << c.path;
    }
    if (std::string(c.path) == "/own.js") {
      // The helper replaces even a type the handler has set.
      EXPECT_EQ(h.get("Content-Type"), "text/plain; charset=utf-8");
    }
    EXPECT_EQ(rec.headers().get("X-Frame-Options"), "SAMEORIGIN") << c.path;
    EXPECT_EQ(rec.headers().get("Content-Security-Policy"), "frame-ancestors 'self'") << c.path;
    EXPECT_EQ(rec.headers().get("X-Content-Type-Options"), "nosniff") << c.path;
    EXPECT_EQ(rec.headers().get("Referrer-Policy"), "same-origin") << c.path;
  }
}

TEST_F(GuardTest, FailureGoesToTheCrashLogAndTheClientGets500) {
  CrashLog(log.string());
  web::testing::LocalServer s(Wrap(mux.handler(), kBodyLimit));
  Conn c(s.port);
  // The query is sent to show that the log entry names only the path.
  auto a = c.roundTrip(request("GET", "/boom?x=1"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 500);
  EXPECT_EQ(a->body, "something went wrong - it's in the program's crash log\n");
  EXPECT_EQ(a->headers.get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(a->headers.get("X-Frame-Options"), "SAMEORIGIN");
  // The program goes on serving, on the same connection.
  EXPECT_EQ(c.roundTrip(request("GET", "/ok"))->body, "ok");

  std::string text = readFile(log);
  // The two leading spaces are the end of the date stamp, so the request text follows it directly.
  EXPECT_NE(text.find("  request GET /boom failed: the map is gone\r\n"), std::string::npos) << text;
  // The stack is the one of the throw, naming the function that failed.
  EXPECT_NE(text.find("failingLookup"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\r\n"));
  // Frames are joined by CR LF as well, so no bare LF may appear anywhere in the entry.
  for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
    ASSERT_EQ(text[i - 1], '\r') << "line ending at " << i;
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  // Owner only, since entries hold request paths and error texts.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // An answer already begun gets the text at the end of its body; a non-standard failure is named.
  auto half = Conn(s.port).roundTrip(request("GET", "/half"));
  ASSERT_TRUE(half);
  // The status had gone out with the first bytes and can't be changed to 500 any more.
  EXPECT_EQ(half->status, 200);
  EXPECT_EQ(half->body, "begun something went wrong - it's in the program's crash log\n");
  // The name is the demangled type of the thrown 42.
  EXPECT_NE(readFile(log).find("request GET /half failed: int\r\n"), std::string::npos);

  // Abandoning an answer is not a failure: no entry, no answer.
  size_t before = readFile(log).size();
  // The guard rethrows the abort, and the server drops the connection without an answer.
  EXPECT_FALSE(Conn(s.port).roundTrip(request("GET", "/abort")));
  EXPECT_EQ(readFile(log).size(), before);
}

// Entries are stamped with the injected clock's local time.
TEST_F(GuardTest, CrashLogStampsFollowTheClock) {
  CrashLog(log.string());
  // The expected text below is made with localtime_r too, so the test holds in any time zone.
  FakeClock at(std::chrono::system_clock::from_time_t(1'700'000'000));
  ScopedClock fixed(at);
  logCrash("stamped");
  std::time_t t = 1'700'000'000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char want[32];
  std::strftime(want, sizeof want, "%Y-%m-%d %H:%M:%S  stamped\r\n", &tm);
  // Comparing the whole file also shows that CrashLog itself writes nothing and that the entry is
  // the only one.
  EXPECT_EQ(readFile(log), want);
}

TEST_F(GuardTest, ConcurrentFailuresGiveWholeEntries) {
  CrashLog(log.string());
  web::testing::LocalServer s(Wrap(mux.handler(), kBodyLimit));
  std::vector<std::thread> ts;
  // Each thread has its own connection, so the failures can overlap on the server.
  for (int i = 0; i < 8; ++i) ts.emplace_back([&] { Conn(s.port).roundTrip(request("GET", "/boom")); });
  // The guard logs before it answers, so once the threads have their answers all entries are in
  // the file.
  for (auto& t : ts) t.join();
  std::string text = readFile(log);
  size_t entries = 0;
  for (size_t i = 0; (i = text.find("request GET /boom failed", i)) != std::string::npos; ++i) {
    ++entries;
    // Each entry starts a line of its own with its date.
    ASSERT_GE(i, 21u);
    // The stamp has 19 characters and two spaces follow, so the first entry's text starts at 21.
    // For a later one, i - 23 is where the CR LF ending the previous entry must stand.
    EXPECT_EQ(text.substr(i - 2, 2), "  ");
    EXPECT_TRUE(i == 21 || text.substr(i - 23, 2) == "\r\n") << text.substr(i - 23, 40);
  }
  EXPECT_EQ(entries, 8u);
}

TEST_F(GuardTest, WithoutCrashLogTheEntryGoesToStandardError) {
  // An empty path leaves logCrash no file to open, so it writes to descriptor 2, which the capture
  // redirects.
  CrashLog("");
  ::testing::internal::CaptureStderr();
  // Run without a server, so the entry is written before the capture is read.
  web::Recorder rec = tessary::testing::callInProcess(Wrap(mux.handler(), kBodyLimit), "POST", "/boom", {});
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(rec.status(), 500);
  EXPECT_NE(err.find("request POST /boom failed: the map is gone"), std::string::npos) << err;
}

TEST_F(GuardTest, BodyLimit) {
  const int64_t limit = 1000;
  web::testing::LocalServer s(Wrap(mux.handler(), limit));
  struct Case {
    size_t size;
    int status;
    bool closed;
  };
  // The limit is inclusive: 1000 bytes pass and leave the connection open, while 1001 get 413 and
  // the server closes it.
  for (const Case& c : {Case{1000, 200, false}, Case{1001, 413, true}}) {
    Conn conn(s.port);
    auto a = conn.roundTrip(request("POST", "/echo", "", std::string(c.size, 'x')));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, c.status) << c.size;
    EXPECT_EQ(conn.closedByPeer(300), c.closed) << c.size;
  }
}

TEST(TimeoutsTest, FillsOnlyWhatIsUnset) {
  using namespace std::chrono_literals;
  web::ServerOptions o;
  // Differs from the built-in 15 s, so an overwrite would show; the second, untouched options
  // object proves that default.
  o.readHeaderTimeout = 10s;
  Timeouts(o);
  EXPECT_EQ(o.readHeaderTimeout, 10s);
  EXPECT_EQ(o.readTimeout, 600s);
  EXPECT_EQ(o.writeTimeout, 600s);
  EXPECT_EQ(o.idleTimeout, 120s);
  EXPECT_EQ(o.maxHeaderBytes, 65536u);
  web::ServerOptions none;
  Timeouts(none);
  EXPECT_EQ(none.readHeaderTimeout, 15s);
}

TEST(ProxiedTest, TunnelHeaders) {
  // Header names match in any case, as the CF-Connecting-IP row shows. An empty value doesn't
  // count, and X-Forwarded-For isn't taken as a sign of a tunnel.
  for (auto [name, value, want] : {std::tuple{"Cf-Ray", "x", true},
                                   {"CF-Connecting-IP", "1.2.3.4", true},
                                   {"Tailscale-Funnel-Request", "?1", true},
                                   {"Cf-Ray", "", false},
                                   {"X-Forwarded-For", "1.2.3.4", false}}) {
    web::Request r = web::Request::make("GET", "/");
    r.headers.add(name, value);
    EXPECT_EQ(Proxied(r), want) << name;
  }
}

}  // namespace
}  // namespace tessary::webguard
