// The Sage Accounting adapter's purchase side and lists against the fake Sage Accounting: bills
// found by number or day, posted with their cuts and cents, paid with the right method and
// reference; the lists in the QuickBooks Desktop shapes; and whole direct passes.
#include <gtest/gtest.h>

#include "accountingsync/source/goldenpass_test.h"
#include "accountingsync/source/payref.h"
#include "accountingsync/source/sagefixture_test.h"

namespace tessary::acctsync {
namespace {

using testing::Reply;

// Every id is followed by a space, the last one too, so an expected text must end in a space
// ("pi-1 pi-5 ") and an empty list gives an empty text. The order is that of the list, so the
// comparisons check the order as well.
std::string ids(const std::vector<BillInfo>& bills) {
  std::string out;
  for (const auto& b : bills) out += b.ID + " ";
  return out;
}

// Each bill differs from pi-1 in one or two respects, so a wrong match shows up by its id: a
// number that merely begins with INV-9, a voided bill, a bill without a number, and the same
// number on the next day.
TEST_F(Sage, BillsFoundByNumberOrDay) {
  auto a = open();
  ASSERT_TRUE(a);
  fake_->add("contacts", SJ(R"({"id":"ven-1","name":"Lock Supply","contact_types":[{"id":"VENDOR"}]})"));
  const char* bills[] = {
      R"({"id":"pi-1","vendor_reference":"INV-9","date":"2026-03-01","total_amount":"80.00","outstanding_amount":"80.00",
          "reference":"","notes":"pins [WD b260301090512k3x9qz]"})",
      R"({"id":"pi-2","vendor_reference":"INV-90","date":"2026-03-01"})",
      R"({"id":"pi-3","vendor_reference":"INV-9","date":"2026-03-01","status":{"id":"VOID"}})",
      R"({"id":"pi-4","vendor_reference":"","date":"2026-03-01","reference":"memo [WD b260301090512q8w2mz]"})",
      R"({"id":"pi-5","vendor_reference":"INV-9","date":"2026-03-02"})"};
  // The five bills share one vendor, set here. A separate bill with pi-1's number and day is
  // stored under ven-2 and must stay out of both searches.
  for (const char* b : bills) {
    json::Value v = SJ(b);
    v.set("contact", SJ(R"({"id":"ven-1","displayed_as":"Lock Supply"})"));
    fake_->add("purchase_invoices", v);
  }
  fake_->add("purchase_invoices", SJ(R"({"id":"pi-other","vendor_reference":"INV-9","date":"2026-03-01",
      "contact":{"id":"ven-2"}})"));
  QbRef vendor{"ven-1", "Lock Supply"};
  // With a number and no day the search has no date limit, so pi-5 from the next day is found too.
  // INV-90 contains the text INV-9 but is a different number, and pi-3 is void, so both are left
  // out.
  auto found = a->FindBills(vendor, "INV-9", "");
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(ids(*found), "pi-1 pi-5 ");
  // pi-1 has an empty reference, so the memo comes from its notes. A bill whose reference is
  // filled gives that instead, as BillsPostedAndPaid checks.
  EXPECT_EQ((*found)[0].Memo, "pins [WD b260301090512k3x9qz]");
  EXPECT_EQ((*found)[0].Vendor.fullName, "Lock Supply");
  // The raw query is compared as one text, so the order of the parameters counts: they go out
  // sorted by name, whatever order the adapter adds them in.
  EXPECT_EQ(fake_->reads("purchase_invoices").back().raw,
            "attributes=all&contact_id=ven-1&items_per_page=200&page=1&search=INV-9");
  // A day alone is asked for as a range that starts and ends on that day. The number plays no
  // part, so pi-2 and the unnumbered pi-4 come back, while pi-5 is a day late and pi-3 is void.
  found = a->FindBills(vendor, "", "2026-03-01");
  ASSERT_TRUE(found);
  EXPECT_EQ(ids(*found), "pi-1 pi-2 pi-4 ");
  EXPECT_EQ(fake_->reads("purchase_invoices").back().raw,
            "attributes=all&contact_id=ven-1&from_date=2026-03-01&items_per_page=200&page=1&to_date=2026-03-01");
  // An unknown id is a successful answer that holds no bill, not an error. The outer test is for
  // the call, the inner one for the bill.
  auto gone = a->GetBill("nope");
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
  // Unlike FindBills, GetBill does return a voided bill, marked as such. The record has no
  // outstanding_amount, yet Open is 0 and not empty, because nothing can be owed on a void bill.
  auto voided = a->GetBill("pi-3");
  ASSERT_TRUE(voided && *voided);
  EXPECT_TRUE((*voided)->Voided);
  EXPECT_EQ((*voided)->Open, 0.0);
  // Without outstanding_amount the answer doesn't say what is open.
  auto unsaid = a->GetBill("pi-2");
  ASSERT_TRUE(unsaid && *unsaid);
  EXPECT_FALSE((*unsaid)->Open);
  // found still holds the result of the search by day, whose first bill is pi-1.
  EXPECT_EQ((*found)[0].Open, 80.0);
}

