// Bills and their payments to the accounting exchange: the job files, where a bill stands, and
// the payments the bill check reports back.

#include "shared/ap/apqb.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shared/ap/repeat.h"
#include "shared/ap/save.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::ap {
namespace {

namespace fs = std::filesystem;
using tessary::testing::readFile;
using tessary::testing::writeFile;

// Each test starts with a fresh data folder that already shows a check-in and has accounts for one
// category and two payment methods, so a test only writes the files that make its own case. No
// bill is on file: queue() and the hooks are handed the bill itself, and a test that needs it
// stored calls apPutIf first.
class ApQB : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path().string();
    fs::create_directories(qb());
    writeFile(qb() / "status.json", R"({"lastCheckIn":"2025-03-04T10:00:00Z","provider":"qbd"})");
    settings(R"({"accounts":{"parts":{"listID":"80-1","fullName":"Job Materials"}},
                 "payFrom":{"check":{"listID":"10-1","fullName":"Checking"},"card":{"listID":"20-1","fullName":"Visa"}}})");
  }
  fs::path qb() const { return tmp_.path() / "zuriredu" / "quickbooks"; }
  // Replaces the whole settings file, so the accounts from SetUp are gone after a call and "{}"
  // leaves none set.
  void settings(const std::string& s) { writeFile(qb() / "billsettings.json", s); }
  ApBill bill(std::string id = "b250304101112aaaaaa") {
    ApBill b;
    b.id = std::move(id);
    b.vendor = "ACME Supply";
    b.billNo = "10442";
    b.date = "2025-03-04";
    b.terms = "net30";
    // Whole cents: 10825 here is 108.25 in the result files, which hold dollars.
    b.amount = 10825;
    // Matches the settings key "parts" only once it is trimmed and put in lower case.
    b.category = "Parts ";
    b.po = "PO-12";
    b.memo = "keys";
    return b;
  }
  // apQBQueueBill expects its caller to hold apQBMu. The lock ends with this call, so a test can
  // go on to hooks that take the same mutex themselves.
  Status queue(const ApBill& b) {
    std::lock_guard hold(apQBMu());
    return apQBQueueBill(dir_, b, "Ann");
  }
  std::string job(const std::string& name) { return readFile(qb() / "outbox" / name); }
  // A job that is missing or doesn't parse comes back as an empty value, so it shows up as a
  // failed expectation on its members.
  json::Value jobJSON(const std::string& name) { return json::parse(job(name)).value_or(json::Value()); }

  tessary::testing::TempDir tmp_;
  std::string dir_;
};

TEST_F(ApQB, BillAndPaymentJobsAreWrittenWhole) {
  // The bill has no vendorId and spells the name "ACME Supply", so only a match on the trimmed
  // name without regard to case ties it to this entry.
  writeFile(tmp_.path() / "zuriredu/vendors.json",
            R"({"vendors":[{"id":"v1","name":" acme supply ","contact":"Bo","phone":"555","email":"a@x.us","account":" 77 "}]})");
  ApBill b = bill();
  // With a payment on the bill, the one queue() call below writes two jobs: the bill's and the
  // payment's.
  b.paid = ApPaid{.date = "2025-03-10", .method = "check", .ref = "1042", .note = "thanks"};
  ASSERT_TRUE(queue(b));
  json::Value j = jobJSON("bill-b250304101112aaaaaa.json");
  // The time changes from run to run, so it is taken from the job itself and filled into the
  // expected text. The rest is compared byte for byte, member order included.
  const std::string queuedAt = j.memberText("queuedAt");
  // The job files the field program's tests expect too.
  const fs::path fixtures(TESSARY_FIXTURES);
  EXPECT_EQ(job("bill-b250304101112aaaaaa.json"),
            tessary::testing::filledIn(fixtures / "billjob.golden.json", {{"<by>", "Ann"}, {"<at>", queuedAt}}));
  EXPECT_EQ(job("billpay-b250304101112aaaaaa.json"), readFile(fixtures / "billpayjob.golden.json"));
  auto posts = json::parse(readFile(qb() / "billposts.json"));
  EXPECT_EQ((*posts)["b250304101112aaaaaa"].memberText("by"), "Ann");
  // Both wait: the payment for its bill.
  auto info = apQBInfos(dir_)->at("b250304101112aaaaaa");
  EXPECT_EQ(info.state, "queued");
  EXPECT_EQ(info.pay, "waiting");
  EXPECT_EQ(info.by, "Ann");
}

