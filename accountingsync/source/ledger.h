#pragma once
// The connected ledger as the direct pass drives it: the records the ledgers answer in, with the
// JSON form the Sage 50 helper also answers in, the offline error kind, and the money rules the
// pass and the checks share.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accountingsync/source/config.h"
#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::acctsync {

// The ledger's side can't be reached (its service, the network, the Sage 50 helper). Found bare or
// wrapped, it stops a pass and leaves the queue untouched; any other error fails only the job.
extern const ErrorKind ErrOffline;
bool isOffline(const Error& e);

struct LinkedPay {
  std::string Type;
  double Amount = 0;
  std::string Date;
  std::string Ref;
  std::string ID;    // the payment's ledger id
  std::string Memo;  // where a payment posted here carries its job's reference (payref.h)
};

struct InvInfo {
  std::string ID, RefNumber, Date;
  QbRef Customer;
  double Subtotal = 0, Tax = 0, Total = 0;
  // What is still owed; none when the ledger's answer didn't say, which is never "nothing owed".
  std::optional<double> Balance;
  bool Voided = false;
  std::string Memo;
  std::vector<LinkedPay> Payments;
};

struct BillInfo {
  std::string ID, RefNumber, Date;
  QbRef Vendor;
  double Amount = 0;
  std::optional<double> Open;  // what is still open; none when the ledger's answer didn't say
  std::string Memo;
  bool Voided = false;
  std::vector<LinkedPay> Payments;
};

// The ledger's lists; entries are JSON objects with the exchange folder's keys.
struct ListsOut {
  std::vector<json::Value> Customers, Items, TaxCodes, Methods, Accounts, Deposit;
  std::optional<QbRef> Undep;
};

// JSON forms: every key always written.
json::Value refJson(const QbRef& r);
QbRef refFrom(const json::Value& v);
json::Value toJson(const LinkedPay& p);
json::Value toJson(const InvInfo& i);
json::Value toJson(const BillInfo& b);
json::Value toJson(const ListsOut& l);
InvInfo invFrom(const json::Value& v);
BillInfo billFrom(const json::Value& v);
ListsOut listsFrom(const json::Value& v);

// The word naming how a payment (outPayment JSON) was paid, with its reference: "Credit card 4411".
std::string methodWord(const json::Value& payment);

// Half-cent money rules: equal within 0.005, more only beyond it, nothing owed under it.
bool moneyEq(double a, double b);
bool moneyMore(double a, double b);
bool nothingOwed(double balance);
// Dollars to the cent, halves away from zero, worked from the decimal text so 0.285 gives 0.29.
double dollarsToTheCent(double v);

// To 5 decimals (tax rates in percent), halves away from zero, on the decimal text.
double round5(double v);

// A member as a number; 0 when it is missing or not a number.
double numberOf(const json::Value& v, std::string_view key);

// An exchange-folder addr (addr1, addr2, city, state, postalCode) under a ledger's five names, in
// that order, each part as it stands; null when it is missing or all five parts are empty.
json::Value addrAs(const json::Value& a, const std::array<const char*, 5>& names);

// A connected ledger. Jobs are passed as their exchange-folder JSON. Every call may fail with an
// ErrOffline (bare or wrapped) or a plain error whose message is a whole sentence.
class Acct {
 public:
  virtual ~Acct() = default;
  virtual Result<BillInfo> AddBill(const json::Value& bill, const QbRef& vendor, const std::string& memo) = 0;
  virtual Result<QbRef> AddCustomer(const json::Value& customer) = 0;
  virtual Result<InvInfo> AddInvoice(const json::Value& invoice) = 0;
  virtual Result<std::string> AddPayment(const QbRef& customer, const InvInfo& inv, const json::Value& payment,
                                         const std::optional<QbRef>& deposit) = 0;
  virtual Result<QbRef> AddVendor(const json::Value& vendor) = 0;
  // Ends the connection; called once at the end of every pass that opened one.
  virtual void Close() {}
  // The company name and the product name.
  virtual Result<std::pair<std::string, std::string>> Company() = 0;
  virtual Result<std::vector<BillInfo>> FindBills(const QbRef& vendor, const std::string& refNumber,
                                                  const std::string& date) = 0;
  virtual Result<std::optional<QbRef>> FindCustomer(const std::string& name) = 0;
  virtual Result<std::vector<InvInfo>> FindInvoices(const std::string& refNumber) = 0;
  virtual Result<std::optional<QbRef>> FindVendor(const std::string& name) = 0;
  // None, without error, when the ledger no longer has it.
  virtual Result<std::optional<BillInfo>> GetBill(const std::string& id) = 0;
  virtual Result<std::optional<InvInfo>> GetInvoice(const std::string& id) = 0;
  virtual Result<ListsOut> Lists() = 0;
  virtual Result<std::string> PayBill(const BillInfo& bill, const json::Value& billPay, double amount) = 0;
};

}  // namespace tessary::acctsync
