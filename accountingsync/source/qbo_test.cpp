// The QuickBooks Online adapter against the fake provider: what goes out (quoting, cuts, memos,
// tax detail, card or check), what is read back (voided, linked payments with their memos, deleted
// records as none), the paged query and the lists; then whole direct passes over it.
#include <gtest/gtest.h>

#include "accountingsync/source/ledger.h"
#include "accountingsync/source/onlinefixture.h"
#include "accountingsync/source/pass.h"
#include "accountingsync/source/qbo.h"
#include "shared/exchange/exchange.h"

namespace tessary::acctsync {
namespace {

// Each test on the fixture loads records into fake_, calls acct_, then checks what went out, what
// came back, or both. sent() gives the JSON of a posted body and queries() the text of the
// queries, while the returned structs show how an answer was read. Records stay in the fake for
// the length of a test, so a record posted by one step is what a later Find or Get reads, and the
// blocks inside a test depend on their order. An answer queued with queueApi is served in place of
// the stored records. The QboReaders test needs no provider and calls the free reading and quoting
// functions on literals.
json::Value J(std::string_view text) { return *json::parse(text); }

class Qbo : public Online {
 protected:
  void SetUp() override {
    Online::SetUp();
    connected();
    auto a = newQBO();
    ASSERT_TRUE(a) << a.error().message();
    // release() moves ownership from the returned pointer into acct_. The downcast is unchecked,
    // so it holds only while newQBO makes a QboAcct.
    acct_.reset(static_cast<QboAcct*>(a->release()));
  }
  // The body of the last request whose path ends with suffix.
  json::Value sent(const std::string& suffix) {
    auto hits = fake_->hits("/v3/");
    // Newest first, so a test that posts to the same path several times, as the invoice cases do,
    // gets the body of the latest post. Requests without a body are passed over.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
      if (it->path.ends_with(suffix) && !it->body.empty()) return J(it->body);
    }
    return {};
  }
  // Query texts in the order they were asked. A request without a query parameter still adds an
  // empty entry, so the size counts requests and not just texts. Callers using back() need at
  // least one query to have gone out.
  std::vector<std::string> queries() {
    std::vector<std::string> q;
    for (const auto& h : fake_->hits("/v3/")) {
      if (h.path.ends_with("/query")) q.push_back(h.query.count("query") ? h.query.at("query") : "");
    }
    return q;
  }
  std::unique_ptr<QboAcct> acct_;
};

TEST(QboReaders, TextNumbersAndFaults) {
  json::Value v = J(R"({"a":{"t":"x","n":1000000,"f":1.5,"b":true,"s":"12.25","o":{}}})");
  EXPECT_EQ(qs(v, {"a", "t"}), "x");
  // Text made from a number can be in exponent form: 1000000 reads as 1e+06. Code that compares or
  // shows such text has to expect that.
  EXPECT_EQ(qs(v, {"a", "n"}), "1e+06");
  EXPECT_EQ(qs(v, {"a", "f"}), "1.5");
  EXPECT_EQ(qs(v, {"a", "b"}), "true");
  // An object, or a path that goes on past a plain text, reads as empty text and raises no error.
  // The caller can't tell either from a member that is really empty.
  EXPECT_EQ(qs(v, {"a", "o"}), "");
  EXPECT_EQ(qs(v, {"a", "t", "deeper"}), "");
  // Numbers sent as text count too, so "12.25" reads as 12.25. Text that is no number gives 0.
  EXPECT_DOUBLE_EQ(qf(v, {"a", "s"}), 12.25);
  EXPECT_DOUBLE_EQ(qf(v, {"a", "t"}), 0);
  EXPECT_EQ(quoted("O'Brien"), R"('O\'Brien')");
  // The backslash has to be doubled as well as the quote escaped. Left single, it would escape the
  // closing quote and the rest of the query would be read as part of the name.
  EXPECT_EQ(quoted(R"(Back\)"), R"('Back\\')");
  EXPECT_EQ(qboErr(400, R"({"Fault":{"Error":[{"Message":"Dup","Detail":"","code":"6240"}]}})"), "Dup (error 6240)");
  // A fault with no entries and a body that isn't JSON both give empty text, meaning that no
  // sentence was found in the answer.
  EXPECT_EQ(qboErr(400, R"({"Fault":{"Error":[]}})"), "");
  EXPECT_EQ(qboErr(400, "<html>"), "");
}

TEST_F(Qbo, NamesAreQuotedAndCut) {
  fake_->add("Customer", J(R"({"Id":"7","DisplayName":"O'Brien"})"));
  fake_->add("Customer", J(R"({"Id":"8","DisplayName":"Back\\"})"));
  auto f = acct_->FindCustomer("O'Brien");
  ASSERT_TRUE(f) << f.error().message();
  ASSERT_TRUE(*f);
  EXPECT_EQ((*f)->listID, "7");
  EXPECT_NE(queries().back().find(R"(DisplayName = 'O\'Brien')"), std::string::npos) << queries().back();
  // A name ending in a backslash stays inside its quotes.
  f = acct_->FindCustomer("Back\\");
  ASSERT_TRUE(f) << f.error().message();
  ASSERT_TRUE(*f);
  EXPECT_EQ((*f)->listID, "8");
  f = acct_->FindCustomer("Nobody");
  // The result has two layers: the outer one says whether the look-up worked, the inner one
  // whether a customer was found. No match is a success holding nothing, so callers must test
  // both.
  ASSERT_TRUE(f);
  EXPECT_FALSE(*f);

  // 120 characters against a limit of 100. The look-up and the add must cut at the same length, or
  // a customer added under a long name would not be found by that name again.
  std::string longName(120, 'n');
  (void)acct_->FindCustomer(longName);
  EXPECT_NE(queries().back().find("'" + std::string(100, 'n') + "'"), std::string::npos);
  auto added = acct_->AddCustomer(J(R"({"name":")" + longName + R"(","phone":"555-0100","taxCode":"Non",
      "billTo":{"city":"Springfield"},"contact":"never sent"})"));
  ASSERT_TRUE(added) << added.error().message();
  json::Value c = sent("/customer");
  EXPECT_EQ(c.memberText("DisplayName"), std::string(100, 'n'));
  EXPECT_EQ(added->fullName, std::string(100, 'n'));
  EXPECT_EQ(c["PrimaryPhone"].memberText("FreeFormNumber"), "555-0100");
  EXPECT_EQ(c["BillAddr"].memberText("City"), "Springfield");
  EXPECT_EQ(c["BillAddr"].memberText("Line1"), "");
  // memberBool alone can't tell a false from a missing member, so the next line checks that
  // Taxable was really sent. It comes from the job's tax code "Non".
  EXPECT_FALSE(c.memberBool("Taxable"));
  EXPECT_NE(c.find("Taxable"), nullptr);
  EXPECT_EQ(c.find("CompanyName"), nullptr);
  // Searching the whole encoded body shows that the contact isn't sent under some other member
  // either.
  EXPECT_EQ(json::encode(c).find("never sent"), std::string::npos);
  // The ledger's refusal is the job's own error, in its words.
  auto dup = acct_->AddCustomer(J(R"({"name":")" + longName + R"("})"));
  // Both names are cut to the same 100 characters, so the second add collides with the customer
  // the first one left in the fake.
  ASSERT_FALSE(dup);
  EXPECT_FALSE(isOffline(dup.error()));
  EXPECT_EQ(dup.error().message(), "QuickBooks Online: The name supplied already exists. (error 6240)");
}

TEST_F(Qbo, QueriesPageByAThousand) {
  // Exactly one full page. A full page can't show whether more rows follow, so a second request
  // from position 1001 must go out, and its empty answer ends the query.
  for (int i = 0; i < 1000; ++i) fake_->add("Item", J(R"({"Name":"i","Type":"Service"})"));
  auto rows = acct_->query("Item", "");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 1000u);
  auto q = queries();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0], "select * from Item startposition 1 maxresults 1000");
  EXPECT_EQ(q[1], "select * from Item startposition 1001 maxresults 1000");
  // Every request carries the minor version.
  for (const auto& h : fake_->hits("/v3/")) EXPECT_NE(h.raw.find("minorversion=75"), std::string::npos);
  // A failed page fails the whole query.
  fake_->queueApi({.status = 400, .body = "bad", .match = "startposition 1001"});
  // Only the second page is refused. The 1000 rows already read are dropped, since returning them
  // would make a partial list look complete.
  EXPECT_FALSE(acct_->query("Item", ""));
}

