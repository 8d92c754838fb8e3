#pragma once
// One work order's receivables rows, from what the rest of the book gives for it: how the kept
// book (arbook.cpp) makes the rows of an order changed since it last looked.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/billto/billto.h"
#include "shared/core/clock.h"
#include "shared/json/json.h"
#include "shared/receivables/ar.h"

namespace tessary::receivables {

// A key-system record: its object, or null when it doesn't read as one; with what each row of
// its invoices shows of it, worked out once when it is read (by arSystemFields) instead of looked
// up in the record for every row.
struct ArSystem {
  std::string rev;
  json::Value obj;
  std::string customer, site;
  std::string billTo;  // the name of the third party it is billed to; "" when none
  billto::Terms terms;
};
// Sets the fields a row shows from obj.
void arSystemFields(ArSystem& sys);
using ArSystems = std::map<std::string, ArSystem, std::less<>>;

// One invoice's entry in the accounting program's payment report, amounts in cents.
struct ArReportEntry {
  bool object = false;
  std::string status;
  int64_t balance = 0;
  struct Pay {
    std::string date, ref;  // date cut to its day
    int64_t amount = 0;
    bool operator==(const Pay&) const = default;
  };
  std::vector<Pay> payments;
  bool operator==(const ArReportEntry&) const = default;
};
using ArReport = std::map<std::string, ArReportEntry, std::less<>>;
// The report as it is now; empty when missing or unreadable.
ArReport arReadReport(const std::string& dataDir);

// What one order's rows are made against.
// Made for each order a refresh looks at: views of what the refresh holds, copied nowhere.
struct ArCtx {
  std::string_view dataDir;
  bool withPromises = true;
  TimePoint today{};               // arDay of now
  std::string_view receivedStart;  // the first day of the payments shown
  const ArSystems* systems = nullptr;
  const ArReportEntry* reportEntry = nullptr;  // the order's, or null
  bool paidListed = false;                     // a paid record file is there
  bool promiseListed = false;                  // a promise file is there
};

// Fills the customer fields of the row; the order's key system, or null.
const ArSystem* arCust(ArRow& row, const json::Value& order, const ArSystems& systems);

// The order's open invoice row, or none.
std::optional<ArRow> arOpenRow(const ArCtx& cx, const std::string& id, const json::Value& order);
// The order's payments received; paidRec its paid record when that reads as an object.
std::vector<ArRecv> arReceivedOf(const ArCtx& cx, const std::string& id, const json::Value& order,
                                 const json::Value* paidRec);
// The open invoices in aging order, of the customer custKey alone when not null.
ArList arRowsOf(const std::string& dataDir, bool withPromises, const std::string* custKey);

// The first day of the payments shown on the day today.
std::string arReceivedStart(TimePoint today);

}  // namespace tessary::receivables