TEST_F(Sage, BillsPostedAndPaid) {
  auto a = open();
  ASSERT_TRUE(a);
  fake_->add("contacts", SJ(R"({"id":"ven-1","name":"Lock Supply","contact_types":[{"id":"VENDOR"}]})"));
  QbRef vendor{"ven-1", "Lock Supply"};
  // Forty characters are more than the 25 that a reference may have, but notes takes them whole,
  // so the two members can be told apart in what was sent.
  std::string memo40(40, 'm');
  // The amount lies half a cent above 99.99 and goes out as 100. Both texts that could describe
  // the line are blank, so the line falls back to "Bill".
  auto bill = a->AddBill(SJ(R"({"txnDate":"2026-03-03","amount":99.995,"account":{"listID":"la-parts"},"lineMemo":" ",
      "memo":""})"), vendor, memo40);
  ASSERT_TRUE(bill) << bill.error().message();
  json::Value sent = fake_->sent("POST", "/purchase_invoices")["purchase_invoice"];
  // The whole body is compared, so an extra member fails the test too: the job names no due date
  // and no bill number, and neither may be sent, not even empty.
  EXPECT_EQ(json::encode(sent), R"({"contact_id":"ven-1","date":"2026-03-03","invoice_lines":[{"description":"Bill",)"
                                R"("ledger_account_id":"la-parts","quantity":1,"tax_rate_id":"ZERO","unit_price":100}],)"
                                R"("notes":")" + memo40 + R"(","reference":")" + std::string(25, 'm') + R"("})");
  auto found = a->FindBills(vendor, "", "2026-03-03");
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  // The reference is filled here, so it gives the memo: 25 characters come back, not the 40 in the
  // notes.
  EXPECT_EQ((*found)[0].Memo, std::string(25, 'm'));
  EXPECT_DOUBLE_EQ((*found)[0].Amount, 100);

  // The job's tag stays whole in the short reference, so the bill is known again as this job's.
  std::string tagged = std::string(30, 'p') + " [WD b260301090512k3x9qz]";
  // The tag has 24 characters, so of the 25 one is left, and the space before the tag would take
  // it: none of the leading p's fit. The blanks around INV-77 are trimmed, and with no lineMemo
  // the line is described by the job's memo.
  bill = a->AddBill(SJ(R"({"txnDate":"2026-03-01","dueDate":"2026-03-31","amount":80,"refNumber":"  INV-77  ",
      "account":{"listID":"la-parts"},"memo":"parts order"})"), vendor, tagged);
  ASSERT_TRUE(bill) << bill.error().message();
  sent = fake_->sent("POST", "/purchase_invoices")["purchase_invoice"];
  EXPECT_EQ(sent.memberText("reference"), "[WD b260301090512k3x9qz]");  // the tag alone fills it
  EXPECT_EQ(sent.memberText("notes"), tagged);
  EXPECT_EQ(sent.memberText("due_date"), "2026-03-31");
  EXPECT_EQ(sent.memberText("vendor_reference"), "INV-77");
  EXPECT_EQ(sent["invoice_lines"].at(0).memberText("description"), "parts order");
  // The bill handed back by the posting must already carry the tag in its memo, without a second
  // read.
  EXPECT_NE(bill->Memo.find("[WD b260301090512k3x9qz]"), std::string::npos);
  EXPECT_EQ(bill->RefNumber, "INV-77");

  auto bad = a->AddBill(SJ(R"({"amount":5,"account":{"listID":"la-nope"}})"), vendor, "x");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "Sage Accounting: Ledger account is not valid (invoice_lines.ledger_account_id)");

  // Payments: the method by the job's kind, matched ignoring case; the reference from the number,
  // else the memo, keeping the tag.
  struct Case {
    // One payment of the bill: the job as queued, the amount handed to PayBill, and what must be
    // sent. When methodsFail is set, the list of payment methods answers 500 for that payment.
    const char* job;
    double amount;
    const char* method;  // "" : none sent
    const char* reference;
    bool methodsFail = false;
  };
  // In the first case the whole tag has 32 characters and its short form 20. With the space before
  // it that leaves 25 - 20 - 1 = 4 characters of text, "by t". In the second case 3 + 1 + 15 = 19
  // characters fit, so the tag stays whole.
  const Case pays[] = {
      {R"({"kind":"card","memo":"by transfer [WD billpay-b260301090512k3x9qz]"})", 29.995, "Credit_Debit", "by t [WD bp-01281109464f]"},
      {R"({"kind":"check","refNumber":"501","memo":"[WD billpay-b2]"})", 10, "CHECK", "501 [WD billpay-b2]"},
      {R"({"kind":"eft","refNumber":" "})", 1, "", ""},
      {R"({"kind":"card","refNumber":"77"})", 1, "", "77", true}};
  for (const auto& c : pays) {
    // The last case is again a card but expects no method, although the first one found
    // Credit_Debit. An unreadable list must not stop the payment, and a list read for an earlier
    // payment must not stand in for it.
    if (c.methodsFail) {
      fake_->http().queue({.status = 500, .match = "/payment_methods"});
    } else {
      // The ids are spelled in mixed case on purpose: the match ignores case, but the id is sent
      // as the list spells it. The row with an empty id must not be taken for the method of the
      // eft job.
      fake_->http().queue({.body = R"({"$items":[{"id":"CHECK"},{"id":"Credit_Debit"},{"id":""}]})",
                           .match = "/payment_methods"});
    }
    json::Value job = SJ(c.job);
    job.set("account", SJ(R"({"listID":"bank-1"})"));
    job.set("txnDate", "2026-03-04");
    auto id = a->PayBill(*bill, job, c.amount);
    ASSERT_TRUE(id) << c.job << ": " << id.error().message();
    sent = fake_->sent("POST", "/contact_payments")["contact_payment"];
    EXPECT_EQ(sent.memberText("payment_method_id"), c.method) << c.job;
    // memberText gives an empty text for a missing member as well, so find tells a method left out
    // from one sent empty. *c.method is the first character, which is 0 for "".
    EXPECT_EQ(sent.find("payment_method_id") != nullptr, *c.method != 0) << c.job;
    EXPECT_EQ(sent.memberText("reference"), c.reference) << c.job;
    // Unlike the method, the reference is sent even when it is empty, as in the eft case.
    EXPECT_NE(sent.find("reference"), nullptr);
    EXPECT_EQ(sent.memberText("transaction_type_id"), "VENDOR_PAYMENT");
    EXPECT_EQ(sent.memberText("contact_id"), "ven-1");
    EXPECT_EQ(sent.memberText("bank_account_id"), "bank-1");
  }
  // 29.995 went out as 30, in the total and the allocation.
  sent = SJ(fake_->http().hits("/v3.1/contact_payments").front().body)["contact_payment"];
  // The total and the allocation must be rounded alike. If one were 29.995 and the other 30, the
  // payment would not match the amount set against the bill.
  EXPECT_EQ(sent.memberNumber("total_amount"), "30");
  EXPECT_EQ(sent["allocated_artefacts"].at(0).memberNumber("amount"), "30");
  auto paid = a->GetBill(bill->ID);
  ASSERT_TRUE(paid && *paid);
  // The bill was for 80, and the four payments took 30 + 10 + 1 + 1 = 42 of it, which leaves 38.
  // The -1 makes a missing amount fail the comparison instead of reading an empty optional.
  EXPECT_DOUBLE_EQ((*paid)->Open.value_or(-1), 38);
  // The look-up is given the whole 32-character tag although the short form was sent. It has to
  // match both, or a later pass would not know the payment again.
  EXPECT_NE(paymentWithRef((*paid)->Payments, "[WD billpay-b260301090512k3x9qz]"), nullptr);
}

