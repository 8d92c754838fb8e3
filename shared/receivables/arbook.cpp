// The receivables book as the screens poll it: each work order's rows kept as JSON text with the
// revisions of the files they were made from (the order, its paid record and promise, its key
// system, its entry in the payment report), made again only for the orders where one of those
// moved, and the whole answer kept until one of the folders changes. Order records themselves
// are not kept: a row that must be made again reads its order afresh.

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "shared/core/timefmt.h"
#include "shared/receivables/ar.h"
#include "shared/receivables/arrows.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/kept.h"
#include "shared/store/listing.h"
#include "shared/store/records.h"

namespace tessary::receivables {
namespace {

// A listed revision, kept in place ("" when there is no file).
struct Rev {
  std::array<char, 44> b{};
  uint8_t n = 0;
  std::string_view view() const { return {b.data(), n}; }
  void set(std::string_view r) {
    n = static_cast<uint8_t>(std::min(r.size(), b.size()));
    std::memcpy(b.data(), r.data(), n);
  }
  // A revision too long to keep never compares equal: its row is made every time.
  bool is(std::string_view r) const { return r.size() <= b.size() && view() == r; }
};

struct Received {
  std::string paid, invoiceNo, text;
};

struct Entry {
  // What the rows were made from.
  Rev order, paid, promise, sys;
  std::string sysId;  // the order's key system
  uint64_t reportVer = 0;
  // The open row, when there is one.
  bool open = false;
  std::string date, invoiceNo, custKey, text;
  std::vector<Received> received;
  bool resort = false;  // to be placed again among the open rows
};
using Entries = std::map<std::string, Entry, std::less<>>;
using Node = const Entries::value_type;

struct Reported {
  uint64_t ver = 0;
  ArReportEntry e;
};

struct Book {
  std::mutex mu;
  bool withPromises = true;
  std::string asOf;
  Entries entries;
  std::vector<Node*> open;  // the open rows, oldest first
  ArSystems systems;
  std::string reportRev;
  std::map<std::string, Reported, std::less<>> report;
  uint64_t lastVer = 0;
};

std::shared_ptr<Book> bookOf(const std::string& dataDir, bool withPromises) {
  static std::mutex mu;
  static auto* books = new std::unordered_map<std::string, std::shared_ptr<Book>>;  // used until the process ends
  std::string key = dataDir + (withPromises ? '\1' : '\0');
  std::lock_guard g(mu);
  // Books of earlier data folders are not kept for ever.
  if (books->size() >= 8 && !books->contains(key)) books->clear();
  auto& b = (*books)[key];
  if (!b) {
    b = std::make_shared<Book>();
    b->withPromises = withPromises;
  }
  return b;
}

bool agingBefore(Node* a, Node* b) {
  return std::tie(a->second.date, a->second.invoiceNo, a->first) < std::tie(b->second.date, b->second.invoiceNo, b->first);
}

std::optional<json::Value> readObject(const std::string& dataDir, const store::Coll& c, const std::string& id) {
  auto got = store::GetRev(dataDir, c, id);
  if (!got) return std::nullopt;
  auto v = json::parse(got->first);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

class Refresh {
 public:
  Refresh(Book& b, const std::string& dataDir) : b_(b), dataDir_(dataDir) {}

  // Brings the book up to the files as they are now.
  void run() {
    today_ = arDay(tessary::now());
    std::string asOf = timefmt::formatDay(today_, timefmt::Zone::utc());
    bool all = asOf != b_.asOf;  // ages and the payments shown move with the day
    b_.asOf = asOf;
    start_ = arReceivedStart(today_);
    systems();
    report();
    auto orders = store::RevList(dataDir_, store::Orders);
    auto paid = store::RevList(dataDir_, store::Paid);
    auto promises = store::RevList(dataDir_, store::Promises);
    auto p = paid->begin(), q = promises->begin();
    auto e = b_.entries.begin();
    std::vector<Entries::iterator> gone;
    for (const store::IdRev& o : *orders) {
      while (e != b_.entries.end() && e->first < o.id) gone.push_back(e++);
      if (e == b_.entries.end() || e->first != o.id) e = b_.entries.emplace_hint(e, o.id, Entry{});
      std::string_view paidRev = matching(p, *paid, o.id), promiseRev = matching(q, *promises, o.id);
      Entry& en = e->second;
      const Reported* rep = reported(o.id);
      bool changed = all || !en.order.is(o.revText()) || !en.paid.is(paidRev) || !en.promise.is(promiseRev) ||
                     !en.sys.is(sysRev(en.sysId)) || en.reportVer != (rep != nullptr ? rep->ver : 0);
      if (changed) make(*e, o.revText(), paidRev, promiseRev, rep);
      ++e;
    }
    while (e != b_.entries.end()) gone.push_back(e++);
    for (auto& g : gone) g->second.resort = true, g->second.open = false;
    place();
    for (auto& g : gone) b_.entries.erase(g);
  }

  TimePoint today() const { return today_; }

  ArCtx ctx(const std::string& id) const {
    ArCtx cx;
    cx.dataDir = dataDir_;
    cx.withPromises = b_.withPromises;
    cx.today = today_;
    cx.receivedStart = start_;
    cx.systems = &b_.systems;
    const Reported* rep = reported(id);
    cx.reportEntry = rep != nullptr ? &rep->e : nullptr;
    if (auto it = b_.entries.find(id); it != b_.entries.end()) {
      cx.paidListed = it->second.paid.n > 0;
      cx.promiseListed = it->second.promise.n > 0;
    }
    return cx;
  }

 private:
  // The revision of the listed file with this id, moving the cursor past it; "" when none.
  static std::string_view matching(std::vector<store::IdRev>::const_iterator& at,
                                   const std::vector<store::IdRev>& list, const std::string& id) {
    while (at != list.end() && at->id < id) ++at;
    if (at != list.end() && at->id == id) return (at++)->revText();
    return {};
  }

  std::string_view sysRev(const std::string& id) const {
    if (id.empty()) return {};
    auto it = b_.systems.find(id);
    return it == b_.systems.end() ? std::string_view() : std::string_view(it->second.rev);
  }

  const Reported* reported(std::string_view id) const {
    if (b_.report.empty()) return nullptr;
    auto it = b_.report.find(id);
    return it == b_.report.end() ? nullptr : &it->second;
  }

  void systems() {
    auto list = store::RevList(dataDir_, store::Systems);
    ArSystems now;
    for (const store::IdRev& s : *list) {
      auto it = b_.systems.find(s.id);
      if (it != b_.systems.end() && it->second.rev == s.revText()) {
        now.insert(b_.systems.extract(it));
        continue;
      }
      ArSystem& sys = now[s.id];
      sys.rev = s.revText();
      if (auto v = readObject(dataDir_, store::Systems, s.id)) sys.obj = std::move(*v);
    }
    b_.systems = std::move(now);
  }

  void report() {
    std::string rev = store::Rev(dataDir_ + "/zuriredu/quickbooks/payments.json");
    if (!rev.empty() && rev == b_.reportRev) return;
    ArReport now = rev.empty() ? ArReport{} : arReadReport(dataDir_);
    std::map<std::string, Reported, std::less<>> out;
    for (auto& [id, e] : now) {
      auto it = b_.report.find(id);
      // An entry as it was keeps its number: its rows are not made again.
      uint64_t ver = it != b_.report.end() && it->second.e == e ? it->second.ver : ++b_.lastVer;
      out.emplace(id, Reported{ver, std::move(e)});
    }
    b_.report = std::move(out);
    b_.reportRev = rev;
  }

  void make(Entries::value_type& node, std::string_view orderRev, std::string_view paidRev,
            std::string_view promiseRev, const Reported* rep) {
    const std::string& id = node.first;
    Entry& en = node.second;
    bool wasOpen = en.open;
    std::string wasDate = en.date, wasNo = en.invoiceNo;
    en.order.set(orderRev);
    en.paid.set(paidRev);
    en.promise.set(promiseRev);
    en.reportVer = rep != nullptr ? rep->ver : 0;
    en.open = false;
    en.received.clear();
    en.sysId.clear();
    // Read after its revision was taken: what is read is at least as new.
    auto order = readObject(dataDir_, store::Orders, id);
    if (order) en.sysId = (*order)["systemId"].str();
    en.sys.set(sysRev(en.sysId));
    if (order) {
      ArCtx cx = ctx(id);
      if (auto row = arOpenRow(cx, id, *order)) {
        json::Writer w;
        w.beginObject();
        writeArRow(w, *row, b_.withPromises);
        w.endObject();
        en.open = true;
        en.text = w.take();
        en.date = std::move(row->date);
        en.invoiceNo = std::move(row->invoiceNo);
        en.custKey = std::move(row->custKey);
      }
      // The key shop's form shows no payments.
      if (b_.withPromises) {
        std::optional<json::Value> paidRec;
        if (!paidRev.empty()) paidRec = readObject(dataDir_, store::Paid, id);
        for (ArRecv& r : arReceivedOf(cx, id, *order, paidRec ? &*paidRec : nullptr)) {
          json::Writer w;
          w.beginObject();
          writeArRecv(w, r);
          w.endObject();
          en.received.push_back({std::move(r.paid), std::move(r.row.invoiceNo), w.take()});
        }
      }
    }
    if (!en.open) {
      en.text.clear(), en.text.shrink_to_fit();
      en.date.clear(), en.invoiceNo.clear(), en.custKey.clear();
    }
    // An open row whose date and number stayed keeps its place among the others.
    en.resort = wasOpen != en.open || (en.open && (wasDate != en.date || wasNo != en.invoiceNo));
  }

  // The open rows changed in place keep their place; the others are taken out and merged in again.
  void place() {
    std::vector<Node*> moved;
    size_t kept = 0;
    for (Node* n : b_.open)
      if (!n->second.resort) b_.open[kept++] = n;
    b_.open.resize(kept);
    for (auto& node : b_.entries) {
      if (!node.second.resort) continue;
      node.second.resort = false;
      if (node.second.open) moved.push_back(&node);
    }
    if (moved.empty()) return;
    std::sort(moved.begin(), moved.end(), agingBefore);
    size_t mid = b_.open.size();
    b_.open.insert(b_.open.end(), moved.begin(), moved.end());
    std::inplace_merge(b_.open.begin(), b_.open.begin() + static_cast<std::ptrdiff_t>(mid), b_.open.end(),
                       agingBefore);
  }

  Book& b_;
  const std::string& dataDir_;
  TimePoint today_{};
  std::string start_;
};

// Matches the rows the list asks for: of the key system, else of the customer named.
bool wanted(const Node* n, std::string_view sys, const std::string& nameKey) {
  const Entry& e = n->second;
  if (!sys.empty()) return e.sysId == sys;
  return nameKey.empty() || e.custKey == nameKey;
}

std::string answerText(Book& b, bool keyShop, std::string_view sys, std::string_view name) {
  std::string nameKey = name.empty() ? "" : "name:" + std::string(name);
  json::Writer out;
  size_t size = 256;
  for (const Node* n : b.open) size += n->second.text.size() + 1;
  out.reserve(size);
  out.beginObject().member("asOf", b.asOf).key("rows").beginArray();
  for (const Node* n : b.open)
    if (wanted(n, sys, nameKey)) out.raw(n->second.text);
  out.endArray().key("buckets").beginArray();
  for (const ArBucket& k : arBuckets()) out.beginObject().member("key", k.key).member("label", k.label).endObject();
  out.endArray();
  if (sys.empty() && name.empty() && !keyShop) {
    std::vector<const Received*> got;
    for (const auto& [id, e] : b.entries)
      for (const Received& r : e.received) got.push_back(&r);
    std::stable_sort(got.begin(), got.end(), [](const Received* x, const Received* y) {
      return std::tie(x->paid, x->invoiceNo) < std::tie(y->paid, y->invoiceNo);
    });
    out.key("received").beginArray();
    for (const Received* r : got) out.raw(r->text);
    out.endArray();
  }
  out.endObject();
  return out.take();
}

store::KeptAnswers<std::string>& keptAnswers() {
  static auto* kept = new store::KeptAnswers<std::string>;  // used until the process ends
  return *kept;
}

}  // namespace

std::shared_ptr<const std::string> arAnswer(const std::string& dataDir, bool keyShop, std::string_view sys,
                                            std::string_view name) {
  std::string key = dataDir + '\0' + (keyShop ? "k" : "f") + '\0' + arToday() + '\0' + std::string(sys) + '\0' +
                    std::string(name);
  std::vector<std::string> folders{store::FolderOf(dataDir, store::Orders), store::FolderOf(dataDir, store::Systems),
                                   store::FolderOf(dataDir, store::Paid), store::FolderOf(dataDir, store::Promises),
                                   dataDir + "/zuriredu/quickbooks"};
  return keptAnswers().get(key, folders, [&] {
    auto book = bookOf(dataDir, !keyShop);
    std::lock_guard g(book->mu);
    Refresh(*book, dataDir).run();
    return std::make_shared<const std::string>(answerText(*book, keyShop, sys, name));
  });
}

ArList arBuild(const std::string& dataDir, bool withPromises) { return arRowsOf(dataDir, withPromises, nullptr); }

ArList arRowsOf(const std::string& dataDir, bool withPromises, const std::string* custKey) {
  auto book = bookOf(dataDir, withPromises);
  std::lock_guard g(book->mu);
  Refresh r(*book, dataDir);
  r.run();
  ArList out;
  out.asOf = book->asOf;
  for (const Node* n : book->open) {
    if (custKey != nullptr && n->second.custKey != *custKey) continue;
    // Read again: the book keeps the row's text alone.
    auto order = readObject(dataDir, store::Orders, n->first);
    if (!order) continue;
    if (auto row = arOpenRow(r.ctx(n->first), n->first, *order)) out.rows.push_back(std::move(*row));
  }
  return out;
}

std::vector<ArRecv> arReceived(const std::string& dataDir) {
  auto book = bookOf(dataDir, true);
  std::lock_guard g(book->mu);
  Refresh r(*book, dataDir);
  r.run();
  std::vector<ArRecv> out;
  for (const auto& [id, e] : book->entries) {
    if (e.received.empty()) continue;
    auto order = readObject(dataDir, store::Orders, id);
    if (!order) continue;
    std::optional<json::Value> paidRec;
    if (e.paid.n > 0) paidRec = readObject(dataDir, store::Paid, id);
    for (ArRecv& x : arReceivedOf(r.ctx(id), id, *order, paidRec ? &*paidRec : nullptr)) out.push_back(std::move(x));
  }
  std::stable_sort(out.begin(), out.end(), [](const ArRecv& a, const ArRecv& b) {
    return std::tie(a.paid, a.row.invoiceNo) < std::tie(b.paid, b.row.invoiceNo);
  });
  return out;
}

}  // namespace tessary::receivables
