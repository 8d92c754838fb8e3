#pragma once
// The Sage Accounting adapter: the office's jobs posted to one Sage Accounting business through its
// API v3.1 (JSON), and its lists read in the shapes the QuickBooks Desktop side writes. Customers
// and vendors are both contacts told apart by their contact type; a customer's receipt and a
// payment to a vendor are both contact payments told apart by their transaction type.

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accountingsync/source/httpx.h"
#include "accountingsync/source/ledger.h"
#include "accountingsync/source/payref.h"

namespace tessary::acctsync {

// Opens the business of "sageacct"'s token set: the token service's error as it is, and offline
// while the sign-in has no business yet.
Result<std::unique_ptr<Acct>> newSageAcct();
// Registers newSageAcct as the adapter of "sageacct" and sagePickBusiness as its sign-in look-up.
void registerSageAcct();
// Right after signing in: the set saved, then the lead business the sign-in allowed (the last one
// marked lead, else the first).
Status sagePickBusiness(TokenSet& t);

// Sage's own error text: each `$message` with its " (source)", joined by "; "; "" when the answer
// is not a list of errors.
std::string sageErr(int status, const std::string& body);

class SageAcct final : public Acct {
 public:
  using Query = std::map<std::string, std::string>;
  SageAcct(std::string business, std::string bizName);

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

  // Every entry of a collection, 200 a page, asked for by page number (the answer's next address is
  // never followed); any failure drops the pages read. At most 499 pages; a longer list is cut and
  // the log says so.
  Result<std::vector<json::Value>> all(const std::string& collection, Query q = {});
  // The sales ledger account of an item ("product:<id>" or "service:<id>"), asked once per adapter;
  // "" when it has none or can't be read, except that an offline provider stops the pass.
  Result<std::string> itemAccount(const std::string& listID);
  // The first 0 % tax rate, kept once found; "" (asked again next time) when there is none or the
  // rates can't be read, except that an offline provider stops the pass.
  Result<std::string> noTaxRate();

 private:
  // The answer to one request under the base; null on a 404 or an empty answer.
  Result<json::Value> send(const std::string& method, const std::string& path, const json::Value* body);
  Result<std::optional<QbRef>> findContact(const std::string& name, const std::string& type);
  Result<QbRef> addContact(const std::string& type, const std::string& name, const std::string& person,
                           const std::string& phone, const std::string& email, const json::Value& address);
  Result<std::string> postPayment(const json::Value& payment);
  // The id of the payment method whose id is word (any case); "" when none or unreadable.
  std::string paymentMethod(const std::string& word);
  Status readCustomers(ListsOut& l);
  Status readItems(ListsOut& l);

  ApiCaller api_;
  std::string business_, bizName_, base_;
  std::optional<std::map<std::string, std::string>> salesAcc_;
  std::string noTax_;
};

// Shared by both halves of the adapter.
inline constexpr std::size_t kSageName = 100, kSageNotes = 2000, kSageDesc = 4000;
json::Value sobj(std::initializer_list<std::pair<const char*, json::Value>> members);
// The first of a and b that isn't blank, unchanged; "" when both are.
std::string firstNonBlank(const std::string& a, const std::string& b);
// A Sage address from an exchange-folder addr; null when it is missing or all five parts are empty.
json::Value sageAddr(const json::Value& a);
// text within the reference limit, keeping whole the job's "[WD ...]" reference that memo holds.
std::string sageReference(const std::string& text, const std::string& memo);
// A tax rate whose percentage reads as 0.
bool sageZeroRate(const json::Value& rate);
// A payment's one allocation: the amount to the invoice or bill.
json::Value sageAllocation(const std::string& artefact, double amount);
// Readers of Sage's sales and purchase invoices.
InvInfo sageInvoice(const json::Value& v);
BillInfo sageBill(const json::Value& v);

}  // namespace tessary::acctsync
