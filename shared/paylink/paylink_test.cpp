// The amount owed on a work order's invoice: cancelled and missing invoices, paid records of any
// kind, the accounting program's payment report (decimal dollars rounded as decimals), and the
// 100-cent floor of a pay link.

#include "shared/paylink/paylink.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "tests/support/tempdir.h"

namespace tessary::paylink {
namespace {

// Gives each test a temporary data directory of its own, so paid records and reports don't carry
// over between tests.
class Owing : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.path().string(); }
  // Writes the payment report where payOwed() looks for it, replacing an earlier one. A failed
  // ASSERT_TRUE in here ends this helper but not the test that called it.
  void report(const std::string& json) {
    ASSERT_TRUE(store::Save(dir_ + "/zuriredu/quickbooks/payments.json", json));
  }
  // Passes the decoded order straight to payOwed(), so the order needs no stored record; only paid
  // records and the report come from disk.
  Owed owed(const std::string& order) { return payOwed(dir_, json::parse(order).value()); }

  tessary::testing::TempDir tmp_;
  std::string dir_;
};

// The paid records and the report are set up once and then only read, so the cases don't depend on
// their order. Orders named W1 have neither, which leaves the invoice alone to decide.
TEST_F(Owing, AmountOwedTable) {
  ASSERT_TRUE(
      store::Write(dir_, store::Paid, "WOFFICE", R"({"id":"WOFFICE","method":"check","checkNo":"12"})"));
  ASSERT_TRUE(store::Write(dir_, store::Paid, "WCARD", R"({"id":"WCARD","method":"card","by":"Stripe"})"));
  // The text is not JSON on purpose: the record exists, and that alone must bring the amount to 0.
  ASSERT_TRUE(store::Write(dir_, store::Paid, "WBROKEN", "{not json"));
  // WDEC is the rounding case: 1.005 dollars is 100.5 cents and must give 101. As a binary double
  // 1.005 lies slightly below that and would round to 100.
  report(R"({"WPAID":{"status":"paid","balance":0},
             "WPART":{"status":"partly paid","balance":40.00},
             "WOVER":{"status":"partly paid","balance":140.00},
             "WDEC":{"status":"partly paid","balance":1.005},
             "WZERO":{"status":"partly paid","balance":0},
             "WTEXT":{"status":"partly paid","balance":"40"},
             "WOPEN":{"status":"unpaid","balance":100}})");
  struct Case {
    // Printed when a case fails, since the loop would otherwise not say which row it was on.
    const char* what;
    std::string order;
    std::int64_t cents;
    std::string invoiceNo;
  } cases[] = {
      {"no invoice", R"({"id":"W1"})", 0, ""},
      {"cancelled invoice", R"({"id":"W1","invoice":{"no":"7","total":5000,"void":"2026-01-02"}})", 0, ""},
      {"void null is not cancelled", R"({"id":"W1","invoice":{"no":"7","total":5000,"void":null}})", 5000,
       "7"},
      {"$0.99 gets no link", R"({"id":"W1","invoice":{"no":"7","total":99}})", 0, "7"},
      {"$1.00 does", R"({"id":"W1","invoice":{"no":"7","total":100}})", 100, "7"},
      {"total rounded half away from zero", R"({"id":"W1","invoice":{"no":"7","total":12345.5}})", 12346,
       "7"},
      {"total not a number", R"({"id":"W1","invoice":{"no":"7","total":"5000"}})", 0, "7"},
      {"invoice number not text", R"({"id":"W1","invoice":{"no":7,"total":5000}})", 5000, ""},
      {"office paid record", R"({"id":"WOFFICE","invoice":{"no":"8","total":5000}})", 0, "8"},
      {"card paid record", R"({"id":"WCARD","invoice":{"no":"9","total":5000}})", 0, "9"},
      {"paid record that can't be read", R"({"id":"WBROKEN","invoice":{"no":"9","total":5000}})", 0, "9"},
      {"report says paid, no paid record", R"({"id":"WPAID","invoice":{"no":"1","total":5000}})", 0, "1"},
      {"partly paid, balance $40.00 of $100.00", R"({"id":"WPART","invoice":{"no":"2","total":10000}})", 4000,
       "2"},
      {"partly paid, balance over the total", R"({"id":"WOVER","invoice":{"no":"3","total":10000}})", 10000,
       "3"},
      {"partly paid, balance as a decimal", R"({"id":"WDEC","invoice":{"no":"4","total":10000}})", 101, "4"},
      {"partly paid, no balance left", R"({"id":"WZERO","invoice":{"no":"5","total":10000}})", 10000, "5"},
      {"partly paid, balance as text", R"({"id":"WTEXT","invoice":{"no":"5","total":10000}})", 10000, "5"},
      {"report says unpaid", R"({"id":"WOPEN","invoice":{"no":"6","total":10000}})", 10000, "6"},
  };
  // Uses EXPECT, so one failing row doesn't hide the rows after it.
  for (const Case& c : cases) {
    Owed o = owed(c.order);
    EXPECT_EQ(o.cents, c.cents) << c.what;
    EXPECT_EQ(o.invoiceNo, c.invoiceNo) << c.what;
  }

  // A report that can't be read leaves the whole total owed.
  report("{broken");
  // The same order gave 4000 with the readable report, so 10000 shows that the broken one is
  // ignored rather than taken as paid.
  EXPECT_EQ(owed(R"({"id":"WPART","invoice":{"no":"2","total":10000}})").cents, 10000);
}

