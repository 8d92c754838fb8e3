// The invoice PDF routes of the running dispatch program on a fixture data folder: ids, missing
// orders and invoices, the download disposition, photos and documents appended with what was left
// out named, the list of attachable items, and who may read them.

#include <gtest/gtest.h>

#include "shared/invoicepdf/testsupport.h"
#include "shared/pdf/testsupport.h"
#include "tests/support/http.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

namespace it = invoicepdf::testing;
namespace pt = pdf::testing;

// Puts the shared invoice fixture into the data folder of a signed-in program, anew for each test.
// The base SetUp has to come first, as the fixture goes into the folder that data() names.
class InvoiceRoutes : public SignedInTest {
 protected:
  void SetUp() override {
    SignedInTest::SetUp();
    it::writeDataFolder(data());
  }
};

TEST_F(InvoiceRoutes, RefusalsArePlainText) {
  // At 65 characters an id is refused for its form, as the two-letter one is. The id wo-none has a
  // good form and gets as far as the lookup, hence 404 and not 400.
  const std::string longID(65, 'a');
  auto get = [&](const std::string& target) {
    Answer a = program_->get(target);
    // Checked inside the getter, so each row of the table is held to plain text as well as to its
    // status and body.
    EXPECT_TRUE(a.header("content-type").starts_with("text/plain")) << target;
    return a;
  };
  it::expectAnswers(get, {{"/api/invoice.pdf?id=ab", 400, "bad id\n"},
                          {"/api/invoice.pdf?id=" + longID, 400, "bad id\n"},
                          {"/api/invoice.pdf?id=wo-none", 404, "404 page not found\n"},
                          {"/api/invoice.pdf?id=wo-noinv", 404, "this work order has no invoice\n"},
                          {"/api/invoice/atts?id=ab", 400, "bad id\n"},
                          {"/api/invoice/atts?id=" + longID, 400, "bad id\n"},
                          {"/api/invoice/atts?id=wo-none", 404, "404 page not found\n"}});
}

TEST_F(InvoiceRoutes, PaidThirdPartyInvoiceWithPayAsked) {
  // The order is paid already, so pay=1 must have no effect: the page says PAID and carries
  // neither a due amount nor a pay link.
  Answer a = program_->get("/api/invoice.pdf?id=wo-paid&pay=1");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.header("content-type"), "application/pdf");
  EXPECT_EQ(a.header("content-disposition"), "inline; filename=\"Invoice 25-1050.pdf\"");
  // Stops here on a damaged PDF, since the text checks below would only give misleading failures.
  ASSERT_TRUE(pt::qpdfClean(a.body));
  std::string text = it::words(a.body);
  for (const char* want : {"PAID", "JOB SITE", "BILL TO", "Terms Net 30"})
    EXPECT_NE(text.find(want), std::string::npos) << want;
  for (const char* never : {"Due", "PAY ONLINE"}) EXPECT_EQ(text.find(never), std::string::npos) << never;
  // Nothing drawn onto the copy reaches the stored order.
  EXPECT_EQ(it::readFile(data() / "zuriredu/orders/wo-paid.json").find("_paid"), std::string::npos);
}

