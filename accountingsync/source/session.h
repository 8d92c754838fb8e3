#pragma once
// A QuickBooks Desktop session: the steps planned at a Web Connector sign-in, handed out one request
// at a time, with the after-work that writes results and the status when the session ends.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accountingsync/source/xmlnode.h"
#include "shared/core/clock.h"
#include "shared/exchange/exchange.h"

namespace tessary::acctsync {

struct step {
  std::string name;                  // for the log: "customer check c7"
  std::function<std::string()> build;  // the whole request document; "" when there is nothing to ask
  std::function<Status(const std::vector<rs>&)> handle;
  std::function<void()> after;  // once, when the session ends (may be empty)
};
using Steps = std::vector<step>;

struct session {
  std::string ticket;
  exchange::store st;
  Steps steps;
  size_t i = 0;
  std::string lastErr;
  std::optional<TimePoint> started;
  std::map<std::string, int> stats;
  std::string company, product, file;
  bool finished = false;
  bool noStore = false;  // a placeholder for an unreachable data folder: hands out and writes nothing

  // The next request; "" when no step is left that has one.
  std::string next();
  // The answer to the request that is out; an unreadable one keeps the position.
  Status receive(std::string_view response);
  int percent() const;
  void count(const std::string& name) { ++stats[name]; }
  // Ends the session once: the after-work, the pending counts, the status and the log line.
  void finish(const std::string& err, const std::string& hint);
};

// "map[a:1 b:2]"
std::string statsText(const std::map<std::string, int>& stats);

// The session whose call is being served (set only under the Web Connector lock), and counting on
// it when there is one.
session*& curSession();
void countCurrent(const std::string& name);

// The step families a plan is made of.
using JobSteps = std::function<Steps(const exchange::store&, const std::string& id)>;
using FolderSteps = std::function<Steps(const exchange::store&)>;
struct Families {
  JobSteps customer, invoice, payment, bill, billPay;
  std::function<bool(const exchange::store&, const std::string& id)> billPayReady;
  FolderSteps paymentCheck, list, billCheck;
};
Families defaultFamilies();

// Customers, invoices, payments, bills, bill payments (those whose bill is posted or in this same
// session), then the due checks and the list read.
Steps plan(const exchange::store& x, bool force, const Families& fam = defaultFamilies());

// The families posted through QuickBooks Desktop.
Steps customerSteps(const exchange::store& x, const std::string& id);
Steps listSteps(const exchange::store& x);
// Invoices with the payment taken with them, later payments, the payment check, bills, bill
// payments and the bill check.
Steps invoiceSteps(const exchange::store& x, const std::string& id);
Steps paymentSteps(const exchange::store& x, const std::string& id);
Steps paymentCheckSteps(const exchange::store& x);
Steps billSteps(const exchange::store& x, const std::string& id);
Steps billPaySteps(const exchange::store& x, const std::string& id);
bool billPayReady(const exchange::store& x, const std::string& id);
Steps billCheckSteps(const exchange::store& x);

}  // namespace tessary::acctsync