// A part payment from the cases the browser apps share: the ledger's balance is dollars, the
// invoice's total cents, and no more than the total is owed.
TEST_F(Owing, SharedPartPaymentCases) {
  std::ifstream in(std::string(TESSARY_FIXTURES) + "/money.cases.json", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  json::Value file = json::parse(s.str()).value();
  // Without this an empty or renamed list would let the loop run zero times and the test pass.
  ASSERT_GT(file["partPayment"].size(), 2u);
  for (const json::Value& c : file["partPayment"].array()) {
    // The balance is kept as text in the cases and pasted into the report unquoted, so its decimal
    // digits reach the parser exactly as written.
    const std::string& balance = c["balance"].str();
    report(R"({"W1":{"status":"partly paid","balance":)" + balance + "}}");
    json::Value order = json::parse(R"({"id":"W1","invoice":{"no":"1","total":)" +
                                    std::to_string(c["total"].asInt().value()) + "}}")
                            .value();
    // Checks the amount after the cap at the total and the 100-cent floor.
    EXPECT_EQ(payOwed(dir_, order).cents, c["owed"].asInt().value()) << balance;
    // Checks the dollars-to-cents conversion by itself, before cap and floor, so a failure shows
    // which of the two steps went wrong.
    EXPECT_EQ(json::Value::number(balance)->dollarsAsCents().value(), c["left"].asInt().value()) << balance;
  }
}

TEST_F(Owing, ByOrderIdAndCompanyName) {
  // Both orders are stored without an id. W200 comes out as 0 only if payOwedFor() puts in the id
  // it was asked for, since the paid record is looked up by the order's own member.
  ASSERT_TRUE(store::Write(dir_, store::Orders, "W100", R"({"invoice":{"no":"7","total":2500}})"));
  ASSERT_TRUE(store::Write(dir_, store::Orders, "W200", R"({"invoice":{"no":"8","total":2500}})"));
  ASSERT_TRUE(store::Write(dir_, store::Paid, "W200", R"({"id":"W200","method":"cash"})"));
  EXPECT_EQ(payOwedFor(dir_, "W100"), 2500);
  EXPECT_EQ(payOwedFor(dir_, "W200"), 0) << "an order without an id is looked up by the id asked for";
  EXPECT_EQ(payOwedFor(dir_, "W404"), 0);
  // An id that isn't a valid record name gives 0, the same as an order that doesn't exist.
  EXPECT_EQ(payOwedFor(dir_, "../x"), 0);

  EXPECT_EQ(payCompany(dir_), "Your Company Name");
  // The spaces around the name are there to show that the profile's name comes back trimmed.
  ASSERT_TRUE(store::Save(dir_ + "/company/company.json", R"({"name":"  Acme Lock & Key  "})"));
  EXPECT_EQ(payCompany(dir_), "Acme Lock & Key");
}

}  // namespace
}  // namespace tessary::paylink