TEST_F(Qbo, InvoicesMemosAndTaxDetail) {
  fake_->add("Customer", J(R"({"Id":"c1","DisplayName":"Acme"})"));
  std::string lines = R"("lines":[{"item":{"listID":"i1","fullName":"Rekey"},"desc":"Rekey","qty":2,"rate":10.005,
      "amount":20.005,"taxable":true},{"item":{"listID":"i2","fullName":"Trip"},"qty":1,"rate":5,"amount":5,"taxable":false}])";
  // extra is spliced into the job, the other members are what must come out. A PO number and a
  // memo are joined by a line break in the private note, and only a PO number brings a customer
  // memo. The tax item T9 goes out as the tax code, but "AST" sends no tax detail, and neither
  // does T9 when the customer's tax code is "Non".
  struct Case {
    const char* extra;
    const char* note;
    bool customerMemo;
    const char* taxCode;  // "" for no TxnTaxDetail
  } cases[] = {
      {R"("poNumber":"55")", "PO 55", true, ""},
      {R"("poNumber":"56","memo":"back door","salesTaxItem":{"listID":"T9"})", "PO 56\nback door", true, "T9"},
      {R"("memo":"m","salesTaxItem":{"listID":"AST"})", "m", false, ""},
      {R"("salesTaxItem":{"listID":"T9"},"customerTaxCode":"Non")", "", false, ""},
  };
  // Numbers the jobs 100 to 103, so that the search for "101" below has exactly one match, the
  // second case.
  int n = 0;
  for (const auto& c : cases) {
    std::string job = R"({"refNumber":"10)" + std::to_string(n++) + R"(","txnDate":"2026-03-01",
        "customer":{"listID":"c1","fullName":"Acme"},)" + lines + "," + c.extra + "}";
    auto inv = acct_->AddInvoice(J(job));
    ASSERT_TRUE(inv) << inv.error().message();
    json::Value b = sent("/invoice");
    EXPECT_EQ(b.memberText("PrivateNote"), c.note) << c.extra;
    EXPECT_EQ(b.find("CustomerMemo") != nullptr, c.customerMemo) << c.extra;
    if (c.customerMemo) {
      // The prefix stops after the first digit so that it fits both PO 55 and PO 56.
      EXPECT_TRUE(b["CustomerMemo"].memberText("value").starts_with("PO / job # 5"));
    }
    // Indexing through members that aren't there ends in empty text, so the cases without tax
    // detail need no branch of their own.
    EXPECT_EQ(b["TxnTaxDetail"]["TxnTaxCodeRef"].memberText("value"), c.taxCode) << c.extra;
    EXPECT_EQ(b["Line"].at(0)["Amount"].numberText(), "20.01");
    // The line codes follow each line's own taxable flag. In the last case the customer's code is
    // "Non" and the first line still goes out as TAX.
    EXPECT_EQ(b["Line"].at(0)["SalesItemLineDetail"]["TaxCodeRef"].memberText("value"), "TAX");
    EXPECT_EQ(b["Line"].at(1)["SalesItemLineDetail"]["TaxCodeRef"].memberText("value"), "NON");
    // The ledger's own figures come back.
    EXPECT_DOUBLE_EQ(inv->Total, 26.66);
    EXPECT_DOUBLE_EQ(inv->Tax, 1.65);
    // Total less tax: 26.66 - 1.65 = 25.01, which is also the two line amounts as sent, 20.01 + 5.
    EXPECT_DOUBLE_EQ(inv->Subtotal, 25.01);
    EXPECT_EQ(inv->Customer.fullName, "Acme");
  }
  auto found = acct_->FindInvoices("101");
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
}

