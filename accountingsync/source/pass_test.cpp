// The direct pass in-process: posting never twice, the payment and bill checks, the list refresh,
// the offline stop and the loop's rounds, over the in-memory ledger and a temporary data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "accountingsync/source/billmatch_test.h"
#include "accountingsync/source/exchangejobs_test.h"
#include "accountingsync/source/fakeledger.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/pass.h"
#include "accountingsync/source/providers.h"
#include "accountingsync/source/shopdata.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::acctsync {
namespace {

namespace fs = std::filesystem;
using tessary::testing::readFile;
using tessary::testing::TempDir;

// The parse result is dereferenced unchecked, so the text must be valid JSON. It is called with
// literals and with strings the tests put together themselves.
json::Value J(std::string_view text) { return *json::parse(text); }

// The fixture keeps the ledger's contents apart from the handles on it. FakeLedger objects come
// and go with each posting or pass, while book_ holds the invoices, bills, payments and the log of
// calls. That is how a test can run two passes and see the second one find what the first one
// posted.
class Pass : public ::testing::Test, protected ExchangeJobs {
 protected:
  // The environment is pointed into this test's temporary folder before the config is first
  // written. The time zone is fixed to UTC so that dates don't depend on the computer the test
  // runs on.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::setenv("TESSARY_CONFIG_DIR", (tmp_ / "config").c_str(), 1);
    ::setenv("TESSARY_APPDATA", (tmp_ / "appdata").c_str(), 1);
    ::unsetenv("ProgramFiles");
    fs::create_directories(tmp_ / "home");
    fs::create_directories(tmp_ / "data" / "zuriredu");
    ::setenv("TESSARY_EXE_PATH", (tmp_ / "home" / kName).c_str(), 1);
    // Tests of one program share its globals, while the temporary folder is new for each test.
    // What the process remembers of the previous test's folders has to go before the config is
    // touched.
    resetHomeForTest();
    resetFolderStateForTest();
    (void)updateConfig([&](Config& c) {
      c.provider = "qbo";
      c.dataDir = (tmp_ / "data").string();
    });
    // The same data folder goes into the config and into x_. Jobs a test queues through x_ are
    // therefore the ones a pass finds when it starts from loadConfig().
    x_.dir = exchange::folderOf((tmp_ / "data").string());
    book_ = std::make_shared<FakeBook>();
    // The opener captures the shared pointer by value, so the book lives as long as the opener is
    // registered. Each opening hands out a new FakeLedger over that one book.
    setAcctOpener("qbo", [b = book_](const Config&) -> Result<std::unique_ptr<Acct>> {
      return std::unique_ptr<Acct>(std::make_unique<FakeLedger>(b));
    });
  }
  // Runs the posting of one kind over a fresh ledger handle, as a pass does.
  Status post(Status (*fn)(PassCtx&, const std::string&), const std::string& id) {
    FakeLedger l(book_);
    // The context is built by hand, so no config is read and status.json is not part of these
    // tests. The name given here is the one that turns up in the error sentences. counts_ belongs
    // to the fixture and adds up over several calls of post in one test.
    PassCtx p{l, x_, counts_, "QuickBooks Online", std::nullopt};
    return fn(p, id);
  }
  // scoped_ is built from clock_, and members are built in the order they are declared and
  // destroyed in reverse. clock_ must stay above scoped_, or the scope would refer to a clock that
  // doesn't exist yet. Time stands still at this noon until a test advances it.
  FakeClock clock_{*timefmt::parseRfc3339("2026-03-10T12:00:00Z")};
  ScopedClock scoped_{clock_};
  TempDir tmp_;
  std::shared_ptr<FakeBook> book_;
  Counters counts_;
};

// This is a piece of JSON text, pasted behind "customer": when a job is put together. Invoices
// meant to match such a job carry the same id, c1.
constexpr const char* kCust = R"({"listID":"c1","fullName":"Acme Ltd"})";

TEST(Ledger, MethodWordAndMoney) {
  // A card gives its words followed by the reference, and a method with a methodRef gives that
  // record's full name. A check gives just its number, whatever the case of the word: "Check" with
  // 12 becomes "12".
  EXPECT_EQ(methodWord(J(R"({"method":"card","refNumber":"4411"})")), "Credit card 4411");
  EXPECT_EQ(methodWord(J(R"({"method":"wire","methodRef":{"fullName":"Bank wire"}})")), "Bank wire");
  EXPECT_EQ(methodWord(J(R"({"method":"Check","refNumber":"12"})")), "12");
  EXPECT_EQ(methodWord(J("{}")), "");
  // 0.285 and 1.005 have no exact binary form and are stored slightly below the half cent.
  // Multiplying by 100 and rounding would give 0.28 and 1.00, so the rounding has to go by the
  // decimal value. Negative amounts mirror this: -1.005 goes away from zero to -1.01.
  EXPECT_DOUBLE_EQ(dollarsToTheCent(0.285), 0.29);
  EXPECT_DOUBLE_EQ(dollarsToTheCent(1.005), 1.01);
  EXPECT_DOUBLE_EQ(dollarsToTheCent(-1.005), -1.01);
  // Amounts less than half a cent apart count as equal. 10.0 and 10.004 are the same money, and
  // 120.0 is not more than 119.996 because the difference is 0.004.
  EXPECT_TRUE(moneyEq(10.0, 10.004));
  EXPECT_FALSE(moneyMore(120.0, 119.996));
  EXPECT_TRUE(moneyMore(120.0, 100.0));
  // The JSON form writes every key and reads back.
  InvInfo i;
  // Just the id and one payment are filled in, so the loop below also proves that empty and unset
  // members still get their keys.
  i.ID = "7";
  i.Payments.push_back({"Payment", -25, "2026-01-02", "p1"});
  json::Value v = toJson(i);
  for (const char* k : {"id", "refNumber", "date", "customer", "subtotal", "tax", "total", "balance", "voided", "memo",
                        "payments"}) {
    EXPECT_NE(v.find(k), nullptr) << k;
  }
  // The sign of a payment survives the trip through JSON here. The entries of payments.json
  // differ: there the amount is written without its sign.
  EXPECT_EQ(invFrom(v).Payments.at(0).Amount, -25);
  EXPECT_NE(toJson(ListsOut{}).find("undepositedFunds"), nullptr);
}

