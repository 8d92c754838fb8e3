#include "shared/ap/repeat.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "shared/ap/apqb.h"
#include "shared/records/recordfile.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::ap {
namespace {

using std::chrono::sys_days;

constexpr int kMaxPerSeries = 120;
constexpr std::size_t kMaxIDLen = 51;

std::string seriesKey(const ApBill& b) { return b.series.empty() ? b.id : b.series; }

sys_days onAnchor(std::chrono::year_month ym, unsigned anchor) {
  auto last = static_cast<unsigned>(std::chrono::year_month_day_last(ym.year(), std::chrono::month_day_last(ym.month())).day());
  return sys_days(ym / std::chrono::day(std::min(anchor, last)));
}

}  // namespace

std::optional<sys_days> apNext(sys_days day, std::string_view repeat, unsigned anchor) {
  std::chrono::year_month_day ymd(day);
  if (repeat == "weekly") return day + std::chrono::days(7);
  if (repeat == "monthly") return onAnchor(std::chrono::year_month(ymd.year(), ymd.month()) + std::chrono::months(1), anchor);
  if (repeat == "yearly") return onAnchor(std::chrono::year_month(ymd.year() + std::chrono::years(1), ymd.month()), anchor);
  return std::nullopt;
}

unsigned apSeriesAnchor(const std::vector<ApBill>& bills, const std::string& key) {
  const ApBill* first = nullptr;
  for (const auto& b : bills) {
    if ((b.series == key || b.id == key) && (first == nullptr || b.date < first->date)) first = &b;
  }
  if (first == nullptr) return 1;
  auto d = apDay(first->date);
  return d ? static_cast<unsigned>(std::chrono::year_month_day(*d).day()) : 1;
}

void apMakeRepeats(const std::string& dataDir) {
  std::lock_guard hold(apMu());
  auto listed = apListBills(dataDir);
  if (!listed) return;
  const std::vector<ApBill>& all = (*listed)->bills;
  std::map<std::string, const ApBill*> newest;
  for (const auto& b : all) {
    const ApBill*& n = newest[seriesKey(b)];
    if (n == nullptr || b.date > n->date || (b.date == n->date && b.id > n->id)) n = &b;
  }
  // A series with a bill that can't be read may have stopped or moved on there: it waits.
  std::set<std::string, std::less<>> held;
  for (const auto& t : (*listed)->unreadable) held.insert(apIdSeries(t.id));
  const sys_days today = apToday();
  for (const auto& [key, last] : newest) {
    if (held.contains(key)) continue;
    auto day = apDay(last->date);
    if (!day || last->repeat.empty() || apLabel(apRepeats(), last->repeat) == last->repeat) continue;
    const unsigned anchor = apSeriesAnchor(all, key);
    const std::string label = lowerASCII(apLabel(apRepeats(), last->repeat));
    for (int i = 0; i < kMaxPerSeries; ++i) {
      auto next = apNext(*day, last->repeat, anchor);
      if (!next || *next > today) break;
      const std::string id = key + "-" + apDayText(*next);
      if (id.size() > kMaxIDLen) break;
      ApBill n;
      n.id = id;
      n.vendorId = last->vendorId;
      n.vendor = last->vendor;
      n.terms = last->terms;
      n.amount = last->amount;
      n.category = last->category;
      n.memo = last->memo;
      n.payUrl = last->payUrl;
      n.autoDraft = last->autoDraft;
      if (!apField()) {
        n.payFrom = last->payFrom;
        n.payFromJSON = last->payFromJSON;
        n.payFromRead = last->payFromRead;
      }
      n.repeat = last->repeat;
      n.date = apDayText(*next);
      n.series = key;
      n.created = apNowUTC();
      n.history.push_back({n.created, "repeating bill", "Made from the " + label + " bill (" + last->date + ")"});
      // Created only while the id is free, so two programs listing at once never double a bill.
      if (apIDOK(id) && store::Insert(dataDir, store::Bills, id, records::qEncode(json::Value::raw(encodeBill(n))))) {
        apQBAutoPost(dataDir, n, "repeating bill");
      }
      day = next;
    }
  }
}

