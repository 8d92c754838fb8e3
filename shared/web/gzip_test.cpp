/*
 * Sends a table of requests to a local server wrapped in gzipJson and checks status, headers and
 * body of each answer. All rows share one set of routes and one client object. gunzip turns a
 * compressed body back into text, to be compared with what the handler wrote.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "shared/web/gzip.h"
#include "shared/web/router.h"
#include "shared/web/testsupport.h"

namespace tessary::web {
namespace {

// Inflates in one call into a 1 MiB buffer. Input that doesn't end as a complete gzip stream
// within that space gives a marker that can't equal the expected JSON.
std::string gunzip(const std::string& in) {
  z_stream z{};
  inflateInit2(&z, 15 + 16);
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "<not gzip>";
}

TEST(GzipTest, CompressesJsonAnswersOnlyWhenAskedAndAllowed) {
  // 2012 bytes, nearly all the same digit, so the compressed body is sure to be smaller.
  const std::string json = "{\"items\":[" + std::string(2000, '1') + "]}";
  Router mux;
  mux.handle("/api/json", [&](ResponseWriter& w, Request&) {
    w.header().set("Content-Type", "application/json");
    w.header().set("Content-Length", std::to_string(json.size()));
    (void)w.write(json);
  });
  mux.handle("/api/text", [](ResponseWriter& w, Request&) { error(w, "nope", 400); });
  // This route and the next carry a JSON type, so only their status can keep them from being
  // compressed.
  mux.handle("/api/none", [](ResponseWriter& w, Request&) {
    w.header().set("Content-Type", "application/json");
    w.writeHeader(204);
  });
  mux.handle("/api/same", [](ResponseWriter& w, Request&) {
    w.header().set("Content-Type", "application/json");
    w.header().set("ETag", "\"x\"");
    w.writeHeader(304);
  });
  mux.handle("/page.json", [&](ResponseWriter& w, Request&) {
    w.header().set("Content-Type", "application/json");
    (void)w.write(json);
  });
  testing::LocalServer s(chain(mux.handler(), {gzipJson()}));
  testing::Conn c(s.port);

  struct Case {
    const char* method;
    const char* path;
    bool accept;
    int status;
    bool gzipped;
  };
  // The first row meets every condition for gzip; each later row fails one of them.
  const Case cases[] = {
      {"GET", "/api/json", true, 200, true},   {"GET", "/api/json", false, 200, false},
      {"HEAD", "/api/json", true, 200, false}, {"GET", "/api/text", true, 400, false},
      {"GET", "/api/none", true, 204, false},  {"GET", "/api/same", true, 304, false},
      {"GET", "/page.json", true, 200, false},  // outside /api/
  };
  for (const Case& k : cases) {
    std::string label = std::string(k.method) + " " + k.path + (k.accept ? " gzip" : "");
    // The client has to know about HEAD, because such an answer may state a length with no body
    // after it.
    bool head = std::string(k.method) == "HEAD";
    auto a = c.roundTrip(testing::request(k.method, k.path, k.accept ? "Accept-Encoding: br, gzip\r\n" : ""),
                         head);
    // Stops the test here, since the checks below dereference the answer.
    ASSERT_TRUE(a) << label;
    EXPECT_EQ(a->status, k.status) << label;
    EXPECT_EQ(a->headers.get("Content-Encoding"), k.gzipped ? "gzip" : "") << label;
    if (k.gzipped) {
      EXPECT_TRUE(a->headers.hasToken("Vary", "Accept-Encoding")) << label;
      EXPECT_EQ(gunzip(a->body), json) << label;
      EXPECT_LT(a->body.size(), json.size());
      // The handler's Content-Length described the plain body; it must not survive.
      EXPECT_NE(a->headers.get("Content-Length"), std::to_string(json.size())) << label;
    } else if (k.status == 200 && !head) {
      // The 400 answer has another text and the 204, 304 and HEAD answers have no body, so they
      // are left out of this comparison.
      EXPECT_EQ(a->body, json) << label;
    }
  }
}

}  // namespace
}  // namespace tessary::web