TEST_F(Qbo, ReadBackVoidedLinkedAndDeleted) {
  fake_->add("Payment", J(R"({"Id":"p1","PrivateNote":"paid [WD invoice-o1]"})"));
  fake_->add("Payment", J(R"({"Id":"p2","PrivateNote":""})"));
  fake_->add("Invoice", J(R"({"Id":"v1","TotalAmt":0,"PrivateNote":"Voided - not needed","Balance":0})"));
  // Differs from v1 in its note alone. Both have a total of 0, so a zero total by itself must not
  // make an invoice count as voided.
  fake_->add("Invoice", J(R"({"Id":"z1","TotalAmt":0,"PrivateNote":"free","Balance":0})"));
  // The deposit sits between the two payments to show that links of other types are skipped
  // without ending the walk: three links, two payments.
  fake_->add("Invoice", J(R"({"Id":"l1","TotalAmt":50,"Balance":0,"TxnTaxDetail":{"TotalTax":"4"},
      "LinkedTxn":[{"TxnId":"p1","TxnType":"Payment"},{"TxnId":"d1","TxnType":"Deposit"},{"TxnId":"p2","TxnType":"Payment"}]})"));
  fake_->add("Invoice", J(R"({"Id":"n1","TotalAmt":50})"));
  auto v = acct_->GetInvoice("v1");
  ASSERT_TRUE(v && *v);
  EXPECT_TRUE((*v)->Voided);
  // A balance of 0 owes nothing; an answer without one doesn't say.
  EXPECT_EQ((*v)->Balance, 0.0);
  auto n = acct_->GetInvoice("n1");
  ASSERT_TRUE(n && *n);
  EXPECT_FALSE((*n)->Balance);
  auto z = acct_->GetInvoice("z1");
  ASSERT_TRUE(z && *z);
  EXPECT_FALSE((*z)->Voided);
  auto l = acct_->GetInvoice("l1");
  ASSERT_TRUE(l && *l) << (l ? "" : l.error().message());
  ASSERT_EQ((*l)->Payments.size(), 2u);
  EXPECT_EQ((*l)->Payments[0].ID, "p1");
  EXPECT_EQ((*l)->Payments[0].Memo, "paid [WD invoice-o1]");
  // p2 has no reference number of its own, so its ID stands in as Ref.
  EXPECT_EQ((*l)->Payments[1].Ref, "p2");
  // 50 - 4 = 46, with the tax given as text in the record.
  EXPECT_DOUBLE_EQ((*l)->Subtotal, 46);
  // Deleted: fault 610 and a plain 404 are none; other refusals are errors.
  auto gone = acct_->GetInvoice("nosuch");
  ASSERT_TRUE(gone) << gone.error().message();
  EXPECT_FALSE(*gone);
  // l1 is still stored in the fake, so the bare 404 status alone makes it count as gone here.
  fake_->queueApi({.status = 404});
  gone = acct_->GetInvoice("l1");
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
  fake_->queueApi({.status = 400, .body = R"({"Fault":{"Error":[{"Message":"Stale","code":"5010"}]}})"});
  // If this refusal were taken as none, an invoice that still exists would look deleted.
  EXPECT_FALSE(acct_->GetInvoice("l1"));
  auto bill = acct_->GetBill("nosuch");
  ASSERT_TRUE(bill);
  EXPECT_FALSE(*bill);
  // A bill answered without its Balance doesn't say what is open.
  fake_->add("Bill", J(R"({"Id":"bn","TotalAmt":80})"));
  bill = acct_->GetBill("bn");
  ASSERT_TRUE(bill && *bill);
  EXPECT_FALSE((*bill)->Open);
}

