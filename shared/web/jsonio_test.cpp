#include "shared/web/jsonio.h"

#include <gtest/gtest.h>

#include "shared/web/recorder.h"

namespace tessary::web {
namespace {

TEST(JsonIoTest, AnswersAndBodies) {
  Recorder rec;
  auto v = json::parse(R"({"b":"<a&b>","a":1})");
  ASSERT_TRUE(v);
  writeJson(rec, 201, *v);
  EXPECT_EQ(rec.status(), 201);
  EXPECT_EQ(rec.headers().get("Content-Type"), "application/json");
  EXPECT_EQ(rec.body(), "{\"a\":1,\"b\":\"<a&b>\"}\n");

  Recorder err;
  jsonError(err, 409, "changed \"elsewhere\"");
  EXPECT_EQ(err.body(), "{\"error\":\"changed \\\"elsewhere\\\"\"}\n");

  Request ok = Request::make("PUT", "/api/x", R"({"rev":"1-2"})");
  EXPECT_EQ(readJson(ok).value()["rev"].str(), "1-2");
  Request big = Request::make("PUT", "/api/x", R"({"rev":"1-2"})");
  big.limitBody(5);
  EXPECT_TRUE(readJson(big).error().is(ErrTooBig));
}

}  // namespace
}  // namespace tessary::web
