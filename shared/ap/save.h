#pragma once
// Saving and changing bills. Every write uses the revision it read, so a second program changing
// the same bill meanwhile is never written over: the change is read and applied again.

#include <functional>
#include <optional>
#include <string>

#include "shared/ap/bill.h"
#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::ap {

// The save and action request as the app sends it.
struct ApIn {
  std::string id;
  std::optional<ApPayAcct> payFrom;
  std::string orderId, orderNo, job, receipt, vendorId, vendor, billNo, date, terms, dueDate, scan;
  int64_t amount = 0;
  std::string po, category, memo, repeat, payUrl;
  bool autoDraft = false, dupOk = false;
  std::string by, method, ref, note, reason, name;
};
// The request body: unknown keys ignored; a member of the wrong type is an error.
Result<ApIn> decodeApIn(const json::Value& v);

// A refusal because the bill looks like one on file; its text is the sentence alone.
extern const ErrorKind ErrDuplicate;

struct ApSaved {
  ApBill bill;
  std::string seriesError;  // set when other bills of its series couldn't all be changed
};
// Enters a new bill or changes one on file. `in.by` is who acts.
Result<ApSaved> apSave(const std::string& dataDir, const ApIn& in);

// What a change does to the bill: the history note, or the refusal.
using ApChangeFn = std::function<Result<std::string>(ApBill&)>;
// After the write, for the posting hooks: a note added to the history entry, or "".
using ApAfterFn = std::function<std::string(const ApBill&)>;
// Reads, changes and writes one bill under apMu, again on a lost race (4 tries).
Result<ApBill> apChange(const std::string& dataDir, const std::string& id, const std::string& by,
                        const ApChangeFn& change, const ApAfterFn& after = {});

Result<ApBill> apMarkPaid(const std::string& dataDir, const ApIn& in);
Result<ApBill> apTakeOff(const std::string& dataDir, const ApIn& in);
Result<ApBill> apVoid(const std::string& dataDir, const ApIn& in);

inline constexpr const char* kApBusy = "This is being saved on another computer right now. Try again in a moment.";

}  // namespace tessary::ap
