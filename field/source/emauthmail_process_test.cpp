// The emergency service authorization on the running field program over real HTTP with a
// technician signed in and a real SMTP peer: another technician's order refused on every route,
// the refusals of the e-mail route, the message as received with its PDF and the note, and a
// failed send that notes nothing.

#include <filesystem>
#include <tuple>

#include <gtest/gtest.h>

#include "field/source/formmailtest.h"
#include "field/source/testsupport.h"
#include "shared/json/json.h"
#include "shared/mail/testsupport.h"
#include "shared/pdf/testsupport.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "tests/support/http.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
namespace pt = pdf::testing;
using tessary::testing::Answer;
using tessary::testing::http;

// Text that isn't JSON gives a null value, so a test can go on to its own expectations.
json::Value parsed(const std::string& s) { return json::parse(s).value_or(json::Value()); }

// Holds one order of the signed-in technician and one of somebody else, and reads the saved form
// straight from the store, so the tests see what was written and not just what was answered.
class EmAuthMail : public testing::FormMailTest {
 protected:
  void records() override {
    // Ann's lockout on a key system whose signature card has the address; another technician's.
    ASSERT_TRUE(store::Write(data_, store::Orders, "oLock1",
                             R"({"id":"oLock1","no":"25-1000","type":"Lockout","tech":"Ann Lee","systemId":"SYS1"})"));
    ASSERT_TRUE(store::Write(data_, store::Systems, "SYS1",
                             R"({"customer":"Fort Pine","sigCard":{"contact":{"addr1":"1 Gate Rd","city":"Pine"}}})"));
    ASSERT_TRUE(store::Write(data_, store::Orders, "oOther", R"({"id":"oOther","no":"25-1001","type":"Safe work","tech":"Zed"})"));
  }
  json::Value form() const { return parsed(store::Get(data_, store::EmAuths, "oLock1").value_or("")); }
  void save() {
    // "by" names someone other than the signed-in technician on purpose: the form must take its
    // maker from the session, which the test of a good send checks.
    Answer a = call("/api/emauth", "POST", R"({"id":"oLock1","by":"Mallory","custName":"Kim Cole","dlNo":"D123"})");
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
    ASSERT_EQ(a.status, 200) << a.body;
  }
};

TEST_F(EmAuthMail, AnotherTechniciansOrderIsRefusedEverywhere) {
  start("app-pass-1");
  const std::string no = "This work order is no longer assigned to you.";
  // Reading, saving, printing and e-mailing each have their own route, so each has to make the
  // check itself; a new route of the form belongs in this list.
  for (auto [target, method, body] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"/api/emauth?id=oOther", "GET", ""},
           {"/api/emauth", "POST", R"({"id":"oOther","custName":"X"})"},
           {"/api/emauth.pdf?id=oOther", "GET", ""},
           {"/api/emauth/email", "POST", R"({"id":"oOther","to":"a@x.test"})"}}) {
    Answer a = call(target, method, body);
    EXPECT_EQ(a.status, 403) << target << a.body;
    EXPECT_NE(a.body.find(no), std::string::npos) << target << a.body;
  }
  // The refused POST must not have stored a form either.
  EXPECT_FALSE(store::Get(data_, store::EmAuths, "oOther"));
  // Asked without the technician's sign-in, even his own order is a 401.
  EXPECT_EQ(http(field_->port(), {.target = "/api/emauth?id=oLock1"}).status, 401);
}

