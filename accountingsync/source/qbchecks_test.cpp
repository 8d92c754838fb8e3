// The payment check and the bill check through QuickBooks Desktop check-ins: batches of 50, the
// weekly re-read of settled records, the entries made from QuickBooks' invoices and bills, and
// check files that are damaged or can't be read.
#include "accountingsync/source/qbsteps.h"
#include "accountingsync/source/qbsteps_test.h"

namespace tessary::acctsync {
namespace {

using fakeqb::FakeQB;

// Returns the first element under the parsed root as a copy, because the tree it belongs to is
// gone when the function returns.
xnode ret(const std::string& xml) {
  auto root = parseXML(xml);
  EXPECT_TRUE(root.has_value()) << xml;
  return root->Kids.at(0);
}

// Calls the entry makers directly with small XML records, without a store or a session, to pin
// down the borders between the statuses and the fields each entry carries.
TEST(QbStatus, InvoiceAndBillEntries) {
  struct Inv {
    const char* what;
    std::string xml, status;
  } invs[] = {
      {"IsPaid with total 0", "<Subtotal>0</Subtotal><IsPaid>true</IsPaid>", "paid"},
      {"voided", "<Memo>void: wrong customer</Memo><Subtotal>0</Subtotal><BalanceRemaining>0</BalanceRemaining>", "voided"},
      {"VOID with a total", "<Memo>VOID</Memo><Subtotal>5</Subtotal><BalanceRemaining>0</BalanceRemaining>", "paid"},
      {"249.996 open of 250", "<Subtotal>250</Subtotal><BalanceRemaining>249.996</BalanceRemaining>", "unpaid"},
      {"249.99 open of 250", "<Subtotal>240</Subtotal><SalesTaxTotal>10</SalesTaxTotal><BalanceRemaining>249.99</BalanceRemaining>",
       "partly paid"},
      {"total 0, balance 0", "<Subtotal>0</Subtotal><BalanceRemaining>0</BalanceRemaining>", "unpaid"},
  };
  // The two cases near 250 show the cent as the border: 249.996 still counts as the whole amount
  // and stays unpaid, while 249.99 is one cent less and makes it partly paid.
  for (const auto& c : invs) EXPECT_EQ(paymentStatus(ret("<InvoiceRet>" + c.xml + "</InvoiceRet>"))["status"].str(), c.status) << c.what;
  json::Value e = paymentStatus(
      ret("<InvoiceRet><Subtotal>100.004</Subtotal><BalanceRemaining>0</BalanceRemaining>"
          "<LinkedTxn><TxnType>ReceivePayment</TxnType><TxnDate>2026-02-03</TxnDate><RefNumber>9</RefNumber><Amount>-60</Amount></LinkedTxn>"
          "<LinkedTxn><TxnType>CreditMemo</TxnType><TxnDate>2026-02-10</TxnDate><Amount>-40.004</Amount></LinkedTxn>"
          "<LinkedTxn><TxnDate>2026-03-01</TxnDate></LinkedTxn></InvoiceRet>"));
  EXPECT_EQ(e["status"].str(), "paid");
  // The subtotal of 100.004 is rounded to the cent before it is stored.
  EXPECT_EQ(e["qbTotal"].numberText(), "100");
  EXPECT_EQ(e["paidDate"].str(), "2026-02-10") << "the latest of any type; the untyped one is no payment";
  ASSERT_EQ(e["payments"].size(), 2u);
  // QuickBooks gives the linked amount as -60, and the entry holds it as 60.
  EXPECT_EQ(e["payments"].at(0)["amount"].numberText(), "60");
  EXPECT_EQ(e["payments"].at(0)["ref"].str(), "9");
  // With no linked payments the key is left out altogether, not stored as an empty list.
  EXPECT_EQ(paymentStatus(ret("<InvoiceRet><Subtotal>5</Subtotal><BalanceRemaining>5</BalanceRemaining></InvoiceRet>"))
                .find("payments"),
            nullptr);

  // Without the balance nothing is known of what is owed; IsPaid still says paid.
  EXPECT_TRUE(paymentStatus(ret("<InvoiceRet><Subtotal>5</Subtotal></InvoiceRet>")).isNull());
  EXPECT_EQ(paymentStatus(ret("<InvoiceRet><Subtotal>5</Subtotal><IsPaid>true</IsPaid></InvoiceRet>"))["status"].str(), "paid");
  // A bill with an amount but neither OpenAmount nor IsPaid must give no entry, as for invoices.
  xnode noOpen = ret("<BillRet><AmountDue>500</AmountDue></BillRet>");
  EXPECT_TRUE(billPayStatus(&noOpen).isNull());

  // No bill at all is a different case from a bill without its open amount: it gives an entry, not
  // a null value.
  json::Value b = billPayStatus(nullptr);
  EXPECT_EQ(b["status"].str(), "unpaid");
  // The cast gives the temporary bill an address to pass. It lives until the end of this full
  // statement, which is long enough because the entry is made within it.
  b = billPayStatus(&static_cast<const xnode&>(ret(
      "<BillRet><AmountDue>500</AmountDue><OpenAmount>0</OpenAmount>"
      "<LinkedTxn><TxnType>BillPaymentCheck</TxnType><TxnDate>2026-05-10</TxnDate><RefNumber>1</RefNumber><Amount>-200</Amount></LinkedTxn>"
      "<LinkedTxn><TxnType>BillPaymentCreditCard</TxnType><TxnDate>2026-05-10</TxnDate><RefNumber>2</RefNumber><Amount>-300</Amount></LinkedTxn>"
      "<LinkedTxn><TxnType>BillPaymentCheck</TxnType><TxnDate>2026-05-01</TxnDate><RefNumber>0</RefNumber><Amount>-0</Amount></LinkedTxn>"
      "</BillRet>")));
  EXPECT_EQ(b["status"].str(), "paid");
  EXPECT_EQ(b["paidDate"].str(), "2026-05-10");
  // Payments 1 and 2 share the date 2026-05-10, so the second is kept. The third is listed last
  // but dated 2026-05-01, which shows that the date is compared before the position in the list.
  EXPECT_EQ(b["ref"].str(), "2") << "the later one on equal dates";
  EXPECT_EQ(b["type"].str(), "BillPaymentCreditCard");
  EXPECT_EQ(b["qbAmount"].numberText(), "500");
  // 20 is still open here, yet IsPaid alone decides.
  xnode paid = ret("<BillRet><AmountDue>500</AmountDue><OpenAmount>20</OpenAmount><IsPaid>true</IsPaid></BillRet>");
  EXPECT_EQ(billPayStatus(&paid)["status"].str(), "paid");
  // One cent below the full amount is enough for partly paid.
  xnode part = ret("<BillRet><AmountDue>500</AmountDue><OpenAmount>499.99</OpenAmount></BillRet>");
  EXPECT_EQ(billPayStatus(&part)["status"].str(), "partly paid");
  EXPECT_EQ(billAmount(ret("<BillRet><AmountDue>x</AmountDue></BillRet>")), 0);
}

// A UTC time the given number of days back, counted as 24 hours each, in the text form used for
// checkedAt.
std::string ago(int days) { return timefmt::formatUtc(tessary::now() - std::chrono::hours(24 * days)); }

// Mixes 120 fresh invoices with settled, failed and incomplete ones, then counts what is asked.
// 122 look-ups are expected: the 120, s8 and s0, in batches of 50, 50 and 22.
TEST_F(QbSteps, PaymentCheckInBatchesOfFifty) {
  FakeQB qb;
  for (int i = 0; i < 120; ++i) {
    std::string id = "i" + std::to_string(1000 + i);
    ASSERT_TRUE(x_.write("results/invoice-" + id + ".json", J(R"({"status":"posted","txnID":"T)" + id + R"("})")));
    // The balance equals the subtotal of 10, so each of the 120 comes back unpaid.
    qb.invoices.push_back({.txnID = "T" + id, .subtotal = 10, .balance = 10});
  }
  // Neither of these two can be looked up: nf was never posted, and nt was posted but has no
  // TxnID.
  ASSERT_TRUE(x_.write("results/invoice-nf.json", J(R"({"status":"failed"})")));
  ASSERT_TRUE(x_.write("results/invoice-nt.json", J(R"({"status":"posted"})")));
  // Settled: paid 6 days ago (skipped), 8 days ago and with no date (read again).
  ASSERT_TRUE(x_.write("results/invoice-s6.json", J(R"({"status":"posted","txnID":"Ts6"})")));
  ASSERT_TRUE(x_.write("results/invoice-s8.json", J(R"({"status":"posted","txnID":"Ts8"})")));
  ASSERT_TRUE(x_.write("results/invoice-s0.json", J(R"({"status":"posted","txnID":"Ts0"})")));
  // Each stamp taken once: the clock may cross a second before the comparison.
  const std::string a6 = ago(6);
  // The entry old has no result file behind it, so nothing asks about it and it must come through
  // the rewrite of the file unchanged.
  ASSERT_TRUE(x_.write("payments.json", J(R"({"s6":{"status":"paid","checkedAt":")" + a6 +
                                        R"("},"s8":{"status":"paid","checkedAt":")" + ago(8) +
                                        R"("},"s0":{"status":"voided","checkedAt":""},"old":{"status":"unpaid"}})")));
  // QuickBooks' answers for s8 and s0 lead to the statuses already on file, so both are read again
  // without raising the count of changes.
  qb.invoices.push_back({.txnID = "Ts8", .subtotal = 10, .balance = 0});
  qb.invoices.push_back({.txnID = "Ts0", .memo = "VOID", .subtotal = 0});
  // These steps serve only to read the names, and none of them is run. Each name ends in the
  // position of the first record in its batch.
  Steps steps = paymentCheckSteps(x_);
  std::vector<std::string> names;
  for (const auto& s : steps) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"payments 0", "payments 50", "payments 100"}));
  // Cleared so that a stamp found at the end can only come from the check-in below.
  ASSERT_TRUE(x_.status([](json::Value& s) { s.erase("lastPaymentCheck"); }));
  ASSERT_TRUE(exchange::putRequest(x_, exchange::kSyncNow));
  auto stats = checkIn(qb);
  size_t queries = 0;
  std::set<std::string> ids;
  for (const auto& r : qb.requests) {
    size_t at = 0;
    while ((at = r.find("<InvoiceQueryRq requestID=\"", at)) != std::string::npos) {
      // 27 is the length of the text searched for, so at now points to the first digit of the
      // request id.
      at += 27;
      ids.insert(r.substr(at, r.find('"', at) - at));
      ++queries;
    }
  }
  EXPECT_EQ(queries, 122u) << "the 120, s8 and s0";
  // Three batches share the same 50 numbers, so the set is smaller than the 122 queries.
  EXPECT_EQ(ids.size(), 50u) << "request ids 0 to 49 in each batch";
  EXPECT_EQ(*ids.begin(), "0");
  json::Value pays = file("payments.json");
  EXPECT_EQ(pays["i1000"]["status"].str(), "unpaid");
  EXPECT_EQ(pays["s8"]["status"].str(), "paid");
  EXPECT_EQ(pays["s0"]["status"].str(), "voided");
  EXPECT_EQ(pays["s6"]["checkedAt"].str(), a6) << "not read again";
  EXPECT_EQ(pays["old"]["status"].str(), "unpaid") << "entries are never removed";
  EXPECT_EQ(pays.find("nf"), nullptr);
  EXPECT_EQ(pays.find("nt"), nullptr);
  EXPECT_EQ(stats["paymentsChanged"], 120) << "120 first checks; s8 and s0 keep their statuses";
  EXPECT_FALSE(file("status.json")["lastPaymentCheck"].str().empty());
  // The payment check is a counted one, so its end also removes the request queued above.
  EXPECT_FALSE(x_.request(exchange::kSyncNow));
}

