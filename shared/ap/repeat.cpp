#include "shared/ap/repeat.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "shared/ap/apqb.h"
#include "shared/records/recordfile.h"
#include "shared/store/coll.h"
#include "shared/store/listing.h"
#include "shared/store/records.h"
#include "shared/store/watch.h"

namespace tessary::ap {
namespace {

using std::chrono::sys_days;

constexpr int kMaxPerSeries = 120;
constexpr std::size_t kMaxIDLen = 51;

std::string_view seriesKey(const ApBill& b) { return b.series.empty() ? b.id : b.series; }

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

int apMakeRepeats(const std::string& dataDir) {
  int tried = 0;
  std::lock_guard hold(apMu());
  auto listed = apListBills(dataDir);
  if (!listed) return tried;
  const std::vector<ApBill>& all = (*listed)->bills;
  // Only a series with a repeating bill in it can make any; its newest bill says whether it does.
  std::set<std::string_view> repeating;
  for (const auto& b : all)
    if (!b.repeat.empty()) repeating.insert(seriesKey(b));
  std::map<std::string, const ApBill*> newest;
  for (const auto& b : all) {
    if (repeating.empty() || !repeating.contains(seriesKey(b))) continue;
    const ApBill*& n = newest[std::string(seriesKey(b))];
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
      if (apIDOK(id)) {
        auto made = store::Insert(dataDir, store::Bills, id, records::qEncode(json::Value::raw(encodeBill(n))));
        // A bill there already is no work left; a write that failed is, for the next list.
        if (made || !made.error().is(ErrExists)) ++tried;
        if (made) apQBAutoPost(dataDir, n, "repeating bill");
      }
      day = next;
    }
  }
  return tried;
}

int apAutoDrafts(const std::string& dataDir) {
  int tried = 0;
  std::lock_guard hold(apMu());
  const sys_days today = apToday();
  auto listed = apListBills(dataDir);
  if (!listed) return tried;
  for (const auto& seen : (*listed)->bills) {
    if (!seen.autoDraft || seen.void_ || seen.paid) continue;
    auto due = apDueOf(seen);
    if (!due || *due > today) continue;
    ++tried;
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
  return tried;
}

namespace {

// One bill's row; infos the posting states.
std::string rowOf(const ApBill& b, sys_days today, const std::map<std::string, ApQBInfo>& infos) {
  json::Writer w;
  w.reserve(2048);  // a row's usual size, written without growing
  w.beginObject();
  writeBillMembers(w, b, false);
  const Term& t = termOf(b.terms);
  auto date = apDay(b.date);
  auto due = date ? apDueOf(b) : std::nullopt;
  long days = date && *date < today ? (today - *date).count() : 0;
  w.member("termsLabel", t.label).member("termsDays", t.days);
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
  return w.take();
}

// A row's place in the list: its bill's date, then its id, then the number of the read it is from
// (two files may hold bills of one id), written so that their byte order is that order: each text
// with its zero bytes doubled as 0 0xff and ended by 0 0, then the read in 16 hex digits.
void appendKeyPart(std::string& out, std::string_view s) {
  for (char c : s) {
    out += c;
    if (c == '\0') out += '\xff';
  }
  out.append(2, '\0');
}
std::string rowKey(const ApBill& b, uint64_t read) {
  std::string k;
  k.reserve(b.date.size() + b.id.size() + 20);
  appendKeyPart(k, b.date);
  appendKeyPart(k, b.id);
  for (int shift = 60; shift >= 0; shift -= 4) k += "0123456789abcdef"[(read >> shift) & 15];
  return k;
}
bool keyBefore(std::string_view a, std::string_view b) { return a < b; }

// The revision a row stands for: the read of its bill and, where it has one, its posting state as
// written.
std::string rowRev(uint64_t read, const ApBill& b, const std::map<std::string, ApQBInfo>& infos) {
  std::string rev = std::to_string(read) + "-0";
  if (auto it = infos.find(b.id); it != infos.end()) {
    json::Writer w;
    it->second.write(w);
    rev += ' ' + w.take();
  }
  return rev;
}

// The rows made last, for the next list to take the unchanged ones from: of one data folder, one
// day (a new day changes every row) and one reading of the posting states. By the place of each
// bill in the list of bills: the read it is from and its row's key. A bill read again (or a place
// that holds another bill now) is the one row taken out and put in again.
struct LastRows {
  std::mutex mu;
  std::string dataDir, asOf;
  std::shared_ptr<const std::map<std::string, ApQBInfo>> infos;
  web::SealedList list;  // by key
  std::vector<uint64_t> reads;
  std::vector<std::string> keys;
};
LastRows& lastRows() {
  static auto* l = new LastRows;  // used until the process ends
  return *l;
}

// More places changed than this and the rows are matched whole (as after a bill taken out, which
// moves every place after it).
constexpr size_t kMaxPatched = 64;

}  // namespace

std::string ApRows::rowsJSON() const {
  std::string out = "[";
  for (const web::Segment& s : rows) s.body->appendRange(out, s.offset, s.len);
  return out + "]";
}

Result<ApRows> apRows(const std::string& dataDir) {
  int tried = apMakeRepeats(dataDir);
  tried += apAutoDrafts(dataDir);
  {
    std::lock_guard hold(apMu());
    if (auto listed = apListBills(dataDir)) tried += apQBApplyPaid(dataDir, (*listed)->bills);
  }
  ApRows out;
  out.settled = tried == 0;
  // The posting states and the bills as of one look at the folders' changes.
  store::OneLook once;
  auto infos = apQBInfos(dataDir);
  const sys_days today = apToday();
  auto listed = apListBills(dataDir);
  if (!listed) return fail(listed.error());
  out.asOf = apDayText(today);
  out.all = *listed;
  const std::vector<ApBill>& bills = out.all->bills;
  const std::vector<uint64_t>& reads = out.all->reads;
  LastRows& last = lastRows();
  std::lock_guard hold(last.mu);
  if (last.dataDir != dataDir || last.asOf != out.asOf) {
    last.list = web::SealedList{};
    last.dataDir = dataDir;
    last.asOf = out.asOf;
    last.reads.clear();
    last.keys.clear();
  }
  // The places whose bill is not the one the rows were made from.
  std::vector<size_t> moved;
  const size_t common = std::min(reads.size(), last.reads.size());
  for (size_t k = 0; k < common && moved.size() <= kMaxPatched; ++k)
    if (reads[k] != last.reads[k]) moved.push_back(k);
  const size_t longer = std::max(reads.size(), last.reads.size());
  if (last.infos == infos && !last.reads.empty() && moved.size() + (longer - common) <= kMaxPatched) {
    for (size_t k = common; k < longer; ++k) moved.push_back(k);
    // A bill that only changed places (one before it came or went) keeps its row.
    std::vector<std::string> was, is;
    for (size_t k : moved) {
      if (k < last.keys.size()) was.push_back(std::move(last.keys[k]));
      if (k < bills.size()) is.push_back(rowKey(bills[k], reads[k]));
    }
    std::vector<web::SealedList::Change> gone, now;
    std::deque<std::string> held;  // the texts the changes name
    for (const std::string& key : was)
      if (std::find(is.begin(), is.end(), key) == is.end()) gone.push_back({key, std::nullopt});
    last.keys.resize(bills.size());
    size_t i = 0;
    for (size_t k : moved) {
      if (k >= bills.size()) continue;
      std::string& key = last.keys[k] = std::move(is[i++]);
      if (std::find(was.begin(), was.end(), key) != was.end()) continue;
      held.push_back(rowRev(reads[k], bills[k], *infos));
      std::string_view rev = held.back();
      held.push_back(rowOf(bills[k], today, *infos));
      now.push_back({key, web::SealedList::Item{key, rev, held.back()}});
    }
    last.reads = reads;
    // Every row out first: the others stay in order, and rows go back in by it.
    gone.insert(gone.end(), now.begin(), now.end());
    out.rows = *last.list.patch(gone, keyBefore, ',');
    return out;
  }
  // Matched whole: the rows in key order, each made again only when its revision moved.
  std::vector<std::string> keys(bills.size()), revs(bills.size());
  std::vector<size_t> sorted(bills.size());
  for (size_t k = 0; k < bills.size(); ++k) {
    keys[k] = rowKey(bills[k], reads[k]);
    revs[k] = rowRev(reads[k], bills[k], *infos);
    sorted[k] = k;
  }
  std::sort(sorted.begin(), sorted.end(), [&](size_t x, size_t y) { return keys[x] < keys[y]; });
  std::vector<web::SealedList::Item> items(sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) items[i] = {keys[sorted[i]], revs[sorted[i]], {}};
  out.rows = *last.list.update(items, ',', [&](size_t i, std::string& to) {
    to += rowOf(bills[sorted[i]], today, *infos);
    return true;
  });
  last.infos = infos;
  last.reads = reads;
  last.keys = std::move(keys);
  return out;
}

}  // namespace tessary::ap
