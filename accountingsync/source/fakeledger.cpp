/*
 * Answers ledger operations from one shared FakeBook, which a test scripts beforehand and reads
 * afterwards. fakeBookFrom turns JSON into the book, and FakeLedger works on it through a shared
 * pointer, so several ledgers on one book see the same records. Each operation that returns a
 * Result first passes through gate, which logs it and may fail it before any record changes. Adds
 * append to the book, payments lower balances, and lookups hand back copies. Nothing is locked
 * here, so threads must take turns.
 */
#include "accountingsync/source/fakeledger.h"

#include <algorithm>

namespace tessary::acctsync {

// Counts failed calls too, since gate logs an operation before it decides whether to fail it.
int FakeBook::count(const std::string& op) const { return static_cast<int>(std::count(calls.begin(), calls.end(), op)); }

FakeBook fakeBookFrom(const json::Value& script) {
  FakeBook b;
  b.customers = eachOf<QbRef>(script["customers"], refFrom);
  b.vendors = eachOf<QbRef>(script["vendors"], refFrom);
  b.invoices = eachOf<InvInfo>(script["invoices"], invFrom);
  b.bills = eachOf<BillInfo>(script["bills"], billFrom);
  b.lists = listsFrom(script["lists"]);
  // Without a whole number here offlineAt keeps its 0, which no call can match because gate counts
  // from 1.
  if (auto n = script["offlineAt"].asInt()) b.offlineAt = static_cast<int>(*n);
  b.totalOver = numberOf(script, "totalOver");
  if (script["fails"].isObject()) {
    for (const auto& [k, v] : script["fails"].object()) b.fails[k] = v.str();
  }
  return b;
}

// The hook runs first, so the call is not yet in calls when onCall looks. The log then grows even
// for a call that fails, and its length is the call's number: with offlineAt 3 the third call is
// offline and the fourth goes through again. Offline wins over fails, whose entries stay and fail
// their operation each time.
Status FakeLedger::gate(const std::string& op) {
  if (b_->onCall) b_->onCall(op);
  b_->calls.push_back(op);
  if (static_cast<int>(b_->calls.size()) == b_->offlineAt) {
    return fail(Error::wrap(op, Error(ErrOffline, "QuickBooks Online can't be reached")));
  }
  if (auto it = b_->fails.find(op); it != b_->fails.end()) return failMsg(it->second);
  return {};
}

Result<BillInfo> FakeLedger::AddBill(const json::Value& bill, const QbRef& vendor, const std::string& memo) {
  if (auto g = gate("AddBill"); !g) return fail(g.error());
  BillInfo b;
  // Scripted records count toward the number, so a book that starts with two bills gives the next
  // one bill3.
  b.ID = "bill" + std::to_string(b_->bills.size() + 1);
  b.RefNumber = bill.memberText("refNumber");
  b.Date = bill.memberText("txnDate");
  b.Vendor = vendor;
  b.Amount = numberOf(bill, "amount");
  b.Open = b.Amount;
  b.Memo = memo;
  b_->bills.push_back(b);
  return b;
}

Result<QbRef> FakeLedger::AddCustomer(const json::Value& customer) {
  if (auto g = gate("AddCustomer"); !g) return fail(g.error());
  QbRef r{"cust" + std::to_string(b_->customers.size() + 1), customer.memberText("name")};
  b_->customers.push_back(r);
  return r;
}

Result<InvInfo> FakeLedger::AddInvoice(const json::Value& invoice) {
  if (auto g = gate("AddInvoice"); !g) return fail(g.error());
  InvInfo i;
  i.ID = "inv" + std::to_string(b_->invoices.size() + 1);
  i.RefNumber = invoice.memberText("refNumber");
  i.Date = invoice.memberText("txnDate");
  i.Customer = refFrom(invoice["customer"]);
  i.Subtotal = numberOf(invoice, "subtotal");
  i.Tax = numberOf(invoice, "tax");
  // totalOver makes the ledger disagree with the caller's sum: a total of 108 with totalOver 0.01
  // is stored as 108.01, and the balance starts from that figure too.
  i.Total = numberOf(invoice, "total") + b_->totalOver;
  i.Balance = i.Total;
  b_->invoices.push_back(i);
  return i;
}

Result<std::string> FakeLedger::AddPayment(const QbRef&, const InvInfo& inv, const json::Value& payment,
                                           const std::optional<QbRef>&) {
  if (auto g = gate("AddPayment"); !g) return fail(g.error());
  double amount = numberOf(payment, "amount");
  b_->paid.push_back(amount);
  // paid is shared with PayBill, so the numbers run on across both: a first payment is pay1 and a
  // bill payment after it bpay2.
  std::string id = "pay" + std::to_string(b_->paid.size());
  for (auto& i : b_->invoices) {
    if (i.ID == inv.ID) {
      // A balance that is not set stays unset, and an overpayment takes it below zero.
      if (i.Balance) *i.Balance -= amount;
      i.Payments.push_back({"Payment", amount, payment.memberText("txnDate"), id, id, payment.memberText("memo")});
    }
  }
  return id;
}

Result<QbRef> FakeLedger::AddVendor(const json::Value& vendor) {
  if (auto g = gate("AddVendor"); !g) return fail(g.error());
  QbRef r{"vend" + std::to_string(b_->vendors.size() + 1), vendor.memberText("name")};
  b_->vendors.push_back(r);
  return r;
}

void FakeLedger::Close() { ++b_->closes; }

Result<std::pair<std::string, std::string>> FakeLedger::Company() {
  if (auto g = gate("Company"); !g) return fail(g.error());
  return std::pair<std::string, std::string>{"Fake Locks Inc", "QuickBooks Online"};
}

Result<std::vector<BillInfo>> FakeLedger::FindBills(const QbRef& vendor, const std::string& refNumber,
                                                    const std::string& date) {
  if (auto g = gate("FindBills"); !g) return fail(g.error());
  std::vector<BillInfo> out;
  for (const auto& b : b_->bills) {
    if (b.Vendor.listID != vendor.listID) continue;
    // A reference number decides alone when there is one; the date counts only without it.
    if (refNumber.empty() ? b.Date == date : b.RefNumber == refNumber) out.push_back(b);
  }
  return out;
}

Result<std::optional<QbRef>> FakeLedger::FindCustomer(const std::string& name) {
  if (auto g = gate("FindCustomer"); !g) return fail(g.error());
  for (const auto& c : b_->customers) {
    if (c.fullName == name) return std::optional<QbRef>(c);
  }
  // No match is a success holding an empty optional, so callers can tell it from a failed call.
  return std::optional<QbRef>();
}

Result<std::vector<InvInfo>> FakeLedger::FindInvoices(const std::string& refNumber) {
  if (auto g = gate("FindInvoices"); !g) return fail(g.error());
  std::vector<InvInfo> out;
  for (const auto& i : b_->invoices) {
    if (i.RefNumber == refNumber) out.push_back(i);
  }
  return out;
}

Result<std::optional<QbRef>> FakeLedger::FindVendor(const std::string& name) {
  if (auto g = gate("FindVendor"); !g) return fail(g.error());
  for (const auto& v : b_->vendors) {
    if (v.fullName == name) return std::optional<QbRef>(v);
  }
  return std::optional<QbRef>();
}

Result<std::optional<BillInfo>> FakeLedger::GetBill(const std::string& id) {
  if (auto g = gate("GetBill"); !g) return fail(g.error());
  for (const auto& b : b_->bills) {
    if (b.ID == id) return std::optional<BillInfo>(b);
  }
  return std::optional<BillInfo>();
}

Result<std::optional<InvInfo>> FakeLedger::GetInvoice(const std::string& id) {
  if (auto g = gate("GetInvoice"); !g) return fail(g.error());
  for (const auto& i : b_->invoices) {
    if (i.ID == id) return std::optional<InvInfo>(i);
  }
  return std::optional<InvInfo>();
}

Result<ListsOut> FakeLedger::Lists() {
  if (auto g = gate("Lists"); !g) return fail(g.error());
  return b_->lists;
}

Result<std::string> FakeLedger::PayBill(const BillInfo& bill, const json::Value& billPay, double amount) {
  if (auto g = gate("PayBill"); !g) return fail(g.error());
  b_->paid.push_back(amount);
  std::string id = "bpay" + std::to_string(b_->paid.size());
  for (auto& b : b_->bills) {
    if (b.ID == bill.ID) {
      if (b.Open) *b.Open -= amount;
      b.Payments.push_back({"BillPaymentCheck", amount, billPay.memberText("txnDate"), id, id, billPay.memberText("memo")});
    }
  }
  return id;
}

}  // namespace tessary::acctsync
