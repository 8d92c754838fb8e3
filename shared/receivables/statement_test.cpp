// The customer statement on a real data folder at a fixed clock, read back with pdftotext, pdfinfo
// and qpdf: the cover's facts and BILL TO block, the invoices behind it, the header repeated on a
// long cover, the merge of other page sizes, and the file name.

#include "shared/receivables/statement.h"

#include <gtest/gtest.h>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/pdf/testsupport.h"
#include "shared/receivables/testsupport.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "tests/support/tempdir.h"

namespace tessary::receivables {
namespace {

using invoicepdf::testing::pageTexts;
using invoicepdf::testing::words;

std::string pdfinfo(const std::string& pdf) { return pdf::testing::runOn(pdf, {"pdfinfo"}).out; }

// Gives each test a fresh folder with one customer on net 30 and three invoices: W100 is due
// February 1 and past due on the fixed day, W200 is due March 31 and W300 April 1.
class StatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path().string();
    // The bill-to and the signature-card contact carry different names and addresses, so a test
    // can tell which of them the cover used.
    put(store::Systems, "SYS1",
        R"({"customer":"A/B: Co","site":"Plant 2","terms":"net30","thirdParty":true,
            "billTo":{"name":"Property Mgmt LLC","attn":"Pat Payer","addr1":"1 Pay St","city":"Austin","state":"TX","zip":"78701"},
            "sigCard":{"contact":{"name":"Site Sam","addr1":"9 Site Rd"}}})");
    order("W100", "SYS1", "2026-01-02T10:00:00Z", 20000);
    order("W200", "SYS1", "2026-03-01T10:00:00Z", 20000);
    order("W300", "SYS1", "2026-03-02T10:00:00Z", 5000);
    ASSERT_TRUE(store::MkdirAll(dir_ + "/zuriredu/quickbooks"));
    // The payment report is in dollars while the orders are in cents: balance 120 against a total
    // of 20000 reads "$120.00 of $200.00".
    ASSERT_TRUE(store::WriteFile(dir_ + "/zuriredu/quickbooks/payments.json",
                                 R"({"W200":{"status":"partly paid","balance":120}})"));
  }
  // The hook is a global and may hold a lambda that refers to a finished test, so it must be
  // cleared before the next one builds a statement.
  void TearDown() override { testing::afterStatementRows = nullptr; }
  // A failed ASSERT leaves only this helper; the calling test goes on and fails again on what is
  // missing.
  void put(const store::Coll& c, const std::string& id, const std::string& json) {
    ASSERT_TRUE(store::Write(dir_, c, id, json));
  }
  // A one-line invoice of total cents.
  void order(const std::string& id, const std::string& sys, const std::string& date, int total) {
    // The invoice number is the order id with an "I" in front, so a page text tells invoice IW100
    // from work order W100.
    put(store::Orders, id,
        R"({"no":")" + id + R"(","systemId":")" + sys + R"(","invoice":{"no":"I)" + id + R"(","date":")" + date +
            R"(","total":)" + std::to_string(total) + R"(,"lines":[{"text":"Rekey","qty":1,"price":)" +
            std::to_string(total) + R"(,"amount":)" + std::to_string(total) + "}]}}");
  }

  // 18:00 UTC is noon in Chicago, so the day is March 5 in both zones. The clock is declared
  // before the ScopedClock built from it and is therefore destroyed after it.
  FakeClock clock_{timefmt::parseRfc3339("2026-03-05T18:00:00Z").value()};
  ScopedClock fixed_{clock_};
  tessary::testing::TempDir tmp_;
  std::string dir_;
};

