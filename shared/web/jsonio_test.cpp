/*
 * Checks the exact bytes of JSON answers and the results of reading request bodies, all without a
 * server. A Recorder takes the place of the connection; its text() joins status, headers and body
 * into one string, so an extra header or a lost line break fails a case too. Requests are made in
 * memory, and a BodySource that fails stands for a broken connection.
 */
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
  // Members come out in name order, so b before a in the input becomes a before b. The default
  // form leaves <, & and > as they are and ends with a line break.
  EXPECT_EQ(rec.body(), "{\"a\":1,\"b\":\"<a&b>\"}\n");

  Recorder err;
  jsonError(err, 409, "changed \"elsewhere\"");
  EXPECT_EQ(err.body(), "{\"error\":\"changed \\\"elsewhere\\\"\"}\n");

  Request ok = Request::make("PUT", "/api/x", R"({"rev":"1-2"})");
  EXPECT_EQ(readJson(ok).value()["rev"].str(), "1-2");
  Request big = Request::make("PUT", "/api/x", R"({"rev":"1-2"})");
  // The body is 13 bytes long, so with a cap of 5 readJson returns the read error and never gets
  // to parsing.
  big.limitBody(5);
  EXPECT_TRUE(readJson(big).error().is(ErrTooBig));
}

// Every option of the form, alone and together, on a value, encoded text and an error.
TEST(JsonIoTest, FormsNameEveryDifference) {
  const json::Value v(json::Object{{"a", "<b>&"}});
  struct Case {
    const char* name;
    JsonForm form;
    std::string value, text, error;
  };
  // In the "escaped" row the text column keeps its plain "<": escapeHtml works while a value or an
  // error is being encoded, and text that arrives encoded is sent unchanged.
  const Case cases[] = {
      {"plain", {}, "200\nContent-Type: application/json\n\n{\"a\":\"<b>&\"}\n",
       "200\nContent-Type: application/json\n\n{\"x\":\"<\"}\n",
       "409\nContent-Type: application/json\n\n{\"error\":\"<no>\"}\n"},
      {"escaped", {.escapeHtml = true}, "200\nContent-Type: application/json\n\n{\"a\":\"\\u003cb\\u003e\\u0026\"}\n",
       "200\nContent-Type: application/json\n\n{\"x\":\"<\"}\n",
       "409\nContent-Type: application/json\n\n{\"error\":\"\\u003cno\\u003e\"}\n"},
      {"bare", {.newline = false}, "200\nContent-Type: application/json\n\n{\"a\":\"<b>&\"}",
       "200\nContent-Type: application/json\n\n{\"x\":\"<\"}", "409\nContent-Type: application/json\n\n{\"error\":\"<no>\"}"},
      {"charset, no-store", {.charset = true, .noStore = true},
       "200\nContent-Type: application/json; charset=utf-8\nCache-Control: no-store\n\n{\"a\":\"<b>&\"}\n",
       "200\nContent-Type: application/json; charset=utf-8\nCache-Control: no-store\n\n{\"x\":\"<\"}\n",
       "409\nContent-Type: application/json; charset=utf-8\nCache-Control: no-store\n\n{\"error\":\"<no>\"}\n"},
  };
  for (const auto& c : cases) {
    Recorder a, b, e;
    // Going through the bound writers tests them together with the functions they call.
    JsonOut{c.form}(a, 200, v);
    JsonOutText{c.form}(b, 200, R"({"x":"<"})");
    JsonErrorOut{c.form}(e, 409, "<no>");
    EXPECT_EQ(a.text(), c.value) << c.name;
    EXPECT_EQ(b.text(), c.text) << c.name;
    EXPECT_EQ(e.text(), c.error) << c.name;
  }
}

TEST(JsonIoTest, RecordAnswersAndLockFailures) {
  const std::string good = R"({"id":"a"})", empty, broken = "{";
  EXPECT_EQ(dataRevJSON(&good, "1-2"), R"({"data":{"id":"a"},"rev":"1-2"})");
  // The cast gives the null pointer the same type as the other two, which the braced list needs to
  // deduce its element type.
  for (const std::string* raw : {&empty, &broken, static_cast<const std::string*>(nullptr)}) {
    EXPECT_EQ(dataRevJSON(raw, ""), R"({"data":null,"rev":""})");
  }
  Recorder busy, other;
  answerLockFailure(busy, Error(ErrBusy, "held elsewhere"), {});
  // Uses the escaping form as well, to show that the form reaches the error text.
  answerLockFailure(other, Error::msg("disk <full>"), {.escapeHtml = true});
  EXPECT_EQ(busy.text(), "409\nContent-Type: application/json\n\n{\"error\":\"held elsewhere\"}\n");
  EXPECT_EQ(other.text(), "500\nContent-Type: application/json\n\n{\"error\":\"disk \\u003cfull\\u003e\"}\n");
}

// A body source whose reads fail, as a connection that breaks mid-body.
struct Broken : BodySource {
  Result<size_t> read(char*, size_t) override { return failMsg("connection reset"); }
};

TEST(RequestBody, OverTheCapIsTooLargeAndABrokenReadIsBad) {
  struct Case {
    const char* name;
    std::string body;
    bool broken;
    int status;  // 0: read whole
  };
  // The cap in the handler below is 100 bytes, so the first two rows sit on either side of it.
  const Case cases[] = {
      {"at the cap", std::string(100, 'x'), false, 0},
      {"one byte over", std::string(101, 'x'), false, 413},
      {"read fails", "", true, 400},
  };
  for (const auto& c : cases) {
    Request r = Request::make("PUT", "/api/x", c.body);
    if (c.broken) {
      // Announces ten bytes, because the request was made with an empty body and the source is
      // meant to fail partway through one.
      r.contentLength = 10;
      r.setBodySource(std::make_shared<Broken>());
    }
    std::string got;
    bool read = false;
    auto rec = serveInProcess(
        [&](ResponseWriter& w, Request& req) { read = readBodyOrRefuse(w, req, 100, got); }, r);
    // A refused body must return false as well as write its status, as callers rely on the result
    // to stop.
    EXPECT_EQ(read, c.status == 0) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(got, c.body) << c.name;
    } else {
      EXPECT_EQ(rec.status(), c.status) << c.name;
    }
  }
}

TEST(RequestBody, ReadUpToLeavesTheRest) {
  // Reading four of six bytes must leave "ef" for readAll, which shows that readUpTo takes nothing
  // beyond its limit.
  Request r = Request::make("PUT", "/api/x", "abcdef");
  EXPECT_EQ(*readUpTo(r, 4), "abcd");
  EXPECT_EQ(*r.readAll(), "ef");
}

}  // namespace
}  // namespace tessary::web
