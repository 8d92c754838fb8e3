// The bytes of the key shop program's JSON answers: what its desk app and the other programs read.

#include "masterkey/source/answer.h"

#include <gtest/gtest.h>

#include <functional>

#include "masterkey/source/process.h"
#include "shared/web/recorder.h"

namespace tessary::masterkey {
namespace {

// Each answer is compared as one text of status, headers and body, so a change in the header, the
// escaping or the last line break shows.
TEST(Answer, BytesAsSent) {
  struct Case {
    const char* name;
    std::function<void(web::ResponseWriter&)> answer;
    std::string want;
  };
  // The "<" in the encoded text stays as it is, because jsonOutText is given finished JSON, while
  // jsonError escapes the message it is handed.
  const Case cases[] = {
      {"encoded text", [](auto& w) { jsonOutText(w, 200, R"({"z":1,"a":"<"})"); },
       "200\nContent-Type: application/json\n\n{\"z\":1,\"a\":\"<\"}\n"},
      {"error", [](auto& w) { jsonError(w, 404, "no <system> & \"x\""); },
       "404\nContent-Type: application/json\n\n{\"error\":\"no \\u003csystem\\u003e \\u0026 \\\"x\\\"\"}\n"},
      {"busy lock", [](auto& w) { answerLockFailure(w, Error(ErrBusy, "held")); },
       "409\nContent-Type: application/json\n\n{\"error\":\"held\"}\n"},
      {"heartbeat: no line break",
       [](auto& w) {
         // Goes through the real handler, to check that it uses the form without the newline.
         auto r = web::Request::make("POST", "/api/heartbeat");
         handleHeartbeat(w, r);
       },
       "200\nContent-Type: application/json\n\n{\"ok\":true}"},
  };
  for (const auto& c : cases) {
    web::Recorder rec;
    c.answer(rec);
    EXPECT_EQ(rec.text(), c.want) << c.name;
  }
}

}  // namespace
}  // namespace tessary::masterkey
