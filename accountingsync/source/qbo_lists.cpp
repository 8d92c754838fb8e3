// The QuickBooks Online adapter's purchase side (vendors, bills, bill payments) and its lists.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "accountingsync/source/payref.h"
#include "accountingsync/source/qbo.h"
#include "accountingsync/source/xmlnode.h"
#include "shared/core/text.h"

namespace tessary::acctsync {
namespace {

// The same limits as in the customer half, which has its own private copies; a change to one must
// be made in the other too.
constexpr std::size_t kName100 = 100, kPhone = 30, kDocNumber = 21, kNote = 4000;

// The account types the lists keep, in the account kinds of the QuickBooks Desktop lists.
const std::map<std::string, std::string>& qboAcctTypes() {
  // QuickBooks Online's AccountType on the left, the Desktop name on the right. The seven kinds
  // are those the Desktop reader keeps, and Lists drops an account whose type is not a key here.
  static const std::map<std::string, std::string> m = {
      {"Expense", "Expense"},       {"Other Expense", "OtherExpense"},
      {"Cost of Goods Sold", "CostOfGoodsSold"}, {"Bank", "Bank"},
      {"Credit Card", "CreditCard"}, {"Other Current Asset", "OtherCurrentAsset"},
      {"Fixed Asset", "FixedAsset"}};
  return m;
}

json::Value entry(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Value v = json::Value::newObject();
  for (const auto& [k, m] : members) v.set(k, m);
  return v;
}

// Blank means nothing but white space. When a has text it is returned as it is, not trimmed.
std::string firstOf(const std::string& a, const std::string& b) { return text::trimAscii(a).empty() ? b : a; }

}  // namespace

Result<std::optional<QbRef>> QboAcct::FindVendor(const std::string& name) { return findByName("Vendor", name); }

Result<QbRef> QboAcct::AddVendor(const json::Value& job) {
  json::Value v = json::Value::newObject();
  std::string name = cut(job.memberText("name"), kName100);
  v.set("DisplayName", name);
  // A vendor without a company name gets its own name there, cut to the same length as
  // DisplayName.
  v.set("CompanyName", cut(firstOf(job.memberText("company"), job.memberText("name")), kName100));
  if (std::string p = cut(job.memberText("phone"), kPhone); !p.empty()) v.set("PrimaryPhone", entry({{"FreeFormNumber", p}}));
  if (std::string e = cut(job.memberText("email"), kName100); !e.empty()) v.set("PrimaryEmailAddr", entry({{"Address", e}}));
  if (std::string a = cut(job.memberText("account"), kName100); !a.empty()) v.set("AcctNum", a);
  if (json::Value a = qboAddr(job["address"]); a.isObject()) v.set("BillAddr", a);
  auto a = send("POST", "vendor", &v);
  if (!a) return fail(a.error());
  return QbRef{qs(*a, {"Vendor", "Id"}), qs(*a, {"Vendor", "DisplayName"})};
}

Result<BillInfo> QboAcct::billOf(const json::Value& v) {
  BillInfo b;
  b.ID = qs(v, {"Id"});
  b.RefNumber = qs(v, {"DocNumber"});
  b.Date = qs(v, {"TxnDate"});
  b.Vendor = {qs(v, {"VendorRef", "value"}), qs(v, {"VendorRef", "name"})};
  b.Amount = qf(v, {"TotalAmt"});
  // Empty when the answer has no balance, so an unknown balance is not mistaken for a paid bill.
  b.Open = qnum(v, {"Balance"});
  b.Memo = qs(v, {"PrivateNote"});
  // The link types tell how a bill was paid, by check or by card, but linked reads each of them as
  // a BillPayment record. Every bill therefore costs one more request per linked payment.
  auto pays = linked(v, {"BillPaymentCheck", "BillPaymentCreditCard", "BillPayment"}, "billpayment", "BillPayment");
  if (!pays) return fail(pays.error());
  b.Payments = std::move(*pays);
  return b;
}

// With a reference number the search is by vendor and number; without one, the date takes its
// place, since AddBill sends no DocNumber for such a bill. Several bills may match either way, and
// they are all returned.
Result<std::vector<BillInfo>> QboAcct::FindBills(const QbRef& vendor, const std::string& refNumber,
                                                 const std::string& date) {
  std::string cond = "VendorRef = " + quoted(vendor.listID);
  if (!refNumber.empty()) {
    // Cut to the length AddBill stores, or a longer number would find nothing.
    cond += " and DocNumber = " + quoted(cut(refNumber, kDocNumber));
  } else {
    cond += " and TxnDate = " + quoted(date);
  }
  return readEach<BillInfo>(query("Bill", cond), [this](const json::Value& r) { return billOf(r); });
}

Result<BillInfo> QboAcct::AddBill(const json::Value& job, const QbRef& vendor, const std::string& memo) {
  json::Value b = json::Value::newObject();
  b.set("VendorRef", refValue(vendor.listID));
  b.set("TxnDate", job.memberText("txnDate"));
  // billOf reads this note back into Memo.
  b.set("PrivateNote", withRefWithin(memo, memo, kQboNote));
  json::Value line = json::Value::newObject();
  line.set("DetailType", "AccountBasedExpenseLineDetail");
  line.set("Amount", dollarsToTheCent(numberOf(job, "amount")));
  line.set("Description", cut(job.memberText("lineMemo"), kNote));
  // The bill has a single line, so its full amount goes to one account.
  line.set("AccountBasedExpenseLineDetail", entry({{"AccountRef", refValue(job["account"].memberText("listID"))}}));
  json::Value lines = json::Value::newArray();
  lines.push(line);
  b.set("Line", lines);
  if (std::string d = job.memberText("dueDate"); !d.empty()) b.set("DueDate", d);
  if (std::string n = cut(job.memberText("refNumber"), kDocNumber); !n.empty()) b.set("DocNumber", n);
  auto a = send("POST", "bill", &b);
  if (!a) return fail(a.error());
  // The bill is returned as QuickBooks stored it, with its new id, by the same path a later
  // GetBill takes.
  return billOf((*a)["Bill"]);
}

Result<std::optional<BillInfo>> QboAcct::GetBill(const std::string& id) {
  return readIf<BillInfo>(getOne("Bill", "bill", id), [this](const json::Value& r) { return billOf(r); });
}

Result<std::string> QboAcct::PayBill(const BillInfo& bill, const json::Value& job, double amount) {
  // Rounded once and used for both the total and the line, so the two can't differ by a cent:
  // 33.333 is sent as 33.33 in both. The amount comes from the caller, not from the job.
  double paid = dollarsToTheCent(amount);
  json::Value p = json::Value::newObject();
  p.set("VendorRef", refValue(bill.Vendor.listID));
  p.set("TotalAmt", paid);
  p.set("TxnDate", job.memberText("txnDate"));
  p.set("PrivateNote", withRefWithin(job.memberText("memo"), job.memberText("memo"), kQboNote));
  json::Value links = json::Value::newArray();
  links.push(entry({{"TxnType", "Bill"}, {"TxnId", bill.ID}}));
  json::Value lines = json::Value::newArray();
  lines.push(entry({{"Amount", paid}, {"LinkedTxn", links}}));
  p.set("Line", lines);
  // The number is left out when empty.
  if (std::string n = cut(job.memberText("refNumber"), kDocNumber); !n.empty()) p.set("DocNumber", n);
  json::Value account = refValue(job["account"].memberText("listID"));
  // Only "card" pays by credit card; other kinds are posted as a check. The same account id goes
  // into a different member for each, and PayType has to agree with the member that is set.
  if (job.memberText("kind") == "card") {
    p.set("PayType", "CreditCard");
    p.set("CreditCardPayment", entry({{"CCAccountRef", account}}));
  } else {
    p.set("PayType", "Check");
    p.set("CheckPayment", entry({{"BankAccountRef", account}}));
  }
  auto a = send("POST", "billpayment", &p);
  if (!a) return fail(a.error());
  return qs(*a, {"BillPayment", "Id"});
}

// Reads the lists one query after another and gives them back without writing anything. A failed
// query ends the call with its error, the tax rates excepted, so a caller doesn't get a list that
// is empty only because its read failed.
Result<ListsOut> QboAcct::Lists() {
  ListsOut l;
  auto customers = query("Customer", "Active = true");
  if (!customers) return fail(customers.error());
  for (const auto& r : *customers) {
    // The key names match those of the Desktop reader, so users of the lists need not know which
    // QuickBooks they came from.
    json::Value c = entry({{"listID", qs(r, {"Id"})},
                           {"fullName", firstOf(qs(r, {"FullyQualifiedName"}), qs(r, {"DisplayName"}))},
                           {"name", qs(r, {"DisplayName"})},
                           {"companyName", qs(r, {"CompanyName"})},
                           {"contact", std::string(text::trimAscii(qs(r, {"GivenName"}) + " " + qs(r, {"FamilyName"})))},
                           {"phone", qs(r, {"PrimaryPhone", "FreeFormNumber"})},
                           {"email", qs(r, {"PrimaryEmailAddr", "Address"})}});
    // Without an address the billTo member is left out, as on the Desktop side.
    if (r["BillAddr"].isObject()) {
      c.set("billTo", entry({{"addr1", qs(r, {"BillAddr", "Line1"})},
                             {"addr2", qs(r, {"BillAddr", "Line2"})},
                             {"city", qs(r, {"BillAddr", "City"})},
                             {"state", qs(r, {"BillAddr", "CountrySubDivisionCode"})},
                             {"postalCode", qs(r, {"BillAddr", "PostalCode"})}}));
    }
    l.Customers.push_back(std::move(c));
  }
  auto items = query("Item", "Active = true");
  if (!items) return fail(items.error());
  for (const auto& r : *items) {
    std::string type = qs(r, {"Type"});
    // Categories only sort other items, and a group is a bundle with a line type of its own, while
    // AddInvoice sends plain sales item lines.
    if (type == "Category" || type == "Group") continue;
    l.Items.push_back(entry({{"listID", qs(r, {"Id"})},
                             {"fullName", firstOf(qs(r, {"FullyQualifiedName"}), qs(r, {"Name"}))},
                             {"type", type}}));
  }
  // Rates that can't be read count as 0; the lists are still worth having.
  std::map<std::string, double> rates;
  if (auto rs = query("TaxRate", "")) {
    for (const auto& r : *rs) rates[qs(r, {"Id"})] = qf(r, {"RateValue"});
  }
  auto codes = query("TaxCode", "");
  if (!codes) return fail(codes.error());
  for (const auto& r : *codes) {
    std::string id = qs(r, {"Id"});
    // TAX and NON are offered as tax codes further down, not as items with a rate. Testing for
    // "false" keeps a code whose answer has no Active member.
    if (id == "TAX" || id == "NON" || qs(r, {"Active"}) == "false") continue;
    double sum = 0;
    const json::Value& details = r["SalesTaxRateList"]["TaxRateDetail"];
    for (std::size_t i = 0; details.isArray() && i < details.size(); ++i) {
      // A code's rate is the sum of its sales rates: a state rate of 6.25 and a county rate of 1.5
      // give 7.75. A reference to a rate that wasn't read adds nothing.
      auto it = rates.find(qs(details.at(i), {"TaxRateRef", "value"}));
      if (it != rates.end()) sum += it->second;
    }
    l.Items.push_back(entry({{"listID", id}, {"fullName", qs(r, {"Name"})}, {"type", "SalesTax"}, {"taxRate", round5(sum)}}));
  }
  // Added on every read, and without a taxRate since none is known beforehand. AddInvoice
  // recognises the id "AST" and then sends no tax code, so the two must change together.
  l.Items.push_back(entry({{"listID", "AST"},
                           {"fullName", "Automated Sales Tax (QuickBooks Online works out the tax)"},
                           {"type", "SalesTax"}}));
  // Fixed entries, not read from QuickBooks. AddInvoice sends these ids on its lines, and the name
  // "Non" is the value it and AddCustomer compare a customer's tax code with.
  l.TaxCodes = {entry({{"listID", "TAX"}, {"name", "Tax"}, {"taxable", true}}),
                entry({{"listID", "NON"}, {"name", "Non"}, {"taxable", false}})};
  auto methods = query("PaymentMethod", "Active = true");
  if (!methods) return fail(methods.error());
  for (const auto& r : *methods) {
    // Only two kinds are told apart: CREDIT_CARD becomes OtherCreditCard, anything else Other.
    l.Methods.push_back(entry({{"listID", qs(r, {"Id"})},
                               {"name", qs(r, {"Name"})},
                               {"type", qs(r, {"Type"}) == "CREDIT_CARD" ? "OtherCreditCard" : "Other"}}));
  }
  auto accounts = query("Account", "Active = true");
  if (!accounts) return fail(accounts.error());
  for (const auto& r : *accounts) {
    json::Value a = entry({{"listID", qs(r, {"Id"})},
                           {"fullName", firstOf(qs(r, {"FullyQualifiedName"}), qs(r, {"Name"}))},
                           {"number", qs(r, {"AcctNum"})}});
    // Unlike the Desktop reader, this goes on with the account after noting it, so Undeposited
    // Funds can also appear in Accounts and Deposit.
    if (qs(r, {"AccountSubType"}) == "UndepositedFunds") l.Undep = QbRef{a.memberText("listID"), a.memberText("fullName")};
    auto kind = qboAcctTypes().find(qs(r, {"AccountType"}));
    if (kind == qboAcctTypes().end()) continue;
    // Set only after the filter, so an account that is kept always carries a Desktop type name.
    a.set("type", kind->second);
    l.Accounts.push_back(a);
    // Accounts a payment can be deposited to; they appear in both lists.
    if (kind->second == "Bank" || kind->second == "OtherCurrentAsset") l.Deposit.push_back(a);
  }
  return l;
}

}  // namespace tessary::acctsync
