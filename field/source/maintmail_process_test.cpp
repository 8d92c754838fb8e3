// The maintenance report on the running field program over real HTTP with a technician signed in
// and a real SMTP peer: the save in the technician's name, the refusals of the e-mail route, the
// message as received with its PDF, and a failed send that notes nothing.

#include <filesystem>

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

json::Value parsed(const std::string& s) { return json::parse(s).value_or(json::Value()); }

class MaintMail : public testing::FormMailTest {
 protected:
  void records() override {
    ASSERT_TRUE(store::Write(data_, store::Orders, "oGov1",
                             R"({"id":"oGov1","no":"1000","type":"government","tech":"Ann Lee","cust":{"name":"Fort Pine"},)"
                             R"("invoice":{"no":"25-1000","date":"2026-03-05T15:00:00Z"}})"));
  }
  json::Value report() const { return parsed(store::Get(data_, store::MaintReports, "oGov1").value_or("")); }
  void save() {
    Answer a = call("/api/maint", "POST",
                    R"({"id":"oGov1","by":"Mallory","tech":"Ann Lee","items":[{"mfr":"Sargent","kind":"door"}]})");
    ASSERT_EQ(a.status, 200) << a.body;
  }
};

TEST_F(MaintMail, TheRefusals) {
  start("");
  EXPECT_EQ(http(field_->port(), {.target = "/api/maint?id=oGov1"}).status, 401);
  Answer nomail = call("/api/maint/email", "POST", R"({"id":"oGov1","to":"a@x.test"})");
  EXPECT_EQ(nomail.status, 409);
  EXPECT_EQ(parsed(nomail.body)["error"].str(),
            "Email isn't set up on the office PC yet. Ask the office to fill in Email for invoices on the Field "
            "Technician Setup page.");
  start("app-pass-1");
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"id":"oGov1","to":"a@x.test"})", 404, "Save the report first."},
           {R"({"id":"Gov1","to":"a@x.test"})", 400, "bad id"},
           {R"({"id":"oGov1","to":"a@x.test, b@x"})", 400, "\"b@x\" isn't an email address."},
           {R"({"id":"oGov1","to":" ;, "})", 400, "Enter the customer's email address (up to 5)."},
           {R"({"id":"oGov1","to":"a@x.test;b@x.test,c@x.test d@x.test e@x.test f@x.test"})", 400,
            "Enter the customer's email address (up to 5)."}}) {
    Answer a = call("/api/maint/email", "POST", c.body);
    EXPECT_EQ(a.status, c.status) << c.body << a.body;
    EXPECT_EQ(parsed(a.body)["error"].str(), c.error) << c.body;
  }
  EXPECT_EQ(call("/api/maint/email").status, 405);
  EXPECT_FALSE(fs::exists(smtp_->out() / "msg1.json"));
}

TEST_F(MaintMail, TheReportGoesWithItsPdfAndIsNoted) {
  start("app-pass-1");
  save();
  EXPECT_EQ(report()["by"].str(), "Ann Lee");
  Answer a = call("/api/maint/email", "POST", R"({"id":"oGov1","to":"a@x.test; b@x.test","subject":"Hi\r\nBcc: x","note":"Gate 2"})");
  ASSERT_EQ(a.status, 200) << a.body;
  Received got = received(1, "Maintenance Report 25-1000.pdf");
  EXPECT_NE(pt::pdftotext(got.pdf).find("MAINTENANCE REPORT"), std::string::npos);
  EXPECT_NE(got.text.find("(invoice 25-1000).\n\nGate 2\n\nThank you,"), std::string::npos) << got.text;
  EXPECT_EQ(got.subject, "Hi  Bcc: x");
  json::Value emailed = report()["emailed"];
  ASSERT_EQ(emailed.size(), 1u);
  EXPECT_EQ(emailed.at(0)["to"].str(), "a@x.test, b@x.test");
  EXPECT_EQ(emailed.at(0)["by"].str(), "Ann Lee");
}

TEST_F(MaintMail, AFailedSendNotesNothing) {
  start("wrong-pass");
  save();
  Answer a = call("/api/maint/email", "POST", R"({"id":"oGov1","to":"a@x.test"})");
  EXPECT_EQ(a.status, 502) << a.body;
  EXPECT_FALSE(parsed(a.body)["error"].str().empty());
  EXPECT_TRUE(report()["emailed"].isNull());
}

}  // namespace
}  // namespace tessary::field