TEST_F(Pass, OpenAcctNamesWhatIsMissing) {
  Config c;
  // The desktop program's code is refused in the same words as an empty or unknown one, because it
  // has no ledger that a direct pass could open.
  for (const char* code : {"qbd", "", "nosuch"}) {
    c.provider = code;
    auto a = openAcct(c);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().message(), "no accounting program is picked");
  }
  c.provider = "xero";
  auto a = openAcct(c);
  ASSERT_FALSE(a);
  // A missing connection counts as offline and not as a failed job. The difference matters in a
  // pass, where an offline error ends the pass and leaves the jobs queued.
  EXPECT_TRUE(isOffline(a.error()));
  EXPECT_EQ(a.error().message(), "not connected to Xero yet - click Connect on the Tessary_Accounting_Sync page");
  // The name falls back to the desktop program for an empty or unknown code, although openAcct
  // refuses both. A name from provName therefore doesn't mean that a ledger can be opened.
  EXPECT_EQ(provName(""), "QuickBooks Desktop");
  EXPECT_EQ(provName("zzz"), "QuickBooks Desktop");
}

// An invoice under the job's number is taken as the earlier posting when both the customer's id
// and the subtotal agree. The customer's name plays no part: L1 matches although its name is "x",
// and L3 is refused although its name is the job's, because its id is c9.
TEST_F(Pass, InvoicesAreNeverPostedTwice) {
  // Same customer by id, subtotal 0.004 off: the earlier posting.
  book_->invoices.push_back(invFrom(J(R"({"id":"L1","refNumber":"1001","date":"2026-03-01","subtotal":100.004,
      "total":107.285,"balance":107.285,"customer":{"listID":"c1","fullName":"x"}})")));
  // Another customer's invoice under 1002.
  book_->invoices.push_back(invFrom(J(R"({"id":"L2","refNumber":"1002","date":"2026-02-02","subtotal":5,
      "customer":{"listID":"c9","fullName":"Other Co"}})")));
  // Under 1003 another customer's invoice of the very same subtotal: still not this job's.
  book_->invoices.push_back(invFrom(J(R"({"id":"L3","refNumber":"1003","date":"2026-02-03","subtotal":100,
      "total":100,"balance":100,"customer":{"listID":"c9","fullName":"Acme Ltd"}})")));
  queue("invoice", "a", std::string(R"({"refNumber":"1001","subtotal":100,"total":107.29,"customer":)") + kCust + "}");
  queue("invoice", "b", std::string(R"({"refNumber":"1002","subtotal":100,"total":100,"customer":)") + kCust + "}");
  queue("invoice", "c", std::string(R"({"refNumber":"1003","subtotal":100,"total":100,"customer":)") + kCust + "}");
  // A posting found in the ledger is a success, and a number taken by someone else is a failure
  // that has its own result file.
  EXPECT_TRUE(post(doInvoice, "a"));
  EXPECT_FALSE(post(doInvoice, "b"));
  EXPECT_FALSE(post(doInvoice, "c"));
  EXPECT_EQ(file("results/invoice-c.json").memberText("error"),
            "Invoice #1003 is already used in QuickBooks Online by another invoice (Acme Ltd, 2026-02-03). It was not "
            "posted.");
  json::Value a = file("results/invoice-a.json");
  EXPECT_EQ(a.memberText("status"), "posted");
  EXPECT_TRUE(a.memberBool("alreadyInQB"));
  EXPECT_EQ(a.memberText("txnID"), "L1");
  EXPECT_EQ(a.memberNumber("qbTotal"), "107.29");  // rounded from the decimal value
  // The ledger's 107.285 rounds to 107.29, which is the job's total, so no difference is reported.
  // Comparing the raw values would show half a cent between them.
  EXPECT_EQ(a.find("totalDiffers"), nullptr);
  json::Value b = file("results/invoice-b.json");
  EXPECT_EQ(b.memberText("status"), "failed");
  EXPECT_EQ(b.memberText("error"),
            "Invoice #1002 is already used in QuickBooks Online by another invoice (Other Co, 2026-02-02). It was not "
            "posted.");
  // Neither the match nor the two refusals sent an invoice. Refused jobs leave the outbox as well,
  // so a later pass doesn't try them again, and the invoice found in the ledger counts as posted.
  EXPECT_EQ(book_->count("AddInvoice"), 0);
  EXPECT_FALSE(queued("invoice", "a"));
  EXPECT_FALSE(queued("invoice", "b"));
  EXPECT_EQ(counts_["invoicesPosted"], 1);
  EXPECT_EQ(counts_["invoicesFailed"], 2);
}

// The payment an invoice job takes with it and a payment job alike: 120.00 on 100.00 open posts
// 100.00, on 119.996 the whole 120.00, on 0.004 nothing.
TEST_F(Pass, PaymentsAreLoweredToTheBalanceWithinHalfACent) {
  struct Case {
    // The payment is 120 each time. 120 against 100 is more, so it is lowered to 100. Against
    // 119.996 the difference is 0.004, less than half a cent, so the amount stays whole. A balance
    // of 0.004 counts as nothing owed.
    double balance;
    double posted;  // 0: nothing posted, alreadyPaid
  } cases[] = {{100.0, 100.0}, {119.996, 120.0}, {0.004, 0}};
  int n = 0;
  for (const char* kind : {"invoice", "payment"}) {
    for (const auto& c : cases) {
      // The invoices of earlier cases stay in the book, so each case needs a number of its own,
      // from P0 to P5. A repeated number would let the lookup meet an earlier case's balance.
      std::string ref = "P" + std::to_string(n++);
      InvInfo inv;
      inv.ID = "L" + ref;
      inv.RefNumber = ref;
      inv.Customer = {"c1", "Acme Ltd"};
      // The subtotal equals the job's, so the invoice job recognises this record as its own
      // earlier posting and applies its payment to the balance set below. Otherwise the number
      // would count as taken.
      inv.Subtotal = 120;
      inv.Total = 120;
      inv.Balance = c.balance;
      book_->invoices.push_back(inv);
      book_->paid.clear();
      counts_.clear();
      std::string pay = R"({"method":"check","amount":120,"txnDate":"2026-03-10"})";
      json::Value r;
      if (std::string(kind) == "invoice") {
        queue("invoice", ref,
              R"({"refNumber":")" + ref + R"(","subtotal":120,"total":120,"customer":)" + kCust + R"(,"payment":)" + pay +
                  "}");
        ASSERT_TRUE(post(doInvoice, ref));
        // An invoice job reports its payment inside its own result, while a payment job has a
        // result file to itself. From here on both are checked in the same way.
        r = file("results/invoice-" + ref + ".json")["payment"];
      } else {
        queue("payment", ref, R"({"invoiceTxnID":"L)" + ref + R"(","invoiceRef":")" + ref +
                                  R"(","customer":{"listID":"c1"},"payment":)" + pay + "}");
        ASSERT_TRUE(post(doPayment, ref));
        r = file("results/payment-" + ref + ".json");
      }
      EXPECT_EQ(r.memberText("status"), "posted") << kind << " " << c.balance;
      if (c.posted == 0) {
        EXPECT_TRUE(r.memberBool("alreadyPaid")) << kind;
        EXPECT_TRUE(book_->paid.empty()) << kind;
        // This asks whether the key is absent, which is stricter than reading a zero: an invoice
        // already paid must not touch the counter at all.
        EXPECT_EQ(counts_.count("paymentsPosted"), 0u) << kind;
      } else {
        ASSERT_EQ(book_->paid.size(), 1u) << kind;
        EXPECT_DOUBLE_EQ(book_->paid[0], c.posted) << kind << " " << c.balance;
        EXPECT_EQ(counts_["paymentsPosted"], 1) << kind;
      }
    }
  }
}

// A ledger answer that doesn't say what is still owed (an invoice's balance, a bill's open amount)
// is never read as paid: the record is read once more, and when that doesn't say either the
// payment fails with a sentence, nothing sent.
TEST_F(Pass, AnUnknownBalanceIsReadAgainAndNeverTakenAsPaid) {
  struct Case {
    const char* kind;
    std::optional<double> again;  // what the second read says
    double posted;                // 0: nothing sent, the payment failed
  } cases[] = {{"invoice", 100.0, 100}, {"invoice", std::nullopt, 0}, {"payment", 100.0, 100},
               {"payment", std::nullopt, 0}, {"billpay", 100.0, 100}, {"billpay", std::nullopt, 0}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string kind = c.kind;
    std::string id = "oPk3x9q2m7w" + std::to_string(n++);
    InvInfo inv;
    inv.ID = "L" + id;
    inv.RefNumber = "10" + std::to_string(n);
    inv.Customer = {"c1", "Acme Ltd"};
    inv.Subtotal = inv.Total = 120;
    // Balance is optional and stays unset here, which means "not said". That is different from 0,
    // which would mean paid.
    book_->invoices = {inv};  // no balance in the answer
    BillInfo bill;
    bill.ID = "B" + id;
    bill.Amount = 120;
    bill.Vendor = {"v1", "Lock Supply"};
    book_->bills = {bill};  // no open amount in the answer
    book_->paid.clear();
    // A payment job reads its invoice, a bill payment its bill, before the balance is looked at.
    int reads = 0, before = kind == "invoice" ? 0 : 1;
    // The hook counts reads of the one record and sets the amount at the read after the ordinary
    // ones. For a payment job before is 1: read 0 finds the invoice without a balance, and read 1
    // gets 100. For an invoice job before is 0, so its first GetInvoice is already the second
    // look. With again unset the answer stays unknown.
    book_->onCall = [&](const std::string& op) {
      if (op == (kind == "billpay" ? "GetBill" : "GetInvoice") && reads++ == before) {
        book_->invoices[0].Balance = c.again;
        book_->bills[0].Open = c.again;
      }
    };
    std::string pay = R"({"method":"check","amount":120,"txnDate":"2026-03-10"})";
    if (kind == "invoice") {
      queue("invoice", id, R"({"refNumber":")" + inv.RefNumber + R"(","subtotal":120,"total":120,"customer":)" + kCust +
                               R"(,"payment":)" + pay + "}");
      // The invoice is in the ledger either way, so the posting succeeds even when its payment
      // fails. The failure shows in the payment part of the result.
      EXPECT_TRUE(post(doInvoice, id));
    } else if (kind == "payment") {
      queue("payment", id, R"({"invoiceTxnID":")" + inv.ID + R"(","invoiceRef":")" + inv.RefNumber +
                               R"(","customer":{"listID":"c1"},"payment":)" + pay + "}");
      (void)post(doPayment, id);
    } else {
      // A bill payment job names no ledger id. It gets the id from the result of the bill with the
      // same job id, so that result has to be there first.
      ASSERT_TRUE(x_.write("results/bill-" + id + ".json",
                           J(R"({"status":"posted","txnID":")" + bill.ID + R"(","vendor":{"listID":"v1"}})")));
      queue("billpay", id, R"({"amount":120,"kind":"check","txnDate":"2026-03-10"})");
      (void)post(doBillPay, id);
    }
    // The hook holds references to variables of this round of the loop and must be gone before
    // they are.
    book_->onCall = nullptr;
    json::Value r = file("results/" + kind + "-" + id + ".json");
    const json::Value& pr = kind == "invoice" ? r["payment"] : r;
    std::string where = kind + (c.again ? " read again" : " unknown");
    // The record is read again exactly once, so an answer that keeps leaving the amount out can't
    // hold up the pass.
    EXPECT_EQ(reads, before + 1) << where;
    EXPECT_EQ(pr.find("alreadyPaid"), nullptr) << where;
    if (c.posted > 0) {
      EXPECT_EQ(pr.memberText("status"), "posted") << where;
      EXPECT_EQ(book_->paid, std::vector<double>{c.posted}) << where;
    } else {
      EXPECT_EQ(pr.memberText("status"), "failed") << where;
      EXPECT_EQ(pr.memberText("error"),
                kind == "billpay" ? "QuickBooks Online didn't say how much of the bill is still open, so the payment "
                                    "wasn't posted."
                                  : "QuickBooks Online didn't say how much is still owed on invoice #" + inv.RefNumber +
                                        ", so the payment wasn't posted.")
          << where;
      EXPECT_TRUE(book_->paid.empty()) << where;
    }
  }
}

