// The Xero adapter's purchase side (vendors, bills, bill payments) and its lists.
#include <array>
#include <map>
#include <string>

#include "accountingsync/source/payref.h"
#include "accountingsync/source/qbo.h"
#include "accountingsync/source/xero.h"
#include "accountingsync/source/xmlnode.h"
#include "shared/core/text.h"

namespace tessary::acctsync {
namespace {

// kNameLen also cuts a bill's InvoiceNumber, not only contact names.
constexpr std::size_t kNameLen = 255, kAccountNo = 50, kDesc = 4000;
// readCustomers takes a page with fewer than kPageSize contacts as the last one. kMaxPages bounds
// that loop, so it reads at most 199 × 100 = 19,900 contacts.
constexpr int kPageSize = 100, kMaxPages = 199;

// The account types the lists keep, in the account kinds of the QuickBooks Desktop lists.
const std::map<std::string, std::string>& xeroAcctTypes() {
  // An account whose type is missing here, such as REVENUE, stays out of the account list. BANK
  // covers credit cards too; Lists tells them apart by BankAccountType.
  static const std::map<std::string, std::string> m = {
      {"EXPENSE", "Expense"}, {"OVERHEADS", "Expense"},          {"DIRECTCOSTS", "CostOfGoodsSold"},
      {"BANK", "Bank"},       {"CURRENT", "OtherCurrentAsset"}, {"FIXED", "FixedAsset"}};
  return m;
}

// A blank a counts as missing, but a kept a is returned untrimmed.
std::string firstOf(const std::string& a, const std::string& b) { return text::trimAscii(a).empty() ? b : a; }

// A year-month-day day as its three numbers.
std::optional<std::array<int, 3>> dayParts(std::string_view d) {
  // Only the exact ten-character shape is read, so "5 March" gives nothing and FindBills then
  // leaves the date out of its filter.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return std::nullopt;
  auto y = text::parseInt64(d.substr(0, 4)), m = text::parseInt64(d.substr(5, 2)), day = text::parseInt64(d.substr(8, 2));
  if (!y || !m || !day || *m < 1 || *m > 12 || *day < 1 || *day > 31) return std::nullopt;
  return std::array<int, 3>{static_cast<int>(*y), static_cast<int>(*m), static_cast<int>(*day)};
}

}  // namespace

// Cut the same way as in AddVendor, so that a longer name is looked up in the form it was stored
// in.
Result<std::optional<QbRef>> XeroAcct::FindVendor(const std::string& name) { return findContact(cut(name, kNameLen)); }

Result<QbRef> XeroAcct::AddVendor(const json::Value& job) {
  json::Value c = xobj({{"Name", cut(job.memberText("name"), kNameLen)},
                        {"EmailAddress", job.memberText("email")},
                        {"AccountNumber", cut(job.memberText("account"), kAccountNo)}});
  // An empty phone leaves Phones out of the record instead of sending an empty number.
  if (std::string p = job.memberText("phone"); !p.empty()) {
    c.set("Phones", xlist(xobj({{"PhoneType", "DEFAULT"}, {"PhoneNumber", p}})));
  }
  // xeroAddr gives null for an address with no parts, and the array check then keeps Addresses
  // out.
  if (json::Value a = xeroAddr(job["address"]); a.isArray()) c.set("Addresses", a);
  return addContact(c);
}

// The bill number decides when there is one, and the date counts only without it. With neither a
// number nor a readable date, the filter is the vendor alone.
Result<std::vector<BillInfo>> XeroAcct::FindBills(const QbRef& vendor, const std::string& refNumber,
                                                  const std::string& date) {
  // Sales invoices and bills share one list in Xero, so the type has to be part of the filter.
  std::string where = "Type==\"ACCPAY\" AND Contact.ContactID==guid(" + xeroQuoted(vendor.listID) + ")";
  if (!refNumber.empty()) {
    where += " AND InvoiceNumber==" + xeroQuoted(refNumber);
  } else if (auto d = dayParts(date)) {
    where += " AND Date==DateTime(" + std::to_string((*d)[0]) + "," + std::to_string((*d)[1]) + "," +
             std::to_string((*d)[2]) + ")";
  }
  // The status list includes PAID, so a bill already settled is still found, while voided and
  // deleted ones are not asked for.
  auto rows = getInvoices({{"Statuses", kXeroOpen}, {"where", where}});
  if (!rows) return fail(rows.error());
  std::vector<BillInfo> out;
  for (const auto& r : *rows) out.push_back(xeroBill(r));
  return out;
}

std::string XeroAcct::accountCode(const std::string& accountID) {
  // The map is created before the request. If the read fails it stays empty and isn't asked for
  // again here, every look-up gives "", and AddBill names its accounts by id instead.
  if (!acctCode_) {
    acctCode_.emplace();
    if (auto a = send("GET", "Accounts", {}, nullptr)) {
      for (const auto& r : records(*a, "Accounts")) (*acctCode_)[qs(r, {"AccountID"})] = qs(r, {"Code"});
    }
  }
  auto it = acctCode_->find(accountID);
  return it == acctCode_->end() ? "" : it->second;
}

Result<BillInfo> XeroAcct::AddBill(const json::Value& job, const QbRef& vendor, const std::string& memo) {
  // The description falls back from lineMemo to memo to the word "Bill"; blank text counts as
  // missing at each step.
  std::string desc = job.memberText("lineMemo");
  if (text::trimAscii(desc).empty()) desc = job.memberText("memo");
  if (text::trimAscii(desc).empty()) desc = "Bill";
  json::Value line = xobj({{"Description", cut(desc, kDesc)},
                           {"Quantity", 1},
                           {"UnitAmount", dollarsToTheCent(numberOf(job, "amount"))},
                           {"TaxType", "NONE"}});
  std::string account = job["account"].memberText("listID");
  // The code is preferred; the id is sent when the account is unknown, has no code or the accounts
  // couldn't be read.
  if (std::string code = accountCode(account); !code.empty()) {
    line.set("AccountCode", code);
  } else {
    line.set("AccountID", account);
  }
  std::string day = job.memberText("txnDate");
  std::string due = job.memberText("dueDate");
  json::Value bill = xobj({{"Type", "ACCPAY"},
                           {"Contact", xobj({{"ContactID", vendor.listID}})},
                           {"Date", day},
                           {"DueDate", text::trimAscii(due).empty() ? day : due},
                           {"Reference", withRefWithin(memo, memo, kXeroRef)},
                           {"Status", "AUTHORISED"},
                           {"LineAmountTypes", "NoTax"},
                           {"LineItems", xlist(line)}});
  // Without a number the member is left out altogether, not sent empty.
  if (job["refNumber"].isString() && !job["refNumber"].str().empty()) {
    bill.set("InvoiceNumber", cut(job.memberText("refNumber"), kNameLen));
  }
  auto got = postOne("POST", "Invoices", bill);
  if (!got) return fail(got.error());
  // A request that succeeded but carried no bill record is reported as a failure, since there is
  // no id to go on with.
  if (got->isNull()) return failMsg("Xero didn't send the bill back");
  return xeroBill(*got);
}

// An id that Xero doesn't list is a success with no value; only a failed request is an error.
Result<std::optional<BillInfo>> XeroAcct::GetBill(const std::string& id) {
  auto rows = getInvoices({{"IDs", id}});
  if (!rows) return fail(rows.error());
  if (rows->empty()) return std::optional<BillInfo>();
  return std::optional<BillInfo>(xeroBill(rows->front()));
}

Result<std::string> XeroAcct::PayBill(const BillInfo& bill, const json::Value& job, double amount) {
  std::string kind = job.memberText("kind");
  // Kinds other than card and check get no word, so their reference starts with the number, or is
  // the memo when there is no number.
  std::string word = kind == "card" ? "Card" : kind == "check" ? "Check" : "";
  // Trimming drops the joining space when either side is empty: "Check" and "1234" give "Check
  // 1234", and no word with no number gives "".
  std::string ref(text::trimAscii(word + " " + job.memberText("refNumber")));
  if (ref.empty()) ref = job.memberText("memo");
  ref = withRefWithin(ref, job.memberText("memo"), kXeroRef);
  json::Value account = job["account"];
  std::optional<QbRef> from;
  if (account.isObject()) from = refFrom(account);
  // The caller's amount is paid, not the job's own, so a bill can be paid in part.
  return payment(bill.ID, from, job.memberText("txnDate"), ref, amount);
}

Status XeroAcct::readCustomers(ListsOut& l) {
  for (int page = 1; page <= kMaxPages; ++page) {
    auto a = send("GET", "Contacts", {{"page", std::to_string(page)}, {"where", "ContactStatus==\"ACTIVE\""}}, nullptr);
    if (!a) return fail(a.error());
    auto contacts = records(*a, "Contacts");
    for (const auto& c : contacts) {
      // Only a contact marked as supplier and not as customer is skipped. One with both marks or
      // neither stays.
      if (qs(c, {"IsSupplier"}) == "true" && qs(c, {"IsCustomer"}) != "true") continue;
      std::string name = qs(c, {"Name"});
      json::Value e = xobj({{"listID", qs(c, {"ContactID"})},
                            {"fullName", name},
                            {"name", name},
                            {"companyName", name},
                            {"contact", std::string(text::trimAscii(qs(c, {"FirstName"}) + " " + qs(c, {"LastName"})))},
                            {"email", qs(c, {"EmailAddress"})}});
      for (const auto& p : records(c, "Phones")) {
        if (qs(p, {"PhoneType"}) == "DEFAULT" && !qs(p, {"PhoneNumber"}).empty()) {
          // Area code "217" and number "555-1" give "217 555-1"; the trim covers a missing area
          // code.
          e.set("phone", std::string(text::trimAscii(qs(p, {"PhoneAreaCode"}) + " " + qs(p, {"PhoneNumber"}))));
        }
      }
      for (const auto& ad : records(c, "Addresses")) {
        if (qs(ad, {"AddressType"}) == "POBOX" && !qs(ad, {"AddressLine1"}).empty()) {
          e.set("billTo", xobj({{"addr1", qs(ad, {"AddressLine1"})},
                                {"addr2", qs(ad, {"AddressLine2"})},
                                {"city", qs(ad, {"City"})},
                                {"state", qs(ad, {"Region"})},
                                {"postalCode", qs(ad, {"PostalCode"})}}));
        }
      }
      l.Customers.push_back(std::move(e));
    }
    // Exactly 100 contacts fill page 1, so a second request is needed to learn that nothing
    // follows.
    if (contacts.size() < static_cast<std::size_t>(kPageSize)) break;
  }
  return ok();
}

// All or nothing: any failed request returns its error and drops what was read before it.
Result<ListsOut> XeroAcct::Lists() {
  ListsOut l;
  l.Methods = {xobj({{"listID", "check"}, {"name", "Check"}, {"type", "Check"}}),
               xobj({{"listID", "cash"}, {"name", "Cash"}, {"type", "Cash"}}),
               xobj({{"listID", "card"}, {"name", "Credit Card"}, {"type", "OtherCreditCard"}})};
  if (auto st = readCustomers(l); !st) return fail(st.error());
  auto items = send("GET", "Items", {}, nullptr);
  if (!items) return fail(items.error());
  for (const auto& r : records(*items, "Items")) {
    // Only an explicit false drops an item; one without IsSold is kept.
    if (qs(r, {"IsSold"}) == "false") continue;
    // The code serves as listID because invoice lines name their item by code. An item without a
    // name shows its code.
    l.Items.push_back(xobj({{"listID", qs(r, {"Code"})},
                            {"fullName", firstOf(qs(r, {"Name"}), qs(r, {"Code"}))},
                            {"type", qs(r, {"IsTrackedAsInventory"}) == "true" ? "Inventory" : "Service"}}));
  }
  auto rates = send("GET", "TaxRates", {}, nullptr);
  if (!rates) return fail(rates.error());
  for (const auto& r : records(*rates, "TaxRates")) {
    if (qs(r, {"Status"}) != "ACTIVE" || qs(r, {"CanApplyToRevenue"}) == "false") continue;
    double rate = qf(r, {"EffectiveRate"});
    l.Items.push_back(xobj({{"listID", qs(r, {"TaxType"})},
                            {"fullName", qs(r, {"Name"})},
                            {"type", "SalesTax"},
                            {"taxRate", round5(rate)}}));
    // The first zero rate that applies to revenue is kept for exemptType; a type already set is
    // not replaced.
    if (rate == 0 && exempt_.empty()) exempt_ = qs(r, {"TaxType"});
  }
  l.TaxCodes = {xobj({{"listID", "Tax"}, {"name", "Tax"}, {"taxable", true}}),
                xobj({{"listID", "Non"}, {"name", "Non"}, {"taxable", false}})};
  auto accounts = send("GET", "Accounts", {{"where", "Status==\"ACTIVE\""}}, nullptr);
  if (!accounts) return fail(accounts.error());
  // Starts the code map afresh, which also replaces an empty one left by a failed read in
  // accountCode.
  acctCode_.emplace();
  for (const auto& r : records(*accounts, "Accounts")) {
    (*acctCode_)[qs(r, {"AccountID"})] = qs(r, {"Code"});
    // The code is stored before this check, so accountCode also knows accounts of types the list
    // leaves out.
    auto kind = xeroAcctTypes().find(qs(r, {"Type"}));
    if (kind == xeroAcctTypes().end()) continue;
    std::string type = kind->second;
    if (type == "Bank" && qs(r, {"BankAccountType"}) == "CREDITCARD") type = "CreditCard";
    json::Value a = xobj({{"listID", qs(r, {"AccountID"})},
                          {"fullName", qs(r, {"Name"})},
                          {"type", type},
                          {"number", qs(r, {"Code"})}});
    l.Accounts.push_back(a);
    // Payments can go into bank accounts, but not credit cards, and into current assets that Xero
    // allows payments to.
    if (type == "Bank" || (type == "OtherCurrentAsset" && qs(r, {"EnablePaymentsToAccount"}) == "true")) {
      l.Deposit.push_back(a);
    }
    // The first bank account in Xero's order stands as Undep; without one it stays unset.
    if (type == "Bank" && !l.Undep) l.Undep = QbRef{qs(r, {"AccountID"}), qs(r, {"Name"})};
  }
  return l;
}

}  // namespace tessary::acctsync