TEST_F(Qbo, PaymentsAndBillPayments) {
  fake_->add("Customer", J(R"({"Id":"c1","DisplayName":"Acme"})"));
  fake_->add("Invoice", J(R"({"Id":"i1","TotalAmt":100,"Balance":100,"CustomerRef":{"value":"c1"},"LinkedTxn":[]})"));
  InvInfo inv;
  inv.ID = "i1";
  inv.Customer = {"c1", "Acme"};
  // The customer passed in has a name but no ID, so the c1 checked below has to come from the
  // invoice's own customer.
  auto id = acct_->AddPayment({"", "Acme"}, inv,
                              J(R"({"amount":40.125,"txnDate":"2026-03-02","memo":"cash [WD payment-p1]",
                                    "methodRef":{"listID":"m3"},"method":"cash"})"),
                              QbRef{"a9", "Undeposited Funds"});
  ASSERT_TRUE(id) << id.error().message();
  json::Value p = sent("/payment");
  EXPECT_EQ(p["CustomerRef"].memberText("value"), "c1");
  // 40.125 is rounded to whole cents before it is sent.
  EXPECT_EQ(p["TotalAmt"].numberText(), "40.13");
  EXPECT_EQ(p.memberText("PrivateNote"), "cash [WD payment-p1]");
  EXPECT_EQ(p.memberText("PaymentRefNum"), "");
  EXPECT_EQ(p["PaymentMethodRef"].memberText("value"), "m3");
  EXPECT_EQ(p["DepositToAccountRef"].memberText("value"), "a9");
  EXPECT_EQ(p["Line"].at(0)["LinkedTxn"].at(0).memberText("TxnId"), "i1");
  auto back = acct_->GetInvoice("i1");
  ASSERT_TRUE(back && *back);
  // 100 - 40.13 = 59.87, so the balance fell by the rounded amount. The -1 makes a missing balance
  // fail the comparison instead of reading an empty optional.
  EXPECT_DOUBLE_EQ((*back)->Balance.value_or(-1), 59.87);
  ASSERT_EQ((*back)->Payments.size(), 1u);
  EXPECT_EQ((*back)->Payments[0].ID, *id);
  EXPECT_EQ((*back)->Payments[0].Memo, "cash [WD payment-p1]");

  fake_->add("Vendor", J(R"({"Id":"v1","DisplayName":"Lock Supply"})"));
  fake_->add("Bill", J(R"({"Id":"b1","TotalAmt":80,"Balance":80,"VendorRef":{"value":"v1"},"LinkedTxn":[]})"));
  BillInfo b;
  b.ID = "b1";
  b.Vendor = {"v1", "Lock Supply"};
  // The job's method is "card" in both rounds, so kind alone must choose the pay type, the detail
  // member and the account reference inside it.
  for (auto [kind, type, member, inner] :
       {std::tuple{"card", "CreditCard", "CreditCardPayment", "CCAccountRef"},
        {"check", "Check", "CheckPayment", "BankAccountRef"}}) {
    auto paid = acct_->PayBill(b, J(std::string(R"({"kind":")") + kind + R"(","method":"card","account":{"listID":"acc7"},
        "txnDate":"2026-03-03","refNumber":"1234567890123456789012345","memo":"[WD billpay-b260301090512k3x9qz]"})"), 10);
    ASSERT_TRUE(paid) << paid.error().message();
    json::Value s = sent("/billpayment");
    EXPECT_EQ(s.memberText("PayType"), type) << kind;
    EXPECT_EQ(s[member][inner].memberText("value"), "acc7") << kind;
    // The job's reference number has 25 characters and is cut to 21.
    EXPECT_EQ(s.memberText("DocNumber").size(), 21u);
  }
  auto got = acct_->GetBill("b1");
  ASSERT_TRUE(got && *got);
  // Two payments of 10, one per kind, leave 80 - 20 = 60 open.
  EXPECT_DOUBLE_EQ((*got)->Open.value_or(-1), 60);
  ASSERT_EQ((*got)->Payments.size(), 2u);
  EXPECT_EQ((*got)->Payments[0].Type, "BillPaymentCreditCard");
  EXPECT_EQ((*got)->Payments[1].Memo, "[WD billpay-b260301090512k3x9qz]");
}

