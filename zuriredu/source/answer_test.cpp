#include "zuriredu/source/answer.h"

#include <gtest/gtest.h>

#include "shared/web/recorder.h"

namespace tessary::zuriredu {
namespace {

TEST(SysID, Bounds) {
  struct Case {
    std::string id;
    bool ok;
  };
  const Case cases[] = {
      {"", false},
      {"ab", false},
      {"abc", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"Az09_-", true},
      {"a.b", false},
      {"a b", false},
      {"a/b", false},
      {"caf\xC3\xA9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sysIDOK(c.id), c.ok) << c.id;
}

// A body source whose reads fail, as a connection that breaks mid-body.
struct Broken : web::BodySource {
  Result<size_t> read(char*, size_t) override { return failMsg("connection reset"); }
};

TEST(RequestBody, OverTheCapIsTooLargeAndABrokenReadIsBad) {
  struct Case {
    const char* name;
    std::string body;
    bool broken;
    int status;  // 0: read whole
  };
  const Case cases[] = {
      {"at the cap", std::string(100, 'x'), false, 0},
      {"one byte over", std::string(101, 'x'), false, 413},
      {"read fails", "", true, 400},
  };
  for (const auto& c : cases) {
    web::Request r = web::Request::make("PUT", "/api/x", c.body);
    if (c.broken) {
      r.contentLength = 10;
      r.setBodySource(std::make_shared<Broken>());
    }
    std::string got;
    bool read = false;
    auto rec = web::serveInProcess(
        [&](web::ResponseWriter& w, web::Request& req) { read = readBodyOrRefuse(w, req, 100, got); }, r);
    EXPECT_EQ(read, c.status == 0) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(got, c.body) << c.name;
    } else {
      EXPECT_EQ(rec.status(), c.status) << c.name;
    }
  }
}

TEST(RequestBody, ReadUpToLeavesTheRest) {
  web::Request r = web::Request::make("PUT", "/api/x", "abcdef");
  EXPECT_EQ(*readUpTo(r, 4), "abcd");
  EXPECT_EQ(*r.readAll(), "ef");
}

}  // namespace
}  // namespace tessary::zuriredu
