// Bills and bill payments through QuickBooks Desktop check-ins: vendors found or added, bills found
// by tag, number or date before one is added, payments capped at what is open and never twice.
#include "accountingsync/source/billmatch_test.h"
#include "accountingsync/source/qbsteps_test.h"

namespace tessary::acctsync {
namespace {

using fakeqb::FakeQB;

// Builds a bill job as JSON with fixed dates, account and memo. The id also goes into the tag, so
// "b1" gives "[WD b1]", which the tests look for in QuickBooks' memos.
std::string billJob(const std::string& id, const std::string& vendor, const std::string& ref, double amount) {
  return R"({"tag":"[WD )" + id + R"(]","vendor":{"name":")" + vendor + R"(","phone":"555-0199","account":"ACC-9"},)" +
         R"("refNumber":")" + ref + R"(","txnDate":"2026-05-06","dueDate":"2026-06-05","memo":"Blanks",)" +
         R"("account":{"listID":"EXP-1"},"lineMemo":"KW1 blanks","amount":)" + fakeqb::num(amount) + "}";
}

// Runs four jobs in one check-in, so the order of the requests matters: the queries and adds below
// are read by position, b1 first.
TEST_F(QbSteps, BillsFoundByTagNumberOrDateBeforeOneIsAdded) {
  std::string long50 = "Southern Hardware and Lock Supply Distributors Inc";  // 50 characters
  ASSERT_EQ(long50.size(), 50u);
  queue("bill", "b1", billJob("b1", long50, "", 250));            // new vendor, by date, none found: added
  queue("bill", "b2", billJob("b2", "Lockco", "INV-77", 99));      // tagged, other amount: found
  queue("bill", "b3", billJob("b3", "Lockco", "INV-78", 40));      // same number, other amount: refused
  queue("bill", "b4", billJob("b4", "Lockco", "", 60));            // another job's tag, same amount: added
  FakeQB qb;
  qb.vendors = {{"V-LC", "Lockco"}};
  // B-77 is dated five days before the job and its amount is 120 against 99, so only the look-up
  // by number and the tag can lead to it. B-78 has the number of b3 but neither its tag nor its
  // amount.
  qb.bills = {{.txnID = "B-77", .vendorListID = "V-LC", .ref = "INV-77", .date = "2026-05-01", .memo = "x [WD b2]",
               .amountDue = 120, .open = 120},
              {.txnID = "B-78", .vendorListID = "V-LC", .ref = "INV-78", .date = "2026-05-02", .amountDue = 41.005,
               .open = 0},
              {.txnID = "B-79", .vendorListID = "V-LC", .date = "2026-05-06", .memo = "[WD b40]", .amountDue = 60}};
  checkIn(qb);
  // The look-up and the add must both use these 41 characters; if they differed, the vendor would
  // be missed on the next look-up.
  std::string name41 = long50.substr(0, 41);
  EXPECT_EQ(qb.sent("<VendorAddRq"),
            std::vector<std::string>{"<VendorAddRq requestID=\"1\"><VendorAdd><Name>" + name41 + "</Name><CompanyName>" +
                                     name41 + "</CompanyName><Phone>555-0199</Phone><AccountNumber>ACC-9</AccountNumber>"
                                     "</VendorAdd></VendorAddRq>"});
  EXPECT_EQ(qb.sent("<VendorQueryRq").at(0),
            "<VendorQueryRq requestID=\"1\"><FullName>" + name41 + "</FullName></VendorQueryRq>");
  auto queries = qb.sent("<BillQueryRq");
  // One query for each job, including b1, whose vendor was added only a moment before.
  ASSERT_EQ(queries.size(), 4u);
  std::string newVendor = qb.vendors.back().listID;
  EXPECT_EQ(queries[0], "<BillQueryRq requestID=\"1\"><TxnDateRangeFilter><FromTxnDate>2026-05-06</FromTxnDate>"
                        "<ToTxnDate>2026-05-06</ToTxnDate></TxnDateRangeFilter><EntityFilter><ListID>" +
                            newVendor + "</ListID></EntityFilter></BillQueryRq>");
  EXPECT_EQ(queries[1], "<BillQueryRq requestID=\"1\"><EntityFilter><ListID>V-LC</ListID></EntityFilter><RefNumberFilter>"
                        "<MatchCriterion>Equals</MatchCriterion><RefNumber>INV-77</RefNumber></RefNumberFilter>"
                        "</BillQueryRq>");
  auto adds = qb.sent("<BillAddRq");
  ASSERT_EQ(adds.size(), 2u) << "b1 and b4";
  // The empty number leaves no RefNumber element at all, and the job's tag closes the memo.
  EXPECT_EQ(adds[0], "<BillAddRq requestID=\"1\"><BillAdd><VendorRef><ListID>" + newVendor +
                         "</ListID></VendorRef><TxnDate>2026-05-06</TxnDate><DueDate>2026-06-05</DueDate>"
                         "<Memo>Blanks [WD b1]</Memo><ExpenseLineAdd><AccountRef><ListID>EXP-1</ListID></AccountRef>"
                         "<Amount>250.00</Amount><Memo>KW1 blanks</Memo></ExpenseLineAdd></BillAdd></BillAddRq>");
  json::Value r1 = file("results/bill-b1.json"), r2 = file("results/bill-b2.json"), r3 = file("results/bill-b3.json"),
              r4 = file("results/bill-b4.json");
  EXPECT_EQ(r1["status"].str(), "posted");
  EXPECT_TRUE(r1["vendorCreated"].asBool());
  EXPECT_EQ(r1["vendor"]["listID"].str(), newVendor);
  EXPECT_EQ(r1["qbAmount"].numberText(), "250");
  EXPECT_EQ(r2["status"].str(), "posted");
  EXPECT_TRUE(r2["alreadyInQB"].asBool());
  EXPECT_EQ(r2["txnID"].str(), "B-77");
  EXPECT_EQ(r2.find("vendorCreated"), nullptr);
  EXPECT_EQ(r3["status"].str(), "failed");
  // The message shows QuickBooks' date and amount, not the job's 40, with 41.005 rounded to 41.01.
  EXPECT_EQ(r3["error"].str(), "Lockco bill #INV-78 is already in QuickBooks (2026-05-02, 41.01) for a different amount. "
                               "It was not posted - check it in QuickBooks.");
  EXPECT_EQ(r4["status"].str(), "posted");
  // The closing bracket in the tag keeps the two apart: "[WD b4]" isn't contained in "[WD b40]",
  // though b4 is the beginning of b40.
  EXPECT_NE(r4["txnID"].str(), "B-79") << "b40's bill is never b4's";
  EXPECT_EQ(file("status.json").find("lastBillCheck"), nullptr);
  EXPECT_TRUE(x_.outbox(exchange::kBill).empty());
}

// Runs the shared table of memos and amounts twice, once with a number and once by date, to hold
// both look-ups to the same matching rule.
TEST_F(QbSteps, BillsMatchByOneRuleWithOrWithoutANumber) {
  const std::string id = kMatchJobID;
  for (const auto& c : kBillMatch) {
    for (const std::string number : {"INV-9", ""}) {
      FakeQB qb;
      qb.vendors = {{"V-LC", "Lockco"}};
      // The bill carries the same number as the job, or none, and the job's date, so both kinds of
      // query find it and only memo and amount make the difference.
      qb.bills = {{.txnID = "B-1", .vendorListID = "V-LC", .ref = number, .date = "2026-05-06", .memo = c.memo,
                   .amountDue = c.amount, .open = c.amount}};
      // The id is the same in each round, so an old result left here could pass for the new one.
      std::filesystem::remove(x_.path("results/bill-" + id + ".json"));
      queue("bill", id, billJob(id, "Lockco", number, kMatchJobAmount));
      checkIn(qb);
      expectMatchResult(c, number, file("results/bill-" + id + ".json"), "B-1");
      // A bill taken as the job's own is never added again. One that isn't taken blocks the add
      // when there is a number, and leaves room for one new bill when there is none.
      EXPECT_EQ(qb.sent("<BillAddRq").size(), c.taken || !number.empty() ? 0u : 1u) << c.what << " " << number;
    }
  }
}

// Separates lost look-ups, which leave the job queued, from a lost bill add and from errors, which
// end it as failed.
TEST_F(QbSteps, BillFailuresAndLostAnswers) {
  FakeQB qb;
  qb.vendors = {{"V-LC", "Lockco"}};
  // lose names the request whose answer is dropped; errKey names the request that is answered with
  // code and msg instead.
  struct Case {
    const char* what;
    std::string lose, errKey, code, msg;
    std::string error;  // "" = stays queued
  } cases[] = {
      {"lost vendor query", "VendorQueryRq", "", "", "", ""},
      {"lost bill check", "BillQueryRq", "", "", "", ""},
      {"lost bill add", "BillAddRq", "", "", "", "QuickBooks didn't answer"},
      {"an account error", "", "BillAddRq", "3140", "There is an invalid reference to QuickBooks Account \"X\".",
       "There is an invalid reference to QuickBooks Account \"X\". (QuickBooks error 3140) - check the account picked "
       "for this category in Zuriredu > Settings > Accounting > Bills."},
      {"an AccountRef error", "", "BillAddRq", "3000", "The AccountRef is missing.",
       "The AccountRef is missing. (QuickBooks error 3000) - check the account picked for this category in Zuriredu > "
       "Settings > Accounting > Bills."},
      {"another error", "", "BillAddRq", "3180", "Busy.", "Busy. (QuickBooks error 3180)"},
      {"vendor add refused", "", "VendorAddRq", "3100", "Name in use.",
       "The vendor Newco couldn't be added to QuickBooks: Name in use. (QuickBooks error 3100)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string id = "f" + std::to_string(++n);
    // Newco isn't among the vendors, so only that case gets as far as adding one.
    queue("bill", id, billJob(id, std::string(c.what) == "vendor add refused" ? "Newco" : "Lockco", "R" + id, 10));
    qb.lose.clear();
    qb.errors.clear();
    if (!c.lose.empty()) qb.lose.insert(c.lose);
    if (!c.errKey.empty()) qb.errors[c.errKey] = {c.code, c.msg};
    size_t addsBefore = qb.sent("<BillAddRq").size();
    checkIn(qb);
    if (c.error.empty()) {
      EXPECT_EQ(x_.outbox(exchange::kBill), std::vector<std::string>{id}) << c.what;
      EXPECT_EQ(qb.sent("<BillAddRq").size(), addsBefore) << c.what << ": nothing added";
      // Looks at all requests since the test began, so the cases that stay queued have to come
      // before the Newco one, which does send a vendor add.
      EXPECT_TRUE(qb.sent("<VendorAddRq").empty()) << c.what;
      // Takes the waiting job out, or it would run again in the next case and upset the check for
      // an empty outbox.
      ASSERT_TRUE(exchange::takeBack(x_, exchange::kBill, id));
    } else {
      json::Value r = file("results/bill-" + id + ".json");
      EXPECT_EQ(r["status"].str(), "failed") << c.what;
      EXPECT_EQ(r["error"].str(), c.error) << c.what;
      EXPECT_TRUE(x_.outbox(exchange::kBill).empty()) << c.what;
    }
  }
}

// Has no tag, unlike a bill job: the payment's reference is made from the job's id when the
// request is built.
std::string payJob(const std::string& kind, const std::string& ref, double amount) {
  return R"({"kind":")" + kind + R"(","account":{"listID":"BANK-1"},"refNumber":")" + ref +
         R"(","txnDate":"2026-05-10","amount":)" + fakeqb::num(amount) + R"(,"memo":"May"})";
}

