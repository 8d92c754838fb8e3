#pragma once
// The accounting exchange folder (<data folder>/zuriredu/quickbooks): the only channel between the
// office programs, which queue jobs and requests, and the accounting sync program, which posts the
// jobs and writes results, its status and copies of the ledger's lists. Every access goes through
// the data store, so the folder works the same on a plain data folder and in the shop's database.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/store/fs.h"

namespace tessary::exchange {

// The job kinds, each the prefix of its file names ("<kind>-<id>.json").
inline constexpr std::string_view kCustomer = "customer";
inline constexpr std::string_view kInvoice = "invoice";
inline constexpr std::string_view kPayment = "payment";
inline constexpr std::string_view kBill = "bill";
inline constexpr std::string_view kBillPay = "billpay";

// The request names: their presence is the request.
inline constexpr std::string_view kSyncNow = "sync-now";
inline constexpr std::string_view kRefreshLists = "refresh-lists";

// The exchange folder's path for a data folder.
std::string folderOf(const std::string& dataDir);

// The folder handle. Paths given to it are relative to dir ("status.json", "outbox/bill-7.json").
struct store {
  std::string dir;

  // Whether the folder can be reached now: the data folder's move note, else the sentence for an
  // unreachable database or data folder. The exchange folder itself need not exist yet.
  Status ok() const;
  // The file decoded into target; false for a missing file, a read error and bad JSON alike.
  bool read(std::string_view path, json::Value& target) const;
  // The value as JSON indented by two blanks (object keys sorted), replacing the file at once
  // through a temporary file tagged "dozezi"; the parent folder is made first.
  Status write(std::string_view path, const json::Value& value) const;
  // The ids of the kind's jobs, oldest first. Temporary files and folders are never taken, and the
  // hyphen belongs to the prefix, so "billpay-" files are no "bill" jobs.
  std::vector<std::string> outbox(std::string_view kind) const;
  // True when the outbox holds a job file of any kind.
  bool anyWork() const;
  bool request(std::string_view name) const;
  // Removes the request; a failure is not reported.
  void clearRequest(std::string_view name) const;
  // Under the file's store lock, reads status.json (only a missing file counts as empty), lets
  // change set its keys and writes it back. A file that can't be read is left alone and the error returned; one that doesn't decode
  // is kept aside as "status.json.bad-<time>" before it is rewritten with the change's keys.
  Status status(const std::function<void(json::Value&)>& change) const;
  // The store's listing of a folder below dir.
  Result<std::vector<tessary::store::DirEntry>> dReadDir(std::string_view path) const;
  bool exists(std::string_view path) const;

  std::string path(std::string_view rel) const;
};

// Whole cents as an exact number of dollars: the money of every job file.
json::Value qbDollars(int64_t cents);

// The current moment in UTC as RFC 3339 text with whole seconds ("2025-03-04T15:06:07Z").
std::string nowISO();

// True when the status key is missing, not a text, not an RFC 3339 moment, or more than limit past.
bool olderThan(const store& s, std::string_view key, std::chrono::seconds limit);

// The office side. A job is queued under its final name at once (written aside, then renamed), after
// the result of an earlier run of the same job is removed.
Status queueJob(const store& s, std::string_view kind, std::string_view id, const json::Value& job);
// Takes a job that is still waiting back out of the outbox; a job that is gone already is no error.
Status takeBack(const store& s, std::string_view kind, std::string_view id);
// Puts a request file holding the current moment.
Status putRequest(const store& s, std::string_view name);

}  // namespace tessary::exchange

namespace tessary::exchange {

// The accounting software the shop uses, from the exchange folder's status file: a known provider
// key ("qbd", "qbo", "xero", "sageacct", "sage50"), else "qbd" once the sync program has checked in,
// else "". A check-in counts only as non-empty text; a missing or damaged file gives "".
std::string acctProvider(const std::string& dataDir);
// The display name of a provider key ("QuickBooks" for "qbd"); "your accounting software" for "".
std::string acctDisplayName(std::string_view provider);
// The name the dispatch program's messages use: a known provider's display name, "QuickBooks" when
// no provider is named but the sync program has checked in, else "your accounting software" (an
// unknown provider code included). The two member names are matched in any letter case.
std::string officeAcctName(const std::string& dataDir);

}  // namespace tessary::exchange
