// The Xero adapter against the fake Xero over HTTPS on 127.0.0.1: what goes out (filters quoted,
// cuts, phones, tax types, money to the cent, payments), what is read back (dates, voided,
// archived, validation errors), paging and the lists, the organisation picked at sign-in, and a
// whole direct pass.
#include <gtest/gtest.h>

#include "accountingsync/source/fakexero.h"
#include "accountingsync/source/goldenpass_test.h"
#include "accountingsync/source/onlinefixture.h"
#include "accountingsync/source/xero.h"

namespace tessary::acctsync {
namespace {

using testing::FakeXero;
using testing::Reply;

// The parse result is used unchecked, so the text must be valid JSON.
json::Value J(std::string_view text) { return *json::parse(text); }

// Each test gets its own fake Xero with a small set of records. Tests add what they need, open an
// adapter with open() and then check both the adapter's results and the requests the fake
// recorded.
class Xero : public OnlineHome {
 protected:
  void SetUp() override {
    OnlineHome::SetUp();
    // OnlineHome has to be set up first, since the fake is given its caDir(). The two variables
    // set next come from the fake, its CA file and its base address.
    fake_ = std::make_unique<FakeXero>(caDir());
    ::setenv("TESSARY_TEST_CA", fake_->http().caFile().c_str(), 1);
    ::setenv("TESSARY_LEDGER_TEST", fake_->base().c_str(), 1);
    // Waits that go through the sleeper end at once, so a retry doesn't slow the tests.
    setSleeperForTest([](std::chrono::seconds) {});
    fake_->add("TaxRates", J(R"({"TaxType":"TAX001","Name":"Sales Tax","EffectiveRate":8.25,"Status":"ACTIVE",
        "CanApplyToRevenue":true})"));
    // A zero rate that can't apply to revenue, placed before the one that can: exemptType has to
    // pass over it and find EXEMPTOUTPUT.
    fake_->add("TaxRates", J(R"({"TaxType":"NONE","Name":"No Tax","EffectiveRate":0,"Status":"ACTIVE",
        "CanApplyToRevenue":false})"));
    fake_->add("TaxRates", J(R"({"TaxType":"EXEMPTOUTPUT","Name":"Tax Exempt","EffectiveRate":0,"Status":"ACTIVE",
        "CanApplyToRevenue":true})"));
    fake_->add("Accounts", J(R"({"AccountID":"acc-bank","Code":"090","Name":"Checking","Type":"BANK",
        "BankAccountType":"BANK","Status":"ACTIVE"})"));
    // The id and the code differ, so a bill line shows which of the two was sent.
    fake_->add("Accounts", J(R"({"AccountID":"acc-parts","Code":"310","Name":"Parts","Type":"DIRECTCOSTS",
        "Status":"ACTIVE"})"));
    fake_->add("Contacts", J(R"({"ContactID":"cust-beta","Name":"Beta Co","IsCustomer":true})"));
    fake_->add("Items", J(R"({"Code":"REKEY","Name":"Rekey"})"));
  }
  void TearDown() override {
    // The sleeper is put back, so later tests don't inherit the one that never waits.
    setSleeperForTest(nullptr);
    ::unsetenv("TESSARY_LEDGER_TEST");
  }
  // Saves a token set that is valid for another hour. An empty tenant stands for a sign-in that
  // has no organisation yet.
  void connected(const std::string& tenant = "tenant-1") {
    keys(R"({"xero":{"clientId":"x-1"}})");
    TokenSet t;
    t.Access = "acc-0";
    t.Refresh = "ref-0";
    t.Expiry = now() + std::chrono::hours(1);
    t.Tenant = tenant;
    // Differs from the fake's own organisation name, so the Company checks can tell which of the
    // two was used.
    t.TenantName = "Stored Name Ltd";
    ASSERT_TRUE(saveTokens("xero", t));
  }
  // Ownership moves from the base pointer to one of the adapter's own type, which gives access to
  // exemptType and accountCode. A failure is recorded here and returned as null, so callers assert
  // the pointer before using it.
  std::unique_ptr<XeroAcct> open() {
    connected();
    auto a = newXero();
    EXPECT_TRUE(a) << a.error().message();
    return a ? std::unique_ptr<XeroAcct>(static_cast<XeroAcct*>(a->release())) : nullptr;
  }
  size_t count(const std::string& method, const std::string& suffix) {
    size_t n = 0;
    // The comparison adds 1 or 0 per recorded request. Requests dropped by clearHits no longer
    // count.
    for (const auto& h : fake_->http().hits("/api.xro/")) n += h.method == method && h.path.ends_with(suffix);
    return n;
  }
  std::unique_ptr<FakeXero> fake_;
};

TEST(XeroReaders, DatesErrorsAndQuoting) {
  // 1518696000000 ms is noon UTC on 2018-02-15, and a negative count falls before 1970. Unreadable
  // milliseconds count as 0, and text shorter than a day comes back as it is.
  const std::pair<const char*, const char*> dates[] = {
      {"/Date(1518696000000+0000)/", "2018-02-15"}, {"/Date(-86400000+0000)/", "1969-12-31"},
      {"/Date(x)/", "1970-01-01"}, {"2024-03-05T10:20:30", "2024-03-05"}, {"2024-3", "2024-3"}, {"", ""}};
  for (auto [in, want] : dates) EXPECT_EQ(xdate(in), want) << in;
  // Validation messages from separate elements are joined and win over the general Message.
  EXPECT_EQ(xeroErr(400, R"({"Message":"A validation exception occurred","Elements":[
      {"ValidationErrors":[{"Message":"a"}]},{"ValidationErrors":[{"Message":"b"}]}]})"), "a; b");
  EXPECT_EQ(xeroErr(400, R"({"Message":"m","Detail":"only the detail"})"), "only the detail");
  // A blank Detail counts as missing, so Message is used.
  EXPECT_EQ(xeroErr(400, R"({"Message":"m","Detail":" "})"), "m");
  // A body that isn't JSON gives an empty text, not an error of its own.
  EXPECT_EQ(xeroErr(400, "<html>"), "");
  EXPECT_EQ(xeroQuoted(R"(O"Neil)"), R"("O\"Neil")");
  // The last backslash must be doubled, or it would escape the closing quote and leave the filter
  // text open.
  EXPECT_EQ(xeroQuoted(R"(Back\)"), R"("Back\\")");
}

TEST_F(Xero, ContactsFoundAndMade) {
  auto a = open();
  ASSERT_TRUE(a);
  fake_->add("Contacts", J(R"({"ContactID":"c-q","Name":"O\"Neil Keys"})"));
  fake_->add("Contacts", J(R"({"ContactID":"c-b","Name":"Back\\"})"));
  fake_->add("Contacts", J(R"({"ContactID":"c-old","Name":"Gone Ltd","ContactStatus":"ARCHIVED"})"));
  // "beta co" finds "Beta Co", so case doesn't matter. An archived contact gives no match, just
  // like a name that doesn't exist.
  const std::pair<std::string, std::string> finds[] = {
      {R"(O"Neil Keys)", "c-q"}, {"Back\\", "c-b"}, {"beta co", "cust-beta"}, {"Gone Ltd", ""}, {"Nobody", ""}};
  for (const auto& [name, id] : finds) {
    auto f = a->FindCustomer(name);
    ASSERT_TRUE(f) << name << ": " << f.error().message();
    EXPECT_EQ(*f ? (*f)->listID : "", id) << name;
  }
  // The quote inside the name goes out escaped, within the quotes that enclose the filter value.
  EXPECT_EQ(fake_->wheres("/Contacts").front(), R"(Name=="O\"Neil Keys")");

  std::string longName(300, 'n');
  auto f = a->FindVendor(longName);
  ASSERT_TRUE(f);
  // The look-up uses the 255 characters that would be stored, not the 300 given.
  EXPECT_EQ(fake_->wheres("/Contacts").back(), "Name==\"" + std::string(255, 'n') + "\"");
  // altPhone is the only number given, and an address whose five parts are all empty must not be
  // sent.
  auto c = a->AddCustomer(J(R"({"name":")" + longName + R"(","altPhone":"555-0199",
      "billTo":{"addr1":"","addr2":"","city":"","state":"","postalCode":""}})"));
  ASSERT_TRUE(c) << c.error().message();
  json::Value sent = fake_->sent("POST", "/Contacts")["Contacts"].at(0);
  EXPECT_EQ(sent.memberText("Name"), std::string(255, 'n'));
  EXPECT_EQ(json::encode(sent["Phones"]), R"([{"PhoneNumber":"555-0199","PhoneType":"MOBILE"}])");
  EXPECT_EQ(sent.find("Addresses"), nullptr);
  EXPECT_EQ(sent.memberText("FirstName"), "");
  // memberText also gives "" for a missing member, so find is what proves that FirstName was sent,
  // though empty.
  EXPECT_NE(sent.find("FirstName"), nullptr);

  // Xero's refusal in its words, the two validation messages joined.
  auto dup = a->AddVendor(J(R"({"name":"Beta Co","account":")" + std::string(60, '7') + R"("})"));
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(), "Xero: The contact name Beta Co is already assigned to another contact.");
  // The fake records a request even when it refuses it, so the cut from 60 to 50 digits can still
  // be checked.
  EXPECT_EQ(fake_->sent("POST", "/Contacts")["Contacts"].at(0).memberText("AccountNumber"), std::string(50, '7'));
}

TEST_F(Xero, InvoicesTaxTypesAndMoney) {
  auto a = open();
  ASSERT_TRUE(a);
  // The amounts sit on half cents: 12.125 and -12.125 are exact in binary, while 1.005 is stored
  // slightly below its decimal value. The credit line has no item id, and the last line has no
  // taxable member.
  const char* lines = R"("lines":[
      {"item":{"listID":"REKEY","fullName":"Rekey"},"desc":"","qty":1,"rate":12.125,"amount":12.125,"taxable":true},
      {"item":{"listID":"","fullName":"Credit"},"desc":"credit","qty":1,"rate":-12.125,"amount":-12.125,"taxable":false},
      {"item":{"listID":"REKEY","fullName":"Rekey"},"desc":"cut","qty":1,"rate":1.005,"amount":1.005}])";
  // more is pasted in front of the lines, so it must be empty or end with a comma.
  auto job = [&](const std::string& more) {
    return J(R"({"refNumber":"1001","txnDate":"2026-03-01","customer":{"listID":"cust-beta"},"poNumber":"",
        "memo":"   ",)" + more + lines + "}");
  };
  auto inv = a->AddInvoice(job(R"("salesTaxItem":{"listID":"TAX001","fullName":"Sales Tax"},)"));
  ASSERT_TRUE(inv) << inv.error().message();
  json::Value sent = fake_->sent("POST", "/Invoices")["Invoices"].at(0);
  const json::Value& li = sent["LineItems"];
  EXPECT_EQ(li.at(0).memberText("TaxType"), "TAX001");
  // The line that isn't taxable gets the exempt type even though the invoice has a sales tax.
  EXPECT_EQ(li.at(1).memberText("TaxType"), "EXEMPTOUTPUT");
  // Half cents round away from zero, on the negative line too, so a charge and its credit still
  // cancel out.
  EXPECT_EQ(li.at(0).memberNumber("LineAmount"), "12.13");
  EXPECT_EQ(li.at(1).memberNumber("LineAmount"), "-12.13");
  // 1.005 must become 1.01 although its binary value lies just under the half cent.
  EXPECT_EQ(li.at(2).memberNumber("LineAmount"), "1.01");
  // An empty description is replaced by the item's name.
  EXPECT_EQ(li.at(0).memberText("Description"), "Rekey");
  EXPECT_EQ(li.at(0).memberText("ItemCode"), "REKEY");
  // A line without an item id leaves ItemCode out instead of sending it empty.
  EXPECT_EQ(li.at(1).find("ItemCode"), nullptr);
  // The memo is only spaces, which must not reach Xero as a reference.
  EXPECT_EQ(sent.memberText("Reference"), "");
  // The job has no due date, so the invoice's own date stands in.
  EXPECT_EQ(sent.memberText("DueDate"), "2026-03-01");
  // The ledger's own figures come back.
  EXPECT_EQ(inv->Customer.fullName, "Beta Co");
  // 8.25 % of the one taxed line, 12.13, is 1.000725, which gives 1.00.
  EXPECT_DOUBLE_EQ(inv->Tax, 1.0);
  EXPECT_EQ(inv->Date, "2026-03-01");

  // A customer that pays no tax, or no sales tax picked: the exempt type on every line.
  for (const char* more : {R"("salesTaxItem":{"listID":"TAX001"},"customerTaxCode":"Non",)", ""}) {
    ASSERT_TRUE(a->AddInvoice(job(more)));
    json::Value l2 = fake_->sent("POST", "/Invoices")["Invoices"].at(0)["LineItems"];
    EXPECT_EQ(l2.at(0).memberText("TaxType"), "EXEMPTOUTPUT") << more;
    EXPECT_EQ(l2.at(1).memberText("TaxType"), "EXEMPTOUTPUT") << more;
  }
  // Three invoices needed the exempt type, but the rates were asked for once: the adapter
  // remembers the answer.
  EXPECT_EQ(count("GET", "/TaxRates"), 1u);

  // Tax rates that can't be read: "NONE" for the rest of the adapter's life.
  auto b = newXero();
  ASSERT_TRUE(b);
  // exemptType is declared by XeroAcct itself, so the base pointer has to be cast. The new adapter
  // has no remembered type yet.
  auto* x = static_cast<XeroAcct*>(b->get());
  fake_->http().queue({.status = 500, .match = "/TaxRates"});
  EXPECT_EQ(x->exemptType(), "NONE");
  // Asked again after the failure, the adapter keeps "NONE" instead of trying the rates once more.
  EXPECT_EQ(x->exemptType(), "NONE");

  // Two refusals in one answer.
  auto bad = a->AddInvoice(J(R"({"customer":{"listID":"nobody"},"lines":[{"amount":1,"taxable":true}],
      "salesTaxItem":{"listID":"NOPE"}})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "Xero: The contact doesn't exist.; The TaxType code 'NOPE' does not exist or cannot "
                                   "be used for this type of transaction.");
  // A refusal by Xero must not look like a lost connection.
  EXPECT_FALSE(isOffline(bad.error()));
}