// Each payment asks for 500, so the cases differ in what the bill still has open, in how it is
// paid and in what its own result says.
TEST_F(QbSteps, BillPaymentsCappedFoundOrRefused) {
  FakeQB qb;
  qb.vendors = {{"V-LC", "Lockco"}};
  struct Case {
    const char* id;
    std::string kind, ref;
    double open;  // < 0: no such bill in QuickBooks
    bool isPaid;
    std::string billResult;  // "" for a posted one
    // A sent value that starts with "<BillPayment" is the entire request expected; any other text
    // is a fragment that must occur in it, and an empty one means no payment may go out.
    std::string sent, error;
    bool noOpen = false;  // the answer leaves OpenAmount out: never read as paid
  } cases[] = {
      {"c1", "check", "123456789012345", 320, false, "",
       "<BillPaymentCheckAddRq requestID=\"1\"><BillPaymentCheckAdd><PayeeEntityRef><ListID>V-LC</ListID></PayeeEntityRef>"
       "<TxnDate>2026-05-10</TxnDate><BankAccountRef><ListID>BANK-1</ListID></BankAccountRef><RefNumber>12345678901"
       "</RefNumber><Memo>May [WD billpay-c1]</Memo><AppliedToTxnAdd><TxnID>B-c1</TxnID><PaymentAmount>320.00"
       "</PaymentAmount></AppliedToTxnAdd></BillPaymentCheckAdd></BillPaymentCheckAddRq>",
       ""},
      {"c2", "card", "123456789012345", 499.997, false, "",
       "<BillPaymentCreditCardAddRq requestID=\"1\"><BillPaymentCreditCardAdd><PayeeEntityRef><ListID>V-LC</ListID>"
       "</PayeeEntityRef><TxnDate>2026-05-10</TxnDate><CreditCardAccountRef><ListID>BANK-1</ListID>"
       "</CreditCardAccountRef><RefNumber>123456789012345</RefNumber><Memo>May [WD billpay-c2]</Memo><AppliedToTxnAdd>"
       "<TxnID>B-c2</TxnID><PaymentAmount>500.00</PaymentAmount></AppliedToTxnAdd></BillPaymentCreditCardAdd>"
       "</BillPaymentCreditCardAddRq>",
       ""},
      {"c3", "check", "", 500, false, "", "<IsToBePrinted>false</IsToBePrinted>", ""},
      {"c4", "card", "", 500, false, "", "</CreditCardAccountRef><Memo>", ""},
      {"c5", "check", "", 20, true, "", "", ""},
      {"c6", "check", "", 500, false, R"({"status":"failed","error":"x","qbAmount":0})", "",
       "The bill isn't in QuickBooks (it didn't post), so the payment wasn't posted."},
      {"c7", "check", "", -1, false, "", "", "The bill isn't in QuickBooks any more (deleted?) - the payment wasn't posted."},
      {"c8", "check", "", 500, false, "", "",
       "QuickBooks didn't say how much of the bill is still open, so the payment wasn't posted.", true},
  };
  for (const auto& c : cases) {
    std::string id = c.id;
    queue("billpay", id, payJob(c.kind, c.ref, 500));
    ASSERT_TRUE(x_.write("results/bill-" + id + ".json",
                         J(c.billResult.empty() ? R"({"status":"posted","txnID":"B-)" + id +
                                                      R"(","vendor":{"listID":"V-LC","fullName":"Lockco"},"qbAmount":500})"
                                                : c.billResult)));
    // c7 gets a posted result but no bill here, which is how a bill deleted in QuickBooks after
    // posting looks.
    if (c.open >= 0) {
      qb.bills.push_back({.txnID = "B-" + id, .vendorListID = "V-LC", .amountDue = 500, .open = c.open, .isPaid = c.isPaid,
                          .noOpen = c.noOpen});
    }
    // Marks where this case's requests begin, as the list holds those of the earlier cases too.
    size_t before = qb.requests.size();
    // Set afresh for each case, so that its removal, or its staying, can be put down to this
    // check-in.
    ASSERT_TRUE(x_.status([](json::Value& s) { s.set("lastBillCheck", exchange::nowISO()); }));
    checkIn(qb);
    std::vector<std::string> mine(qb.requests.begin() + static_cast<long>(before), qb.requests.end());
    std::string pay;
    for (const auto& r : mine) {
      if (r.starts_with("<BillPayment")) pay = r;
    }
    // c6 is left out, as its failed bill result decides the payment before anything is asked.
    if (c.billResult.empty()) {
      EXPECT_EQ(mine.at(0), "<BillQueryRq requestID=\"1\"><TxnID>B-" + id +
                                "</TxnID><IncludeLinkedTxns>true</IncludeLinkedTxns></BillQueryRq>")
          << id;
    }
    if (c.sent.starts_with("<BillPayment")) {
      EXPECT_EQ(pay, c.sent) << id;
    } else if (!c.sent.empty()) {
      EXPECT_NE(pay.find(c.sent), std::string::npos) << id << " " << pay;
      // The fragment cases have no number, and an empty RefNumber element must not be sent either.
      EXPECT_EQ(pay.find("<RefNumber>"), std::string::npos) << id;
    } else {
      EXPECT_EQ(pay, "") << id;
    }
    json::Value r = file("results/billpay-" + id + ".json");
    EXPECT_EQ(r["status"].str(), c.error.empty() ? "posted" : "failed") << id;
    EXPECT_EQ(r.memberText("error"), c.error) << id;
    // True for c5 alone. It has 20 open but IsPaid set, so the flag is enough by itself.
    EXPECT_EQ(r["alreadyPaid"].asBool(), c.isPaid) << id;
    // Posting clears the stamp, and that includes c5, where no payment was sent; a failed payment
    // leaves it in place.
    EXPECT_EQ(file("status.json").find("lastBillCheck") == nullptr, c.error.empty()) << id;
    EXPECT_TRUE(x_.outbox(exchange::kBillPay).empty()) << id;
  }
}

