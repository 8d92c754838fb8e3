#pragma once
// After posting, a pass looks back: how much of each posted invoice and bill is paid
// (payments.json, billpays.json), and fresh copies of the ledger's lists (customers.json,
// items.json) for the office's mappings.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "accountingsync/source/posting.h"

namespace tessary::acctsync {

struct Checked {
  std::map<std::string, std::string> ids;  // job id -> ledger id, of the jobs to look at now
  std::vector<std::string> order;          // those job ids in the results folder's listing order
  json::Value file;                        // the check file's content (an object)
  bool unreadable = false;                 // the check file is there but couldn't be read
};
// The posted jobs of kind to check, leaving out entries settled (paid, voided, missing) less than a
// week ago. A check file that doesn't decode is kept aside as "<name>.bad-<time>".
Checked postedIDs(const exchange::store& x, std::string_view kind, std::string_view checkFile);
std::vector<std::string> sortedKeys(const std::map<std::string, std::string>& m);

json::Value invStatusMap(const InvInfo& inv);
// The linked payments as a status entry lists them: type, amount (its absolute value), date, ref.
json::Value payEntries(const std::vector<LinkedPay>& pays);
json::Value billStatusMap(const BillInfo& bill);

Status checkInvoices(Acct& a, const exchange::store& x, Counters& counts);
Status checkBills(Acct& a, const exchange::store& x);
// customers.json and items.json from the lists, then (only when both were written) lastListRefresh,
// the refresh request's removal and listsRefreshed. emptyNull: an empty list is written as null.
bool writeLists(const exchange::store& x, const ListsOut& lists, Counters& counts, const Config& c, bool emptyNull);
Status refreshLists(Acct& a, const exchange::store& x, Counters& counts, const Config& c);

}  // namespace tessary::acctsync
