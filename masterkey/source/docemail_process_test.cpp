// The sender address chosen for this computer and the shop's e-mail texts, through the running
// key shop program.

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>
#include <thread>

#include "masterkey/source/testsupport.h"
#include "shared/json/json.h"
#include "shared/quotedoc/testroute.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::masterkey {
namespace {

namespace fs = std::filesystem;
namespace zt = tessary::testing;

// SetUp looks for a free port from this one on, so the test doesn't depend on one fixed port being
// free.
constexpr int kBase = testing::kShopPort;

// GoogleTest builds a new fixture for each test, so each has its own data folder and its own
// running program, and a pick stored by one test can't show up in another.
class DocEmail : public ::testing::Test {
 protected:
  // The files are in place before the program starts. If it doesn't get ready, the ASSERT ends
  // SetUp and the test body isn't run, so no test talks to port 0.
  void SetUp() override {
    testing::prepareShopRoot(root_.path());
    // Each person covers one rule: spaces around name and address are cut off, "not set" is no
    // address though Bob stays on the list, and a name of spaces only is left out. Four entries
    // therefore give three operators.
    zt::writeFile(root_ / "data/zuriredu/operators.json", R"({"users":[
      {"name":"zed Park","user":"zed","email":"zed@best.test"},
      {"name":" Ann Lee ","user":"ann","email":" ann@best.test "},
      {"name":"Bob Stone","user":"bob","email":"not set"},
      {"name":"  ","user":"ghost","email":"ghost@best.test"}]})");
    // The company's own address is there to show that it never stands in for a missing sender:
    // fromEmail must still be "" before a pick.
    zt::writeFile(root_ / "data/company/company.json", R"({"name":"Best Locks","email":"office@best.test"})");
    p_ = std::make_unique<testing::Bitwell>(root_.path(), zt::freePortAbove(kBase));
    ASSERT_TRUE(p_->waitReady());
    port_ = p_->port();
  }
  // An answer that isn't JSON becomes a null value, so a failed request shows up as wrong fields
  // in the caller's checks. The status isn't looked at here.
  json::Value get(const std::string& target) const {
    return json::parse(zt::http(port_, {.target = target}).body).value_or(json::Value());
  }
  // Without the X-WDL header the front answers any POST with 403 before a handler sees it.
  zt::Answer post(const std::string& target, const std::string& body) const {
    return zt::http(port_, {.method = "POST", .target = target, .headers = {{"X-WDL", "1"}}, .body = body});
  }
  json::Value pick(const std::string& name) const {
    auto a = post("/api/docemail", json::encode(json::Value(json::Object{{"pick", name}})));
    EXPECT_EQ(a.status, 200) << a.body;
    return json::parse(a.body).value_or(json::Value());
  }

  // Members are destroyed in reverse order, so p_ goes before the folder its program works in.
  // Keep root_ declared first.
  zt::TempDir root_;
  int port_ = 0;
  std::unique_ptr<testing::Bitwell> p_;
};