// Follows one payment through lost answers at each stage, then checks that a payment doesn't rely
// on a bill result that is outdated or unreadable.
TEST_F(QbSteps, BillAndItsPaymentPostInTwoCheckInsAndNeverTwice) {
  FakeQB qb;
  qb.vendors = {{"V-LC", "Lockco"}};
  queue("bill", "b1", billJob("b1", "Lockco", "R1", 200));
  queue("billpay", "b1", payJob("check", "501", 200));
  // Both jobs are queued, but the bill's job file is still there when the payment's check is
  // built, so only the bill goes out.
  auto first = checkIn(qb);
  EXPECT_EQ(first["billsPosted"], 1);
  EXPECT_TRUE(qb.sent("<BillPayment").empty()) << "the bill's result comes at this session's end";
  EXPECT_EQ(x_.outbox(exchange::kBillPay), std::vector<std::string>{"b1"});

  // The payment's answer lost after QuickBooks made it: queued; the next look-up finds it.
  qb.lose = {"BillPaymentCheckAddRq"};
  checkIn(qb);
  EXPECT_EQ(x_.outbox(exchange::kBillPay), std::vector<std::string>{"b1"});
  // The linked payments' own look-up lost too: nothing is paid, the job waits.
  qb.lose = {"BillPaymentCheckQueryRq"};
  checkIn(qb);
  EXPECT_EQ(x_.outbox(exchange::kBillPay), std::vector<std::string>{"b1"});
  // Counted over all check-ins so far: the single add is the one whose answer was lost, and the
  // later session sent no second one.
  EXPECT_EQ(qb.sent("<BillPaymentCheckAddRq").size(), 1u);
  qb.lose.clear();
  auto third = checkIn(qb);
  // The payment is looked up by the TxnID found among the bill's links, and its memo then proves
  // it to be this job's.
  EXPECT_EQ(qb.sent("<BillPaymentCheckQueryRq").back(),
            "<BillPaymentCheckQueryRq requestID=\"0\"><TxnID>" + qb.bills.at(0).linked.at(0).txnID +
                "</TxnID></BillPaymentCheckQueryRq>");
  EXPECT_EQ(qb.sent("<BillPaymentCheckAddRq").size(), 1u);
  ASSERT_EQ(qb.bills.size(), 1u);
  ASSERT_EQ(qb.bills[0].linked.size(), 1u);
  json::Value r = file("results/billpay-b1.json");
  EXPECT_EQ(r["status"].str(), "posted");
  // The result names the payment made in the earlier session, although its own answer never
  // arrived.
  EXPECT_EQ(r["txnID"].str(), qb.bills[0].linked[0].txnID);
  EXPECT_EQ(third["billPaymentsPosted"], 1);

  // A bill job queued again waits for its own result even when an old one is there; an unreadable
  // bill result leaves the payment queued.
  queue("bill", "b2", billJob("b2", "Lockco", "R2", 5));
  queue("billpay", "b2", payJob("check", "", 5));
  // An old failed result. If the payment read it while the bill is queued again, it would fail for
  // good; the lost vendor query keeps the bill queued through this check-in.
  ASSERT_TRUE(x_.write("results/bill-b2.json", J(R"({"status":"failed","qbAmount":0})")));
  qb.lose = {"VendorQueryRq"};
  checkIn(qb);
  EXPECT_EQ(x_.outbox(exchange::kBillPay), (std::vector<std::string>{"b2"}));
  ASSERT_TRUE(exchange::takeBack(x_, exchange::kBill, "b2"));
  std::filesystem::remove(x_.path("results/bill-b2.json"));
  // A directory in the file's place makes the result exist but unreadable, which must be told
  // apart from a missing one.
  std::filesystem::create_directories(x_.path("results/bill-b2.json"));
  checkIn(qb);
  EXPECT_EQ(x_.outbox(exchange::kBillPay), (std::vector<std::string>{"b2"}));
  // The steps themselves, should the result turn unreadable after the plan: nothing is decided.
  Steps steps = billPaySteps(x_, "b2");
  ASSERT_EQ(steps.size(), 3u);
  // The first build leaves the bill unread, and that alone keeps the other two steps silent.
  for (auto& st : steps) EXPECT_EQ(st.build(), "") << st.name;
  // With no decision made, after must neither write a result nor remove the job.
  steps.back().after();
  EXPECT_EQ(x_.outbox(exchange::kBillPay), (std::vector<std::string>{"b2"}));
  // Gone for good: the payment fails.
  std::filesystem::remove(x_.path("results/bill-b2.json"));
  // Planned anew so that the job starts without state from the steps above. The first build finds
  // no result at all and records the failure, and after writes it.
  steps = billPaySteps(x_, "b2");
  EXPECT_EQ(steps[0].build(), "");
  steps.back().after();
  EXPECT_EQ(file("results/billpay-b2.json")["error"].str(),
            "The bill isn't in QuickBooks (it didn't post), so the payment wasn't posted.");
}

}  // namespace
}  // namespace tessary::acctsync