TEST_F(StatementTest, CoverThenEachInvoice) {
  Statement s = arStatementBuild(dir_, "SYS1", "");
  ASSERT_EQ(s.status, 200) << s.error;
  ASSERT_EQ(s.rows.size(), 3u);
  EXPECT_TRUE(pdf::testing::qpdfClean(s.pdf));
  auto pages = pageTexts(s.pdf);
  ASSERT_EQ(pages.size(), 4u) << "a cover and three one-page invoices";
  const std::string& cover = pages[0];
  // Owed is 20000 + 12000 + 5000 = 37000 cents, with the part-paid W200 counted at its balance;
  // past due is W100 alone, $200.00.
  for (std::string want : {"STATEMENT", "As of March 5, 2026", "Open invoices 3", "Total owed $370.00",
                           "Past due $200.00", "BILL TO", "Property Mgmt LLC", "Attn: Pat Payer", "1 Pay St",
                           "Austin, TX 78701", "For work at: A/B: Co - Plant 2", "IW100", "Jan 2, 2026",
                           "Past due", "$120.00 of $200.00", "Apr 1, 2026", "Each invoice listed above follows",
                           "Statement of open invoices"})
    EXPECT_NE(cover.find(want), std::string::npos) << want << "\n" << cover;
  // "Plant 2" by itself does appear, in the line naming the work site, so the test looks for it
  // directly before the attention line instead.
  EXPECT_EQ(cover.find("Plant 2 Attn"), std::string::npos) << "a bill-to has no site line";
  EXPECT_EQ(cover.find("Site Sam"), std::string::npos);
  // Page 0 is the cover and each invoice fills one page, so pages 1 and 3 belong to the first and
  // the last row.
  EXPECT_NE(pages[1].find("IW100"), std::string::npos);
  EXPECT_NE(pages[3].find("IW300"), std::string::npos);
  EXPECT_EQ(testing::amountAfter(pages[1], "Total"), "$200.00") << pages[1];
  EXPECT_EQ(testing::amountAfter(pages[3], "Total"), "$50.00") << pages[3];
  // The PDF title keeps the customer's name as stored, slash and colon included; only the file
  // name below loses them.
  EXPECT_NE(pdfinfo(s.pdf).find("Title:           Open invoices - A/B: Co"), std::string::npos) << pdfinfo(s.pdf);
  EXPECT_EQ(arStatementFileName(s.rows, s.asOf), "Open invoices - AB Co - 2026-03-05.pdf");
}

TEST_F(StatementTest, PartPaymentOnTheCoverAgreesWithTheInvoicePages) {
  // This replaces the payments.json of SetUp, so W200 is no longer reported part paid. It doesn't
  // matter here, because the statement is limited to the other customer's key.
  testing::writePartPaidFolder(dir_);
  Statement s = arStatementBuild(dir_, testing::kPartPaidKey, "");
  ASSERT_EQ(s.status, 200) << s.error;
  testing::expectPartPaidStatement(s.pdf);
}

TEST_F(StatementTest, OwnCustomerNoneOpenAndADeletedOrder) {
  EXPECT_EQ(arStatementBuild(dir_, "sys1", "").status, 404) << "the key compares exactly";
  Statement none = arStatementBuild(dir_, "nobody", "");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.error, "This customer has no open invoices.");

  // These orders have no systemId, so they are found by the typed name in lower case: "Tom Typed"
  // and "tom typed" fall under one key, "name:tom typed".
  put(store::Orders, "T1", R"({"no":"T1","cust":{"name":"Tom Typed","site":"Shed","contact":"Tina","addr1":"5 Elm"},
                               "invoice":{"no":"T1","date":"2026-03-05T10:00:00Z","total":8000}})");
  put(store::Orders, "T2", R"({"no":"T2","cust":{"name":"tom typed"},"invoice":{"no":"T2","date":"2026-03-05T11:00:00Z","total":500}})");
  // Deletes T2 in the gap between taking the rows and reading the orders. T2 must still be listed
  // on the cover, while only T1 brings a page.
  testing::afterStatementRows = [&] { ASSERT_TRUE(store::Delete(dir_, store::Orders, "T2")); };
  Statement s = arStatementBuild(dir_, "name:tom typed", "");
  ASSERT_EQ(s.status, 200) << s.error;
  auto pages = pageTexts(s.pdf);
  ASSERT_EQ(pages.size(), 2u) << "the deleted order has no pages";
  for (std::string want : {"Tom Typed", "Shed", "Attn: Tina", "5 Elm", "T2", "On receipt",
                           "Each invoice listed above"})
    EXPECT_NE(pages[0].find(want), std::string::npos) << want << "\n" << pages[0];
  // Without a system record there is no separate work site to name.
  EXPECT_EQ(pages[0].find("For work at"), std::string::npos);
  EXPECT_EQ(pages[0].find("Past due"), std::string::npos) << "nothing past due: no summary row, no red line";
}

