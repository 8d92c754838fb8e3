// Invoices and payments through QuickBooks Desktop check-ins: the requests as sent, the match
// against what QuickBooks already holds, and never a payment twice.
#include "accountingsync/source/qbsteps_test.h"

namespace tessary::acctsync {
namespace {

using fakeqb::FakeQB;

// The job's JSON, not the outbox kind exchange::kInvoice. Its values each touch a rule: a number
// over 11 characters, a PO number over 25, an ampersand to escape, a rate of 40.005, a zero
// quantity, and a payment of 150 on a total of 106.25.
constexpr const char* kInvoice =
    R"({"refNumber":"INV-2026-000123","txnDate":"2026-03-04","customer":{"listID":"800-RD","fullName":"Rosa Diaz"},)"
    R"("poNumber":"PO-1234567890-1234567890-XYZ","memo":"Rekey & master","billTo":{"addr1":"1 Main St","city":"Springfield"},)"
    R"("salesTaxItem":{"fullName":"State"},"customerTaxCode":"Tax","subtotal":100,"tax":6.25,"total":106.25,)"
    R"("lines":[{"item":{"listID":"I1"},"desc":"Rekey","qty":1.5,"rate":40,"amount":60,"taxable":true},)"
    R"({"item":{"fullName":"Trip"},"qty":0,"rate":40.005,"amount":40,"taxable":false}],)"
    R"("payment":{"method":"check","methodRef":{"listID":"M1"},"refNumber":"1001","txnDate":"2026-03-04","amount":150,"memo":"paid on site"}})";

// Two new invoices in one check-in, one with a payment. The requests are compared as whole
// strings, so the order of elements, the cuts and the money formats are all pinned.
TEST_F(QbSteps, InvoiceAddedWithItsPaymentAsSent) {
  queue("invoice", "i1", kInvoice);
  // A small job with the customer by name only and no payment; its quantity of 2.0 shows that
  // whole numbers are sent without decimals.
  queue("invoice", "i2", R"({"refNumber":"7","customer":{"fullName":"Acme"},"subtotal":10,"total":10,)"
                         R"("lines":[{"item":{"listID":"I1"},"qty":2.0,"rate":5,"amount":10,"taxable":false}]})");
  FakeQB qb;
  // Customers known to the fake QuickBooks, with the ListID the first job refers to.
  qb.customers = {{"800-RD", "Rosa Diaz"}, {"800-AC", "Acme"}};
  auto stats = checkIn(qb);
  // The look-up asks with the cut number, the same one the add sends.
  EXPECT_EQ(qb.sent("<InvoiceQueryRq"),
            (std::vector<std::string>{
                "<InvoiceQueryRq requestID=\"1\"><RefNumber>INV-2026-00</RefNumber><IncludeLinkedTxns>true"
                "</IncludeLinkedTxns></InvoiceQueryRq>",
                "<InvoiceQueryRq requestID=\"1\"><RefNumber>7</RefNumber><IncludeLinkedTxns>true</IncludeLinkedTxns>"
                "</InvoiceQueryRq>"}));
  auto adds = qb.sent("<InvoiceAddRq");
  // ASSERT, because the lines below index into the list.
  ASSERT_EQ(adds.size(), 2u);
  // Optional parts the job lacks leave no empty elements: the second line has no Desc. The 40.005
  // rate rounds to 40.01 while its amount stays 40.00.
  EXPECT_EQ(adds[0],
            "<InvoiceAddRq requestID=\"1\"><InvoiceAdd><CustomerRef><ListID>800-RD</ListID></CustomerRef>"
            "<TxnDate>2026-03-04</TxnDate><RefNumber>INV-2026-00</RefNumber><BillAddress><Addr1>1 Main St</Addr1>"
            "<City>Springfield</City></BillAddress><PONumber>PO-1234567890-1234567890-</PONumber>"
            "<ItemSalesTaxRef><FullName>State</FullName></ItemSalesTaxRef><Memo>Rekey &amp; master</Memo>"
            "<CustomerSalesTaxCodeRef><FullName>Tax</FullName></CustomerSalesTaxCodeRef>"
            "<InvoiceLineAdd><ItemRef><ListID>I1</ListID></ItemRef><Desc>Rekey</Desc><Quantity>1.5</Quantity>"
            "<Rate>40.00</Rate><Amount>60.00</Amount><SalesTaxCodeRef><FullName>Tax</FullName></SalesTaxCodeRef>"
            "</InvoiceLineAdd><InvoiceLineAdd><ItemRef><FullName>Trip</FullName></ItemRef><Quantity>0</Quantity>"
            "<Rate>40.01</Rate><Amount>40.00</Amount><SalesTaxCodeRef><FullName>Non</FullName></SalesTaxCodeRef>"
            "</InvoiceLineAdd></InvoiceAdd></InvoiceAddRq>");
  EXPECT_NE(adds[1].find("<Quantity>2</Quantity>"), std::string::npos) << adds[1];
  // More than the new invoice's balance: sent in full, with the job's reference in the memo.
  EXPECT_EQ(qb.sent("<ReceivePaymentAddRq"),
            std::vector<std::string>{
                "<ReceivePaymentAddRq requestID=\"1\"><ReceivePaymentAdd><CustomerRef><ListID>800-RD</ListID>"
                "</CustomerRef><TxnDate>2026-03-04</TxnDate><RefNumber>1001</RefNumber><TotalAmount>150.00</TotalAmount>"
                "<PaymentMethodRef><ListID>M1</ListID></PaymentMethodRef><Memo>paid on site [WD invoice-i1]</Memo>"
                "<DepositToAccountRef><ListID>A3</ListID></DepositToAccountRef><AppliedToTxnAdd><TxnID>" +
                qb.invoices[0].txnID +
                "</TxnID><PaymentAmount>150.00</PaymentAmount></AppliedToTxnAdd></ReceivePaymentAdd>"
                "</ReceivePaymentAddRq>"});
  json::Value r = file("results/invoice-i1.json");
  EXPECT_EQ(r["status"].str(), "posted");
  EXPECT_EQ(r["txnID"].str(), qb.invoices[0].txnID);
  // The result reports the number as QuickBooks holds it, not the job's longer one.
  EXPECT_EQ(r["qbRefNumber"].str(), "INV-2026-00");
  EXPECT_EQ(r["customer"]["listID"].str(), "800-RD");
  EXPECT_TRUE(r["totalDiffers"].asBool()) << "QuickBooks put no tax on it";
  // The member is absent, not false, on an invoice this session added.
  EXPECT_EQ(r.find("alreadyInQB"), nullptr);
  EXPECT_EQ(r["payment"]["status"].str(), "posted");
  // The payment's result points to the transaction linked to the invoice in the fake.
  EXPECT_EQ(r["payment"]["txnID"].str(), qb.invoices[0].linked.at(0).txnID);
  EXPECT_EQ(file("results/invoice-i2.json")["status"].str(), "posted");
  // An exact map: no other counter, such as one for failures, may appear.
  EXPECT_EQ(stats, (std::map<std::string, int>{{"invoicesPosted", 2}, {"paymentsPosted", 1}}));
  EXPECT_EQ(file("status.json").find("lastPaymentCheck"), nullptr);
  // Both jobs have left the outbox once their results are written.
  EXPECT_TRUE(x_.outbox(exchange::kInvoice).empty());
}

// Each case puts one invoice numbered 55 into QuickBooks and queues a job with the same number and
// a subtotal of 100. Either it is taken as the job's own or the job is refused; in no case is
// anything added.
TEST_F(QbSteps, InvoiceFoundUnderItsNumberOrRefused) {
  struct Case {
    const char* what;
    std::string jobCustomer;  // the job's customer JSON
    std::string qbListID, qbName;
    double qbSubtotal, qbTax, qbBalance;
    std::string status;  // "found" or "used"
    // Whether the result must carry totalDiffers. A tax of 0.004 stays within rounding and is not
    // flagged, 0.01 is.
    bool differs;
  } cases[] = {
      {"same customer, same subtotal", R"({"listID":"800-RD"})", "800-RD", "Rosa Diaz", 100, 0.004, 0, "found", false},
      {"by name, any case", R"({"fullName":" rosa DIAZ "})", "800-XX", "Rosa Diaz", 100.004, 0, 0, "found", false},
      {"a total one cent off is flagged", R"({"listID":"800-RD"})", "800-RD", "Rosa Diaz", 100, 0.01, 0, "found", true},
      {"another customer", R"({"listID":"800-RD"})", "800-OT", "Other Co", 100, 0, 0, "used", false},
      {"a ListID never matches another ListID", R"({"listID":"800-RD","fullName":"Rosa Diaz"})", "800-R2", "Rosa Diaz",
       100, 0, 0, "used", false},
      {"a subtotal 0.005 off", R"({"listID":"800-RD"})", "800-RD", "Rosa Diaz", 100.005, 0, 0, "used", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new id for each case, since the store is kept across the loop and the results would
    // otherwise land in one file.
    std::string id = "f" + std::to_string(++n);
    queue("invoice", id,
          R"({"refNumber":"55","customer":)" + c.jobCustomer +
              R"(,"subtotal":100,"total":100,"lines":[],"payment":{"txnDate":"2026-03-05","amount":100}})");
    // A fresh fake per case, so sent() holds the requests of this case alone.
    FakeQB qb;
    qb.invoices = {{.txnID = "T-55", .ref = "55", .custListID = c.qbListID, .custName = c.qbName, .date = "2026-01-02",
                    .subtotal = c.qbSubtotal, .tax = c.qbTax, .balance = c.qbBalance}};
    checkIn(qb);
    json::Value r = file("results/invoice-" + id + ".json");
    EXPECT_TRUE(qb.sent("<InvoiceAddRq").empty()) << c.what;
    // Empty for both outcomes: a found invoice has a balance of 0, and a refused one never gets to
    // its payment.
    EXPECT_TRUE(qb.sent("<ReceivePaymentAddRq").empty()) << c.what << ": nothing open";
    if (c.status == "found") {
      EXPECT_EQ(r["status"].str(), "posted") << c.what;
      EXPECT_TRUE(r["alreadyInQB"].asBool()) << c.what;
      EXPECT_EQ(r["txnID"].str(), "T-55") << c.what;
      // Looks for the member itself, as it is left out when the totals agree.
      EXPECT_EQ(r.find("totalDiffers") != nullptr, c.differs) << c.what << " " << r["qbTotal"].numberText();
      // The job's payment of 100 meets a balance of 0, so it ends as already paid without being
      // sent.
      EXPECT_TRUE(r["payment"]["alreadyPaid"].asBool()) << c.what;
    } else {
      EXPECT_EQ(r["status"].str(), "failed") << c.what;
      // The message names the customer and date of the invoice that holds the number, so the user
      // can find it.
      EXPECT_EQ(r["error"].str(), "Invoice #55 is already used in QuickBooks by another invoice (" + c.qbName +
                                      ", 2026-01-02). It was not posted.")
          << c.what;
      // A refused invoice says nothing about its payment.
      EXPECT_EQ(r.find("payment"), nullptr) << c.what;
    }
  }
}

// One fake lives through several check-ins, as QuickBooks would between sessions, and its list of
// sent requests keeps growing. The counts of 1 at the end therefore cover the whole story.
TEST_F(QbSteps, InvoiceLostAnswersAndACutResultPostNothingTwice) {
  queue("invoice", "i1", kInvoice);
  FakeQB qb;
  qb.customers = {{"800-RD", "Rosa Diaz"}};
  // A lost look-up decides nothing: no add, the job stays.
  qb.lose = {"InvoiceQueryRq"};
  checkIn(qb);
  EXPECT_TRUE(qb.sent("<InvoiceAddRq").empty());
  // No result file either: a failed result here would have closed the job.
  EXPECT_FALSE(x_.exists("results/invoice-i1.json"));
  EXPECT_EQ(x_.outbox(exchange::kInvoice), std::vector<std::string>{"i1"});
  EXPECT_NE(log().find("invoice check INV-2026-000123: no answer"), std::string::npos) << log();

  // The payment's answer lost after QuickBooks took it: queued still; the next look-up finds the
  // invoice and the payment by its reference, and nothing is sent again.
  qb.lose = {"ReceivePaymentAddRq"};
  checkIn(qb);
  EXPECT_EQ(x_.outbox(exchange::kInvoice), std::vector<std::string>{"i1"});
  // This check-in added the invoice and took the payment; only the payment's answer went missing.
  // ASSERT guards the indexing below.
  ASSERT_EQ(qb.invoices.size(), 1u);
  ASSERT_EQ(qb.invoices[0].linked.size(), 1u);
  // The linked payment's own look-up answered with an error: nothing is received, the job waits.
  qb.lose.clear();
  // Now the invoice is found with its linked payment, but the payment's memo can't be read, so
  // whether it is this job's stays open.
  qb.errors["ReceivePaymentQueryRq"] = {"3180", "Busy."};
  checkIn(qb);
  EXPECT_EQ(x_.outbox(exchange::kInvoice), std::vector<std::string>{"i1"});
  // Still the one from the check-in before: not knowing is no reason to send again.
  EXPECT_EQ(qb.sent("<ReceivePaymentAddRq").size(), 1u);
  EXPECT_NE(log().find("invoice payment look-up INV-2026-000123: the linked payments couldn't be read"), std::string::npos);
  qb.errors.clear();
  // And a result that can't be written keeps it queued once more.
  std::filesystem::create_directories(x_.path("results/invoice-i1.json"));
  checkIn(qb);
  EXPECT_EQ(x_.outbox(exchange::kInvoice), std::vector<std::string>{"i1"});
  std::filesystem::remove(x_.path("results/invoice-i1.json"));
  // With the path free again, the look-up finds both the invoice and the payment, and the job can
  // close.
  auto stats = checkIn(qb);
  json::Value r = file("results/invoice-i1.json");
  EXPECT_EQ(r["status"].str(), "posted");
  // True though this same job added the invoice, because that session never got to write a result.
  EXPECT_TRUE(r["alreadyInQB"].asBool());
  EXPECT_EQ(r["payment"]["txnID"].str(), qb.invoices[0].linked[0].txnID);
  EXPECT_EQ(qb.sent("<InvoiceAddRq").size(), 1u);
  EXPECT_EQ(qb.sent("<ReceivePaymentAddRq").size(), 1u);
  EXPECT_EQ(qb.invoices[0].linked.size(), 1u);
  // Counted in the session that settles the payment, although it was received in an earlier one.
  EXPECT_EQ(stats["paymentsPosted"], 1);
  EXPECT_TRUE(x_.outbox(exchange::kInvoice).empty());

  // A lost add fails the job: QuickBooks may hold it, and the next queueing finds it by number.
  queue("invoice", "i3", R"({"refNumber":"9","customer":{"listID":"800-RD"},"subtotal":5,"total":5,"lines":[]})");
  qb.lose = {"InvoiceAddRq"};
  checkIn(qb);
  EXPECT_EQ(file("results/invoice-i3.json")["error"].str(), "QuickBooks didn't answer");
  // Unlike a lost payment answer, a lost add ends the job with a result.
  EXPECT_EQ(file("results/invoice-i3.json")["status"].str(), "failed");
}

// Runs the queued-payment path over balances above, near and at zero, a deleted invoice and a
// missing balance, then the payment of an invoice job, then lost answers.
TEST_F(QbSteps, PaymentsCappedAtTheBalanceAndNeverTwice) {
  fresh(false);
  // An entry with an empty ListID and no name must not replace the default, so the requests below
  // name Undeposited Funds.
  ASSERT_TRUE(x_.write("items.json", J(R"({"undepositedFunds":{"listID":""}})")));
  struct Case {
    const char* id;
    // A negative value stands for an invoice that isn't in QuickBooks at all.
    double balance;
    std::string sent;  // the amount sent, "" for nothing
    std::string status, error;
    bool alreadyPaid;
    bool noBalance = false;  // the answer leaves BalanceRemaining out: never read as paid
  } cases[] = {
      {"p1", 100, "100.00", "posted", "", false},
      {"p2", 119.999, "120.00", "posted", "", false},
      {"p3", 0, "", "posted", "", true},
      {"p4", -1, "", "failed", "Invoice #I-p4 isn't in QuickBooks any more (deleted?) - the payment wasn't posted.", false},
      {"p7", 0, "", "failed", "QuickBooks didn't say how much is still owed on invoice #I-p7, so the payment wasn't posted.",
       false, true},
  };
  for (const auto& c : cases) {
    // Every job pays 120, so p1 with a balance of 100 is the one the cap changes.
    queue("payment", c.id,
          std::string(R"({"invoiceRef":"I-)") + c.id + R"(","invoiceTxnID":"T-)" + c.id +
              R"(","customer":{"fullName":"Acme"},"payment":{"txnDate":"2026-04-01","refNumber":"77","amount":120}})");
    FakeQB qb;
    if (c.balance >= 0) {
      qb.invoices = {{.txnID = std::string("T-") + c.id, .ref = std::string("I-") + c.id, .custName = "Acme",
                      .subtotal = 120, .balance = c.balance, .noBalance = c.noBalance}};
    }
    // Set anew before each check-in, to see whether the job erases it.
    ASSERT_TRUE(x_.status([](json::Value& s) { s.set("lastPaymentCheck", exchange::nowISO()); }));
    auto stats = checkIn(qb);
    auto pays = qb.sent("<ReceivePaymentAddRq");
    // Asked once, by TxnID, in every case, also when no payment follows.
    EXPECT_EQ(qb.sent("<InvoiceQueryRq"),
              std::vector<std::string>{std::string("<InvoiceQueryRq requestID=\"1\"><TxnID>T-") + c.id +
                                       "</TxnID><IncludeLinkedTxns>true</IncludeLinkedTxns></InvoiceQueryRq>"});
    if (c.sent.empty()) {
      EXPECT_TRUE(pays.empty()) << c.id;
    } else {
      ASSERT_EQ(pays.size(), 1u) << c.id;
      // The job has no memo of its own, so the reference stands alone, and without a methodRef
      // there is no PaymentMethodRef. The capped amount shows up both as the total and as the
      // amount applied.
      EXPECT_EQ(pays[0], std::string("<ReceivePaymentAddRq requestID=\"1\"><ReceivePaymentAdd><CustomerRef><FullName>"
                                     "Acme</FullName></CustomerRef><TxnDate>2026-04-01</TxnDate><RefNumber>77</RefNumber>"
                                     "<TotalAmount>") +
                             c.sent + "</TotalAmount><Memo>[WD payment-" + c.id +
                             "]</Memo><DepositToAccountRef><FullName>Undeposited Funds</FullName></DepositToAccountRef>"
                             "<AppliedToTxnAdd><TxnID>T-" + c.id + "</TxnID><PaymentAmount>" + c.sent +
                             "</PaymentAmount></AppliedToTxnAdd></ReceivePaymentAdd></ReceivePaymentAddRq>");
    }
    json::Value r = file(std::string("results/payment-") + c.id + ".json");
    EXPECT_EQ(r["status"].str(), c.status) << c.id;
    EXPECT_EQ(r.memberText("error"), c.error) << c.id;
    // A missing member reads as false, so this also holds for cases whose result lacks the flag.
    EXPECT_EQ(r["alreadyPaid"].asBool(), c.alreadyPaid) << c.id;
    bool posted = c.status == "posted";
    // Erased exactly when the payment counts as posted, which includes the already paid p3; a
    // failure leaves the mark.
    EXPECT_EQ(file("status.json").find("lastPaymentCheck") == nullptr, posted) << c.id;
    // The index operator yields 0 for a counter that was never raised.
    EXPECT_EQ(stats["paymentsPosted"], posted ? 1 : 0) << c.id;
  }

  // The payment an invoice job takes with it, on an invoice answered without its balance.
  queue("invoice", "oPk3x9q2m7wz", R"({"refNumber":"56","customer":{"fullName":"Acme"},"subtotal":120,"total":120,)"
                                   R"("lines":[],"payment":{"txnDate":"2026-04-01","amount":120}})");
  {
    FakeQB qb;
    // Customer and subtotal match, so the invoice counts as posted while its payment fails. The
    // two statuses are separate, and the job is closed with both.
    qb.invoices = {{.txnID = "T-56", .ref = "56", .custName = "Acme", .subtotal = 120, .noBalance = true}};
    checkIn(qb);
    EXPECT_TRUE(qb.sent("<ReceivePaymentAddRq").empty());
    json::Value r = file("results/invoice-oPk3x9q2m7wz.json");
    EXPECT_EQ(r["status"].str(), "posted");
    EXPECT_EQ(r["payment"]["status"].str(), "failed");
    EXPECT_EQ(r["payment"].memberText("error"),
              "QuickBooks didn't say how much is still owed on invoice #56, so the payment wasn't posted.");
  }

  // Lost after QuickBooks took it: queued; the next look-up finds it by reference.
  queue("payment", "p5", R"({"invoiceRef":"I-5","invoiceTxnID":"T-5","customer":{"fullName":"Acme"},)"
                         R"("payment":{"txnDate":"2026-04-01","amount":30}})");
  // Declared outside the loop's scope and kept for both check-ins, so the payment taken in the
  // first is there to be found in the second.
  FakeQB qb;
  qb.invoices = {{.txnID = "T-5", .ref = "I-5", .custName = "Acme", .subtotal = 100, .balance = 100}};
  qb.lose = {"ReceivePaymentAddRq"};
  checkIn(qb);
  EXPECT_EQ(x_.outbox(exchange::kPayment), std::vector<std::string>{"p5"});
  qb.lose.clear();
  checkIn(qb);
  EXPECT_EQ(qb.sent("<ReceivePaymentAddRq").size(), 1u);
  // 100 less 30, taken once; a second receipt would have left 40.
  EXPECT_EQ(qb.invoices[0].balance, 70);
  // The ID comes from the linked transaction, since the add's own answer was never seen.
  EXPECT_EQ(file("results/payment-p5.json")["txnID"].str(), qb.invoices[0].linked.at(0).txnID);
  EXPECT_TRUE(x_.outbox(exchange::kPayment).empty());
  // A lost look-up leaves it queued, nothing sent.
  queue("payment", "p6", R"({"invoiceRef":"I-5","invoiceTxnID":"T-5","payment":{"amount":1}})");
  qb.lose = {"InvoiceQueryRq"};
  checkIn(qb);
  EXPECT_EQ(x_.outbox(exchange::kPayment), std::vector<std::string>{"p6"});
  // Still the one p5 sent.
  EXPECT_EQ(qb.sent("<ReceivePaymentAddRq").size(), 1u);
}

}  // namespace
}  // namespace tessary::acctsync
