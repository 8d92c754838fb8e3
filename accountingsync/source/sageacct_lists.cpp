// The Sage Accounting adapter's purchase side (vendors, bills, bill payments) and its lists.
#include <map>
#include <string>

#include "accountingsync/source/qbo.h"
#include "accountingsync/source/sageacct.h"
#include "accountingsync/source/xmlnode.h"
#include "shared/core/text.h"
#include "shared/core/unicode.h"

namespace tessary::acctsync {
namespace {

// The ledger account types the lists keep, in the account kinds of the QuickBooks Desktop lists.
const std::map<std::string, std::string>& sageAcctTypes() {
  // Doubles as a filter: Lists skips ledger accounts whose type has no entry here. Two Sage types
  // share "Expense", so the mapping can't be turned back into a Sage type.
  static const std::map<std::string, std::string> m = {
      {"EXPENSES", "Expense"},          {"OVERHEADS", "Expense"},
      {"DIRECT_EXPENSES", "CostOfGoodsSold"}, {"OTHER_EXPENSE", "OtherExpense"},
      {"CURRENT_ASSETS", "OtherCurrentAsset"}, {"FIXED_ASSETS", "FixedAsset"}};
  return m;
}

}  // namespace

Result<std::optional<QbRef>> SageAcct::FindVendor(const std::string& name) {
  // The contact type keeps vendors apart from customers, so a customer of the same name isn't
  // returned unless that contact is a vendor as well.
  return findContact(cut(name, kSageName), "VENDOR");
}

Result<QbRef> SageAcct::AddVendor(const json::Value& job) {
  return addContact("VENDOR", job.memberText("name"), job.memberText("contact"), job.memberText("phone"),
                    job.memberText("email"), job["address"]);
}

Result<std::vector<BillInfo>> SageAcct::FindBills(const QbRef& vendor, const std::string& refNumber,
                                                  const std::string& date) {
  Query q{{"contact_id", vendor.listID}, {"attributes", "all"}};
  // With a bill number the search covers all dates. Without one it is narrowed to the single day
  // `date`, used as both ends of the range.
  if (!refNumber.empty()) {
    q["search"] = refNumber;
  } else {
    q["from_date"] = date;
    q["to_date"] = date;
  }
  auto rows = all("purchase_invoices", q);
  if (!rows) return fail(rows.error());
  std::vector<BillInfo> out;
  for (const auto& r : *rows) {
    BillInfo b = sageBill(r);
    // The search may match on other text, so a given number must equal the vendor's own number
    // exactly. Without a number, every bill of that vendor and day that isn't void is returned,
    // and the caller has to tell them apart, for example by memo.
    if (b.Voided || (!refNumber.empty() && b.RefNumber != refNumber)) continue;
    out.push_back(std::move(b));
  }
  return out;
}

Result<BillInfo> SageAcct::AddBill(const json::Value& job, const QbRef& vendor, const std::string& memo) {
  // The line's text is the first that isn't blank of the line memo, the memo and the plain word
  // "Bill".
  std::string desc = firstNonBlank(firstNonBlank(job.memberText("lineMemo"), job.memberText("memo")), "Bill");
  json::Value line = sobj({{"description", cut(desc, kSageDesc)},
                           {"ledger_account_id", job["account"].memberText("listID")},
                           {"quantity", 1},
                           {"unit_price", dollarsToTheCent(numberOf(job, "amount"))}});
  // The whole amount goes on one line, and the 0 % rate keeps Sage from adding tax on top of it.
  // An offline provider ends the bill here, before anything is posted.
  auto none = noTaxRate();
  if (!none) return fail(none.error());
  if (!none->empty()) line.set("tax_rate_id", *none);
  json::Value lines = json::Value::newArray();
  lines.push(line);
  // The reference is what a later search shows as the bill's memo: it keeps the job's tag whole.
  json::Value bill = sobj({{"contact_id", vendor.listID},
                           {"date", job.memberText("txnDate")},
                           {"reference", sageReference(memo, memo)},
                           {"notes", cut(memo, kSageNotes)},
                           {"invoice_lines", lines}});
  if (std::string due = job.memberText("dueDate"); !due.empty()) bill.set("due_date", due);
  // FindBills compares against this member, so a bill sent without it can be found only by its
  // date.
  if (std::string number = job.memberText("refNumber"); !number.empty()) bill.set("vendor_reference", cut(number, kSageRef));
  json::Value body = sobj({{"purchase_invoice", bill}});
  auto got = send("POST", "purchase_invoices", &body);
  if (!got) return fail(got.error());
  if (qs(*got, {"id"}).empty()) return failMsg("Sage Accounting didn't send the bill back");
  return sageBill(*got);
}

Result<std::optional<BillInfo>> SageAcct::GetBill(const std::string& id) {
  auto a = send("GET", "purchase_invoices/" + text::segmentEscape(id), nullptr);
  if (!a) return fail(a.error());
  // An answer that isn't an object means the bill isn't there, not that the request failed. A void
  // bill is still returned, with Open at 0.
  if (!a->isObject()) return std::optional<BillInfo>();
  return std::optional<BillInfo>(sageBill(*a));
}

std::string SageAcct::paymentMethod(const std::string& word) {
  auto rows = all("payment_methods");
  // Any failure gives "", even an offline provider, unlike noTaxRate. The method is only a label
  // on the payment, so the posting goes on without it.
  if (!rows) return "";
  for (const auto& m : *rows) {
    if (text::equalFold(qs(m, {"id"}), word)) return qs(m, {"id"});
  }
  return "";
}

Result<std::string> SageAcct::PayBill(const BillInfo& bill, const json::Value& job, double amount) {
  // The amount comes from the caller, not from the job, and is rounded before it serves as both
  // the total and the allocation.
  amount = dollarsToTheCent(amount);
  std::string kind = job.memberText("kind");
  std::string memo = job.memberText("memo");
  json::Value p = sobj({{"transaction_type_id", "VENDOR_PAYMENT"},
                        {"contact_id", bill.Vendor.listID},
                        {"bank_account_id", job["account"].memberText("listID")},
                        {"date", job.memberText("txnDate")},
                        {"total_amount", amount},
                        {"reference", sageReference(firstNonBlank(job.memberText("refNumber"), memo), memo)},
                        {"allocated_artefacts", sageAllocation(bill.ID, amount)}});
  // "card" looks for CREDIT_DEBIT and "check" for CHECK. Any other kind looks for "", which ends
  // in no method, and the payment is sent without one. The list is read again for each payment.
  std::string method = paymentMethod(kind == "card" ? "CREDIT_DEBIT" : kind == "check" ? "CHECK" : "");
  if (!method.empty()) p.set("payment_method_id", method);
  return postPayment(p);
}

Status SageAcct::readCustomers(ListsOut& l) {
  auto rows = all("contacts", {{"contact_type_id", "CUSTOMER"}, {"attributes", "all"}});
  if (!rows) return fail(rows.error());
  for (const auto& c : *rows) {
    std::string n = firstNonBlank(qs(c, {"name"}), qs(c, {"displayed_as"}));
    json::Value e = sobj({{"listID", qs(c, {"id"})},
                          {"fullName", n},
                          {"name", n},
                          {"companyName", n},
                          {"contact", qs(c, {"main_contact_person", "name"})},
                          {"phone", qs(c, {"main_contact_person", "telephone"})},
                          {"email", firstNonBlank(qs(c, {"email"}), qs(c, {"main_contact_person", "email"}))}});
    // The reverse of the address members sageAddr writes, with Sage's region as the state. A
    // contact without an address gets no billTo at all.
    if (const json::Value& a = c["main_address"]; a.isObject()) {
      e.set("billTo", sobj({{"addr1", qs(a, {"address_line_1"})},
                            {"addr2", qs(a, {"address_line_2"})},
                            {"city", qs(a, {"city"})},
                            {"state", qs(a, {"region"})},
                            {"postalCode", qs(a, {"postal_code"})}}));
    }
    l.Customers.push_back(std::move(e));
  }
  return ok();
}

Status SageAcct::readItems(ListsOut& l) {
  // Starts the account map afresh, so accounts remembered from an earlier read are dropped.
  // Filling it below spares AddInvoice a request for each listed item.
  salesAcc_.emplace();
  // The kind names the collection in the plural and prefixes the listID: product 7 is read from
  // "products" and listed as "product:7", the form kindAndId takes apart. Only active items are
  // listed; itemAccount asks for others one by one.
  for (std::string kind : {"product", "service"}) {
    auto rows = all(kind + "s", {{"active", "true"}, {"attributes", "all"}});
    if (!rows) return fail(rows.error());
    for (const auto& r : *rows) {
      std::string listID = kind + ":" + qs(r, {"id"});
      (*salesAcc_)[listID] = qs(r, {"sales_ledger_account", "id"});
      l.Items.push_back(sobj({{"listID", listID},
                              {"fullName", firstNonBlank(firstNonBlank(qs(r, {"description"}), qs(r, {"item_code"})),
                                                         qs(r, {"displayed_as"}))},
                              {"type", kind == "product" ? "NonInventory" : "Service"}}));
    }
  }
  // Tax rates join the same list as the items, but with their bare id, which AddInvoice later
  // sends as the rate.
  auto rates = all("tax_rates", {{"attributes", "all"}});
  if (!rates) return fail(rates.error());
  for (const auto& r : *rates) {
    // Only an explicit "false" hides a rate; one without the member is kept.
    if (qs(r, {"is_visible"}) == "false") continue;
    l.Items.push_back(sobj({{"listID", qs(r, {"id"})},
                            {"fullName", firstNonBlank(qs(r, {"name"}), qs(r, {"displayed_as"}))},
                            {"type", "SalesTax"},
                            {"taxRate", qf(r, {"percentage"})}}));
    // Saves noTaxRate its own request later. The first visible 0 % rate is kept, and a rate found
    // earlier isn't replaced.
    if (noTax_.empty() && sageZeroRate(r)) noTax_ = qs(r, {"id"});
  }
  return ok();
}

// Except for the payment methods, any list that fails to load fails the whole call, so a caller
// never takes a partial set for the full one.
Result<ListsOut> SageAcct::Lists() {
  ListsOut l;
  if (auto st = readCustomers(l); !st) return fail(st.error());
  if (auto st = readItems(l); !st) return fail(st.error());
  // These two codes are fixed and not read from Sage. "Non" is the exact word AddInvoice compares
  // with a job's customer tax code.
  l.TaxCodes = {sobj({{"listID", "Tax"}, {"name", "Tax"}, {"taxable", true}}),
                sobj({{"listID", "Non"}, {"name", "Non"}, {"taxable", false}})};
  // The methods only name payments; a list that can't be read is left empty.
  if (auto methods = all("payment_methods")) {
    for (const auto& m : *methods) {
      std::string id = qs(m, {"id"});
      l.Methods.push_back(sobj({{"listID", id},
                                {"name", firstNonBlank(qs(m, {"displayed_as"}), id)},
                                {"type", id == "CREDIT_DEBIT" ? "OtherCreditCard" : "Other"}}));
    }
  }
  // These are the accounts a bill's line can be booked to: AddBill sends the listID as
  // `ledger_account_id`. The bank accounts added further down have ids of another collection,
  // which PayBill sends as `bank_account_id`, so the two can't stand in for each other.
  auto ledger = all("ledger_accounts", {{"visible_in", "other_payment"}, {"attributes", "all"}});
  if (!ledger) return fail(ledger.error());
  for (const auto& a : *ledger) {
    auto kind = sageAcctTypes().find(qs(a, {"ledger_account_type", "id"}));
    if (kind == sageAcctTypes().end()) continue;
    l.Accounts.push_back(sobj({{"listID", qs(a, {"id"})},
                               {"fullName", firstNonBlank(qs(a, {"name"}), qs(a, {"displayed_as"}))},
                               {"type", kind->second},
                               {"number", qs(a, {"nominal_code"})}}));
  }
  auto banks = all("bank_accounts", {{"attributes", "all"}});
  if (!banks) return fail(banks.error());
  for (const auto& b : *banks) {
    bool card = qs(b, {"bank_account_type", "id"}) == "CREDIT_CARD";
    json::Value a = sobj({{"listID", qs(b, {"id"})},
                          {"fullName", firstNonBlank(qs(b, {"displayed_as"}), qs(b, {"bank_account_details", "account_name"}))},
                          {"type", card ? "CreditCard" : "Bank"}});
    l.Accounts.push_back(a);
    // A card can pay bills, so it stays among the accounts, but it isn't offered as a place to
    // deposit receipts.
    if (card) continue;
    l.Deposit.push_back(a);
    // The first account that isn't a card becomes the default: a card, then "Current", then
    // "Savings" gives "Current". With cards only, or no accounts, it stays unset.
    if (!l.Undep) l.Undep = QbRef{a.memberText("listID"), a.memberText("fullName")};
  }
  return l;
}

}  // namespace tessary::acctsync
