// The bytes of the dispatch program's JSON answers: what its web app and the other programs read.

#include "zuriredu/source/answer.h"

#include <gtest/gtest.h>

#include <functional>

#include "shared/web/recorder.h"

namespace tessary::zuriredu {
namespace {

// Compares the whole answer as one text: status, header, blank line, body and closing newline.
TEST(Answer, BytesAsSent) {
  struct Case {
    const char* name;
    std::function<void(web::ResponseWriter&)> answer;
    std::string want;
  };
  // The first value's members come out sorted, a before b, with <&> escaped. The encoded text
  // keeps z before a and its bare <, because it is passed on as it was given.
  const Case cases[] = {
      {"value", [](auto& w) { jsonOut(w, 201, json::Value(json::Object{{"b", "<&>"}, {"a", 1}})); },
       "201\nContent-Type: application/json\n\n{\"a\":1,\"b\":\"\\u003c\\u0026\\u003e\"}\n"},
      {"encoded text", [](auto& w) { jsonOutText(w, 200, R"({"z":1,"a":"<"})"); },
       "200\nContent-Type: application/json\n\n{\"z\":1,\"a\":\"<\"}\n"},
      {"error", [](auto& w) { jsonError(w, 400, "bad <id> & \"x\""); },
       "400\nContent-Type: application/json\n\n{\"error\":\"bad \\u003cid\\u003e \\u0026 \\\"x\\\"\"}\n"},
      {"busy lock", [](auto& w) { answerLockFailure(w, Error(ErrBusy, "held")); },
       "409\nContent-Type: application/json\n\n{\"error\":\"held\"}\n"},
  };
  for (const auto& c : cases) {
    // A new recorder for each case, so its text holds one answer.
    web::Recorder rec;
    c.answer(rec);
    EXPECT_EQ(rec.text(), c.want) << c.name;
  }
}

}  // namespace
}  // namespace tessary::zuriredu