TEST_F(Xero, ReadingInvoicesAndPaying) {
  auto a = open();
  ASSERT_TRUE(a);
  // Voided, yet still showing 5 as due, so the zero balance checked below can't have been copied
  // from AmountDue.
  fake_->add("Invoices", J(R"({"InvoiceID":"v1","Type":"ACCREC","InvoiceNumber":"77","Status":"VOIDED",
      "Contact":{"ContactID":"cust-beta"},"Total":5,"AmountDue":5})"));
  // One real payment and one entry that is plain text; the reader must skip the text without
  // failing.
  fake_->add("Invoices", J(R"({"InvoiceID":"v2","Type":"ACCREC","InvoiceNumber":"78","Status":"AUTHORISED",
      "Date":"/Date(1709596800000+0000)/","Contact":{"ContactID":"cust-beta","Name":"Beta Co"},"SubTotal":50,
      "TotalTax":0,"Total":50,"AmountDue":20,"Payments":[{"PaymentID":"p0","Amount":30,
      "Date":"/Date(1709683200000+0000)/","Reference":"Cash [WD payment-p0]"},"not a payment"]})"));
  auto found = a->FindInvoices("77");
  ASSERT_TRUE(found);
  // The voided invoice has this number, but a search by number must not return it.
  EXPECT_TRUE(found->empty());
  found = a->FindInvoices("78");
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  // A reference into found, used until the payments below, so found must not be assigned again
  // after this.
  const InvInfo& i = found->front();
  EXPECT_EQ(i.Date, "2024-03-05");
  ASSERT_EQ(i.Payments.size(), 1u);
  EXPECT_EQ(i.Payments[0].Date, "2024-03-06");
  EXPECT_EQ(i.Payments[0].Ref, "Cash [WD payment-p0]");
  auto g = a->GetInvoice("nope");
  ASSERT_TRUE(g);
  // An unknown id is a successful answer with no value.
  EXPECT_FALSE(*g);
  g = a->GetInvoice("v1");
  ASSERT_TRUE(g && *g);
  // By id the voided invoice is returned, marked as voided and with nothing owed.
  EXPECT_TRUE((*g)->Voided);
  EXPECT_EQ((*g)->Balance, 0.0);
  // An answer without AmountDue doesn't say what is owed.
  EXPECT_EQ(i.Balance, 20.0);
  fake_->add("Invoices", J(R"({"InvoiceID":"v3","Type":"ACCREC","InvoiceNumber":"79","Status":"AUTHORISED",
      "Contact":{"ContactID":"cust-beta"},"Total":50})"));
  g = a->GetInvoice("v3");
  ASSERT_TRUE(g && *g);
  // The balance stays unset, which keeps "not known" apart from "nothing owed".
  EXPECT_FALSE((*g)->Balance);

  // No deposit account: nothing is sent.
  json::Value pay = J(R"({"method":"check","refNumber":"12","txnDate":"2026-03-02","amount":12.125,
      "memo":"[WD invoice-o1]"})");
  auto p = a->AddPayment({}, i, pay, std::nullopt);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message(),
            "no account is picked for payments to go into - pick one on the Tessary_Accounting_Sync page");
  // The refusal comes before any request, so no half-made payment can reach Xero.
  EXPECT_EQ(count("PUT", "/Payments"), 0u);
  p = a->AddPayment({}, i, pay, QbRef{"acc-bank", "Checking"});
  ASSERT_TRUE(p) << p.error().message();
  json::Value sent = fake_->sent("PUT", "/Payments")["Payments"].at(0);
  // The reference is built from the method, the number and the bracketed tag of the memo.
  EXPECT_EQ(sent.memberText("Reference"), "Check 12 [WD invoice-o1]");
  // 12.125 goes out rounded to the cent, as invoice lines do.
  EXPECT_EQ(sent.memberNumber("Amount"), "12.13");
  EXPECT_EQ(sent["Invoice"].memberText("InvoiceID"), "v2");

  // The company's name, or the stored one when Xero lists none.
  auto co = a->Company();
  ASSERT_TRUE(co);
  EXPECT_EQ(co->first, "Fake Locks Ltd");
  EXPECT_EQ(co->second, "Xero");
  // With no organisation listed, the name falls back to the one saved with the token set.
  fake_->organisation("");
  co = a->Company();
  ASSERT_TRUE(co);
  EXPECT_EQ(co->first, "Stored Name Ltd");
}