TEST_F(Pass, BillsMatchByTagOrAmountElseAreAdded) {
  book_->vendors.push_back({"v1", "Lock Supply"});
  // Same date, no number: one carries another bill's whole tag, one this bill's amount.
  book_->bills.push_back(billFrom(J(R"({"id":"B1","date":"2026-03-01","amount":50,"memo":"x [WD b9]",
      "vendor":{"listID":"v1"}})")));
  book_->bills.push_back(billFrom(J(R"({"id":"B2","date":"2026-03-01","amount":75,"memo":"",
      "vendor":{"listID":"v1"}})")));
  // The whole tag decides before the amount does. Job t asks for 99 and still takes B1 with its
  // 50, because B1 carries t's tag. Job m finds no tag and takes B2, as 75.004 and 75 are less
  // than half a cent apart. Job n matches neither and is added.
  queue("bill", "t", R"({"vendor":{"name":"Lock Supply"},"txnDate":"2026-03-01","amount":99,"tag":"[WD b9]"})");
  queue("bill", "m", R"({"vendor":{"name":"Lock Supply"},"txnDate":"2026-03-01","amount":75.004,"tag":"[WD m]"})");
  queue("bill", "n", R"({"vendor":{"name":"Lock Supply"},"txnDate":"2026-03-01","amount":12,"memo":"keys",
      "tag":"[WD n]"})");
  // Same amount as B1, but B1 carries another job's whole tag.
  queue("bill", "q", R"({"vendor":{"name":"Lock Supply"},"txnDate":"2026-03-01","amount":50,"tag":"[WD q]"})");
  queue("bill", "acc", R"({"vendor":{"name":"New Vendor"},"txnDate":"2026-03-01","amount":1,"tag":"[WD acc]"})");
  for (const char* id : {"t", "m", "n"}) EXPECT_TRUE(post(doBill, id)) << id;
  EXPECT_EQ(file("results/bill-t.json").memberText("txnID"), "B1");
  EXPECT_EQ(file("results/bill-m.json").memberText("txnID"), "B2");
  json::Value n = file("results/bill-n.json");
  // The book holds two bills beforehand, so the first one added is bill3. Job q is posted after it
  // and gets bill4, which shows that it didn't take B1.
  EXPECT_EQ(n.memberText("txnID"), "bill3");
  // The tag is appended to the job's memo when the bill is added. A later attempt can recognise
  // the bill by it.
  EXPECT_EQ(book_->bills.back().Memo, "keys [WD n]");
  EXPECT_TRUE(post(doBill, "q"));
  EXPECT_EQ(file("results/bill-q.json").memberText("txnID"), "bill4");
  // The failure is set after the other jobs are through, since n and q need AddBill to work. An
  // error about the account keeps the ledger's own words and adds where the account is picked.
  book_->fails["AddBill"] = "Invalid Account reference";
  EXPECT_FALSE(post(doBill, "acc"));
  json::Value acc = file("results/bill-acc.json");
  EXPECT_EQ(acc.memberText("error"),
            "Invalid Account reference - check the account picked for this category in Zuriredu > Settings > "
            "Accounting > Bills.");
  EXPECT_EQ(acc.memberNumber("qbAmount"), "0");
  // Bills matched to an existing one count as posted just like added ones: t, m, n and q make
  // four.
  EXPECT_EQ(counts_["billsPosted"], 4);
  EXPECT_EQ(counts_["billsFailed"], 1);
}

TEST_F(Pass, BillsMatchByOneRuleWithOrWithoutANumber) {
  book_->vendors = {{"v1", "Lock Supply"}};
  const std::string id = kMatchJobID;
  for (const auto& c : kBillMatch) {
    // Each row of the table runs with and without a number. The ledger's bill and the job always
    // get the same one, so the number itself never tells them apart.
    for (const std::string number : {"INV-9", ""}) {
      BillInfo b;
      b.ID = "B1";
      b.RefNumber = number;
      b.Date = "2026-03-01";
      b.Vendor = {"v1", "Lock Supply"};
      b.Amount = c.amount;
      b.Open = c.amount;
      b.Memo = c.memo;
      book_->bills = {b};
      // The job id is the same in each round. Without this removal a round that wrote nothing
      // would be judged by the previous round's result.
      std::filesystem::remove(x_.path("results/bill-" + id + ".json"));
      json::Value job = J(R"({"vendor":{"name":"Lock Supply"},"txnDate":"2026-03-01","memo":"Blanks"})");
      job.set("tag", "[WD " + id + "]");
      job.set("refNumber", number);
      job.set("amount", kMatchJobAmount);
      queue("bill", id, json::encode(job));
      (void)post(doBill, id);
      expectMatchResult(c, number, file("results/bill-" + id + ".json"), "B1");
      // A bill that isn't taken leads to two outcomes. With a number the job is refused, because
      // the number is in use, and the book keeps one bill. Without a number nothing stands in the
      // way, and a second bill is added.
      EXPECT_EQ(book_->bills.size(), c.taken || !number.empty() ? 1u : 2u) << c.what << " " << number;
    }
  }
}

TEST_F(Pass, FailuresCarryTheirSentences) {
  book_->customers.push_back({"c1", "Acme Ltd"});
  queue("customer", "k", R"({"name":"Acme Ltd","keySystemId":"ks1"})");
  queue("payment", "p", R"({"invoiceTxnID":"gone","invoiceRef":"77","payment":{"amount":5}})");
  queue("bill", "v", R"({"vendor":{"name":"Nova"},"amount":5,"tag":"[WD v]"})");
  book_->fails["AddVendor"] = "Duplicate name.";
  // A customer name already in use is an answer for the office to act on and not a failed posting,
  // so the status is good while the result says name-in-use.
  EXPECT_TRUE(post(doCustomer, "k"));
  EXPECT_FALSE(post(doPayment, "p"));
  // The bill never reaches AddBill. Its vendor is unknown and can't be added, and the sentence
  // names the vendor with the ledger's reason behind it.
  EXPECT_FALSE(post(doBill, "v"));
  json::Value k = file("results/customer-k.json");
  EXPECT_EQ(k.memberText("status"), "name-in-use");
  EXPECT_EQ(k.memberText("keySystemId"), "ks1");
  EXPECT_EQ(k.memberText("error"), "\"Acme Ltd\" is already a customer in QuickBooks Online.");
  EXPECT_EQ(file("results/payment-p.json").memberText("error"),
            "Invoice #77 isn't in QuickBooks Online any more (deleted?) - the payment wasn't posted.");
  EXPECT_EQ(file("results/bill-v.json").memberText("error"),
            "The vendor Nova couldn't be added to QuickBooks Online: Duplicate name.");
  EXPECT_EQ(book_->count("AddCustomer"), 0);
}

TEST_F(Pass, BillPaymentsFollowTheBillsResult) {
  ASSERT_TRUE(x_.write("results/bill-f.json", J(R"({"status":"failed","error":"no"})")));
  ASSERT_TRUE(x_.write("results/bill-ok.json", J(R"({"status":"posted","txnID":"B7","vendor":{"listID":"v1"}})")));
  // 80 is open and the job wants to pay 90, so 80 is posted.
  book_->bills.push_back(billFrom(J(R"({"id":"B7","amount":80,"open":80})")));
  queue("billpay", "f", R"({"amount":10,"kind":"check"})");
  queue("billpay", "ok", R"({"amount":90,"kind":"check"})");
  queue("billpay", "gone", R"({"amount":90,"kind":"check"})");
  EXPECT_FALSE(post(doBillPay, "f"));
  EXPECT_EQ(file("results/billpay-f.json").memberText("error"),
            "The bill isn't in QuickBooks Online (it didn't post), so the payment wasn't posted.");
  EXPECT_FALSE(queued("billpay", "f"));
  EXPECT_TRUE(post(doBillPay, "ok"));
  ASSERT_EQ(book_->paid.size(), 1u);
  EXPECT_DOUBLE_EQ(book_->paid[0], 80);
  // A bill result that is there but doesn't read leaves the payment queued.
  fs::create_directories(x_.path("results/bill-gone.json"));
  EXPECT_TRUE(post(doBillPay, "gone"));
  EXPECT_TRUE(queued("billpay", "gone"));
  EXPECT_FALSE(x_.exists("results/billpay-gone.json"));
}

// A posting whose result couldn't be written leaves the payment in the ledger and the job queued;
// the next attempt finds the payment by the job's reference and adds nothing, even where the
// ledger's balance still shows money open: a part payment, or an invoice whose ledger total is
// above the office's.
TEST_F(Pass, APaymentWhoseResultWasLostIsFoundByItsReference) {
  // After the payment of 100 the new invoice still shows 5 open. Going by the balance alone, the
  // second attempt would send another payment.
  book_->totalOver = 5;  // the ledger's own tax sums: 105 where the office says 100
  book_->invoices.push_back(invFrom(J(R"({"id":"L7","refNumber":"907","subtotal":100,"total":100,"balance":100,
      "customer":{"listID":"c1"}})")));
  book_->bills.push_back(billFrom(J(R"({"id":"B7","amount":80,"open":80,"vendor":{"listID":"v1"}})")));
  ASSERT_TRUE(x_.write("results/bill-b.json", J(R"({"status":"posted","txnID":"B7","vendor":{"listID":"v1"}})")));
  queue("invoice", "i", std::string(R"({"refNumber":"901","subtotal":100,"total":100,"customer":)") + kCust +
                            R"(,"payment":{"method":"check","amount":100,"txnDate":"2026-03-10"}})");
  // 30 of 100 leaves 70 open, enough for the same 30 to go through a second time if the reference
  // weren't looked up first.
  queue("payment", "p", R"({"invoiceTxnID":"L7","invoiceRef":"907","customer":{"listID":"c1"},
      "payment":{"amount":30,"txnDate":"2026-03-10","memo":"deposit 4"}})");
  queue("billpay", "b", R"({"amount":30,"kind":"check","txnDate":"2026-03-10"})");
  struct Case {
    const char* kind;
    const char* id;
    Status (*fn)(PassCtx&, const std::string&);
    // The list is fetched anew at each call because the invoice job's invoice doesn't exist before
    // its first posting. The lambdas spell out their reference return type, since without it they
    // would return a copy and the reference handed on would dangle.
    std::function<const std::vector<LinkedPay>&()> pays;
    const char* memo;
  } cases[] = {
      {"invoice", "i", doInvoice, [&]() -> const std::vector<LinkedPay>& { return book_->invoices.back().Payments; },
       "[WD invoice-i]"},
      {"payment", "p", doPayment, [&]() -> const std::vector<LinkedPay>& { return book_->invoices.front().Payments; },
       "deposit 4 [WD payment-p]"},
      {"billpay", "b", doBillPay, [&]() -> const std::vector<LinkedPay>& { return book_->bills.front().Payments; },
       "[WD billpay-b]"},
  };
  for (const auto& c : cases) {
    std::string res = std::string("results/") + c.kind + "-" + c.id + ".json";
    // A folder under the result's name makes the write fail after the ledger has taken the
    // payment. This is the moment at which a payment could be sent twice.
    fs::create_directories(x_.path(res));  // the result can't be written
    size_t paid = book_->paid.size();
    EXPECT_TRUE(post(c.fn, c.id)) << c.kind;
    EXPECT_TRUE(queued(c.kind, c.id)) << c.kind;
    ASSERT_EQ(book_->paid.size(), paid + 1) << c.kind;
    ASSERT_EQ(c.pays().size(), 1u) << c.kind;
    EXPECT_EQ(c.pays()[0].Memo, c.memo);
    fs::remove_all(x_.path(res));
    EXPECT_TRUE(post(c.fn, c.id)) << c.kind;
    EXPECT_EQ(book_->paid.size(), paid + 1) << c.kind << ": paid twice";
    EXPECT_FALSE(queued(c.kind, c.id)) << c.kind;
    json::Value r = file(res);
    const json::Value& pay = std::string(c.kind) == "invoice" ? r["payment"] : r;
    EXPECT_EQ(pay.memberText("status"), "posted") << c.kind;
    EXPECT_EQ(pay.memberText("txnID"), c.pays()[0].ID) << c.kind;
    // A payment recognised by its reference is this job's own, so it is reported as posted with
    // its ledger id and not as an invoice someone else had paid.
    EXPECT_EQ(pay.find("alreadyPaid"), nullptr) << c.kind;
  }
  EXPECT_TRUE(file("results/invoice-i.json").memberBool("alreadyInQB"));
  // Another job's reference is not this job's, though one holds the other's text up to its end:
  // the payment the invoice job took with it doesn't stand for a payment job of the same id.
  book_->invoices.front().Payments.at(0).Memo = "[WD payment-p1] [WD invoice-p]";
  // The id was used before and its old result is still in the folder. That doesn't stop a newly
  // queued job from being posted.
  queue("payment", "p", R"({"invoiceTxnID":"L7","invoiceRef":"907","customer":{"listID":"c1"},
      "payment":{"amount":20,"txnDate":"2026-03-11"}})");
  size_t paid = book_->paid.size();
  EXPECT_TRUE(post(doPayment, "p"));
  EXPECT_EQ(book_->paid.size(), paid + 1);
  EXPECT_EQ(book_->invoices.front().Payments.back().Memo, "[WD payment-p]");
}

