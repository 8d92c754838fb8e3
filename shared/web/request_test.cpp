/*
 * Checks header lookup, request parsing, the body cap and cookie text on requests built in memory,
 * so no socket is needed. Expected results are written out as literal values, and tables of cases
 * cover the boundaries.
 */
#include <gtest/gtest.h>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::web {
namespace {

TEST(HeadersTest, NamesIgnoreCaseAndKeepSeveralValues) {
  Headers h;
  h.add("set-cookie", "a=1");
  h.add("Set-Cookie", "b=2");
  h.set("content-type", "text/html");
  EXPECT_EQ(h.values("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(h.get("Content-Type"), "text/html");
  // Two Set-Cookie lines come first, so index 2 is the header set last; its name is stored in
  // canonical case although it was given in lower case.
  EXPECT_EQ(h.fields()[2].first, "Content-Type");
  h.set("Set-Cookie", "c=3");
  EXPECT_EQ(h.values("set-cookie"), std::vector<std::string>{"c=3"});
  h.add("Vary", "Origin, accept-encoding");
  h.addToken("Vary", "Accept-Encoding");
  // The token is already listed in another case, so addToken must not add a second line.
  EXPECT_EQ(h.values("Vary").size(), 1u);
}

TEST(RequestTest, QueryCookiesAndPeer) {
  Request r = Request::make("GET", "/a%20b?x=1&y=a+b%26&x=2&bad=%zz");
  EXPECT_EQ(r.path, "/a b");
  EXPECT_EQ(r.query("x"), "1");
  EXPECT_EQ(r.queryValues("x"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(r.query("y"), "a b&");
  EXPECT_FALSE(r.queryValue("bad"));
  EXPECT_FALSE(r.queryValue("none"));

  r.headers.add("Cookie", "sid=abc; theme=\"dark\"");
  // A second Cookie line with the same name must not displace the first value.
  r.headers.add("Cookie", "sid=second");
  EXPECT_EQ(r.cookie("sid"), "abc");
  EXPECT_EQ(r.cookie("theme"), "dark");
  EXPECT_FALSE(r.cookie("x"));

  struct Case {
    const char* text;
    int len;
    const char* str;
    bool loopback;
  };
  // The cases cover an IPv4-mapped address folded to 4 bytes, loopback in both families, and
  // brackets with a zone, both of which are removed.
  for (const Case& c :
       {Case{"::ffff:10.1.2.3", 4, "10.1.2.3", false}, Case{"127.0.0.1", 4, "127.0.0.1", true},
        Case{"::1", 16, "::1", true}, Case{"[fe80::1%eth0]", 16, "fe80::1", false}}) {
    auto a = IPAddr::parse(c.text);
    ASSERT_TRUE(a) << c.text;
    EXPECT_EQ(a->len, c.len) << c.text;
    EXPECT_EQ(a->str(), c.str);
    EXPECT_EQ(a->loopback(), c.loopback) << c.text;
  }
  EXPECT_FALSE(IPAddr::parse("host.example"));
}

TEST(RequestTest, BodyCapAndReplay) {
  struct Case {
    size_t size;
    int64_t cap;
    bool fits;
  };
  // The sizes sit exactly at the cap, one byte over it, and at zero with a cap of zero. The last
  // case needs several reads of readAll's 16384-byte buffer before the overrun shows.
  for (const Case& c :
       {Case{10, 10, true}, Case{11, 10, false}, Case{0, 0, true}, Case{100000, 99999, false}}) {
    Request r = Request::make("POST", "/", std::string(c.size, 'x'));
    r.contentLength = -1;  // as for a chunked body: the cap is found while reading
    r.limitBody(c.cap);
    auto all = r.readAll();
    EXPECT_EQ(all.has_value(), c.fits) << c.size << " / " << c.cap;
    if (!c.fits) {
      EXPECT_TRUE(all.error().is(ErrTooBig));
      EXPECT_TRUE(r.bodyTooBig());
    } else {
      EXPECT_EQ(all->size(), c.size);
    }
  }
  Request r = Request::make("POST", "/", "hello");
  auto first = r.readAll();
  ASSERT_TRUE(first);
  // The first readAll used up the source, so without this the second one would return an empty
  // text.
  r.replaceBody(*first);
  EXPECT_EQ(r.readAll().value(), "hello");
}

TEST(ResponseTest, CookieTextCannotAddAttributes) {
  Cookie c{.name = "sid", .value = "a;b\r\nSet-Cookie: x", .path = "/", .maxAge = 0, .httpOnly = true};
  // The ";", the line break and the blank are dropped, so the injected text stays inside the
  // value. A maxAge of 0 is still written, because it is set.
  EXPECT_EQ(cookieText(c), "sid=abSet-Cookie:x; Path=/; Max-Age=0; HttpOnly");
}

}  // namespace
}  // namespace tessary::web