TEST_F(Qbo, VendorsAndBills) {
  auto v = acct_->AddVendor(J(R"({"name":"Lock Supply","account":"A-77","address":{"addr1":"1 Main"}})"));
  ASSERT_TRUE(v) << v.error().message();
  json::Value s = sent("/vendor");
  // The one name in the job fills the company name too, unlike an added customer, where
  // CompanyName is left out.
  EXPECT_EQ(s.memberText("CompanyName"), "Lock Supply");
  EXPECT_EQ(s.memberText("AcctNum"), "A-77");
  EXPECT_EQ(s["BillAddr"].memberText("Line1"), "1 Main");
  auto found = acct_->FindVendor("Lock Supply");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->listID, v->listID);

  // The private note is passed as its own argument, apart from the job. The job's lineMemo must
  // not end up there.
  auto bill = acct_->AddBill(J(R"({"txnDate":"2026-03-01","amount":80.005,"account":{"listID":"e1"},"lineMemo":"blanks"})"),
                             *v, "parts [WD b260301090512k3x9qz]");
  ASSERT_TRUE(bill) << bill.error().message();
  s = sent("/bill");
  EXPECT_EQ(s.memberText("PrivateNote"), "parts [WD b260301090512k3x9qz]");
  EXPECT_EQ(s["Line"].at(0)["Amount"].numberText(), "80.01");
  // With no number or due date in the job the members are left out altogether, not sent as empty
  // text.
  EXPECT_EQ(s.find("DocNumber"), nullptr);
  EXPECT_EQ(s.find("DueDate"), nullptr);
  EXPECT_DOUBLE_EQ(bill->Amount, 80.01);
  // By date without a number; by the first 21 characters of a long number.
  auto byDate = acct_->FindBills(*v, "", "2026-03-01");
  ASSERT_TRUE(byDate);
  ASSERT_EQ(byDate->size(), 1u);
  EXPECT_EQ(byDate->front().Memo, "parts [WD b260301090512k3x9qz]");
  (void)acct_->FindBills(*v, std::string(30, '9'), "2026-03-01");
  EXPECT_NE(queries().back().find("DocNumber = '" + std::string(21, '9') + "'"), std::string::npos) << queries().back();
}