// A bill payment waits while its bill is still queued, whatever an older result of the bill says;
// with the bill neither queued nor posted it fails.
TEST_F(Pass, ABillPaymentWaitsWhileItsBillIsQueued) {
  const char* bill = R"({"vendor":{"name":"Lock Supply"},"txnDate":"2026-03-10","amount":80,"tag":"[WD TAG]"})";
  auto billJob = [&](const std::string& id) {
    std::string j = bill;
    return j.replace(j.find("TAG"), 3, id);
  };
  queue("bill", "b0", billJob("b0"));
  // The office queues a bill and its payment while the pass posts b0: after the pass listed the
  // bills, before it lists the bill payments.
  book_->onCall = [&, done = false](const std::string& op) mutable {
    if (op != "AddBill" || done) return;
    done = true;
    queue("bill", "b1", billJob("b1"));
    queue("billpay", "b1", R"({"amount":30,"kind":"check","txnDate":"2026-03-10"})");
  };
  // An old failed result doesn't fail a payment whose bill is queued again.
  ASSERT_TRUE(x_.write("results/bill-b2.json", J(R"({"status":"failed","error":"no"})")));
  std::string b2 = billJob("b2");
  // Nova isn't among the vendors, so this bill needs AddVendor, which is set to fail. Lock Supply
  // is known, so b0 isn't affected.
  queue("bill", "b2", b2.replace(b2.find("Lock Supply"), 11, "Nova"));
  queue("billpay", "b2", R"({"amount":80,"kind":"check","txnDate":"2026-03-10"})");
  queue("billpay", "none", R"({"amount":5,"kind":"check","txnDate":"2026-03-10"})");
  book_->vendors.push_back({"v1", "Lock Supply"});
  book_->fails["AddVendor"] = "try later";  // b2 fails, in this pass
  // Bills are worked through before bill payments. When the payment of b2 comes up, its bill has
  // left the outbox with a new failed result, so the payment fails in the same pass. Bill b1 came
  // too late for this pass and is still queued, so its payment waits.
  runDirectPass(false, loadConfig());
  book_->onCall = nullptr;
  EXPECT_TRUE(queued("bill", "b1"));
  EXPECT_TRUE(queued("billpay", "b1"));
  EXPECT_FALSE(x_.exists("results/billpay-b1.json"));
  EXPECT_EQ(file("results/billpay-none.json").memberText("error"),
            "The bill isn't in QuickBooks Online (it didn't post), so the payment wasn't posted.");
  EXPECT_EQ(file("results/bill-b2.json").memberText("error"), "The vendor Nova couldn't be added to QuickBooks Online: try later");
  EXPECT_EQ(file("results/billpay-b2.json").memberText("status"), "failed");
  book_->fails.clear();
  runDirectPass(false, loadConfig());
  EXPECT_EQ(file("results/bill-b1.json").memberText("status"), "posted");
  EXPECT_EQ(file("results/billpay-b1.json").memberText("status"), "posted");
  // One payment went out over both passes, that of b1. It was sent in the second pass, after its
  // bill had been posted.
  EXPECT_EQ(book_->paid, std::vector<double>{30});
}

