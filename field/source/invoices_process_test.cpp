// The invoice PDF routes of the running field program, a phone signed in, on the office's fixture
// data folder: the same drawing as the office's, JSON errors on the list, never a pay button.

#include <filesystem>

#include <gtest/gtest.h>

#include "field/source/feed.h"
#include "field/source/officetest.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/pdf/testsupport.h"
#include "tests/support/http.h"
#include "tests/support/program.h"

namespace tessary::field {
namespace {

namespace it = invoicepdf::testing;
namespace pt = pdf::testing;
using tessary::testing::Answer;

class FieldInvoices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    tessary::testing::prepareRoot(tmp_.path());
    office_.startDispatch(tmp_.path());
    ASSERT_FALSE(HasFailure());
    it::writeDataFolder(tmp_.path() / "data");
    office_.startField(tmp_.path());
    ASSERT_FALSE(HasFailure());
  }
  tessary::testing::TempDir tmp_;
  Office office_;
};

TEST_F(FieldInvoices, PhonesGetTheInvoiceWithAttachmentsButNoPayButton) {
  Answer paid = office_.phone("/api/invoice.pdf?id=wo-paid&pay=1");
  ASSERT_EQ(paid.status, 200) << paid.body;
  ASSERT_TRUE(pt::qpdfClean(paid.body));
  std::string text = it::words(paid.body);
  for (const char* want : {"PAID", "JOB SITE", "BILL TO"}) EXPECT_NE(text.find(want), std::string::npos) << want;
  EXPECT_EQ(text.find("Due"), std::string::npos);

  Answer all = office_.phone("/api/invoice.pdf?id=wo-open&att=all&download=1");
  ASSERT_EQ(all.status, 200) << all.body;
  EXPECT_EQ(all.header("content-disposition"), "attachment; filename=\"Invoice 25-1042.pdf\"");
  EXPECT_EQ(it::pageTexts(all.body).size(), 6u);
  EXPECT_EQ(all.header("x-not-included"), "Scope+of+work.docx,Floor+plan+%282%29.pdf");

  Answer list = office_.phone("/api/invoice/atts?id=wo-paid");
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(list.body, "{\"atts\":[]}\n");
  EXPECT_EQ(list.header("cache-control"), "no-store");
}

TEST_F(FieldInvoices, ErrorsOfThePdfAreTextAndOfTheListJSON) {
  struct Case {
    std::string target;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"/api/invoice.pdf?id=ab", 400, "bad id\n"},
      {"/api/invoice.pdf?id=wo-noinv", 404, "this work order has no invoice\n"},
      {"/api/invoice.pdf?id=wo-none", 404, "404 page not found\n"},
      {"/api/invoice/atts?id=ab", 400, "{\"error\":\"bad id\"}\n"},
      {"/api/invoice/atts?id=wo-none", 404, "{\"error\":\"Work order not found.\"}\n"},
  };
  for (const auto& c : cases) {
    Answer a = office_.phone(c.target);
    EXPECT_EQ(a.status, c.status) << c.target;
    EXPECT_EQ(a.body, c.body) << c.target;
  }
  // Without the phone's sign-in nothing is served.
  Answer anon = tessary::testing::http(office_.field->port(), {.target = "/api/invoice.pdf?id=wo-open"});
  EXPECT_EQ(anon.status, 401) << anon.body;

  std::filesystem::rename(tmp_.path() / "data", tmp_.path() / "away");
  Answer gone = office_.phone("/api/invoice/atts?id=wo-open");
  EXPECT_EQ(gone.status, 503);
  EXPECT_EQ(it::parsed(gone.body)["error"].str(), kOfficeUnreachable);
  EXPECT_EQ(office_.phone("/api/invoice.pdf?id=wo-open").body, std::string(kOfficeUnreachable) + "\n");
}

}  // namespace
}  // namespace tessary::field