TEST_F(Qbo, ListsInTheDesktopShapes) {
  fake_->add("Customer", J(R"({"Id":"c1","DisplayName":"Acme","GivenName":"Ann","FamilyName":"Lee",
      "PrimaryPhone":{"FreeFormNumber":"555"}})"));
  fake_->add("Customer", J(R"({"Id":"c2","DisplayName":"Bo","FullyQualifiedName":"Bo:Job","BillAddr":{}})"));
  fake_->add("Customer", J(R"({"Id":"c3","DisplayName":"Gone","Active":false})"));
  fake_->add("Item", J(R"({"Id":"i1","Name":"Rekey","Type":"Service"})"));
  fake_->add("Item", J(R"({"Id":"i2","Name":"Hardware","Type":"Category"})"));
  // One rate is a number and the other a text, and both must count towards the sum for
  // Springfield.
  fake_->add("TaxRate", J(R"({"Id":"r1","RateValue":6.25})"));
  fake_->add("TaxRate", J(R"({"Id":"r2","RateValue":"2.0"})"));
  fake_->add("TaxCode", J(R"({"Id":"TAX","Name":"TAX"})"));
  fake_->add("TaxCode", J(R"({"Id":"NON","Name":"Non"})"));
  fake_->add("TaxCode", J(R"({"Id":"7","Name":"Springfield","SalesTaxRateList":{"TaxRateDetail":[
      {"TaxRateRef":{"value":"r1"}},{"TaxRateRef":{"value":"r2"}}]}})"));
  fake_->add("TaxCode", J(R"({"Id":"8","Name":"Old","Active":false})"));
  fake_->add("PaymentMethod", J(R"({"Id":"m1","Name":"Visa","Type":"CREDIT_CARD"})"));
  fake_->add("PaymentMethod", J(R"({"Id":"m2","Name":"Cash","Type":"NON_CREDIT_CARD"})"));
  fake_->add("Account", J(R"({"Id":"a1","Name":"Sales","AccountType":"Income"})"));
  fake_->add("Account", J(R"({"Id":"a2","Name":"Checking","AccountType":"Bank","AcctNum":"1000"})"));
  fake_->add("Account", J(R"({"Id":"a3","Name":"Undeposited Funds","AccountType":"Other Current Asset",
      "AccountSubType":"UndepositedFunds"})"));
  fake_->add("Account", J(R"({"Id":"a4","Name":"Parts","FullyQualifiedName":"COGS:Parts","AccountType":"Cost of Goods Sold"})"));
  auto l = acct_->Lists();
  ASSERT_TRUE(l) << l.error().message();
  ASSERT_EQ(l->Customers.size(), 2u);
  // Whole objects are compared, so an extra or missing member fails too. c1 has no address and
  // gets no billTo, while c2, whose address is empty, gets one with each part blank.
  EXPECT_EQ(l->Customers[0],
            J(R"({"listID":"c1","fullName":"Acme","name":"Acme","companyName":"","contact":"Ann Lee","phone":"555","email":""})"));
  EXPECT_EQ(l->Customers[1]["billTo"], J(R"({"addr1":"","addr2":"","city":"","state":"","postalCode":""})"));
  EXPECT_EQ(l->Customers[1].memberText("fullName"), "Bo:Job");
  // The service, then the active tax code Springfield as a sales tax item, then AST. The category
  // is dropped, the code "Old" is inactive, and TAX and NON go to the tax codes instead.
  ASSERT_EQ(l->Items.size(), 3u);
  // Its two rates are added up: 6.25 + 2.0 = 8.25.
  EXPECT_EQ(l->Items[1], J(R"({"listID":"7","fullName":"Springfield","type":"SalesTax","taxRate":8.25})"));
  EXPECT_EQ(l->Items[2].memberText("listID"), "AST");
  EXPECT_EQ(l->Items[2].find("taxRate"), nullptr);
  ASSERT_EQ(l->TaxCodes.size(), 2u);
  EXPECT_EQ(l->TaxCodes[1], J(R"({"listID":"NON","name":"Non","taxable":false})"));
  ASSERT_EQ(l->Methods.size(), 2u);
  EXPECT_EQ(l->Methods[0].memberText("type"), "OtherCreditCard");
  EXPECT_EQ(l->Methods[1].memberText("type"), "Other");
  // The income account is left out, which puts Checking first.
  ASSERT_EQ(l->Accounts.size(), 3u);
  EXPECT_EQ(l->Accounts[0], J(R"({"listID":"a2","fullName":"Checking","number":"1000","type":"Bank"})"));
  EXPECT_EQ(l->Accounts[2].memberText("type"), "CostOfGoodsSold");
  EXPECT_EQ(l->Accounts[2].memberText("fullName"), "COGS:Parts");
  // Checking and Undeposited Funds. The latter is also picked out as Undep by its subtype or name.
  ASSERT_EQ(l->Deposit.size(), 2u);
  EXPECT_EQ(l->Deposit[1].memberText("listID"), "a3");
  ASSERT_TRUE(l->Undep);
  EXPECT_EQ(l->Undep->listID, "a3");

  // The rates unknown: the code counts 0 and the lists still come.
  fake_->queueApi({.status = 400, .body = "no", .match = "from TaxRate"});
  l = acct_->Lists();
  ASSERT_TRUE(l) << l.error().message();
  EXPECT_EQ(l->Items[1]["taxRate"].numberText(), "0");
  // Any other query failing fails the lists.
  fake_->queueApi({.status = 400, .body = "no", .match = "from Account"});
  EXPECT_FALSE(acct_->Lists());
}

}  // namespace
}  // namespace tessary::acctsync