// Four of the seven results lead to a read. p3 was found paid three days ago and is skipped, while
// p8 is eight days old and is read again. pp is read although it was checked a minute ago, as it
// isn't settled. z has no entry yet and nb is unpaid. f failed and nx has no ledger id, so there
// is nothing to ask for.
TEST_F(Pass, ChecksSkipSettledEntriesForAWeek) {
  for (const char* id : {"p3", "p8", "pp", "z", "f", "nx", "nb"}) {
    std::string status = std::string(id) == "f" ? "failed" : "posted";
    std::string txn = std::string(id) == "nx" ? "" : std::string("L") + id;
    ASSERT_TRUE(x_.write(std::string("results/invoice-") + id + ".json",
                         J(R"({"status":")" + status + R"(","txnID":")" + txn + R"("})")));
  }
  ASSERT_TRUE(x_.write("payments.json", J(R"({"p3":{"status":"paid","checkedAt":"2026-03-07T12:00:00Z"},
      "p8":{"status":"paid","checkedAt":"2026-03-02T12:00:00Z"},
      "pp":{"status":"partly paid","checkedAt":"2026-03-10T11:59:00Z"},
      "nb":{"status":"unpaid","checkedAt":"2026-03-09T12:00:00Z"}})")));
  for (const char* id : {"p3", "p8", "pp", "z", "f", "nb"}) {
    InvInfo i;
    i.ID = std::string("L") + id;
    // With a total of 0 the balance is 0 too, and yet z is expected to be unpaid: a zero balance
    // alone doesn't make an invoice paid.
    i.Total = std::string(id) == "z" ? 0 : 100;
    i.Balance = std::string(id) == "pp" ? 40 : 0;
    if (std::string(id) == "nb") i.Balance.reset();  // the answer didn't say: its entry stays
    i.Payments = {{"Payment", 60, "2026-03-05", "a"}, {"CreditMemo", -25, "2026-03-09", "b"}};
    book_->invoices.push_back(i);
  }
  FakeLedger l(book_);
  ASSERT_TRUE(checkInvoices(l, x_, counts_));
  EXPECT_EQ(book_->calls, (std::vector<std::string>{"GetInvoice", "GetInvoice", "GetInvoice", "GetInvoice"}));
  json::Value pay = file("payments.json");
  EXPECT_EQ(pay["p3"].memberText("checkedAt"), "2026-03-07T12:00:00Z");
  EXPECT_EQ(pay["p8"].memberText("checkedAt"), "2026-03-10T12:00:00Z");
  // The paid date is that of the latest payment, here the credit of 2026-03-09 and not the payment
  // of 2026-03-05. The credit's -25 is written as 25.
  EXPECT_EQ(pay["p8"].memberText("paidDate"), "2026-03-09");
  EXPECT_EQ(pay["p8"]["payments"].at(1).memberNumber("amount"), "25");
  EXPECT_EQ(pay["pp"].memberText("status"), "partly paid");
  EXPECT_EQ(pay["z"].memberText("status"), "unpaid");
  EXPECT_EQ(pay.find("f"), nullptr);
  EXPECT_EQ(pay.find("nx"), nullptr);
  // The whole entry is compared, the time of the check included. An answer without a balance must
  // not make the entry look freshly checked.
  EXPECT_EQ(json::encode(pay["nb"]), R"({"checkedAt":"2026-03-09T12:00:00Z","status":"unpaid"})");
  EXPECT_EQ(counts_["paymentsChanged"], 1);  // z is new; p8 and pp kept their status
  EXPECT_FALSE(exchange::olderThan(x_, "lastPaymentCheck", std::chrono::seconds(1)));
}

TEST_F(Pass, BillCheckTakesTheLaterOfEqualDatesAndRebuildsABadFile) {
  ASSERT_TRUE(x_.write("results/bill-b.json", J(R"({"status":"posted","txnID":"B1"})")));
  ASSERT_TRUE(x_.write("results/bill-nb.json", J(R"({"status":"posted","txnID":"B2"})")));
  fs::create_directories(x_.dir);
  {
    // The stream is a temporary and closes at the end of the statement, so the broken text is on
    // disk before checkBills reads the file.
    std::ofstream(x_.path("billpays.json")) << "{not json";
  }
  // Both payments have the same date. The one later in the list wins, so the entry shows the card
  // payment r2.
  book_->bills.push_back(billFrom(J(R"({"id":"B1","amount":50,"open":0,"payments":[
      {"type":"Check","amount":20,"date":"2026-03-04","ref":"r1"},
      {"type":"Card","amount":30,"date":"2026-03-04","ref":"r2"}]})")));
  book_->bills.push_back(billFrom(J(R"({"id":"B2","amount":50})")));  // what is open not said: no entry
  FakeLedger l(book_);
  ASSERT_TRUE(checkBills(l, x_));
  EXPECT_EQ(file("billpays.json").find("nb"), nullptr);
  json::Value b = file("billpays.json")["b"];
  EXPECT_EQ(b.memberText("status"), "paid");
  EXPECT_EQ(b.memberText("ref"), "r2");
  EXPECT_EQ(b.memberText("type"), "Card");
  bool kept = false;
  // The unreadable file is set aside under a new name before the fresh one is written, so its
  // contents aren't lost.
  for (const auto& e : fs::directory_iterator(x_.dir)) kept |= e.path().filename().string().starts_with("billpays.json.bad-");
  EXPECT_TRUE(kept);
}

TEST_F(Pass, OneForcedPassPostsEveryKindAndRefreshesTheLists) {
  // The second deposit account has no id. It can't be picked, so one choice is left in the config
  // afterwards.
  book_->lists = listsFrom(J(R"({"customers":[{"listID":"c1","fullName":"Acme Ltd"}],"items":[],
      "deposit":[{"listID":"a1","fullName":"Checking"},{"fullName":"no id"}],
      "undepositedFunds":{"listID":"u1","fullName":"Undeposited Funds"}})"));
  queue("customer", "k1", R"({"name":"Acme Ltd","keySystemId":"ks1"})");
  queue("invoice", "i1", std::string(R"({"refNumber":"1","subtotal":50,"total":50,"customer":)") + kCust +
                             R"(,"payment":{"method":"cash","amount":20,"txnDate":"2026-03-10"}})");
  queue("bill", "b1", R"({"vendor":{"name":"V"},"txnDate":"2026-03-10","amount":30,"tag":"[WD b1]"})");
  // The bill and its payment can go in the same pass because the bill's result is written before
  // bill payments are looked at.
  queue("billpay", "b1", R"({"amount":30,"kind":"check","txnDate":"2026-03-10"})");
  // This pass has to come before the payment job is queued, because that job names the invoice by
  // inv1, the id the ledger gives it here. The invoice's own payment of 20 leaves 30 of the 50
  // open, which p1 then pays.
  runDirectPass(true, loadConfig());
  queue("payment", "p1", R"({"invoiceTxnID":"inv1","invoiceRef":"1","customer":{"listID":"cust1"},
      "payment":{"amount":30,"txnDate":"2026-03-10"}})");
  runDirectPass(true, loadConfig());
  for (const char* r : {"customer-k1", "invoice-i1", "payment-p1", "bill-b1", "billpay-b1"}) {
    // Four letters are enough to tell "created" from "posted", the two good outcomes for these
    // kinds.
    EXPECT_EQ(file(std::string("results/") + r + ".json").memberText("status").substr(0, 4),
              std::string(r).starts_with("customer") ? "crea" : "post")
        << r;
  }
  EXPECT_FALSE(hasOutbox(x_));
  json::Value st = file("status.json");
  EXPECT_EQ(st.memberText("company"), "Fake Locks Inc");
  EXPECT_EQ(st.memberNumber("pendingInvoices"), "0");
  EXPECT_FALSE(st.memberText("lastSync").empty());
  // The numbers are those of the last pass alone. The payment of 20 that went with the invoice
  // belongs to the pass before and isn't added in.
  EXPECT_EQ(st["lastSession"].memberNumber("paymentsPosted"), "1");
  EXPECT_EQ(file("payments.json")["i1"].memberText("status"), "paid");
  EXPECT_EQ(file("billpays.json")["b1"].memberText("status"), "paid");
  EXPECT_EQ(file("items.json")["undepositedFunds"].memberText("listID"), "u1");
  EXPECT_EQ(file("customers.json")["customers"].size(), 1u);
  Config c = loadConfig();
  ASSERT_EQ(c.depositChoices["qbo"].size(), 1u);
  EXPECT_EQ(c.depositChoices["qbo"][0].listID, "a1");
  // Each of the two passes closed the ledger it had opened.
  EXPECT_EQ(book_->closes, 2);
  // A deposit account picked for the provider goes out as undepositedFunds.
  (void)updateConfig([](Config& c) { c.deposit["qbo"] = {"a1", "Checking"}; });
  runDirectPass(true, loadConfig());
  EXPECT_EQ(file("items.json")["undepositedFunds"].memberText("listID"), "a1");
}

