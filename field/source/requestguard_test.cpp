// The front as every listener serves it, with the real route table: who may talk to the program,
// the marker header, the setup page's this-PC-only rule, headers, and compressed JSON answers.

#include "field/source/requestguard.h"

#include <gtest/gtest.h>

#include "field/source/phonefiles.h"
#include "field/source/routes.h"
#include "shared/web/baseports.h"
#include "shared/web/recorder.h"
#include "tests/support/http.h"

namespace tessary::field {
namespace {

// One request of a test table. The defaults describe a GET of /api/info addressed to this PC, so a
// case spells out only what differs. Cases fill the fields by position, so reordering the members
// would change what the tables mean.
struct Call {
  const char* name;
  std::string peer;
  std::string method = "GET";
  std::string target = "/api/info";
  // {port} is replaced when the request is built; {port+1} gives a Host that is well formed but
  // names the wrong port.
  std::string host = "127.0.0.1:{port}";
  std::vector<std::pair<std::string, std::string>> headers = {};
};

web::Request request(const Call& c) {
  web::Request r = web::Request::make(c.method, c.target);
  // The peer is set directly because no socket is involved; the case with an empty text stands for
  // a connection without a peer.
  r.peer = web::IPAddr::parse(c.peer);
  r.host = tessary::testing::withPort(c.host, web::baseport::kField);
  for (const auto& [k, v] : c.headers) r.headers.set(k, v);
  return r;
}

class FrontTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so the tests share one route table.
  static void SetUpTestSuite() {
    ::setenv("TESSARY_PORT_OFFSET", "0", 1);  // the Host rule follows the real port
    loadStatic(phoneAppFiles());
    routes_ = new std::shared_ptr<web::Router>(buildRoutes());
  }
  web::Recorder serve(const Call& c) {
    web::Request r = request(c);
    // Going through front rather than guard alone puts the web guard, the request guard,
    // compression and the real routes in play, in their serving order.
    return web::serveInProcess(front((*routes_)->handler()), r);
  }
  // Static because the suite's setup fills it before any test object exists.
  static std::shared_ptr<web::Router>* routes_;
};
std::shared_ptr<web::Router>* FrontTest::routes_ = nullptr;

// Written out instead of built from kLocalOnlyRefusal, so a change to the sentence fails here. The
// newline at the end belongs to the plain-text answer.
constexpr const char* kLocalRefusal = "The setup page only opens on the PC running Tessary Rovarin.\n";

TEST_F(FrontTest, GuardTable) {
  struct Case {
    Call call;
    int status;
    // Several rules answer 403, so the text tells which one refused: "forbidden" comes from the
    // guard, the setup sentence from localOnly.
    std::string body = "";  // checked when not empty
  };
  // The range cases sit on both sides of a mask edge. For 172.16/12 only the upper four bits of
  // the second byte count: 31 reduces to 16 and passes, 32 stays 32 and is refused. The phone's
  // quit request carries X-WDL so that it gets past the guard and is stopped by the this-PC rule
  // instead.
  const Case cases[] = {
      // Changing requests need X-WDL exactly "1".
      {{"phone POST without X-WDL", "192.168.1.20", "POST"}, 403, "forbidden\n"},
      {{"phone POST with X-WDL true",
        "192.168.1.20",
        "POST",
        "/api/info",
        "127.0.0.1:{port}",
        {{"X-WDL", "true"}}},
       403},
      {{"phone POST with X-WDL 1", "192.168.1.20", "POST", "/api/info", "127.0.0.1:{port}", {{"X-WDL", "1"}}},
       200},
      {{"phone HEAD without X-WDL", "192.168.1.20", "HEAD"}, 200},
      // Only the shop's own networks.
      {{"public address", "8.8.8.8"}, 403, "forbidden\n"},
      {{"public IPv6", "2001:db8::1"}, 403},
      {{"private 10/8", "10.1.2.3"}, 200},
      {{"private 172.16/12", "172.31.255.1"}, 200},
      {{"outside 172.16/12", "172.32.0.1"}, 403},
      {{"link-local", "169.254.3.4"}, 200},
      {{"IPv6 unique local", "fd00::1"}, 200},
      {{"IPv6 link-local", "fe80::1"}, 200},
      {{"IPv4-mapped private", "::ffff:192.168.0.9"}, 200},
      {{"Tailscale low end", "100.64.0.0"}, 200},
      {{"Tailscale high end", "100.127.255.255"}, 200},
      {{"above Tailscale", "100.128.0.1"}, 403},
      {{"below Tailscale", "100.63.255.255"}, 403},
      {{"no peer", ""}, 403},
      // Never through a public tunnel, not even /api/info.
      {{"Cf-Ray", "127.0.0.1", "GET", "/api/info", "127.0.0.1:{port}", {{"Cf-Ray", "x"}}}, 403},
      {{"Cf-Connecting-Ip",
        "127.0.0.1",
        "GET",
        "/api/info",
        "127.0.0.1:{port}",
        {{"Cf-Connecting-Ip", "1.2.3.4"}}},
       403},
      {{"Funnel", "127.0.0.1", "GET", "/api/info", "127.0.0.1:{port}", {{"Tailscale-Funnel-Request", "?1"}}},
       403},
      // The setup page: this PC, exact Host, never relayed.
      {{"setup page, localhost", "127.0.0.1", "GET", "/admin/", "localhost:{port}"}, 200},
      {{"setup page, 127.0.0.1", "127.0.0.1", "GET", "/admin/", "127.0.0.1:{port}"}, 200},
      {{"setup page, other port", "127.0.0.1", "GET", "/admin/", "127.0.0.1:{port+1}"}, 403, kLocalRefusal},
      {{"setup page, IPv6 host", "::1", "GET", "/admin/", "[::1]:{port}"}, 403, kLocalRefusal},
      {{"setup page, computer name", "127.0.0.1", "GET", "/admin/", "shop-pc:{port}"}, 403, kLocalRefusal},
      {{"setup page from a phone", "192.168.1.20", "GET", "/admin/", "127.0.0.1:{port}"}, 403, kLocalRefusal},
      {{"setup page via X-Forwarded-For",
        "127.0.0.1",
        "GET",
        "/admin/",
        "127.0.0.1:{port}",
        {{"X-Forwarded-For", "1.2.3.4"}}},
       403,
       kLocalRefusal},
      {{"setup page via X-BW-Client",
        "127.0.0.1",
        "GET",
        "/admin/",
        "127.0.0.1:{port}",
        {{"X-BW-Client", "phone7"}}},
       403,
       kLocalRefusal},
      {{"setup page via Forwarded",
        "127.0.0.1",
        "GET",
        "/admin/",
        "127.0.0.1:{port}",
        {{"Forwarded", "for=1.2.3.4"}}},
       403,
       kLocalRefusal},
      {{"setup page via Via", "127.0.0.1", "GET", "/admin/", "127.0.0.1:{port}", {{"Via", "1.1 relay"}}},
       403,
       kLocalRefusal},
      {{"/admin redirects", "127.0.0.1", "GET", "/admin", "127.0.0.1:{port}"}, 301},
      {{"quit from a phone", "192.168.1.20", "POST", "/admin/api/quit", "127.0.0.1:{port}", {{"X-WDL", "1"}}},
       403,
       kLocalRefusal},
      {{"quit by GET", "127.0.0.1", "GET", "/admin/api/quit", "127.0.0.1:{port}"},
       405,
       "method not allowed\n"},
      {{"quote routes need a session", "192.168.1.20", "GET", "/api/quotes"},
       401,
       "{\"error\":\"signin\"}\n"},
  };
  for (const auto& c : cases) {
    web::Recorder rec = serve(c.call);
    // The body is printed on a mismatch because it usually names the rule that answered.
    EXPECT_EQ(rec.status(), c.status) << c.call.name << ": " << rec.body();
    if (!c.body.empty()) {
      EXPECT_EQ(rec.body(), c.body) << c.call.name;
    }
  }
  // The table compares only status and body, so the redirect's target is checked separately.
  web::Recorder moved = serve({"/admin", "127.0.0.1", "GET", "/admin"});
  EXPECT_EQ(moved.headers().get("Location"), "/admin/");
}

TEST_F(FrontTest, SecurityAndCachingHeaders) {
  struct Case {
    const char* path;
    const char* cache;
  };
  // The guard sets no-store for /api/ and /admin paths. It leaves the photo path and "/" alone, so
  // the empty value shows that nothing was added, and no-cache on "/" comes from further down the
  // chain.
  const Case cases[] = {
      {"/api/info", "no-store"},
      {"/admin/", "no-store"},
      {"/api/survey/photo", ""},  // its handler sets its own caching
      {"/", "no-cache"},
  };
  for (const auto& c : cases) {
    web::Recorder rec = serve({c.path, "127.0.0.1", "GET", c.path});
    EXPECT_EQ(rec.headers().get("Cache-Control"), c.cache) << c.path;
    EXPECT_EQ(rec.headers().get("X-Frame-Options"), "DENY") << c.path;
    EXPECT_EQ(rec.headers().get("Referrer-Policy"), "no-referrer") << c.path;
    // The guard doesn't set this header itself; it is seen here because the whole chain is served.
    EXPECT_EQ(rec.headers().get("Content-Security-Policy"), "frame-ancestors 'self'") << c.path;
  }
}

TEST_F(FrontTest, JSONAnswersAreCompressedWhenAsked) {
  // Host "x" would fail the setup page's rule, but /api/info doesn't depend on it. The encoding
  // list also checks that gzip is found when it isn't the first entry.
  web::Recorder gz =
      serve({"gzip", "192.168.1.20", "GET", "/api/info", "x", {{"Accept-Encoding", "br, gzip"}}});
  EXPECT_EQ(gz.headers().get("Content-Encoding"), "gzip");
  // A length taken from the uncompressed body would be wrong for the bytes sent.
  EXPECT_FALSE(gz.headers().has("Content-Length"));
  // Without Vary, a cache could hand the compressed answer to a client that didn't ask for it.
  EXPECT_TRUE(gz.headers().hasToken("Vary", "Accept-Encoding"));
  // These two bytes open every gzip stream, so the body is really compressed and not merely
  // labelled so.
  EXPECT_TRUE(gz.body().starts_with("\x1f\x8b"));
  web::Recorder plain = serve({"plain", "192.168.1.20", "GET", "/api/info"});
  EXPECT_FALSE(plain.headers().has("Content-Encoding"));
  auto info = json::parse(plain.body());
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["version"].str(), "3.50.27");
  // The request carries no session, so the answer must describe nobody: not signed in, no
  // technician name and null for bwCan.
  EXPECT_FALSE((*info)["signedIn"].asBool());
  EXPECT_EQ((*info)["tech"].str(), "");
  EXPECT_FALSE((*info)["locked"].asBool());
  EXPECT_TRUE((*info)["bwCan"].isNull());
  // Plain-text refusals are never compressed.
  web::Recorder refused =
      serve({"refused", "8.8.8.8", "GET", "/api/info", "x", {{"Accept-Encoding", "gzip"}}});
  // The client accepts gzip here too, yet the text arrives readable because the guard answers
  // before the compression layer.
  EXPECT_EQ(refused.body(), "forbidden\n");
}

