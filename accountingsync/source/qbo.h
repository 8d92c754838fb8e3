#pragma once
// The QuickBooks Online adapter: the office's jobs posted through its accounting API (version 3,
// JSON), and its lists read in the shapes the QuickBooks Desktop side writes.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "accountingsync/source/httpx.h"
#include "accountingsync/source/ledger.h"

namespace tessary::acctsync {

// Opens the connected company ("qbo"'s token set): the token service's error as it is.
Result<std::unique_ptr<Acct>> newQBO();
// Registers newQBO as the adapter of "qbo".
void registerQBO();

// QuickBooks Online's own error text in an answer ("" when it has none).
std::string qboErr(int status, const std::string& body);
// Readers along a path of member names: text (numbers in their shortest general form, flags as
// "true"/"false"), and numbers (text read as a decimal; 0 otherwise).
std::string qs(const json::Value& v, std::initializer_list<std::string_view> path);
double qf(const json::Value& v, std::initializer_list<std::string_view> path);
// The same number; none when the member is missing or no number.
std::optional<double> qnum(const json::Value& v, std::initializer_list<std::string_view> path);
// A text value of a query condition, quoted: backslashes doubled, then each quote escaped.
std::string quoted(std::string_view s);

class QboAcct final : public Acct {
 public:
  QboAcct(std::string realm, bool sandbox);

  Result<BillInfo> AddBill(const json::Value& bill, const QbRef& vendor, const std::string& memo) override;
  Result<QbRef> AddCustomer(const json::Value& customer) override;
  Result<InvInfo> AddInvoice(const json::Value& invoice) override;
  Result<std::string> AddPayment(const QbRef& customer, const InvInfo& inv, const json::Value& payment,
                                 const std::optional<QbRef>& deposit) override;
  Result<QbRef> AddVendor(const json::Value& vendor) override;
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

  // Every matching row, paged by 1,000.
  Result<std::vector<json::Value>> query(const std::string& entity, const std::string& cond);
  const std::string& base() const { return base_; }

 private:
  std::string url(std::string_view resource) const;
  Result<json::Value> send(const std::string& method, std::string_view resource, const json::Value* body);
  // One record by id: none on 404, on an answer without it, or on "not found" (fault 610).
  Result<std::optional<json::Value>> getOne(const std::string& entity, std::string_view path, const std::string& id);
  Result<std::optional<QbRef>> findByName(const std::string& entity, const std::string& name);
  // The linked payments of the given kinds, each with its id and memo read from the payment.
  Result<std::vector<LinkedPay>> linked(const json::Value& doc, std::initializer_list<std::string_view> kinds,
                                        std::string_view payPath, const std::string& payEntity);
  Result<InvInfo> invoiceOf(const json::Value& inv);
  Result<BillInfo> billOf(const json::Value& bill);

  ApiCaller api_;
  std::string realm_, base_;
};

// Each row read by read (a member returning Result<T>); the first failure fails all.
template <class T, class Read>
Result<std::vector<T>> readEach(const Result<std::vector<json::Value>>& rows, Read read) {
  if (!rows) return fail(rows.error());
  std::vector<T> out;
  for (const auto& r : *rows) {
    auto one = read(r);
    if (!one) return fail(one.error());
    out.push_back(std::move(*one));
  }
  return out;
}
// The record, when there is one, read by read.
template <class T, class Read>
Result<std::optional<T>> readIf(const Result<std::optional<json::Value>>& v, Read read) {
  if (!v) return fail(v.error());
  if (!*v) return std::optional<T>();
  auto one = read(**v);
  if (!one) return fail(one.error());
  return std::optional<T>(std::move(*one));
}

// Shared by both halves of the adapter.
std::string segment(std::string_view s);             // one escaped path segment
json::Value refValue(std::string_view id);           // {"value": id}
// A QuickBooks Online address from an exchange-folder addr; null when all five are empty.
json::Value qboAddr(const json::Value& a);

}  // namespace tessary::acctsync