TEST_F(StatementTest, LongCoverRepeatsTheHeader) {
  std::vector<ArRow> rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back({.id = "W" + std::to_string(i), .invoiceNo = "N" + std::to_string(i), .customer = "Big",
                    .date = "2026-01-01", .total = 100, .balance = 100, .terms = "Due on Receipt", .due = "2026-01-01"});
  // Draws the cover directly with null records, no logo and an empty profile, which is why the
  // footer checked below shows the placeholder company name.
  auto pdf = arStatementCover(rows, "2026-03-05", json::Value(), json::Value(), "", json::Value::newObject());
  ASSERT_TRUE(pdf) << pdf.error().message();
  auto pages = pageTexts(*pdf);
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& p : pages) {
    EXPECT_NE(p.find("Invoice # Date Work order # Terms Due Owed"), std::string::npos) << p;
    EXPECT_NE(p.find("Your Company Name - Statement of open invoices"), std::string::npos) << p;
  }
  // The last row has to land on the second page, so none is lost at the break.
  EXPECT_NE(pages[1].find("N39"), std::string::npos);
}

TEST_F(StatementTest, MergeStretchesEveryPageAndRefusesAnUnreadablePDF) {
  // One document with two pages of other sizes goes in; both must come out as 612 x 792 points.
  auto merged = arMergePDFs({invoicepdf::testing::rotatedAndLandscapePdf()}, "T");
  ASSERT_TRUE(merged) << merged.error().message();
  std::string info = pdf::testing::runOn(*merged, {"pdfinfo", "-f", "1", "-l", "2"}).out;
  EXPECT_EQ(pdf::testing::countOf(info, "size:  612 x 792 pts (letter)"), 2) << info;
  EXPECT_NE(words(*merged).find("Wide plan"), std::string::npos);

  // The first document is good and the second is junk: a single unreadable one refuses the whole
  // merge rather than being left out.
  auto bad = arMergePDFs({*merged, "%PDF-1.4 junk"}, "T");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "an invoice PDF couldn't be read");
}

TEST(StatementDates, ShortAndLong) {
  struct Case {
    std::string in, shortForm, longForm;
  };
  // The last three inputs must come back unchanged in both forms: a day February doesn't have,
  // another notation and an empty text.
  for (const Case& c : std::vector<Case>{{"2026-03-05", "Mar 5, 2026", "March 5, 2026"},
                                         {"2025-12-31", "Dec 31, 2025", "December 31, 2025"},
                                         {"2026-02-30", "2026-02-30", "2026-02-30"},
                                         {"03/05/2026", "03/05/2026", "03/05/2026"},
                                         {"", "", ""}}) {
    EXPECT_EQ(arShortDate(c.in), c.shortForm);
    EXPECT_EQ(arLongDate(c.in), c.longForm);
  }
  // Line breaks and tabs are dropped, not turned into blanks, so "j\r\nk" closes up to "jk".
  EXPECT_EQ(arSafeFileName("a\\b/c:d*e?f\"g<h>i|j\r\nk\tl"), "abcdefghijkl");
}

}  // namespace
}  // namespace tessary::receivables
