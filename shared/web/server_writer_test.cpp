/*
 * Runs ServerWriter against a sink that collects bytes in memory and compares the exact text it
 * would put on a connection. A table of handlers covers the ways an answer can be framed, and a
 * second test follows held bytes by address and by lifetime. In both, the handler's calls come
 * first and finish() then pushes out what is still buffered or held, so the wire is compared only
 * after it. The Date line changes with the clock and is cut out before comparing.
 */
#include "shared/web/server_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace tessary::web {
namespace {

// Takes the bytes an answer sends in place of a connection.
struct FakeSink : AnswerSink {
  // Pieces from writeSync and finish land here in call order, so a test can't tell from it how
  // many writes an answer took.
  std::string wire;
  bool finished = false, keptAlive = false, aborted = false;
  Status writeSync(Parts parts) override {
    for (auto p : parts) wire += p;
    return ok();
  }
  bool finish(Parts parts, bool keepAlive) override {
    for (auto p : parts) wire += p;
    finished = true;
    keptAlive = keepAlive;
    return keepAlive;
  }
  void abort() override { aborted = true; }
};

// The wire without its Date line, which every answer has; "" when it lacks one.
std::string withoutDate(std::string wire) {
  size_t at = wire.find("\r\nDate: ");
  if (at == std::string::npos) return "";
  // Searching from at + 2 skips the line break before Date and finds the one that ends it. That
  // one stays, so the neighbouring lines remain separated.
  size_t end = wire.find("\r\n", at + 2);
  return wire.erase(at, end - at);
}

TEST(ServerWriterTest, FramesAnswersForTheWire) {
  struct Case {
    const char* name;
    const char* method;
    // Major and minor digits together: 11 is HTTP/1.1, 10 is HTTP/1.0. Below 11 the writer can't
    // use chunks.
    int version;
    std::function<void(ServerWriter&)> handler;
    std::string wire;
    bool keptAlive;
  };
  // Must stay at or above the writer's 64 * 1024 = 65536 byte limit, or the answer would be
  // buffered and get a Content-Length. 70000 is 11170 in hex, the chunk size expected below.
  std::string big(70000, 'b');
  // The writer adds this itself once body bytes were written without a type. It is appended after
  // the handler's own headers, so header order matters in the expected text.
  const std::string text = "Content-Type: text/plain; charset=utf-8\r\n";
  const Case cases[] = {
      {"a short answer gets its length", "GET", 11, [](ServerWriter& w) { (void)w.write("hello"); },
       "HTTP/1.1 200 OK\r\n" + text + "Content-Length: 5\r\n\r\nhello", true},
      {"HEAD: the length without the body", "HEAD", 11, [](ServerWriter& w) { (void)w.write("hello"); },
       "HTTP/1.1 200 OK\r\n" + text + "Content-Length: 5\r\n\r\n", true},
      {"a long answer goes out in chunks", "GET", 11, [&](ServerWriter& w) { (void)w.write(big); },
       "HTTP/1.1 200 OK\r\n" + text + "Transfer-Encoding: chunked\r\n\r\n11170\r\n" + big + "\r\n0\r\n\r\n",
       true},
      {"a long answer to HTTP/1.0 ends with the connection", "GET", 10,
       [&](ServerWriter& w) { (void)w.write(big); },
       "HTTP/1.1 200 OK\r\n" + text + "Connection: close\r\n\r\n" + big, false},
      {"fewer bytes than declared: the client would wait, so the connection ends", "GET", 11,
       [](ServerWriter& w) {
         w.header().set("Content-Length", "10");
         (void)w.write("hello");
       },
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n" + text + "Connection: close\r\n\r\nhello", false},
      {"no body for 204, whatever the handler writes", "GET", 11,
       [](ServerWriter& w) {
         w.writeHeader(204);
         EXPECT_FALSE(w.write("x"));
       },
       "HTTP/1.1 204 No Content\r\n\r\n", true},
      {"a failure before the answer began gives 500 and ends the connection", "GET", 11,
       [](ServerWriter& w) {
         // Must be missing from the wire: failed() clears the handler's headers before it writes
         // the 500.
         w.header().set("X-Half", "set");
         w.failed();
       },
       "HTTP/1.1 500 Internal Server Error\r\n" + text +
           "X-Content-Type-Options: nosniff\r\nContent-Length: 26\r\nConnection: close\r\n\r\n"
           "500 Internal Server Error\n",
       false},
      {"header names that could split the head are left out", "GET", 11,
       [](ServerWriter& w) {
         w.header().add("Bad Name", "x");
         w.header().add("Bad:Name", "x");
         (void)w.write("ok");
       },
       "HTTP/1.1 200 OK\r\n" + text + "Content-Length: 2\r\n\r\nok", true},
      {"bytes written after held ones follow them", "GET", 11,
       [](ServerWriter& w) {
         auto held = std::make_shared<const std::string>("hel");
         (void)w.writeHeld(*held, held);
         (void)w.write("lo");
       },
       "HTTP/1.1 200 OK\r\n" + text + "Content-Length: 5\r\n\r\nhello", true},
      {"held bytes before a failure are not sent", "GET", 11,
       [](ServerWriter& w) {
         auto held = std::make_shared<const std::string>("half");
         (void)w.writeHeld(*held, held);
         w.failed();
       },
       "HTTP/1.1 500 Internal Server Error\r\n" + text +
           "X-Content-Type-Options: nosniff\r\nContent-Length: 26\r\nConnection: close\r\n\r\n"
           "500 Internal Server Error\n",
       false},
  };
  std::atomic<bool> draining{false};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto sink = std::make_shared<FakeSink>();
    Request req;
    req.method = k.method;
    req.version = k.version;
    // Keep-alive is allowed and the server is not draining, so a closed connection can only come
    // from the case itself. The writer keeps references to req and draining, which therefore have
    // to outlive it.
    ServerWriter w(sink, req, true, draining);
    k.handler(w);
    w.finish();
    EXPECT_TRUE(sink->finished);
    EXPECT_EQ(withoutDate(sink->wire), k.wire);
    EXPECT_EQ(sink->keptAlive, k.keptAlive);
  }
}

// Held bytes go out with the header in the answer's last write, from where their holder keeps
// them, which the writer keeps alive until then and no longer.
TEST(ServerWriterTest, SendsHeldBytesUncopiedWithTheHeader) {
  struct PartsSink : FakeSink {
    std::vector<const char*> finishedAt;
    bool finish(Parts parts, bool keepAlive) override {
      // Addresses are noted before the base class copies the bytes into wire, where their origin
      // would be lost.
      for (auto p : parts) finishedAt.push_back(p.data());
      return FakeSink::finish(parts, keepAlive);
    }
  };
  std::atomic<bool> draining{false};
  auto sink = std::make_shared<PartsSink>();
  Request req;
  req.method = "GET";
  req.version = 11;
  auto held = std::make_shared<const std::string>(std::string(3000, 'h'));
  std::weak_ptr<const std::string> watch = held;
  const char* at = held->data();
  {
    ServerWriter w(sink, req, true, draining);
    ASSERT_TRUE(w.writeHeld(*held, held));
    // From here the writer's own reference is the only one keeping the string alive.
    held.reset();
    EXPECT_FALSE(watch.expired());
    // 3000 bytes are under the buffer limit, so nothing is sent before finish().
    EXPECT_TRUE(sink->wire.empty());
    w.finish();
    // Checked while w still exists, which shows that finish() lets go of the string and not the
    // destructor.
    EXPECT_TRUE(watch.expired());
  }
  EXPECT_NE(std::find(sink->finishedAt.begin(), sink->finishedAt.end(), at), sink->finishedAt.end());
  EXPECT_EQ(withoutDate(sink->wire), "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 3000\r\n\r\n" +
                                        std::string(3000, 'h'));
}

}  // namespace
}  // namespace tessary::web