TEST(RateIP, RelayedClientsCountUnderTheirOwnName) {
  struct Case {
    const char* peer;
    std::string client;
    std::string want;
  };
  // 63 characters is the longest name accepted; at 64, or with nothing left after trimming, the
  // loopback address is used. The last case shows that a peer elsewhere on the network can't
  // choose its own key by sending the header.
  const Case cases[] = {
      {"127.0.0.1", "phone-7", "bw:phone-7"},
      {"127.0.0.1", "  phone-7  ", "bw:phone-7"},
      {"127.0.0.1", std::string(63, 'x'), "bw:" + std::string(63, 'x')},
      {"127.0.0.1", std::string(64, 'x'), "127.0.0.1"},
      {"127.0.0.1", "   ", "127.0.0.1"},
      {"192.168.1.20", "phone-7", "192.168.1.20"},
  };
  for (const auto& c : cases) {
    // rateIP is called directly, so neither the guard nor the Host value plays a part.
    web::Request r = request({"", c.peer, "GET", "/", "h", {{"X-BW-Client", c.client}}});
    EXPECT_EQ(rateIP(r), c.want) << c.peer << " '" << c.client << "'";
  }
}

// The bytes of the program's JSON answers: what the phone app reads.
TEST(Front, JsonAnswerBytes) {
  web::Recorder value, text;
  // Keys are given as b, a and expected as a, b, since a json::Value is written with sorted keys.
  // The characters <, & and > must stay unescaped.
  jsonOut(value, 201, json::Value(json::Object{{"b", "<&>"}, {"a", 1}}));
  // Text that is already encoded passes through as it is, so z stays ahead of a.
  jsonOutText(text, 200, R"({"z":1,"a":"<"})");
  EXPECT_EQ(value.text(), "201\nContent-Type: application/json\n\n{\"a\":1,\"b\":\"<&>\"}\n");
  EXPECT_EQ(text.text(), "200\nContent-Type: application/json\n\n{\"z\":1,\"a\":\"<\"}\n");
}

}  // namespace
}  // namespace tessary::field