TEST_F(EmAuthMail, TheRefusalsOfTheEmail) {
  // No mail password: the form can still be saved, but e-mailing it is a 409.
  start("");
  save();
  Answer nomail = call("/api/emauth/email", "POST", R"({"id":"oLock1","to":"a@x.test"})");
  EXPECT_EQ(nomail.status, 409);
  start("app-pass-1");
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // The second row has six addresses, split by a semicolon, commas and spaces, one over the limit
  // of five; the whole request is refused rather than cut to five. The third has an id that is
  // malformed, which is a 400 and not the 403 of an order that isn't his.
  for (const Case& c : std::vector<Case>{
           {R"({"id":"oLock1","to":"nobody"})", 400, "\"nobody\" isn't an email address."},
           {R"({"id":"oLock1","to":"a@x.test;b@x.test,c@x.test d@x.test e@x.test f@x.test"})", 400,
            "Enter the customer's email address (up to 5)."},
           {R"({"id":"o-x!","to":"a@x.test"})", 400, "bad id"}}) {
    Answer a = call("/api/emauth/email", "POST", c.body);
    EXPECT_EQ(a.status, c.status) << c.body << a.body;
    EXPECT_EQ(parsed(a.body)["error"].str(), c.error) << c.body;
  }
  // With the form gone and the order, address and mail account all good, only the missing form is
  // left to refuse.
  ASSERT_TRUE(store::Delete(data_, store::EmAuths, "oLock1"));
  Answer unsaved = call("/api/emauth/email", "POST", R"({"id":"oLock1","to":"a@x.test"})");
  EXPECT_EQ(unsaved.status, 404);
  EXPECT_EQ(parsed(unsaved.body)["error"].str(), "Save the form first.");
  EXPECT_EQ(call("/api/emauth/email").status, 405);
  // None of the refusals above may have reached the SMTP peer, which would have written its first
  // message here.
  EXPECT_FALSE(fs::exists(smtp_->out() / "msg1.json"));
}

TEST_F(EmAuthMail, TheFormGoesWithItsPdfAndTheNoteAndIsNoted) {
  start("app-pass-1");
  save();
  EXPECT_EQ(form()["createdBy"].str(), "Ann Lee");
  // The blank subject and body count as not given, so the standard subject and opening are used,
  // with the note after them. The addresses are split by both a semicolon and commas.
  Answer a = call("/api/emauth/email", "POST", R"({"id":"oLock1","to":"a@x.test; b@x.test, c@x.test","subject":" ","body":"\n","note":"Gate 2"})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(parsed(a.body)["to"].size(), 3u);
  Received got = received(1, "Emergency Service Authorization 25-1000.pdf");
  EXPECT_EQ(got.msg["rcpt_tos"].size(), 3u);
  EXPECT_NE(pt::pdftotext(got.pdf).find("AUTHORIZATION FOR EMERGENCY LOCKSMITH SERVICE"), std::string::npos);
  // rfind from 0 equal to 0 means "starts with": the signature's lines after the thanks are left
  // open.
  EXPECT_EQ(got.text.rfind("Hello,\n\nAttached is the signed Authorization for Emergency Locksmith Service for work order #25-1000.\n\n"
                           "Gate 2\n\nThank you,\n", 0), 0u) << got.text;
  EXPECT_TRUE(got.hasSubject);
  EXPECT_EQ(got.subject, "Authorization for Emergency Locksmith Service - work order #25-1000");
  json::Value emailed = form()["emailed"];
  // One send makes one entry, however many addresses it went to.
  ASSERT_EQ(emailed.size(), 1u);
  // Joined again with commas, not kept as typed.
  EXPECT_EQ(emailed.at(0)["to"].str(), "a@x.test, b@x.test, c@x.test");
  EXPECT_EQ(emailed.at(0)["by"].str(), "Ann Lee");
}

TEST_F(EmAuthMail, AFailedSendNotesNothing) {
  // The account is set up, so the request passes the checks that gave 409 and 400 above and fails
  // only at the mail server, hence 502.
  start("wrong-pass");
  save();
  Answer a = call("/api/emauth/email", "POST", R"({"id":"oLock1","to":"a@x.test"})");
  EXPECT_EQ(a.status, 502) << a.body;
  EXPECT_FALSE(parsed(a.body)["error"].str().empty());
  // Not an empty list: the member is never made.
  EXPECT_TRUE(form()["emailed"].isNull());
}

}  // namespace
}  // namespace tessary::field
