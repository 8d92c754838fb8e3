#pragma once
// Receivables: which invoices are still owed, by whom and for how long, the payments that came
// in, and the customer's promise to pay. Nothing of its own is stored but the promises; every
// answer is worked out from the work orders, the paid records and the accounting program's
// payment report, each row again only when one of the files it comes from changed. The dispatch,
// field and key shop programs build it in.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/clock.h"
#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/store/coll.h"
#include "shared/web/sealed.h"

namespace tessary::receivables {

// One open invoice. Money in cents, days as "YYYY-MM-DD".
struct ArRow {
  std::string id, orderNo, invoiceNo, systemId, customer, site, billTo, custKey, date, tech;
  int64_t total = 0, balance = 0;
  int days = 0;
  std::string bucket, terms;
  int termsDays = 0;
  std::string due;
  bool pastDue = false, partPaid = false;
  std::string promise, promiseNote, promiseBy, promiseAt;
  int promiseN = 0;
  std::string expected;
};

// One payment that came in, with the invoice it paid.
struct ArRecv {
  ArRow row;
  std::string paid;
  int64_t amount = 0;
  std::string method, ref;
};

struct ArBucket {
  std::string_view key, label;
};
const std::vector<ArBucket>& arBuckets();

// The calendar day of t in the zone, as midnight UTC of that day (two days differ by whole days).
TimePoint arDay(TimePoint t);

struct ArList {
  std::vector<ArRow> rows;
  std::string asOf;  // today in the shop's zone
};
// The open invoices, oldest first. withPromises false leaves the promise fields out.
ArList arBuild(const std::string& dataDir, bool withPromises = true);
// The payments of the last two years, by day paid.
std::vector<ArRecv> arReceived(const std::string& dataDir);

// The /api/ar answer: the open invoices (of the key system sys, else of the customer named name
// when not empty), the buckets and, for the whole list in the full form, the payments received.
// keyShop gives the key shop's shorter form (no promises, no payments). Kept while none of the
// folders it is made from changed; rows are made again only for the records that did.
// newline: a line break after the document.
std::shared_ptr<const web::SegmentedBody> arAnswer(const std::string& dataDir, bool keyShop, std::string_view sys,
                                                   std::string_view name, bool newline);

// How a paid record's method is shown ("Paid" for one not in the table).
std::string_view paidMethods(std::string_view method);

// The JSON of a row, members in their fixed order, empty optional ones left out. Without promises
// the row ends at partPaid (the key shop's form).
void writeArRow(json::Writer& w, const ArRow& row, bool withPromises = true);
void writeArRecv(json::Writer& w, const ArRecv& r);

// Money comes in two units here. The shop's own records (an invoice's total, a paid record's
// amount) hold cents; the accounting program's payment report holds dollars. Both readers give
// cents and 0 for a non-number.
// Stored cents, rounded half away from zero as the paid record and the pay link round them.
int64_t arStoredCents(const json::Value& v);
// Report dollars as cents, rounded half away from zero on the decimal value.
int64_t arReportCents(const json::Value& v);

// The shop's today as "YYYY-MM-DD" (America/Chicago, else the local zone).
std::string arToday();

}  // namespace tessary::receivables