TEST_F(Pass, OfflineKeepsTheJobAndTheNextPassFindsTheEarlierPosting) {
  queue("invoice", "i1", std::string(R"({"refNumber":"1","subtotal":50,"total":50,"customer":)") + kCust + "}");
  queue("invoice", "i2", std::string(R"({"refNumber":"2","subtotal":50,"total":50,"customer":)") + kCust + "}");
  book_->offlineAt = 3;  // Company, FindInvoices, AddInvoice
  // The outage ends the pass at the first invoice, so the second one isn't tried. An offline error
  // says nothing about the job itself, so no failed result is written and both jobs stay in the
  // outbox. lastSync isn't set either, as the pass didn't get to its end.
  runDirectPass(false, loadConfig());
  EXPECT_TRUE(queued("invoice", "i1"));
  EXPECT_TRUE(queued("invoice", "i2"));
  EXPECT_FALSE(x_.exists("results/invoice-i1.json"));
  json::Value st = file("status.json");
  EXPECT_TRUE(st.memberText("lastErrorHint").starts_with("Nothing was lost - "));
  EXPECT_EQ(st.find("lastSync"), nullptr);
  EXPECT_EQ(st.memberNumber("pendingInvoices"), "2");
  // The invoice went in but its result can't be written: the next pass finds it.
  book_->offlineAt = 0;
  fs::create_directories(x_.dir + "/results/invoice-i1.json");
  runDirectPass(false, loadConfig());
  EXPECT_EQ(book_->count("AddInvoice"), 2 + 1);  // the offline one, i1 once, i2 once
  EXPECT_TRUE(queued("invoice", "i1"));
  fs::remove_all(x_.dir + "/results/invoice-i1.json");
  runDirectPass(false, loadConfig());
  // The third pass finds the first invoice by its number, customer and subtotal, so the count
  // stays at 3 and just the missing result is written.
  EXPECT_EQ(book_->count("AddInvoice"), 3);
  EXPECT_TRUE(file("results/invoice-i1.json").memberBool("alreadyInQB"));
  st = file("status.json");
  // A pass that gets through also clears the hint left by the earlier outage.
  EXPECT_EQ(st.find("lastErrorHint"), nullptr);
  EXPECT_FALSE(st.memberText("lastSync").empty());
}

