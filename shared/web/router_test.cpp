/*
 * Checks routing, path cleaning and the recorder by running handlers through serveInProcess and
 * comparing what the Recorder holds. Each routed handler writes its own name as the body, so the
 * body shows which pattern won.
 */
#include <gtest/gtest.h>

#include "shared/web/recorder.h"
#include "shared/web/router.h"

namespace tessary::web {
namespace {

Handler named(std::string name) {
  return [name](ResponseWriter& w, Request&) { (void)w.write(name); };
}

TEST(RouterTest, MatchesRedirectsAndNotFound) {
  Router mux;
  ASSERT_TRUE(mux.handle("/api/info", named("info")));
  ASSERT_TRUE(mux.handle("/admin/", named("admin")));
  ASSERT_TRUE(mux.handle("/admin/api/status", named("status")));
  ASSERT_TRUE(mux.handle("/files/", named("files")));
  // The first handler must survive this refusal: the "/api/info" case below expects "info", not
  // "again".
  EXPECT_FALSE(mux.handle("/api/info", named("again")));
  EXPECT_FALSE(mux.handle("api", named("bad")));

  struct Case {
    const char* target;
    int status;
    // Compared with the Location header for a 301, with the whole body for any other status.
    const char* bodyOrLocation;
  };
  // "/admin/api/status" lies under "/admin/" too, but the exact pattern is tried first.
  // "/api/info/" is a 404 because an exact pattern doesn't cover the path with a slash added.
  const Case cases[] = {
      {"/api/info", 200, "info"},
      {"/admin/", 200, "admin"},
      {"/admin/x/y.js", 200, "admin"},
      {"/admin/api/status", 200, "status"},
      {"/admin", 301, "/admin/"},
      {"/admin?x=1", 301, "/admin/?x=1"},
      {"//api//info?q=a%20b", 301, "/api/info?q=a%20b"},
      {"/api/./info", 301, "/api/info"},
      {"/files/../api/info", 301, "/api/info"},
      {"/files/a/", 200, "files"},
      {"/api/info/", 404, "404 page not found\n"},
      {"/nothing", 404, "404 page not found\n"},
  };
  for (const Case& c : cases) {
    Request r = Request::make("GET", c.target);
    Recorder rec = serveInProcess(mux.handler(), r);
    EXPECT_EQ(rec.status(), c.status) << c.target;
    if (c.status == 301) {
      EXPECT_EQ(rec.headers().get("Location"), c.bodyOrLocation) << c.target;
    } else {
      EXPECT_EQ(rec.body(), c.bodyOrLocation) << c.target;
    }
  }

  // A catch-all takes what no other pattern names; "/admin" still goes to its subtree.
  mux.handle("/", named("static"));
  // "/api/info/" was a 404 before "/" was registered; now the shortest prefix catches it, while
  // "/admin/z" still finds the longer "/admin/".
  for (auto [target, want] :
       {std::pair{"/nothing", "static"}, {"/api/info/", "static"}, {"/admin/z", "admin"}}) {
    Request r = Request::make("GET", target);
    EXPECT_EQ(serveInProcess(mux.handler(), r).body(), want) << target;
  }
}

TEST(RouterTest, CleanPath) {
  // "/a/b/../../.." has one ".." more than it has names and stays at the root. "/a/./b/." ends in
  // a dot, not a slash, so its result has no trailing slash.
  for (auto [in, out] : {std::pair{"", "/"},
                         {"/", "/"},
                         {"a/b", "/a/b"},
                         {"/a//b/", "/a/b/"},
                         {"/a/./b/.", "/a/b"},
                         {"/a/b/../../..", "/"},
                         {"/../x", "/x"},
                         {"/a/../b/", "/b/"}})
    EXPECT_EQ(cleanPath(in), out) << in;
}

// The handler sets neither status nor type, so both values expected here come from the defaults
// applied at the first write.
TEST(RecorderTest, DefaultTypeAndHeadersFrozenAtFirstWrite) {
  Request r = Request::make("GET", "/");
  Recorder rec = serveInProcess(
      [](ResponseWriter& w, Request&) {
        (void)w.write("plain");
        w.header().set("X-Late", "1");  // too late: the answer has begun
      },
      r);
  EXPECT_EQ(rec.status(), 200);
  EXPECT_EQ(rec.headers().get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_FALSE(rec.headers().has("X-Late"));
}

}  // namespace
}  // namespace tessary::web