namespace tessary::acctsync {
namespace {

// A look-up without a number or name would list everything QuickBooks holds: refused, nothing asked.
TEST_F(QbSteps, JobsWithoutNumberOrVendorNameAskNothing) {
  // The number is made of blanks only, as is the vendor name below, so being non-empty isn't
  // enough to pass.
  queue("invoice", "n1", R"({"refNumber":"  ","customer":{"listID":"800-RD"},"subtotal":5,"total":5,"lines":[]})");
  queue("bill", "n2", R"({"tag":"[WD n2]","vendor":{"name":" "},"txnDate":"2026-01-01","amount":5})");
  fakeqb::FakeQB qb;
  // An invoice of the same customer and amount, which an unfiltered look-up could take for the
  // job's.
  qb.invoices = {{.txnID = "T-1", .ref = "1", .custListID = "800-RD", .subtotal = 5}};
  auto stats = checkIn(qb);
  EXPECT_TRUE(qb.requests.empty()) << ::testing::PrintToString(qb.requests);
  EXPECT_EQ(file("results/invoice-n1.json")["error"].str(), "An invoice without a number can't be posted to QuickBooks.");
  EXPECT_EQ(file("results/bill-n2.json")["error"].str(), "A bill without a vendor name can't be posted to QuickBooks.");
  // Compares the whole map, so a counter for anything posted would fail the test as well.
  EXPECT_EQ(stats, (std::map<std::string, int>{{"billsFailed", 1}, {"invoicesFailed", 1}}));
}

}  // namespace
}  // namespace tessary::acctsync