TEST_F(Xero, BillsFiltersAccountsAndPayments) {
  auto a = open();
  ASSERT_TRUE(a);
  // The quote in the id shows that ids are escaped in filters just as names are.
  QbRef vendor{"ven\"1", "Lock Supply"};
  std::string head = R"(Type=="ACCPAY" AND Contact.ContactID==guid("ven\"1"))";
  ASSERT_TRUE(a->FindBills(vendor, "INV\"9", "2024-03-05"));
  ASSERT_TRUE(a->FindBills(vendor, "", "2024-03-05"));
  ASSERT_TRUE(a->FindBills(vendor, "", "5 March"));
  // With a number the date is left out; without one the date becomes numbers, with 03 turned into
  // 3. "5 March" can't be read, so only the vendor part remains.
  EXPECT_EQ(fake_->wheres("/Invoices"), (std::vector<std::string>{head + R"( AND InvoiceNumber=="INV\"9")",
                                                                   head + " AND Date==DateTime(2024,3,5)", head}));

  // The fake refuses an invoice for a contact it doesn't know, so the vendor must exist before a
  // bill is posted.
  fake_->add("Contacts", J(R"({"ContactID":"ven-1","Name":"Lock Supply","IsSupplier":true})"));
  vendor = {"ven-1", "Lock Supply"};
  // The accounts can't be read: the line names its account by id, for the whole pass.
  fake_->http().queue({.status = 500, .match = "/Accounts"});
  // No memo, no lineMemo and no due date, so the fallbacks for the description and the due date
  // are used. The number is only spaces.
  json::Value job = J(R"({"txnDate":"2026-03-01","amount":80,"account":{"listID":"acc-parts"},"refNumber":"  "})");
  auto bill = a->AddBill(job, vendor, "[WD b260301090512k3x9qz]");
  ASSERT_TRUE(bill) << bill.error().message();
  json::Value sent = fake_->sent("POST", "/Invoices")["Invoices"].at(0);
  const json::Value& line = sent["LineItems"].at(0);
  EXPECT_EQ(line.memberText("AccountID"), "acc-parts");
  EXPECT_EQ(line.find("AccountCode"), nullptr);
  EXPECT_EQ(line.memberText("Description"), "Bill");
  EXPECT_EQ(sent.memberText("DueDate"), "2026-03-01");
  EXPECT_EQ(sent.memberText("InvoiceNumber"), "");
  // Tells a number sent empty from one not sent at all, since memberText gives "" for both.
  EXPECT_NE(sent.find("InvoiceNumber"), nullptr);
  EXPECT_EQ(bill->Memo, "[WD b260301090512k3x9qz]");
  // The -1 makes a missing open amount fail the check instead of passing as some valid sum.
  EXPECT_DOUBLE_EQ(bill->Open.value_or(-1), 80);

  // With the accounts known, by code; no number, none sent.
  auto b = newXero();
  ASSERT_TRUE(b);
  job.erase("refNumber");
  ASSERT_TRUE((*b)->AddBill(job, vendor, "x"));
  sent = fake_->sent("POST", "/Invoices")["Invoices"].at(0);
  EXPECT_EQ(sent["LineItems"].at(0).memberText("AccountCode"), "310");
  EXPECT_EQ(sent.find("InvoiceNumber"), nullptr);

  // Paid the amount given, not the job's.
  auto id = a->PayBill(*bill, J(R"({"kind":"check","refNumber":"1234","account":{"listID":"acc-bank"},
      "txnDate":"2026-03-02","amount":80,"memo":"[WD billpay-b260301090512k3x9qz]"})"), 30);
  ASSERT_TRUE(id) << id.error().message();
  sent = fake_->sent("PUT", "/Payments")["Payments"].at(0);
  // The job says 80 but the call says 30, and the call decides.
  EXPECT_EQ(sent.memberNumber("Amount"), "30");
  EXPECT_EQ(sent.memberText("Reference"), "Check 1234 [WD billpay-b260301090512k3x9qz]");
  auto again = a->GetBill(bill->ID);
  ASSERT_TRUE(again && *again);
  // 80 less the 30 just paid leaves 50 open.
  EXPECT_DOUBLE_EQ((*again)->Open.value_or(-1), 50);
  // Without AmountDue the open amount is unset, not taken from Total.
  EXPECT_FALSE(xeroBill(J(R"({"InvoiceID":"x","Type":"ACCPAY","Status":"AUTHORISED","Total":80})")).Open);
  ASSERT_EQ((*again)->Payments.size(), 1u);
  // The id returned by PayBill is the one Xero lists for the payment on the bill.
  EXPECT_EQ((*again)->Payments[0].ID, *id);
  (void)a->PayBill(*bill, J(R"({"kind":"eft","account":{"listID":"acc-bank"},"memo":"by transfer"})"), 1);
  // "eft" has no word of its own and there is no number, so the memo alone becomes the reference.
  EXPECT_EQ(fake_->sent("PUT", "/Payments")["Payments"].at(0).memberText("Reference"), "by transfer");
}