// The "voided first" case also has a zero amount and still expects the voided message, which fixes
// the order of the two checks. A refusal must leave nothing behind, not even the outbox folder.
TEST_F(ApQB, QueueRefusals) {
  struct Case {
    const char* what;
    std::function<void(ApBill&)> change;
    std::string settings;
    std::string error;
  } cases[] = {
      {"no amount", [](ApBill& b) { b.amount = 0; }, "", "The bill has no amount."},
      {"voided first", [](ApBill& b) { b.amount = 0, b.void_ = true; }, "", "That bill is voided."},
      {"no account for the category", [](ApBill& b) { b.category = "Rent"; }, "{}",
       "No QuickBooks account is set for the category \"Rent\" - set it in Zuriredu > Settings > Integration > Bills."},
      {"no category, no other", [](ApBill& b) { b.category = ""; }, "{}",
       "This bill has no category, and no QuickBooks account is set for bills without one - pick a category, or "
       "set the accounts in Zuriredu > Settings > Integration > Bills."},
  };
  for (const auto& c : cases) {
    // An empty text keeps the file as it stands: the first two cases run with the accounts from
    // SetUp, so their refusals can't come from a missing account.
    if (!c.settings.empty()) settings(c.settings);
    ApBill b = bill();
    c.change(b);
    auto st = queue(b);
    ASSERT_FALSE(st) << c.what;
    EXPECT_EQ(st.error().message(), c.error) << c.what;
    // This holds only while nothing in the test has been queued yet, so the cases that succeed
    // have to come after the loop.
    EXPECT_FALSE(fs::exists(qb() / "outbox")) << c.what;
  }
  // Without a category, `other` takes it.
  settings(R"({"other":{"fullName":"Misc"}})");
  ApBill b = bill();
  b.category = "";
  ASSERT_TRUE(queue(b));
  EXPECT_EQ(jobJSON("bill-b250304101112aaaaaa.json")["account"].memberText("fullName"), "Misc");
  // Posted bills are never queued again.
  writeFile(qb() / "results/bill-b250304101112aaaaaa.json", R"({"status":"posted"})");
  // The job from the step before still lies in the outbox; the posted result is what decides the
  // answer.
  EXPECT_EQ(queue(b).error().message(), "It's already in QuickBooks.");
}

// The method picks the kind of job unless the bill names its own account, whose type then wins:
// "check" from a CreditCard account goes as "card", and "card" from a Bank account as "check". The
// settings have no account for "ach" or "online", so both use the one for checks, and their empty
// reference is filled with ACH or ONLINE.
TEST_F(ApQB, PaymentJobKindAndReference) {
  struct Case {
    const char* method;
    const char* ref;
    std::optional<ApPayAcct> payFrom;
    const char* kind;
    const char* account;
    const char* refNumber;
  } cases[] = {
      {"ach", "", std::nullopt, "check", "Checking", "ACH"},
      {"check", "", std::nullopt, "check", "Checking", ""},
      {"online", "", std::nullopt, "check", "Checking", "ONLINE"},
      {"card", "", std::nullopt, "card", "Visa", ""},
      {"check", "77", ApPayAcct{.listID = "30-1", .fullName = "Amex", .type = "CreditCard"}, "card", "Amex", "77"},
      {"card", "", ApPayAcct{.fullName = "Savings", .type = "Bank"}, "check", "Savings", ""},
  };
  // A payment may go once its bill is queued; the job file being there is enough, whatever it
  // holds.
  writeFile(qb() / "outbox/bill-b250304101112aaaaaa.json", "{}");
  for (const auto& c : cases) {
    ApBill b = bill();
    b.paid = ApPaid{.date = "2025-03-10", .method = c.method, .ref = c.ref};
    b.payFrom = c.payFrom;
    // Released at the end of each round. std::mutex can't be locked twice by one thread, so the
    // lock further down must come after the loop.
    std::lock_guard hold(apQBMu());
    EXPECT_EQ(apQBQueuePayLocked(dir_, b), "") << c.method;
    json::Value j = jobJSON("billpay-b250304101112aaaaaa.json");
    EXPECT_EQ(j.memberText("kind"), c.kind) << c.method;
    EXPECT_EQ(j["account"].memberText("fullName"), c.account) << c.method;
    EXPECT_EQ(j.memberText("refNumber"), c.refNumber) << c.method;
  }
  // No account for the method: nothing goes, and the note says what to set.
  settings("{}");
  ApBill b = bill();
  b.paid = ApPaid{.date = "2025-03-10", .method = "card"};
  // The last round left its job here; without this removal the check for no job below would fail.
  fs::remove(qb() / "outbox/billpay-b250304101112aaaaaa.json");
  std::lock_guard hold(apQBMu());
  EXPECT_EQ(apQBQueuePayLocked(dir_, b),
            "The payment wasn't sent to QuickBooks: pick a credit card account for \"Credit card\" in Zuriredu > "
            "Settings > Integration > Bills, then click 📗 Post the payment on the bill.");
  EXPECT_FALSE(fs::exists(qb() / "outbox/billpay-b250304101112aaaaaa.json"));
  // A payment waits for its bill: neither queued nor posted, no job; one from the ledger never goes back.
  fs::remove(qb() / "outbox/bill-b250304101112aaaaaa.json");
  // "card" has an account again, so the empty note and the missing job below come from where the
  // bill stands and not from the settings.
  settings(R"({"payFrom":{"card":{"fullName":"Visa"}}})");
  EXPECT_EQ(apQBQueuePayLocked(dir_, b), "");
  writeFile(qb() / "results/bill-b250304101112aaaaaa.json", R"({"status":"posted"})");
  b.paid->by = "QuickBooks";
  EXPECT_EQ(apQBQueuePayLocked(dir_, b), "");
  EXPECT_FALSE(fs::exists(qb() / "outbox/billpay-b250304101112aaaaaa.json"));
}