TEST_F(InvoiceRoutes, DownloadAndPicks) {
  Answer down = program_->get("/api/invoice.pdf?id=wo-open&download=1");
  EXPECT_EQ(down.header("content-disposition"), "attachment; filename=\"Invoice 25-1042.pdf\"");
  // Only the value 1 makes it an attachment; true is served inline like a request without the
  // parameter.
  EXPECT_EQ(program_->get("/api/invoice.pdf?id=wo-open&download=true").header("content-disposition"),
            "inline; filename=\"Invoice 25-1042.pdf\"");

  // A pick that matches no item is dropped without a word: the invoice page alone comes back, and
  // no header names anything as left out.
  Answer unknown = program_->get("/api/invoice.pdf?id=wo-open&att=p:zz");
  ASSERT_EQ(unknown.status, 200);
  EXPECT_EQ(it::pageTexts(unknown.body).size(), 1u);
  EXPECT_EQ(unknown.headers.count("x-not-included"), 0u);

  Answer all = program_->get("/api/invoice.pdf?id=wo-open&att=all");
  ASSERT_EQ(all.status, 200) << all.body;
  ASSERT_TRUE(pt::qpdfClean(all.body));
  auto pages = it::pageTexts(all.body);
  ASSERT_EQ(pages.size(), 6u);
  // Index 0 is the invoice itself, so the photos start at index 1.
  EXPECT_NE(pages[1].find("Invoice 25-1042 - Job photo 1 of 2"), std::string::npos) << pages[1];
  EXPECT_NE(pages[2].find("Invoice 25-1042 - Job photo 2 of 2"), std::string::npos) << pages[2];
  // Names are form-encoded and joined by a comma: a space becomes + and the brackets of (2) become
  // %28 and %29.
  EXPECT_EQ(all.header("x-not-included"), "Scope+of+work.docx,Floor+plan+%282%29.pdf");

  // The colon of p:ph2 arrives percent-encoded and must still match. The caption counts the picked
  // photos, not the stored ones, so ph2 is now 1 of 1 where it was 2 of 2 above.
  Answer one = program_->get("/api/invoice.pdf?id=wo-open&att=" + std::string("p%3Aph2"));
  ASSERT_EQ(one.status, 200);
  pages = it::pageTexts(one.body);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[1].find("Job photo 1 of 1"), std::string::npos) << pages[1];
}

TEST_F(InvoiceRoutes, AttachableItemsAreListedAndNullWhenThereAreNone) {
  Answer a = program_->get("/api/invoice/atts?id=wo-open");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.header("cache-control"), "no-store");
  json::Value list = parsed(a.body)["atts"];
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list.at(0)["key"].str(), "p:ph1");
  // An item that can't be appended stays in the list and is marked by fits.
  EXPECT_EQ(list.at(2)["fits"], json::Value(false));

  Answer none = program_->get("/api/invoice/atts?id=wo-paid");
  ASSERT_EQ(none.status, 200);
  // Compared as raw text, so null instead of an empty array and the closing newline are both
  // fixed.
  EXPECT_EQ(none.body, "{\"atts\":null}\n");
}

// Invoices and their PDFs need "see" on invoices or on accounting.
TEST_F(InvoiceRoutes, OnlyOperatorsWhoSeeInvoicesOrAccountingReadThem) {
  struct Case {
    std::string user, perm;
    int status;
  };
  // Each operator gets sight of a single section, so a 200 shows that this one right is enough
  // without the other.
  const Case cases[] = {
      {"boardonly", "board", 403}, {"billing", "invoices", 200}, {"books", "accounting", 200}};
  for (const auto& c : cases) {
    Answer saved = program_->send("POST", "/api/operators/save",
                                  R"({"name":")" + c.user + R"(","user":")" + c.user +
                                      R"(","pw":"secret-pass","perm":{")" + c.perm + R"(":{"see":true}}})");
    ASSERT_EQ(saved.status, 200) << saved.body;
    // The login goes through plain http(), which carries just the headers given here, so the admin
    // session of program_ plays no part in the reads below.
    Answer login = http(program_->port(), {.method = "POST",
                                           .target = "/api/login",
                                           .headers = {{"X-WDL", "1"}},
                                           .body = R"({"user":")" + c.user + R"(","pw":"secret-pass"})"});
    std::string cookie = login.header("set-cookie");
    ASSERT_EQ(login.status, 200) << login.body;
    // Keeps the name and value and drops the attributes after the first semicolon.
    cookie = cookie.substr(0, cookie.find(';'));
    for (const char* target : {"/api/invoice.pdf?id=wo-open", "/api/invoice/atts?id=wo-open"}) {
      Answer a = http(program_->port(), {.target = target, .headers = {{"Cookie", cookie}}});
      EXPECT_EQ(a.status, c.status) << c.user << " " << target << ": " << a.body;
    }
  }
}

}  // namespace
}  // namespace tessary::zuriredu::testing