TEST_F(Sage, ListsInTheDesktopShapes) {
  auto a = open();
  ASSERT_TRUE(a);
  // The blank name gives way to displayed_as and the blank email to that of the contact person.
  // One filled part of the address is enough for a billTo with its five members; a contact without
  // an address gets no billTo.
  fake_->add("contacts", SJ(R"({"id":"c-city","name":"","displayed_as":"City Only","email":" ",
      "main_address":{"city":"Springfield"},"main_contact_person":{"name":"Ann","telephone":"555-1","email":"a@x"},
      "contact_types":[{"id":"CUSTOMER"}]})"));
  fake_->add("contacts", SJ(R"({"id":"ven-1","name":"Lock Supply","contact_types":[{"id":"VENDOR"}]})"));
  fake_->clear("tax_rates");
  // This rate is 0 % and comes first, but it is not visible. It must neither be listed nor be
  // picked as the no-tax rate, which is EXEMPT further down.
  fake_->add("tax_rates", SJ(R"({"id":"HIDDEN0","name":"Hidden","percentage":"0","is_visible":false})"));
  // The percentage comes as text here and as a number in the next rate. Both must be listed as a
  // number in taxRate.
  fake_->add("tax_rates", SJ(R"({"id":"STANDARD","name":"","displayed_as":"Standard 8.25%","percentage":"8.25"})"));
  fake_->add("tax_rates", SJ(R"({"id":"EXEMPT","name":"Exempt","percentage":0})"));
  fake_->clear("bank_accounts");
  // The card account stands before the bank accounts, so taking the first account for deposits
  // would give the wrong one. Its name has to come from the account details, as displayed_as is
  // empty.
  fake_->add("bank_accounts", SJ(R"({"id":"card-1","displayed_as":"","bank_account_details":{"account_name":"Visa"},
      "bank_account_type":{"id":"CREDIT_CARD"}})"));
  fake_->add("bank_accounts", SJ(R"({"id":"bank-1","displayed_as":"Checking","bank_account_type":{"id":"CHECKING"}})"));
  fake_->add("bank_accounts", SJ(R"({"id":"bank-2","displayed_as":"Savings","bank_account_type":{"id":"SAVINGS"}})"));
  fake_->add("ledger_accounts", SJ(R"({"id":"la-rent","displayed_as":"Rent","nominal_code":"7100",
      "ledger_account_type":{"id":"OVERHEADS"}})"));
  auto l = a->Lists();
  ASSERT_TRUE(l) << l.error().message();
  std::string customers;
  for (const auto& c : l->Customers) customers += json::encode(c) + "\n";
  EXPECT_EQ(customers,
            R"({"companyName":"Beta Co","contact":"","email":"","fullName":"Beta Co","listID":"cust-beta","name":"Beta Co","phone":""})"
            "\n"
            R"({"billTo":{"addr1":"","addr2":"","city":"Springfield","postalCode":"","state":""},"companyName":"City Only",)"
            R"("contact":"Ann","email":"a@x","fullName":"City Only","listID":"c-city","name":"City Only","phone":"555-1"})"
            "\n");
  std::string items;
  // Products and services have separate ids in Sage, so listID carries the kind in front, as in
  // "product:7". Tax rates follow as SalesTax items under their bare id.
  for (const auto& i : l->Items) items += json::encode(i) + "\n";
  EXPECT_EQ(items,
            R"({"fullName":"PIN","listID":"product:7","type":"NonInventory"})" "\n"
            R"({"fullName":"Loose part","listID":"product:8","type":"NonInventory"})" "\n"
            R"({"fullName":"Rekey","listID":"service:9","type":"Service"})" "\n"
            R"({"fullName":"Standard 8.25%","listID":"STANDARD","taxRate":8.25,"type":"SalesTax"})" "\n"
            R"({"fullName":"Exempt","listID":"EXEMPT","taxRate":0,"type":"SalesTax"})" "\n");
  EXPECT_EQ(json::encode(l->TaxCodes[0]) + json::encode(l->TaxCodes[1]),
            R"({"listID":"Tax","name":"Tax","taxable":true}{"listID":"Non","name":"Non","taxable":false})");
  std::string methods;
  for (const auto& m : l->Methods) methods += json::encode(m) + "\n";
  EXPECT_EQ(methods, R"({"listID":"CHECK","name":"Cheque","type":"Other"})" "\n"
                     R"({"listID":"CREDIT_DEBIT","name":"Credit/Debit Card","type":"OtherCreditCard"})" "\n");
  // Ledger accounts come first with their nominal code as the number, then the bank accounts
  // without a number. The card account is listed among the accounts but is no place to deposit
  // into.
  std::string accounts, deposit;
  for (const auto& x : l->Accounts) accounts += json::encode(x) + "\n";
  for (const auto& x : l->Deposit) deposit += x.memberText("listID") + " ";
  EXPECT_EQ(accounts,
            R"({"fullName":"Parts","listID":"la-parts","number":"5000","type":"CostOfGoodsSold"})" "\n"
            R"({"fullName":"Rent","listID":"la-rent","number":"7100","type":"Expense"})" "\n"
            R"({"fullName":"Visa","listID":"card-1","type":"CreditCard"})" "\n"
            R"({"fullName":"Checking","listID":"bank-1","type":"Bank"})" "\n"
            R"({"fullName":"Savings","listID":"bank-2","type":"Bank"})" "\n");
  EXPECT_EQ(deposit, "bank-1 bank-2 ");
  ASSERT_TRUE(l->Undep);
  // The first account that can take deposits stands in for undeposited funds: bank-1, since the
  // card before it doesn't count.
  EXPECT_EQ(l->Undep->listID + " " + l->Undep->fullName, "bank-1 Checking");
  EXPECT_EQ(fake_->reads("ledger_accounts").back().raw, "attributes=all&items_per_page=200&page=1&visible_in=other_payment");
  EXPECT_EQ(fake_->reads("products").back().query.at("active"), "true");

  // The lists answer the item accounts and the no-tax rate (a visible one) from then on.
  fake_->http().clearHits();
  // product:7 has a sales account and product:8 has none, so the second line is the one refused.
  // The hits were cleared just before, so the count of 0 below shows that neither product was read
  // again.
  auto inv = a->AddInvoice(SJ(R"({"customer":{"listID":"cust-beta"},"lines":[
      {"item":{"listID":"product:7"},"qty":1,"rate":5},{"item":{"listID":"product:8","fullName":"Loose part"},"qty":1,"rate":5}]})"));
  ASSERT_FALSE(inv);
  EXPECT_EQ(inv.error().message(), "the item Loose part has no sales account in Sage Accounting - set one on the item in Sage");
  EXPECT_EQ(count("GET", "products/7") + count("GET", "products/8"), 0u);
  // The line says nothing about tax and so gets the no-tax rate. That is EXEMPT and not HIDDEN0,
  // and it is known from the lists without another read of the rates.
  inv = a->AddInvoice(SJ(R"({"customer":{"listID":"cust-beta"},"lines":[{"item":{"listID":"service:9"},"qty":1,"rate":5}]})"));
  ASSERT_TRUE(inv) << inv.error().message();
  EXPECT_EQ(fake_->sent("POST", "/sales_invoices")["sales_invoice"]["invoice_lines"].at(0).memberText("tax_rate_id"), "EXEMPT");
  EXPECT_EQ(count("GET", "tax_rates"), 0u);

  // Only card accounts: no undeposited funds. The methods unreadable: an empty list, no failure.
  fake_->clear("bank_accounts");
  fake_->add("bank_accounts", SJ(R"({"id":"card-1","displayed_as":"Visa","bank_account_type":{"id":"CREDIT_CARD"}})"));
  // Methods are a help and not a need, so their failure gives an empty list. The 422 on the tax
  // rates further down fails the whole call, so that a partial set of lists isn't taken for a full
  // one.
  fake_->http().queue({.status = 500, .match = "/payment_methods"});
  l = a->Lists();
  ASSERT_TRUE(l) << l.error().message();
  EXPECT_FALSE(l->Undep);
  EXPECT_TRUE(l->Deposit.empty());
  EXPECT_TRUE(l->Methods.empty());
  // Any other list unreadable: no lists at all.
  fake_->http().queue({.status = 422, .body = R"([{"$message":"no rates today","$source":""}])", .match = "/tax_rates"});
  l = a->Lists();
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error().message(), "Sage Accounting: no rates today");
}