TEST_F(Xero, ListsPagesKindsAndTaxes) {
  auto a = open();
  ASSERT_TRUE(a);
  // 99 contacts and the one from SetUp make exactly one full page of 100.
  for (int n = 1; n < 100; ++n) fake_->add("Contacts", J(R"({"Name":"C)" + std::to_string(n) + R"("})"));
  auto l = a->Lists();
  ASSERT_TRUE(l) << l.error().message();
  // A full first page doesn't show that it is the last, so page 2 is asked for and comes back
  // empty.
  EXPECT_EQ(count("GET", "/Contacts"), 2u);
  EXPECT_EQ(l->Customers.size(), 100u);
  for (int n = 100; n < 250; ++n) fake_->add("Contacts", J(R"({"Name":"C)" + std::to_string(n) + R"("})"));
  fake_->http().clearHits();
  ASSERT_TRUE(a->Lists());
  // 250 contacts come as pages of 100, 100 and 50, and the short third page ends the reading.
  EXPECT_EQ(count("GET", "/Contacts"), 3u);

  // A new fake starts without the records of SetUp. Its address has to be set again and the
  // adapter reopened before it is used.
  fake_ = std::make_unique<FakeXero>(caDir());
  ::setenv("TESSARY_LEDGER_TEST", fake_->base().c_str(), 1);
  a = open();
  fake_->add("Contacts", J(R"({"ContactID":"s","Name":"Supplier only","IsSupplier":true,"IsCustomer":false})"));
  // Has a second phone and a second address of other types, neither of which may end up in the
  // customer list.
  fake_->add("Contacts", J(R"({"ContactID":"both","Name":"Both","IsSupplier":true,"IsCustomer":true,
      "FirstName":"Ann","LastName":"Lee","Phones":[{"PhoneType":"DEFAULT","PhoneAreaCode":"217","PhoneNumber":"555-1"},
      {"PhoneType":"MOBILE","PhoneNumber":"555-2"}],"Addresses":[{"AddressType":"POBOX","AddressLine1":"1 Main",
      "City":"Springfield"},{"AddressType":"STREET","AddressLine1":"2 Side"}]})"));
  fake_->add("Contacts", J(R"({"ContactID":"neither","Name":"Neither"})"));
  fake_->add("Items", J(R"({"Code":"CUT","Name":"","IsTrackedAsInventory":true})"));
  fake_->add("Items", J(R"({"Code":"OLD","Name":"Old","IsSold":false})"));
  // CanApplyToRevenue is missing, which must count as allowed.
  fake_->add("TaxRates", J(R"({"TaxType":"ZERO","Name":"Zero","EffectiveRate":0,"Status":"ACTIVE"})"));
  // The rate arrives as text here and must still come out as a number.
  fake_->add("TaxRates", J(R"({"TaxType":"T8","Name":"Sales 8.25","EffectiveRate":"8.25","Status":"ACTIVE"})"));
  fake_->add("TaxRates", J(R"({"TaxType":"GONE","Name":"Gone","EffectiveRate":5,"Status":"DELETED"})"));
  fake_->add("Accounts", J(R"({"AccountID":"card","Code":"800","Name":"Visa","Type":"BANK","BankAccountType":"CREDITCARD",
      "Status":"ACTIVE"})"));
  fake_->add("Accounts", J(R"({"AccountID":"bank","Code":"090","Name":"Checking","Type":"BANK","Status":"ACTIVE"})"));
  fake_->add("Accounts", J(R"({"AccountID":"cur","Code":"610","Name":"Clearing","Type":"CURRENT",
      "EnablePaymentsToAccount":true,"Status":"ACTIVE"})"));
  fake_->add("Accounts", J(R"({"AccountID":"cur2","Code":"620","Name":"Prepaid","Type":"CURRENT","Status":"ACTIVE"})"));
  fake_->add("Accounts", J(R"({"AccountID":"rev","Code":"200","Name":"Sales","Type":"REVENUE","Status":"ACTIVE"})"));
  fake_->add("Accounts", J(R"({"AccountID":"old","Code":"999","Name":"Old","Type":"EXPENSE","Status":"ARCHIVED"})"));
  l = a->Lists();
  ASSERT_TRUE(l) << l.error().message();
  std::string ids;
  for (const auto& c : l->Customers) ids += c.memberText("listID") + " ";
  // The supplier-only contact is gone, while the one with neither mark stays.
  EXPECT_EQ(ids, "both neither ");
  EXPECT_EQ(json::encode(l->Customers[0]),
            R"({"billTo":{"addr1":"1 Main","addr2":"","city":"Springfield","postalCode":"","state":""},)"
            R"("companyName":"Both","contact":"Ann Lee","email":"","fullName":"Both","listID":"both","name":"Both",)"
            R"("phone":"217 555-1"})");
  std::string items;
  for (const auto& i : l->Items) items += i.memberText("listID") + ":" + i.memberText("type") + " ";
  // The item not for sale and the deleted rate are missing; the two active rates follow the items.
  EXPECT_EQ(items, "CUT:Inventory ZERO:SalesTax T8:SalesTax ");
  EXPECT_EQ(l->Items[0].memberText("fullName"), "CUT");
  EXPECT_EQ(l->Items[2].memberNumber("taxRate"), "8.25");
  // Lists met ZERO as its first zero rate, and exemptType answers with it.
  EXPECT_EQ(a->exemptType(), "ZERO");
  std::string accounts, deposit;
  for (const auto& x : l->Accounts) accounts += x.memberText("listID") + ":" + x.memberText("type") + " ";
  for (const auto& x : l->Deposit) deposit += x.memberText("listID") + " ";
  EXPECT_EQ(accounts, "card:CreditCard bank:Bank cur:OtherCurrentAsset cur2:OtherCurrentAsset ");
  // The credit card and the current asset that takes no payments are not offered for deposits.
  EXPECT_EQ(deposit, "bank cur ");
  ASSERT_TRUE(l->Undep);
  // The card comes first among the BANK accounts but doesn't qualify; the first real bank account
  // does.
  EXPECT_EQ(l->Undep->listID, "bank");
  // The revenue account is in no list, yet its code is known from the same reading, without a
  // second request.
  EXPECT_EQ(a->accountCode("rev"), "200");
  EXPECT_EQ(count("GET", "/Accounts"), 1u);

  // All or nothing.
  fake_->http().queue({.status = 400, .body = R"({"Detail":"no items today"})", .match = "/Items"});
  // The contacts are read before the items fail, yet no partial lists come back.
  l = a->Lists();
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error().message(), "Xero: no items today");
}