TEST_F(DocEmail, PickFollowsIntoTheProfile) {
  json::Value first = get("/api/docemail");
  EXPECT_EQ(first["pick"].str(), "");
  EXPECT_EQ(first["email"].str(), "");
  // The list is in name order, not file order, and carries only address and name: the sign-in name
  // "user" must not appear.
  EXPECT_EQ(json::encode(first["operators"]),
            R"([{"email":"ann@best.test","name":"Ann Lee"},{"email":"not set","name":"Bob Stone"},)"
            R"({"email":"zed@best.test","name":"zed Park"}])");
  EXPECT_EQ(get("/api/company")["fromEmail"].str(), "");

  struct Case {
    const char* name;
    std::string pick;
    std::string stored;
    std::string email;
  };
  // 3 + 77 = 80 bytes, the longest name that is kept; one more letter makes 81.
  const std::string eighty = "Ann" + std::string(77, 'x');
  // The order matters: the 81-byte name follows a stored one, so "" shows that a name too long
  // clears the earlier choice. The last case finds "zed Park" despite the capital Z and the note
  // in brackets, while the stored text keeps both.
  const Case cases[] = {
      {"a person", "  Ann Lee ", "Ann Lee", "ann@best.test"},
      {"80 bytes are kept", eighty, eighty, ""},
      {"81 bytes are no choice", eighty + "y", "", ""},
      {"a person without a valid address", "Bob Stone", "Bob Stone", ""},
      {"a name with a note", "Zed Park (front desk)", "Zed Park (front desk)", "zed@best.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json::Value a = pick(c.pick);
    EXPECT_EQ(a["pick"].str(), c.stored);
    EXPECT_EQ(a["email"].str(), c.email);
    EXPECT_EQ(a["operators"].size(), 3u);
    // A separate GET shows that the pick was stored and not just echoed by the POST.
    EXPECT_EQ(get("/api/docemail")["pick"].str(), c.stored);
    EXPECT_EQ(get("/api/company")["fromEmail"].str(), c.email);
  }

  // A body that doesn't decode is an empty pick.
  pick("Ann Lee");
  // Ann is stored just before, so the empty pick below can only come from this body.
  auto bad = post("/api/docemail", "{pick:");
  EXPECT_EQ(bad.status, 200);
  EXPECT_EQ(get("/api/docemail")["pick"].str(), "");
}

TEST_F(DocEmail, EmailTexts) {
  auto none = zt::http(port_, {.target = "/api/emailtext"});
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(json::encode(*json::parse(none.body)), R"({"data":{},"rev":""})");

  // The uneven spaces and "quote" before "by" would not survive decoding and encoding again, so
  // finding this exact text shows that the stored bytes are passed on.
  const std::string texts = R"({"quote": {"subject": "Quote {quote #}", "body": ""}, "by": "Kim"})";
  zt::writeFile(root_ / "data/zuriredu/emailtext.json", texts);
  auto got = zt::http(port_, {.target = "/api/emailtext"});
  EXPECT_NE(got.body.find(texts), std::string::npos) << "the texts as stored: " << got.body;
  std::string rev = json::parse(got.body).value_or(json::Value())["rev"].str();
  EXPECT_TRUE(RE2::FullMatch(rev, R"(\d{14}\.\d{9})")) << rev;
  EXPECT_EQ(post("/api/emailtext", "").body, got.body) << "a POST answers as a GET";

  // The send dialog fills them with the shared page script, served here too.
  auto script = zt::http(port_, {.target = "/mailtext.js"});
  EXPECT_EQ(script.status, 200);
  EXPECT_NE(script.body.find("function fillMail("), std::string::npos);

  zt::writeFile(root_ / "data/zuriredu/emailtext.json", "{not json");
  json::Value broken = get("/api/emailtext");
  EXPECT_TRUE(broken["data"].isObject());
  EXPECT_EQ(broken["data"].size(), 0u);
  // A revision together with empty data tells a file that can't be read from a missing one, whose
  // revision is "".
  EXPECT_FALSE(broken["rev"].str().empty());

  // A save sent over texts that can't be read is refused with the sentence, never a 200 that
  // reads as saved; the file stays as it is.
  for (const char* method : {"PUT", "POST"}) {
    // The request carries the current revision and the header, so neither an outdated revision nor
    // the front's check explains the refusal.
    auto save = zt::http(port_, {.method = method,
                                 .target = "/api/emailtext",
                                 .headers = {{"X-WDL", "1"}},
                                 .body = R"({"rev":")" + broken["rev"].str() + R"(","data":{}})"});
    EXPECT_EQ(save.status, 409) << method << ": " << save.body;
    EXPECT_NE(save.body.find("can't be read"), std::string::npos) << method << ": " << save.body;
    EXPECT_EQ(zt::readFile(root_ / "data/zuriredu/emailtext.json"), "{not json") << method;
  }
}

// The quote PDF carries this computer's sender and is drawn in the key shop's own layout, never
// with an answer box.
TEST_F(DocEmail, QuotePDFInTheKeyShopLayoutWithTheSender) {
  quotedoc::testing::writeQuoteFixture((root_ / "data").string());
  pick("Ann Lee");
  std::string text = quotedoc::testing::checkQuotePDFRoute(
      [&](const std::string& target, const auto& headers) { return zt::http(port_, {.target = target, .headers = headers}); });
  EXPECT_NE(text.find("555-0100 - ann@best.test"), std::string::npos) << text;
  EXPECT_NE(text.find("PREPARED FOR"), std::string::npos) << text;
  EXPECT_NE(text.find("QUOTE FOR"), std::string::npos) << text;
}

}  // namespace
}  // namespace tessary::masterkey