// Joins the fake Sage with the helpers for whole passes, so that one test can queue jobs, run a
// pass and look at what was posted.
class SagePass : public Sage, protected GoldenPass {};

TEST_F(SagePass, PostsEveryKindAndWritesTheLists) {
  connected();
  registerSageAcct();
  // The invoice's payment needs an account to go into, so the deposit account is set in the
  // configuration before the pass. Without one AddPayment refuses the payment.
  setUpPass(tmp_.path() / "data", "sageacct", [](Config& c) { c.deposit["sageacct"] = {"bank-1", "Checking 1200"}; });
  queueEveryKind({"cust-beta", "Beta Co", "service:9", "la-parts", "bank-1"});
  // The first pass has run by the time this returns: the rows read below are what it posted.
  expectGolden("sageacct-pass.golden.json");
  // The payments carry their jobs' references within Sage's 25 characters: the invoice's whole, the
  // bill payment's in its short form.
  const std::string order = kGoldenOrder, bill = kGoldenBill;
  EXPECT_EQ(fake_->rows("contact_payments")[0].memberText("reference"), "[WD invoice-" + order + "]");
  // The number 501, a space and the 20 characters of the short form make 24, within the limit. Row
  // 0 is the receipt for the invoice and row 1 the payment of the bill, in the order of posting.
  EXPECT_EQ(fake_->rows("contact_payments")[1].memberText("reference"), "501 " + shortRef("[WD billpay-" + bill + "]"));

  // The same jobs again, as after a pass cut short before its results were kept: found by their
  // references, nothing is posted or paid twice.
  queueEveryKind({"cust-beta", "Beta Co", "service:9", "la-parts", "bank-1"});
  runDirectPass(true, loadConfig());
  EXPECT_EQ(fake_->rows("sales_invoices").size(), 1u);
  EXPECT_EQ(fake_->rows("purchase_invoices").size(), 1u);
  EXPECT_EQ(fake_->rows("contact_payments").size(), 2u);
  // The second pass must write the id of the payment made by the first one. A count alone would
  // not show a result that points to the wrong payment.
  EXPECT_EQ(file("results/invoice-" + order + ".json")["payment"].memberText("txnID"),
            fake_->rows("contact_payments")[0].memberText("id"));
  EXPECT_EQ(file("results/billpay-" + bill + ".json").memberText("txnID"), fake_->rows("contact_payments")[1].memberText("id"));
}

