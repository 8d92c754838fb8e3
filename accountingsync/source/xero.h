#pragma once
// The Xero adapter: the office's jobs posted to one Xero organisation through its accounting API
// 2.0 (JSON), and its lists read in the shapes the QuickBooks Desktop side writes. Customers and
// vendors are both Xero contacts; sales invoices ("ACCREC") and bills ("ACCPAY") are both invoices.

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accountingsync/source/httpx.h"
#include "accountingsync/source/ledger.h"

namespace tessary::acctsync {

// Opens the organisation of "xero"'s token set: the token service's error as it is, and offline
// while the sign-in has no organisation yet.
Result<std::unique_ptr<Acct>> newXero();
// Registers newXero as the adapter of "xero" and xeroPickTenant as its sign-in look-up.
void registerXero();
// Right after signing in: the set saved, then the first organisation the sign-in allowed.
Status xeroPickTenant(TokenSet& t);

// Xero's own error text: the validation messages joined by "; ", else Detail, else Message.
std::string xeroErr(int status, const std::string& body);
// A Xero date (/Date(ms+zone)/ or text beginning with the day) as year-month-day.
std::string xdate(std::string_view s);
// A text value of a `where` filter in double quotes: backslashes doubled, then quotes escaped.
std::string xeroQuoted(std::string_view s);

class XeroAcct final : public Acct {
 public:
  XeroAcct(std::string tenant, std::string tenantName);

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

  // The tax type of untaxed sales lines: the first active 0 % revenue rate, else "NONE" (also when
  // the rates can't be read), asked once per adapter.
  std::string exemptType();
  // The code of a Xero account id ("" when unknown), the accounts read once when still unknown.
  std::string accountCode(const std::string& accountID);

 private:
  using Query = std::map<std::string, std::string>;
  Result<json::Value> send(const std::string& method, const std::string& segment, const Query& q,
                           const json::Value* body);
  // The first record of list in the answer to posting one record in a list of that name.
  Result<json::Value> postOne(const std::string& method, const std::string& list, const json::Value& record);
  Result<std::vector<json::Value>> getInvoices(const Query& q);
  Result<std::optional<QbRef>> findContact(const std::string& name);
  Result<QbRef> addContact(const json::Value& contact);
  Result<std::string> payment(const std::string& invoiceID, const std::optional<QbRef>& account,
                              const std::string& day, const std::string& ref, double amount);
  Status readCustomers(ListsOut& l);

  ApiCaller api_;
  std::string tenant_, tenantNm_, base_;
  std::optional<std::map<std::string, std::string>> acctCode_;
  std::string exempt_;
};

// Shared by both halves of the adapter.
json::Value xobj(std::initializer_list<std::pair<const char*, json::Value>> members);
json::Value xlist(json::Value one);
// The records of a list member of an answer, objects only.
std::vector<json::Value> records(const json::Value& answer, std::string_view list);
// A one-address list ("POBOX") from an exchange-folder addr; null when all five parts are empty.
json::Value xeroAddr(const json::Value& a);
inline constexpr const char* kXeroOpen = "DRAFT,SUBMITTED,AUTHORISED,PAID";

// Readers of Xero's invoice objects (sales invoices and bills).
InvInfo xeroInvoice(const json::Value& v);
BillInfo xeroBill(const json::Value& v);

}  // namespace tessary::acctsync