TEST_F(Xero, SignInPicksTheFirstOrganisation) {
  registerXero();
  keys(R"({"xero":{"clientId":"x-1"}})");
  // Plays the browser's part: starts the sign-in, takes the 32 characters after "state=" from the
  // redirect and hands them to the callback, which needs the same state.
  auto signIn = [&] {
    std::string loc = get(handleOAuthStart, "/oauth/start?p=xero").headers().get("Location");
    EXPECT_NE(loc.find("code_challenge_method=S256"), std::string::npos) << loc;
    std::string state = loc.substr(loc.find("state=") + 6, 32);
    return msgOf(get(handleOAuthCallback, "/oauth/callback?state=" + state + "&code=c"));
  };
  // The practice comes first, so the choice must go by tenant type and not simply take the first
  // entry.
  fake_->connections(J(R"([{"tenantId":"p1","tenantType":"PRACTICE","tenantName":"Practice"},
      {"tenantId":"tenant-1","tenantType":"ORGANISATION","tenantName":"First Org"},
      {"tenantId":"t2","tenantType":"ORGANISATION","tenantName":"Second Org"}])"));
  EXPECT_EQ(signIn(), "Connected to Xero - First Org. The lists are being read now.");
  auto token = fake_->http().hits("/connect/token");
  ASSERT_EQ(token.size(), 1u);
  EXPECT_NE(token[0].body.find("code_verifier="), std::string::npos);
  // The code is exchanged with the PKCE verifier and without an Authorization header, as only a
  // client id is configured.
  EXPECT_FALSE(token[0].headers.has("Authorization"));
  auto t = loadTokenSet("xero");
  ASSERT_TRUE(t);
  // The chosen organisation has to be in the saved set, because newXero reads it from there.
  EXPECT_EQ(t->Tenant, "tenant-1");
  auto a = newXero();
  ASSERT_TRUE(a);
  auto co = (*a)->Company();
  ASSERT_TRUE(co) << co.error().message();

  // Only another kind allowed: no organisation, and until one is, the ledger isn't connected.
  fake_->connections(J(R"([{"tenantId":"p1","tenantType":"PRACTICE","tenantName":"Practice"}])"));
  // The sign-in itself succeeded, so the message says connected and names the missing organisation
  // as the problem.
  EXPECT_EQ(signIn(), "Connected to Xero, but couldn't read the organisation: no Xero organisation was allowed");
  a = newXero();
  ASSERT_FALSE(a);
  // Counts as offline, not as a refusal, which is what keeps jobs queued in the pass test below.
  EXPECT_TRUE(isOffline(a.error()));
  EXPECT_EQ(a.error().message(), "not connected to Xero yet - click Connect on the Tessary_Accounting_Sync page");
}