// A bill paid whose payment result was lost, the bill then raised in Sage from 80 to 100: the next
// pass finds the payment by its reference (its short form: a bill id's whole reference is more than
// Sage's 25 characters) and pays nothing more.
TEST_F(SagePass, ABillPaymentWhoseResultWasLostIsPaidOnce) {
  connected();
  registerSageAcct();
  setUpPass(tmp_.path() / "data", "sageacct");
  const std::string id = "b261230154455k3x9qz";  // apNewID's length
  queue("bill", id, R"({"id":")" + id + R"(","tag":"[WD )" + id + R"(]","vendor":{"name":"Lock Supply"},
      "refNumber":"INV-9","txnDate":"2026-03-01","account":{"listID":"la-parts"},"amount":80,"lineMemo":"pins"})");
  // The payment is queued under the id of its bill. Its memo has no tag, so the reference by which
  // the payment is found again has to be made from that id.
  queue("billpay", id, R"({"id":")" + id + R"(","kind":"check","account":{"listID":"bank-1"},"txnDate":"2026-03-02",
      "refNumber":"501","amount":80,"memo":"paid at the counter"})");
  // A directory in the place of the result file makes the write fail after the payment has reached
  // Sage.
  std::filesystem::create_directories(x_.path("results/billpay-" + id + ".json"));  // the result can't be written
  runDirectPass(true, loadConfig());
  ASSERT_EQ(fake_->rows("contact_payments").size(), 1u);
  // The job stays queued when its result can't be kept, so the next pass takes it up again.
  EXPECT_TRUE(queued("billpay", id));
  std::string bill = file("results/bill-" + id + ".json").memberText("txnID");
  // With 80 paid, raising the bill to 100 leaves 20 open. A pass that went by the open amount
  // would see something left to pay, so the reference alone can keep the job from paying again.
  ASSERT_TRUE(fake_->change("purchase_invoices", bill, [](json::Value& b) {
    b.set("total_amount", "100.00");
    b.set("outstanding_amount", "20.00");
    b.set("status", SJ(R"({"id":"PART_PAID"})"));
  }));
  // The directory must go before the second pass, or the result could not be written this time
  // either.
  std::filesystem::remove_all(x_.path("results/billpay-" + id + ".json"));
  runDirectPass(true, loadConfig());
  ASSERT_EQ(fake_->rows("contact_payments").size(), 1u) << "paid twice";
  json::Value r = file("results/billpay-" + id + ".json");
  EXPECT_EQ(r.memberText("status"), "posted");
  // The result names the payment from the first pass and reads like any other posting, without an
  // alreadyPaid member.
  EXPECT_EQ(r.memberText("txnID"), fake_->rows("contact_payments")[0].memberText("id"));
  EXPECT_EQ(r.find("alreadyPaid"), nullptr);
  EXPECT_FALSE(queued("billpay", id));
}