// Once the ledger has the payment, paying the bill again (another save of its payment) sends no
// second payment job; a payment that failed or was never sent goes.
TEST_F(ApQB, NoNewPaymentJobOnceOneIsPosted) {
  writeFile(qb() / "results/bill-b250304101112aaaaaa.json", R"({"status":"posted","txnID":"T-1"})");
  struct Case {
    const char* result;  // results/billpay-<id>.json, "" for none
    bool queued;
  } cases[] = {{R"({"status":"posted","txnID":"P-1"})", false}, {R"({"status":"failed","error":"no"})", true}, {"", true}};
  for (const auto& c : cases) {
    // Both files go before each round: an old posted result would hold back the next payment, and
    // an old job would pass for a new one.
    fs::remove(qb() / "outbox/billpay-b250304101112aaaaaa.json");
    fs::remove(qb() / "results/billpay-b250304101112aaaaaa.json");
    if (*c.result) writeFile(qb() / "results/billpay-b250304101112aaaaaa.json", c.result);
    ApBill b = bill();
    b.paid = ApPaid{.date = "2025-03-10", .method = "check", .ref = "1042"};
    std::lock_guard hold(apQBMu());
    // The note stays empty even when no job is written: a payment already posted is passed over
    // without a word to the user.
    EXPECT_EQ(apQBQueuePayLocked(dir_, b), "") << c.result;
    EXPECT_EQ(fs::exists(qb() / "outbox/billpay-b250304101112aaaaaa.json"), c.queued) << c.result;
  }
}