// Runs build, handle and after by hand, so that the answers can be altered between the request and
// the handling.
TEST_F(QbSteps, CheckAnswersMatchedByRequestIDAndAnEarlyEnd) {
  FakeQB qb;
  for (const char* id : {"a", "b", "c", "d"}) {
    ASSERT_TRUE(x_.write(std::string("results/invoice-") + id + ".json",
                         J(std::string(R"({"status":"posted","txnID":"T-)") + id + R"("})")));
  }
  // The invoice a has no entry yet. The others carry the balances 7, 8 and 9, so an entry that was
  // wrongly replaced would show.
  ASSERT_TRUE(x_.write("payments.json", J(R"({"b":{"status":"unpaid","balance":7},"c":{"status":"unpaid","balance":8},)"
                                          R"("d":{"status":"unpaid","balance":9}})")));
  // QuickBooks holds only a and b, so c and d are answered with status 500, not found.
  qb.invoices = {{.txnID = "T-a", .subtotal = 5, .balance = 0}, {.txnID = "T-b", .subtotal = 5, .balance = 0}};
  Steps steps = paymentCheckSteps(x_);
  ASSERT_EQ(steps.size(), 1u);
  std::string req = steps[0].build();
  std::string queries;
  for (const char* id : {"a", "b", "c", "d"}) {
    queries += "<InvoiceQueryRq requestID=\"" + std::to_string(queries.empty() ? 0 : (id[0] - 'a')) + "\"><TxnID>T-" +
               id + "</TxnID><IncludeLinkedTxns>true</IncludeLinkedTxns></InvoiceQueryRq>";
  }
  // The whole request is compared, which also fixes the order of the records and the numbering
  // from 0.
  EXPECT_EQ(req, qbDoc(queries));
  std::string answered = qb.answer(req).first;
  // d's answer under an id that is no number, b's under one outside the batch, c's with a
  // QuickBooks error instead of "not found": their entries stay.
  auto swap = [&](const std::string& from, const std::string& to) {
    // Replaces the first match only, and fails the test when there is none, so a changed answer
    // format can't make the altered cases pass unnoticed.
    size_t at = answered.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << answered;
    answered.replace(at, from.size(), to);
  };
  swap("requestID=\"3\"", "requestID=\"x3\"");
  // The batch has four records, numbered 0 to 3, so 4 is the first number outside it.
  swap("requestID=\"1\"", "requestID=\"4\"");
  swap("requestID=\"2\" statusCode=\"500\"", "requestID=\"2\" statusCode=\"3100\"");
  auto got = answers(answered);
  ASSERT_TRUE(got.has_value());
  // The last step's after adds the changes to the current session, so one is set for the call. It
  // is a local object, and the pointer is cleared again before it goes away.
  session s;
  s.st = x_;
  curSession() = &s;
  EXPECT_TRUE(steps[0].handle(*got));
  steps[0].after();
  curSession() = nullptr;
  json::Value pays = file("payments.json");
  EXPECT_EQ(pays["a"]["status"].str(), "paid");
  EXPECT_EQ(pays["b"]["balance"].numberText(), "7");
  EXPECT_EQ(pays["c"]["balance"].numberText(), "8");
  EXPECT_EQ(pays["d"]["balance"].numberText(), "9");
  // Only a counts: it had no entry and is now paid. The other three answers were passed over.
  EXPECT_EQ(s.stats["paymentsChanged"], 1);

  // A session that ends before the batch is answered writes the file back and sets the stamp.
  ASSERT_TRUE(x_.status([](json::Value& st) { st.erase("lastPaymentCheck"); }));
  Steps again = paymentCheckSteps(x_);
  // No handle ran before this call, so the file is written with just what was read when the steps
  // were built.
  again.back().after();
  EXPECT_EQ(file("payments.json")["a"]["status"].str(), "paid");
  EXPECT_FALSE(file("status.json")["lastPaymentCheck"].str().empty());
  // Not found is "missing".
  qb.invoices.clear();
  // Emptied because a was stored as paid a moment ago, and a settled entry that fresh would not be
  // asked about again.
  ASSERT_TRUE(x_.write("payments.json", J("{}")));
  ASSERT_TRUE(x_.status([](json::Value& st) { st.erase("lastPaymentCheck"); }));
  checkIn(qb);
  EXPECT_EQ(file("payments.json")["a"]["status"].str(), "missing");
}

// The two kinds of failure end differently: a file with damaged content is set aside and the check
// goes on from an empty one, while a file that can't be read stops the check.
TEST_F(QbSteps, CheckFilesDamagedOrUnreadable) {
  ASSERT_TRUE(x_.write("results/invoice-a.json", J(R"({"status":"posted","txnID":"T-a"})")));
  // The posted bill gives the bill check something to ask, so the empty step list further down
  // comes from the unreadable file and not from a lack of work.
  ASSERT_TRUE(x_.write("results/bill-b.json", J(R"({"status":"posted","txnID":"B-b"})")));
  tessary::testing::writeFile(x_.path("payments.json"), "{not json");
  EXPECT_EQ(paymentCheckSteps(x_).size(), 1u);
  bool aside = false;
  // The name is searched by its beginning because the rest of it varies, and the content is
  // compared to show that the damaged text was kept as it was.
  for (const auto& e : std::filesystem::directory_iterator(x_.path(""))) {
    if (e.path().filename().string().starts_with("payments.json.bad-")) {
      aside = tessary::testing::readFile(e.path()) == "{not json";
    }
  }
  EXPECT_TRUE(aside) << "kept aside before it is rebuilt";
  // Unreadable (a folder in its place): no check this session, nothing stamped.
  std::filesystem::remove(x_.path("payments.json"));
  std::filesystem::create_directories(x_.path("payments.json"));
  std::filesystem::create_directories(x_.path("billpays.json"));
  // Both stamps are cleared first, so finding none afterwards shows that neither check set one.
  ASSERT_TRUE(x_.status([](json::Value& st) {
    st.erase("lastPaymentCheck");
    st.erase("lastBillCheck");
  }));
  EXPECT_TRUE(paymentCheckSteps(x_).empty());
  EXPECT_TRUE(billCheckSteps(x_).empty());
  EXPECT_EQ(file("status.json").find("lastPaymentCheck"), nullptr);
  EXPECT_EQ(file("status.json").find("lastBillCheck"), nullptr);
}

// 120 new bills and p9 make 121 look-ups in batches of 50, 50 and 21, while the settled p3 and m3
// are left out.
TEST_F(QbSteps, BillCheckInBatchesAndWeeklyReReads) {
  FakeQB qb;
  qb.vendors = {{"V", "Lockco"}};
  for (int i = 0; i < 120; ++i) {
    std::string id = "b" + std::to_string(1000 + i);
    ASSERT_TRUE(x_.write("results/bill-" + id + ".json", J(R"({"status":"posted","txnID":"B)" + id + R"("})")));
    qb.bills.push_back({.txnID = "B" + id, .vendorListID = "V", .amountDue = 10, .open = 10});
  }
  // None of these three is among QuickBooks' bills, so asking about one would turn its entry into
  // "missing" with a new checkedAt.
  for (const char* id : {"p3", "m3", "p9"}) {
    ASSERT_TRUE(x_.write(std::string("results/bill-") + id + ".json",
                         J(std::string(R"({"status":"posted","txnID":"B)") + id + R"("})")));
  }
  // The stamp taken once: the clock may cross a second before the comparison.
  const std::string a3 = ago(3);
  // A missing record rests for a week just as a paid one does: at three days p3 and m3 are
  // skipped, and at nine days p9 is due.
  ASSERT_TRUE(x_.write("billpays.json", J(R"({"p3":{"status":"paid","checkedAt":")" + a3 +
                                        R"("},"m3":{"status":"missing","checkedAt":")" + a3 +
                                        R"("},"p9":{"status":"paid","checkedAt":")" + ago(9) + R"("}})")));
  Steps steps = billCheckSteps(x_);
  std::vector<std::string> names;
  for (const auto& s : steps) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"bills 0", "bills 50", "bills 100"}));
  // Building the last request needs no earlier batch to have run. Its ids run from 0 to 20.
  std::string last = steps.back().build();
  EXPECT_NE(last.find("<BillQueryRq requestID=\"20\"><TxnID>"), std::string::npos) << "121 bills: 21 in the last";
  EXPECT_EQ(last.find("requestID=\"21\""), std::string::npos);
  EXPECT_NE(last.find("<IncludeLinkedTxns>true</IncludeLinkedTxns></BillQueryRq>"), std::string::npos);
  ASSERT_TRUE(x_.status([](json::Value& st) { st.erase("lastBillCheck"); }));
  checkIn(qb);
  json::Value bp = file("billpays.json");
  EXPECT_EQ(bp["b1000"]["status"].str(), "unpaid");
  EXPECT_EQ(bp["p9"]["status"].str(), "missing") << "read again after a week: gone";
  // The unchanged time is the proof for m3, whose status would read "missing" either way.
  EXPECT_EQ(bp["p3"]["checkedAt"].str(), a3);
  EXPECT_EQ(bp["m3"]["checkedAt"].str(), a3);
  EXPECT_FALSE(file("status.json")["lastBillCheck"].str().empty());
}

}  // namespace
}  // namespace tessary::acctsync
