#pragma once
// Posting the queued jobs of the exchange folder to the connected ledger, never twice: before adding,
// each job looks for what an interrupted attempt may have made, and a job is finished (its result
// written, then its outbox file removed) only in one step.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "accountingsync/source/config.h"
#include "accountingsync/source/ledger.h"
#include "shared/exchange/exchange.h"

namespace tessary::acctsync {

// The pass's counters: only counters that moved are present.
using Counters = std::map<std::string, int>;

// What one pass carries from job to job.
struct PassCtx {
  Acct& acct;
  const exchange::store& x;
  Counters& counts;
  std::string provName;         // the picked provider's display name
  std::optional<QbRef> deposit;  // the deposit account for customer payments
};

// The provider's deposit choice, else items.json's undepositedFunds, else none.
std::optional<QbRef> depositFor(const exchange::store& x, const Config& c);
bool sameCust(const QbRef& a, const QbRef& b);
// Whether memo holds a whole "[WD <id>]" tag other than tag: such a bill belongs to another job.
bool otherTag(const std::string& memo, const std::string& tag);
// Whether a ledger bill (its memo and amount) is the bill job's own, posted by an earlier attempt:
// it carries the job's tag, or it has the job's amount and no other job's tag. A bill number
// doesn't change that: a same-amount bill tagged for another job is never taken.
bool jobsBill(const std::string& memo, double billAmount, const std::string& tag, double jobAmount);
json::Value invRes(const InvInfo& inv, const json::Value& job);
// Writes results/<kind>-<id>.json and, only when that worked, removes the outbox file. A failed
// result write is logged and the job stays queued.
void doneOutbox(const exchange::store& x, std::string_view kind, const std::string& id, const json::Value& result);

// Each posts one job; the error returned is an ErrOffline (stop the pass) or the job's failure.
Status doCustomer(PassCtx& p, const std::string& id);
Status doInvoice(PassCtx& p, const std::string& id);
Status doPayment(PassCtx& p, const std::string& id);
Status doBill(PassCtx& p, const std::string& id);
Status doBillPay(PassCtx& p, const std::string& id);

}  // namespace tessary::acctsync