// The type CreditCard gives "card"; without a type, the reference "1042" gives "check", while
// "ACH-55" or none gives "ach".
TEST_F(ApQB, ReportedPaymentsAreAppliedByTypeAndReference) {
  struct Case {
    const char* id;
    const char* entry;
    const char* method;
    const char* ref;
  } cases[] = {
      {"bcard", R"({"status":"paid","paidDate":"2025-03-20","type":"CreditCard","ref":"X9"})", "card", "X9"},
      {"bcheck", R"({"status":"paid","paidDate":"2025-03-20","ref":"1042"})", "check", "1042"},
      {"bachref", R"({"status":"paid","paidDate":"2025-03-20","ref":"ACH-55"})", "ach", "ACH-55"},
      {"bnoref", R"({"status":"paid","paidDate":"2025-03-20"})", "ach", ""},
  };
  std::string pays = "{";
  for (const auto& c : cases) {
    // The ids have to pass apIDOK, or apRead below would answer "bad id" and not find the bill.
    ASSERT_TRUE(apPutIf(dir_, bill(c.id), ""));
    pays += std::string(pays.size() > 1 ? "," : "") + "\"" + c.id + "\":" + c.entry;
  }
  // A waiting payment job of the office keeps the bill from being marked paid a second way.
  ASSERT_TRUE(apPutIf(dir_, bill("bwaiting"), ""));
  writeFile(qb() / "outbox/billpay-bwaiting.json", "{}");
  pays += R"(,"bwaiting":{"status":"paid"})";
  // Two paid bills that the report no longer calls paid. Only the one whose payment was written by
  // "QuickBooks" loses it; the one Ann entered by hand keeps hers, even though the report says
  // "unpaid".
  ApBill fromQB = bill("bpartly");
  fromQB.paid = ApPaid{.date = "2025-03-01", .method = "check", .by = "QuickBooks"};
  ASSERT_TRUE(apPutIf(dir_, fromQB, ""));
  ApBill byHand = bill("bbyhand");
  byHand.paid = ApPaid{.date = "2025-03-01", .method = "check", .by = "Ann"};
  ASSERT_TRUE(apPutIf(dir_, byHand, ""));
  pays += R"(,"bpartly":{"status":"partly paid","open":20},"bbyhand":{"status":"unpaid"}})";
  writeFile(qb() / "billpays.json", pays);

  apQBApplyPaid(dir_, apLoadAll(dir_));
  for (const auto& c : cases) {
    // Read back from the file, since the list handed to apQBApplyPaid is const and still shows the
    // bills as they were.
    ApBill b = *apRead(dir_, c.id);
    ASSERT_TRUE(b.paid) << c.id;
    EXPECT_EQ(b.paid->method, c.method) << c.id;
    EXPECT_EQ(b.paid->ref, c.ref) << c.id;
    EXPECT_EQ(b.paid->by, "QuickBooks");
    EXPECT_EQ(b.paid->note, "Paid in QuickBooks");
    EXPECT_EQ(b.paid->date, "2025-03-20");
  }
  EXPECT_EQ(apRead(dir_, "bcheck")->history.back().note, "Paid in QuickBooks 2025-03-20 - Check #1042");
  EXPECT_FALSE(apRead(dir_, "bwaiting")->paid);
  ApBill partly = *apRead(dir_, "bpartly");
  EXPECT_FALSE(partly.paid);
  EXPECT_EQ(partly.history.back().note, "The payment was taken off in QuickBooks - not paid again");
  EXPECT_TRUE(apRead(dir_, "bbyhand")->paid);
}

TEST_F(ApQB, OnOnlyAfterACheckIn) {
  EXPECT_TRUE(apQBOn(dir_));
  // A status file that names a provider but holds no check-in doesn't count as on.
  writeFile(qb() / "status.json", R"({"provider":"qbd"})");
  EXPECT_FALSE(apQBOn(dir_));
  fs::remove(qb() / "status.json");
  EXPECT_FALSE(apQBOn(dir_));
}

// Taking a payment off and voiding: the waiting jobs come back out, posted ones say where to go.
TEST_F(ApQB, HooksTakeJobsBack) {
  ApBill b = bill();
  writeFile(qb() / "outbox/bill-b250304101112aaaaaa.json", "{}");
  EXPECT_EQ(apQBVoided(dir_, b), "Taken back - it hadn't gone to QuickBooks yet.");
  EXPECT_FALSE(fs::exists(qb() / "outbox/bill-b250304101112aaaaaa.json"));
  // A second voiding finds neither a waiting job nor a posted result, so there is nothing to say.
  EXPECT_EQ(apQBVoided(dir_, b), "");
  writeFile(qb() / "results/bill-b250304101112aaaaaa.json", R"({"status":"posted"})");
  EXPECT_EQ(apQBVoided(dir_, b), "The bill is still in QuickBooks - void or delete it there.");
  writeFile(qb() / "results/billpay-b250304101112aaaaaa.json", R"({"status":"posted"})");
  // The posted result goes too. Left in place it would keep a later payment of this bill from
  // being sent, as NoNewPaymentJobOnceOneIsPosted shows.
  EXPECT_EQ(apQBUnpaid(dir_, b),
            "The payment is still in QuickBooks - delete it there (Vendors > Vendor Center > the bill payment).");
  EXPECT_FALSE(fs::exists(qb() / "results/billpay-b250304101112aaaaaa.json"));
}