TEST_F(SagePass, ARefusedJobFailsAloneAndABusySageStopsThePass) {
  connected();
  registerSageAcct();
  setUpPass(tmp_.path() / "data", "sageacct", [](Config& c) { c.deposit["sageacct"] = {"bank-1", "Checking 1200"}; });
  queueEveryKind({"cust-beta", "Beta Co", "service:9", "la-parts", "bank-1"});
  // The customer job looks for its contact first, so the refusal of this page fails that job. A
  // 422 concerns the one record, and the pass goes on to the next job.
  fake_->failPage("contacts", 1, 422, R"([{"$message":"search is too short","$source":"search"}])");
  // Five busy answers in a row, so that trying the request again doesn't get past them.
  for (int n = 0; n < 5; ++n) fake_->http().queue({.status = 503, .match = "/sales_invoices"});
  runDirectPass(true, loadConfig());
  EXPECT_FALSE(queued("customer", kGoldenCustomer));
  json::Value r = file("results/customer-" + std::string(kGoldenCustomer) + ".json");
  EXPECT_EQ(r.memberText("status"), "failed");
  EXPECT_EQ(r.memberText("error"), "Sage Accounting: search is too short (search)");
  // The refused customer job has left the queue with a failed result. The other jobs stay, both
  // the one that met the busy answer and those not yet tried.
  for (auto [kind, id] : everyJob()) EXPECT_EQ(queued(kind, id), kind != "customer") << kind;
  json::Value st = file("status.json");
  EXPECT_EQ(st["lastSession"].memberText("error"), "Sage Accounting is busy (503) - trying again later");
  EXPECT_TRUE(st.memberText("lastErrorHint").starts_with("Nothing was lost")) << st.memberText("lastErrorHint");
  // No request for bills shows that the pass stopped at the invoice instead of running each later
  // job into the same busy service.
  EXPECT_TRUE(fake_->http().hits("/v3.1/purchase_invoices").empty());
}

TEST_F(SagePass, ASignInWithoutABusinessLeavesEveryJobQueued) {
  // An empty business id stands for a sign-in that worked but found no business.
  connected("");
  registerSageAcct();
  setUpPass(tmp_.path() / "data", "sageacct");
  queueEveryKind({"cust-beta", "Beta Co", "service:9", "la-parts", "bank-1"});
  runDirectPass(true, loadConfig());
  EXPECT_EQ(file("status.json")["lastSession"].memberText("error"),
            "not connected to Sage Accounting yet - click Connect on the Tessary_Accounting_Sync page");
  for (auto [kind, id] : everyJob()) EXPECT_TRUE(queued(kind, id)) << kind;
  // The pass must stop before its first request to the API, as no request could name a business.
  EXPECT_TRUE(fake_->http().hits("/v3.1/").empty());
}

}  // namespace
}  // namespace tessary::acctsync
