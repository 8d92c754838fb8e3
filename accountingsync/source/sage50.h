#pragma once
// The Sage 50 adapter: every ledger operation is one exchange with the Sage 50 helper program
// beside this one, over its standard input and output (one JSON request line out, one answer line
// back), under time limits so that a helper that hangs never holds the pass.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "accountingsync/source/ledger.h"
#include "shared/platform/process.h"

namespace tessary::acctsync {

// The helper's file beside the program.
inline constexpr const char* kSage50Helper = "Tessary_Sage50_Helper";
std::string sage50HelperPath();

// How long an answer (its request's writing included) and the helper's own end may take.
struct Sage50Limits {
  std::chrono::milliseconds answer = std::chrono::minutes(5);
  std::chrono::milliseconds close = std::chrono::seconds(15);
};
// Tests shorten them; nullopt restores the standard ones.
void setSage50LimitsForTest(std::optional<Sage50Limits> l);

class Sage50Acct final : public Acct {
 public:
  Sage50Acct(std::unique_ptr<platform::PipedChild> child, std::string company);
  ~Sage50Acct() override { Close(); }

  // One exchange: the request line {args, op}, then exactly one answer line. out (when given)
  // takes the answer's data when it isn't null.
  Status ask(const std::string& op, const json::Value& args, json::Value* out);
  // A reference, none when the answer has none (null, or neither field set).
  Result<std::optional<QbRef>> refOrNil(const std::string& op, const json::Value& args);
  // The running helper's process id (-1 when none).
  pid_t helperPid() const;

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
  std::mutex mu_;
  std::unique_ptr<platform::PipedChild> child_;
  std::string co_;
};

// The helper started, and opened on the company when one is given ("open"); stopped on failure.
Result<std::unique_ptr<Sage50Acct>> startSage50(const std::string& company);
// The settings' company opened; a blank one is offline and starts nothing.
Result<std::unique_ptr<Acct>> newSage50(const Config& c);
// Registers newSage50 as the adapter of "sage50".
void registerSage50();

}  // namespace tessary::acctsync