TEST_F(Pass, LoopRoundsFollowTheirDueOrder) {
  LoopState loop;
  EXPECT_TRUE(loopRound(loop, false));  // the start-up wake: never passed
  // The four ticks fall 30, 60, 90 and 120 seconds after the pass, and none of them is due yet.
  // The next one, at 150 seconds, is.
  for (int tick = 1; tick <= 4; ++tick) {
    clock_.advance(std::chrono::seconds(30));
    EXPECT_FALSE(loopRound(loop, false)) << tick;
  }
  clock_.advance(std::chrono::seconds(30));
  EXPECT_TRUE(loopRound(loop, false));  // the fifth tick, 150 s on
  clock_.advance(std::chrono::seconds(10));
  // The job arrives 10 seconds after the last pass and is taken 20 seconds later. Waiting work
  // doesn't have to sit out the time between ordinary passes.
  queue("customer", "k", R"({"name":"New"})");
  clock_.advance(std::chrono::seconds(20));
  EXPECT_TRUE(loopRound(loop, false));  // a job waiting: at the next tick
  int lists = book_->count("Lists");
  clock_.advance(std::chrono::seconds(60));
  EXPECT_TRUE(loopRound(loop, true));  // forced: checks and lists again a minute later
  EXPECT_EQ(book_->count("Lists"), lists + 1);
  (void)updateConfig([](Config& c) { c.provider = "qbd"; });
  int calls = static_cast<int>(book_->calls.size());
  // With the desktop program picked, the direct loop does nothing: not for a forced wake, not with
  // a request in the folder and not after an hour. The ledger's log of calls must not grow.
  ASSERT_TRUE(exchange::putRequest(x_, exchange::kSyncNow));
  EXPECT_FALSE(loopRound(loop, true));
  clock_.advance(std::chrono::hours(1));
  EXPECT_FALSE(loopRound(loop, false));
  EXPECT_EQ(static_cast<int>(book_->calls.size()), calls);
}