void apAutoDrafts(const std::string& dataDir) {
  std::lock_guard hold(apMu());
  const sys_days today = apToday();
  auto listed = apListBills(dataDir);
  if (!listed) return;
  for (const auto& seen : (*listed)->bills) {
    if (!seen.autoDraft || seen.void_ || seen.paid) continue;
    auto due = apDueOf(seen);
    if (!due || *due > today) continue;
    auto cur = apReadRev(dataDir, seen.id);
    if (!cur || cur->bill.void_ || cur->bill.paid || !cur->bill.autoDraft) continue;
    ApBill b = cur->bill;
    const std::string at = apNowUTC();
    b.paid = ApPaid{.date = apDayText(*due), .method = "auto", .by = "auto draft", .at = at};
    b.history.push_back({at, "auto draft", "Paid by auto draft on the due date (" + apDayText(*due) + ")"});
    // A lost write is skipped: the next list pays it.
    auto put = apPutIf(dataDir, b, cur->rev);
    if (!put) continue;
    if (std::string note = apQBPaid(dataDir, b); !note.empty()) {
      b.history.push_back({apNowUTC(), "QuickBooks", note});
      (void)apPutIf(dataDir, b, *put);
    }
  }
}

namespace {

// One bill's row; infos the posting states.
std::string rowOf(const ApBill& bill, sys_days today, const std::map<std::string, ApQBInfo>& infos) {
  ApBill b = bill;
  b.history.clear();
  std::string row = encodeBill(b);
  row.pop_back();
  const Term& t = termOf(b.terms);
  auto date = apDay(b.date);
  auto due = date ? apDueOf(b) : std::nullopt;
  long days = date && *date < today ? (today - *date).count() : 0;
  json::Writer w;
  w.beginObject().member("termsLabel", t.label).member("termsDays", t.days);
  w.member("due", due ? apDayText(*due) : "").member("days", static_cast<int64_t>(days));
  w.member("bucket", days >= 90 ? "d90" : days >= 60 ? "d60" : days >= 30 ? "d30" : "current");
  w.member("pastDue", !b.void_ && !b.paid && due && *due < today);
  if (auto it = infos.find(b.id); it != infos.end()) {
    ApQBInfo info = it->second;
    if (info.state == "posted" && info.qbAmount) {
      auto cents = info.qbAmount->dollarsAsCents();
      // Half a cent or more apart: the decimal value rounded to cents differs.
      info.differs = !cents || *cents != b.amount;
    }
    w.key("qb");
    info.write(w);
  }
  w.endObject();
  std::string extra = w.take();
  return row + "," + extra.substr(1);
}

// The rows' text made last, with what it was made from: the same bills (the very list the
// kept bills gave), day and posting states give it again.
struct LastRows {
  std::mutex mu;
  std::string dataDir, asOf, infos, rows;
  std::shared_ptr<const ApAll> all;
};
LastRows& lastRows() {
  static LastRows l;
  return l;
}

}  // namespace

Result<ApRows> apRows(const std::string& dataDir) {
  apMakeRepeats(dataDir);
  apAutoDrafts(dataDir);
  {
    std::lock_guard hold(apMu());
    if (auto listed = apListBills(dataDir)) apQBApplyPaid(dataDir, (*listed)->bills);
  }
  auto infos = apQBInfos(dataDir);
  const sys_days today = apToday();
  auto listed = apListBills(dataDir);
  if (!listed) return fail(listed.error());
  ApRows out;
  out.asOf = apDayText(today);
  out.all = *listed;
  json::Writer seen;
  seen.beginObject();
  for (const auto& [id, info] : infos) {
    seen.key(id);
    info.write(seen);
  }
  std::string infosText = seen.endObject().take();
  LastRows& last = lastRows();
  std::lock_guard hold(last.mu);
  if (last.all == out.all && last.dataDir == dataDir && last.asOf == out.asOf && last.infos == infosText) {
    out.rowsJSON = last.rows;
    return out;
  }
  std::vector<const ApBill*> sorted;
  sorted.reserve(out.all->bills.size());
  for (const auto& b : out.all->bills) sorted.push_back(&b);
  std::sort(sorted.begin(), sorted.end(),
            [](const ApBill* a, const ApBill* b) { return a->date != b->date ? a->date < b->date : a->id < b->id; });
  std::string rows = "[";
  for (const ApBill* b : sorted) {
    if (rows.size() > 1) rows += ",";
    rows += rowOf(*b, today, infos);
  }
  rows += "]";
  out.rowsJSON = rows;
  last.dataDir = dataDir;
  last.asOf = out.asOf;
  last.infos = std::move(infosText);
  last.all = out.all;
  last.rows = std::move(rows);
  return out;
}

}  // namespace tessary::ap