TEST_F(ApQB, ListMarksAmountsThatDiffer) {
  ApBill b = bill();
  ASSERT_TRUE(apPutIf(dir_, b, ""));
  // The bill is 10825 cents. 108.254 dollars rounds to 10825 and agrees, 108.255 rounds up to
  // 10826 and differs.
  for (auto [amount, differs] : {std::pair{"108.25", false}, {"108.254", false}, {"108.255", true}, {"100", true}}) {
    // The same file is written over each round, so the test also needs apQBInfos to notice a
    // changed result and not answer from what it kept.
    writeFile(qb() / "results/bill-b250304101112aaaaaa.json", std::string(R"({"status":"posted","qbAmount":)") + amount + "}");
    auto rows = *json::parse(apRows(dir_)->rowsJSON());
    EXPECT_EQ(rows.at(0)["qb"].memberBool("differs"), differs) << amount;
  }
}

}  // namespace
}  // namespace tessary::ap

namespace tessary::ap {
namespace {

// Only the bill check writes the marker: an operator named "QuickBooks" is not the ledger.
TEST_F(ApQB, AnOperatorNamedQuickBooksDoesNotWriteTheMarker) {
  ASSERT_TRUE(apPutIf(dir_, bill(), ""));
  ApIn in;
  in.id = "b250304101112aaaaaa";
  in.by = "QuickBooks";
  in.method = "check";
  in.date = "2025-03-10";
  auto paid = apMarkPaid(dir_, in);
  ASSERT_TRUE(paid) << paid.error().message();
  // Stored as plain "QuickBooks", the payment would count as the ledger's own, and a report like
  // the one for "bpartly" above would take it off.
  EXPECT_EQ(paid->paid->by, "QuickBooks (dispatch)");
  EXPECT_TRUE(apTakeOff(dir_, in));
}

}  // namespace
}  // namespace tessary::ap

namespace tessary::ap {
namespace {

// A posting log that doesn't decode is left for whoever looks into it; the job still goes.
TEST_F(ApQB, UndecodablePostingLogIsLeftAndTheJobGoes) {
  writeFile(qb() / "billposts.json", "{not json");
  ASSERT_TRUE(queue(bill()));
  EXPECT_TRUE(fs::exists(qb() / "outbox/bill-b250304101112aaaaaa.json"));
  // Compared as text: a fresh log holding just the new entry would have wiped out what was there.
  EXPECT_EQ(readFile(qb() / "billposts.json"), "{not json");
}

}  // namespace
}  // namespace tessary::ap

namespace tessary::ap {
namespace {

// The phones' side names the software by its provider (a check-in alone is QuickBooks) and sends
// people to the office's Accounting settings; the office's side keeps its own names.
TEST_F(ApQB, EachSideNamesTheSoftwareItsWay) {
  struct Case {
    const char* status;
    const char* office;
    const char* field;
  } cases[] = {
      {R"({"provider":"xero"})", "Xero", "Xero"},
      {R"({"provider":"abacus","lastCheckIn":"2025-03-04T10:00:00Z"})", "your accounting software", "QuickBooks"},
      {R"({"lastCheckIn":"2025-03-04T10:00:00Z"})", "QuickBooks", "QuickBooks"},
      {R"({"provider":"abacus"})", "your accounting software", "your accounting software"},
  };
  // The side is one value for the whole process. The destructor puts it back even when an ASSERT
  // leaves the test early, so later tests don't run on the field's side.
  struct Restore {
    ~Restore() { apSetSide(ApSide::Office); }
  } restore;
  for (const auto& c : cases) {
    writeFile(qb() / "status.json", c.status);
    for (ApSide side : {ApSide::Office, ApSide::Field}) {
      apSetSide(side);
      const std::string name = side == ApSide::Field ? c.field : c.office;
      EXPECT_EQ(apQBAcct(dir_), name) << c.status;
      // Empty settings force the refusal, whose message carries both the software's name and the
      // settings place of the side.
      auto acct = apQBAccountFor(dir_, "Fuel", ApQBSettings{});
      ASSERT_FALSE(acct);
      EXPECT_EQ(acct.error().message(), "No " + name + " account is set for the category \"Fuel\" - set it in Zuriredu > Settings > " +
                                            (side == ApSide::Field ? "Accounting" : "Integration") + " > Bills.")
          << c.status;
    }
  }
  fs::remove(qb() / "status.json");
  apSetSide(ApSide::Field);
  EXPECT_EQ(apQBAcct(dir_), "your accounting software");
}

}  // namespace
}  // namespace tessary::ap
