/*
 * Turns one work order into the row of its open invoice, or into rows for the payments that came
 * in on it, and writes both as JSON. The caller fills an ArCtx with the day, the key systems, the
 * report entry and the marks for paid and promised; arOpenRow and arReceivedOf then share the
 * steps that fill invoice, customer and terms. Invoice days are held as midnight UTC and amounts
 * as whole cents, so ages and balances compare as plain numbers. arSystemFields has to fill an
 * ArSystem before arCust copies from it.
 */
#include "shared/receivables/ar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "shared/billto/billto.h"
#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/pdftext/pdftext.h"
#include "shared/receivables/arrows.h"
#include "shared/receivables/promise.h"
#include "shared/store/files.h"
#include "shared/store/records.h"

namespace tessary::receivables {
namespace {

// The payment report of the accounting program; empty when missing or unreadable.
json::Value paymentReport(const std::string& dataDir) {
  auto bytes = store::Read(dataDir + "/zuriredu/quickbooks/payments.json");
  if (!bytes) return json::Value::newObject();
  auto v = json::parse(*bytes);
  if (!v || !v->isObject()) return json::Value::newObject();
  return std::move(*v);
}

timefmt::Zone shopZone() { return timefmt::Zone::chicago(); }

// Formats in UTC because arDay puts a day at midnight UTC. In Chicago's zone 2026-03-01T00:00Z
// would print as February 28.
std::string dayText(TimePoint day) { return timefmt::formatDay(day, timefmt::Zone::utc()); }

// Whether the invoice was cancelled: a `void` member with any value but null.
bool voided(const json::Value& inv) {
  const json::Value* v = inv.find("void");
  return v != nullptr && !v->isNull();
}

// The invoice's day in the shop's zone, from its `date` (or, when allowed, the order's `created`).
std::optional<TimePoint> invoiceDay(const json::Value& order, const json::Value& inv, bool orCreated) {
  auto t = timefmt::parseRfc3339(inv["date"].str());
  // Open rows allow the fallback because they need an age; payment rows do without it and leave
  // the date empty.
  if (!t && orCreated) t = timefmt::parseRfc3339(order["created"].str());
  if (!t) return std::nullopt;
  return arDay(*t);
}

// The fields every row of an invoice has, open or paid.
void invoiceFields(ArRow& row, const std::string& id, const json::Value& order, const json::Value& inv) {
  row.id = id;
  row.orderNo = pdftext::pStr(&order, "no");
  row.invoiceNo = pdftext::pStr(&inv, "no");
  row.tech = pdftext::pStr(&inv, "tech");
  row.total = arStoredCents(inv["total"]);
}

void termsFields(ArRow& row, const ArSystem* sys) {
  // Static, so the reference below stays valid after the call. These terms stand in when arCust
  // found no key system.
  static const billto::Terms none = billto::termsOf(json::Value());
  const billto::Terms& t = sys != nullptr ? sys->terms : none;
  row.terms = std::string(t.label);
  row.termsDays = t.days;
}

void addPromise(ArRow& row, const json::Value& p) {
  if (const std::string& date = p["date"].str(); !date.empty()) {
    row.promise = date;
    row.promiseNote = p["note"].str();
    row.promiseBy = p["by"].str();
    row.promiseAt = p["at"].str();
    // Replaces the due date that openRow put here, so this has to run after row.expected is set.
    row.expected = date;
  }
  // Counted even when the promise's date is empty: a promise made and later taken off still gives
  // promiseN 1.
  for (const json::Value& h : p["history"].array()) {
    const std::string& note = h["note"].str();
    if (note.starts_with("Customer promised") || note.starts_with("Promise date moved")) ++row.promiseN;
  }
}

void member(json::Writer& w, std::string_view key, const std::string& v, bool omitEmpty) {
  if (omitEmpty && v.empty()) return;
  w.member(key, v);
}

}  // namespace

const std::vector<ArBucket>& arBuckets() {
  static const std::vector<ArBucket> list = {
      {"current", "Current"}, {"d30", "30-60 days"}, {"d60", "60-90 days"}, {"d90", "90+ days"}};
  return list;
}

// 10823.5 gives 10824 and 0.4 gives 0. The range test is a negated "less than" so that NaN, which
// fails every comparison, also ends at 0 and never reaches llround.
int64_t arStoredCents(const json::Value& v) {
  if (!v.isNumber()) return 0;
  double cents = v.asDouble().value_or(0);
  // Past what a 64-bit count holds is no amount at all.
  if (!(std::fabs(cents) < 9e18)) return 0;
  return static_cast<int64_t>(std::llround(cents));
}

int64_t arReportCents(const json::Value& v) {
  if (!v.isNumber()) return 0;
  return v.dollarsAsCents().value_or(0);
}

// 2026-03-05T05:30Z is still 23:30 on March 4 in Chicago, so it becomes 2026-03-04T00:00Z. Days
// held this way lie exact multiples of 24 hours apart, even across a change to daylight saving
// time.
TimePoint arDay(TimePoint t) {
  timefmt::CivilTime c = timefmt::civil(t, shopZone());
  return timefmt::midnight(c.year, c.month, c.day, timefmt::Zone::utc()).value_or(TimePoint{});
}

std::string arToday() { return dayText(arDay(tessary::now())); }

// Expects s.obj to be set already. The bill-to name is taken only when thirdParty is true;
// otherwise it is emptied, whatever the record holds there.
void arSystemFields(ArSystem& s) {
  const json::Value& sys = s.obj;
  s.customer = sys["customer"].str();
  s.site = sys["site"].str();
  s.billTo = sys["thirdParty"].asBool() ? std::string(text::trimSpace(sys["billTo"]["name"].str())) : "";
  s.terms = billto::termsOf(sys);
}

// Fills the row's customer fields and returns the key system they came from, or null when the
// order's own cust was used. The pointer leads into the systems map, so it is good only while that
// entry stays.
const ArSystem* arCust(ArRow& row, const json::Value& order, const ArSystems& systems) {
  const std::string& sysID = order["systemId"].str();
  if (!sysID.empty()) {
    if (auto it = systems.find(sysID); it != systems.end() && it->second.obj.isObject()) {
      const ArSystem& sys = it->second;
      row.systemId = row.custKey = sysID;
      row.customer = sys.customer;
      row.site = sys.site;
      row.billTo = sys.billTo;
      return &sys;
    }
  }
  const json::Value& cust = order["cust"];
  std::string name(text::trimSpace(cust["name"].str()));
  row.customer = name;
  row.site = cust["site"].str();
  if (!sysID.empty()) {
    // The order names a key system that has no usable record: its id still serves as the key, so
    // such orders stay grouped by system and not by the typed name.
    row.systemId = row.custKey = sysID;
  } else {
    row.custKey = "name:" + text::simpleLower(name);
  }
  // Only the shown name changes. custKey was built before this and stays "name:" for an order with
  // neither system nor name.
  if (name.empty()) row.customer = "(no customer)";
  return nullptr;
}

namespace {

// The open invoice row of the order made into row; false when it has none.
bool openRow(const ArCtx& cx, const std::string& id, const json::Value& order, ArRow& row) {
  const json::Value& inv = order["invoice"];
  if (!inv.isObject() || voided(inv)) return false;
  invoiceFields(row, id, order, inv);
  if (row.total <= 0) return false;
  // A paid record settles the invoice in full, whatever balance the payment report gives.
  if (cx.paidListed) return false;
  row.balance = row.total;
  // An entry that was not a JSON object is passed over, and the invoice then counts as owed in
  // full.
  if (const ArReportEntry* e = cx.reportEntry; e != nullptr && e->object) {
    if (e->status == "paid" || e->status == "voided") return false;
    if (e->status == "partly paid") {
      if (e->balance <= 0) return false;
      // On a 20000 cent invoice a reported balance of 12000 is taken and marks the row part paid;
      // 25000 is more than was billed, so the total stands and partPaid stays false.
      if (e->balance < row.total) row.balance = e->balance, row.partPaid = true;
    }
  }
  auto day = invoiceDay(order, inv, true);
  if (!day) return false;
  auto hours = std::chrono::duration_cast<std::chrono::hours>(cx.today - *day).count();
  // An invoice dated tomorrow would be -1 days old; it counts as 0.
  row.days = std::max<int>(0, static_cast<int>(hours / 24));
  row.bucket = row.days >= 90 ? "d90" : row.days >= 60 ? "d60" : row.days >= 30 ? "d30" : "current";
  row.date = dayText(*day);
  termsFields(row, arCust(row, order, *cx.systems));
  row.due = dayText(*day + std::chrono::days(row.termsDays));
  // The due day itself is not late: on 30 day terms an invoice 30 days old is still in time, one
  // of 31 days is past due.
  row.pastDue = row.days > row.termsDays;
  row.expected = row.due;
  if (cx.withPromises && cx.promiseListed)
    if (auto p = readPromise(std::string(cx.dataDir), id)) addPromise(row, *p);
  return true;
}

}  // namespace

std::optional<ArRow> arOpenRow(const ArCtx& cx, const std::string& id, const json::Value& order) {
  // Made in place and given back as it is: a row moved out of a local of its own costs a move of
  // each of its texts, for every open invoice of a first answer.
  std::optional<ArRow> out(std::in_place);
  if (!openRow(cx, id, order, *out)) out.reset();
  return out;
}

// Expects a day made by arDay, which is why it is read back in UTC. March 5, 2026 gives
// "2024-03-05".
std::string arReceivedStart(TimePoint today) {
  timefmt::CivilTime t = timefmt::civil(today, timefmt::Zone::utc());
  // Two years back; Feb 29 becomes Mar 1 as the calendar carries it.
  auto startDay = timefmt::midnight(t.year - 2, t.month, t.day, timefmt::Zone::utc());
  return startDay ? dayText(*startDay)
                  : dayText(timefmt::midnight(t.year - 2, 3, 1, timefmt::Zone::utc()).value_or(today));
}

std::vector<ArRecv> arReceivedOf(const ArCtx& cx, const std::string& id, const json::Value& order,
                                 const json::Value* paidRec) {
  std::vector<ArRecv> out;
  const ArReportEntry* e = cx.reportEntry;
  // Most orders have neither a paid record nor a payment reported: no row to make.
  if (paidRec == nullptr && (e == nullptr || !e->object || e->status == "voided" || e->payments.empty()))
    return out;
  const json::Value& inv = order["invoice"];
  if (!inv.isObject() || voided(inv)) return out;
  ArRow row;
  invoiceFields(row, id, order, inv);
  if (auto day = invoiceDay(order, inv, false)) row.date = dayText(*day);
  termsFields(row, arCust(row, order, *cx.systems));
  if (paidRec != nullptr) {
    const json::Value& rec = *paidRec;
    const std::string& date = rec["date"].str();
    // Both are "YYYY-MM-DD", so text order is date order. A record without a date sorts before the
    // start and is dropped.
    if (date < cx.receivedStart) return out;
    int64_t amount = arStoredCents(rec["amount"]);
    std::string ref = rec["checkNo"].str();
    if (ref.empty()) ref = rec["confirmNo"].str();
    // A paid record without a positive amount stands for the whole invoice total.
    out.push_back({row, date, amount > 0 ? amount : row.total, std::string(paidMethods(rec["method"].str())), ref});
    // The paid record wins: payments reported for the same invoice are not added, or the money
    // would be counted twice.
    return out;
  }
  for (const ArReportEntry::Pay& pay : e->payments) {
    if (pay.date.empty() || pay.date < cx.receivedStart || pay.amount <= 0) continue;
    out.push_back({row, pay.date, pay.amount, "QuickBooks", pay.ref});
  }
  return out;
}

ArReport arReadReport(const std::string& dataDir) {
  ArReport out;
  json::Value report = paymentReport(dataDir);
  for (const auto& [id, e] : report.object()) {
    // The entry is made even for a malformed value; its object flag then stays false, and openRow
    // and arReceivedOf ignore it.
    ArReportEntry& r = out[id];
    if (!e.isObject()) continue;
    r.object = true;
    r.status = e["status"].str();
    r.balance = arReportCents(e["balance"]);
    for (const json::Value& pay : e["payments"].array()) {
      if (!pay.isObject()) continue;
      // Cuts a timestamp such as "2026-03-05T00:00:00" to its day, so that it compares with
      // receivedStart.
      r.payments.push_back({.date = std::string(text::cutBytes(pay["date"].str(), 10)),
                            .ref = pay["ref"].str(),
                            .amount = arReportCents(pay["amount"])});
    }
  }
  return out;
}

std::string_view paidMethods(std::string_view method) {
  if (method == "check") return "Check";
  if (method == "card") return "Credit card";
  if (method == "cash") return "Cash";
  if (method == "register") return "Register";
  return "Paid";
}

// The caller opens and closes the JSON object, which lets writeArRecv add its own members after
// these.
void writeArRow(json::Writer& w, const ArRow& r, bool withPromises) {
  w.member("id", r.id).member("orderNo", r.orderNo).member("invoiceNo", r.invoiceNo);
  member(w, "systemId", r.systemId, true);
  w.member("customer", r.customer);
  member(w, "site", r.site, true);
  member(w, "billTo", r.billTo, true);
  w.member("custKey", r.custKey).member("date", r.date);
  member(w, "tech", r.tech, true);
  w.member("total", r.total).member("balance", r.balance).member("days", r.days).member("bucket", r.bucket);
  w.member("terms", r.terms).member("termsDays", r.termsDays).member("due", r.due).member("pastDue", r.pastDue);
  if (r.partPaid) w.member("partPaid", true);
  if (!withPromises) return;
  member(w, "promise", r.promise, true);
  member(w, "promiseNote", r.promiseNote, true);
  member(w, "promiseBy", r.promiseBy, true);
  member(w, "promiseAt", r.promiseAt, true);
  if (r.promiseN != 0) w.member("promiseN", r.promiseN);
  w.member("expected", r.expected);
}

// Uses the row's full form, so "expected" is written too, empty here because arReceivedOf does not
// set it.
void writeArRecv(json::Writer& w, const ArRecv& r) {
  writeArRow(w, r.row);
  w.member("paid", r.paid).member("amount", r.amount).member("method", r.method);
  member(w, "ref", r.ref, true);
}

}  // namespace tessary::receivables