// Joins the fake Xero with the pass shared through GoldenPass, so a whole run can be checked
// against a stored result.
class XeroPass : public Xero, protected GoldenPass {};

TEST_F(XeroPass, PostsEveryKindAndWritesTheLists) {
  // The token set and the adapter's registration must be in place before the pass runs, since it
  // opens the ledger by the name "xero".
  connected();
  registerXero();
  // Xero needs an account for every payment: the one picked on the page.
  setUpPass(tmp_.path() / "data", "xero", [](Config& c) { c.deposit["xero"] = {"acc-bank", "Checking"}; });
  // The ids are those of the records SetUp added, so that every job refers to something the fake
  // knows.
  queueEveryKind({"cust-beta", "Beta Co", "REKEY", "acc-parts", "acc-bank"});
  expectGolden("xero-pass.golden.json");
}

TEST_F(XeroPass, ASignInWithoutAnOrganisationLeavesEveryJobQueued) {
  // The tokens are saved and valid; only the tenant is empty.
  connected("");
  registerXero();
  setUpPass(tmp_.path() / "data", "xero");
  queueEveryKind({"cust-beta", "Beta Co", "REKEY", "acc-parts", "acc-bank"});
  runDirectPass(true, loadConfig());
  json::Value st = file("status.json");
  // The error from newXero reaches the status file word for word.
  EXPECT_EQ(st["lastSession"].memberText("error"),
            "not connected to Xero yet - click Connect on the Tessary_Accounting_Sync page");
  EXPECT_TRUE(st.memberText("lastErrorHint").starts_with("Nothing was lost")) << st.memberText("lastErrorHint");
  // No kind of job may be taken off the queue when the ledger couldn't be opened.
  for (auto [kind, id] : everyJob()) EXPECT_TRUE(queued(kind, id)) << kind;
  // The pass stops before the first accounting request, so nothing was sent without an
  // organisation.
  EXPECT_TRUE(fake_->http().hits("/api.xro/").empty());
}

}  // namespace
}  // namespace tessary::acctsync
