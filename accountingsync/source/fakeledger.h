#pragma once
// A ledger in memory for the tests: customers, invoices, bills, vendors and lists, with a plain
// error scripted per operation and an offline error at a chosen call.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "accountingsync/source/ledger.h"

namespace tessary::acctsync {

struct FakeBook {
  std::vector<QbRef> customers, vendors;
  std::vector<InvInfo> invoices;
  std::vector<BillInfo> bills;
  ListsOut lists;
  int offlineAt = 0;                         // the call (counted from 1) that finds the ledger offline
  std::map<std::string, std::string> fails;  // operation -> plain error text
  std::vector<std::string> calls;            // operations in call order
  std::vector<double> paid;                  // amounts of AddPayment and PayBill
  double totalOver = 0;                      // what the ledger adds to a new invoice's total (its own tax sums)
  std::function<void(const std::string&)> onCall;  // told of each operation before it runs
  int closes = 0;
  int count(const std::string& op) const;
};
// Each entry of a JSON list, read with from; none when it isn't a list.
template <class T, class F>
std::vector<T> eachOf(const json::Value& list, F from) {
  std::vector<T> out;
  if (list.isArray()) {
    for (const auto& e : list.array()) out.push_back(from(e));
  }
  return out;
}

// A book from its script: customers, vendors, invoices, bills, lists, offlineAt, fails, totalOver.
FakeBook fakeBookFrom(const json::Value& script);

class FakeLedger final : public Acct {
 public:
  explicit FakeLedger(std::shared_ptr<FakeBook> book) : b_(std::move(book)) {}
  Result<BillInfo> AddBill(const json::Value& bill, const QbRef& vendor, const std::string& memo) override;
  Result<QbRef> AddCustomer(const json::Value& customer) override;
  Result<InvInfo> AddInvoice(const json::Value& invoice) override;
  Result<std::string> AddPayment(const QbRef& customer, const InvInfo& inv, const json::Value& payment,
                                 const std::optional<QbRef>& deposit) override;
  Result<QbRef> AddVendor(const json::Value& vendor) override;
  void Close() override;
  Result<std::pair<std::string, std::string>> Company() override;
  Result<std::vector<BillInfo>> FindBills(const QbRef& vendor, const std::string& refNumber,
                                          const std::string& date) override;
  Result<std::optional<QbRef>> FindCustomer(const std::string& name) override;
  Result<std::vector<InvInfo>> FindInvoices(const std::string& refNumber) override;
  Result<std::optional<QbRef>> FindVendor(const std::string& name) override;
  Result<std::optional<BillInfo>> GetBill(const std::string& id) override;
  Result<std::optional<InvInfo>> GetInvoice(const std::string& id) override;
  Result<ListsOut> Lists() override;
  Result<std::string> PayBill(const BillInfo& bill, const json::Value& billPay, double amount) override;

 private:
  Status gate(const std::string& op);
  std::shared_ptr<FakeBook> b_;
};

}  // namespace tessary::acctsync