TEST_F(Pass, AnOutageStopsEveryPassAndIsLoggedOnce) {
  LoopState loop;
  // Renaming the folder makes it vanish as a lost network share would, with its contents intact
  // for the return.
  fs::rename(tmp_ / "data", tmp_ / "away");
  for (int round = 0; round < 5; ++round) {
    // 150 seconds make an ordinary pass due in each round, so it is the missing folder, and not
    // the timing, that keeps the ledger from being called.
    clock_.advance(std::chrono::seconds(150));
    (void)loopRound(loop, false);
  }
  EXPECT_TRUE(book_->calls.empty());
  fs::rename(tmp_ / "away", tmp_ / "data");
  clock_.advance(std::chrono::seconds(150));
  EXPECT_TRUE(loopRound(loop, false));
  // The rounds missed during the outage aren't made up for; a single pass runs once the folder is
  // back.
  EXPECT_EQ(book_->count("Company"), 1);
  std::string log = readFile(logPath());
  auto count = [&](std::string_view part) {
    size_t n = 0;
    for (size_t p = log.find(part); p != std::string::npos; p = log.find(part, p + 1)) ++n;
    return n;
  };
  // Five rounds met the same outage. The loss is logged when it begins and the return when it
  // ends, not once per round.
  EXPECT_EQ(count("data folder lost: "), 1u);
  EXPECT_EQ(count("data folder back: "), 1u);
}

}  // namespace
}  // namespace tessary::acctsync
