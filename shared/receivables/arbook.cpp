// The receivables book as the screens poll it: each work order's rows kept as JSON text with the
// revisions of the files they were made from (the order, its paid record and promise, its key
// system, its entry in the payment report), made again only for the orders where one of those
// moved, and the whole answer kept until one of the folders changes. Order records themselves
// are not kept: a row that must be made again reads its order afresh. An open row's text is kept
// once, in the sealed list the answers send it from; between its making and its placing there
// the refresh that made it holds it.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "shared/core/keptrev.h"
#include "shared/core/smalltext.h"
#include "shared/core/timefmt.h"
#include "shared/receivables/ar.h"
#include "shared/receivables/arrows.h"
#include "shared/store/coll.h"
#include "shared/store/disk.h"
#include "shared/store/files.h"
#include "shared/store/kept.h"
#include "shared/store/listing.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"
#include "shared/web/sealed.h"

namespace tessary::receivables {
namespace {

// Room for most rows' text (some 300 bytes; promises and long names make it more).
constexpr size_t kRowBytes = 448;

// Up to this many records are read by their whole path, without opening their folder first.
constexpr size_t kFewReads = 8;

// A listed revision, kept small ("" when there is no file).
using Rev = KeptRev;

bool has(const Rev& r) { return !(r == std::string_view()); }

struct Received {
  std::string key;  // paid, invoice number, order id and place: the order of the payments shown
  std::string text;
};

// One per work order, tens of thousands at a time: kept small. The row's text is not here (it is
// in the sealed list alone), nor an index of customers (a customer's rows are picked from the open
// rows, which costs less than an index entry for each).
struct Entry {
  // What the rows were made from.
  Rev order, paid, promise, sys;
  // Kept in place, as are the keys below: made while the orders are read, heap blocks of them
  // would lie between the blocks of those reads and keep their pages when they are freed.
  SmallText<16> sysId;  // the order's key system
  uint64_t reportVer = 0;
  uint64_t ver = 0;  // moves on each time the rows are made
  // The open row, when there is one.
  bool open = false;
  SmallText<32> key;  // date, invoice number and id: its place among the open rows
  SmallText<32> custKey;
  // The payments shown, for the few orders that have any.
  std::unique_ptr<std::vector<Received>> received;
  bool hasReceived() const { return received != nullptr && !received->empty(); }
};
using Entries = std::map<std::string, Entry, std::less<>>;
using Node = Entries::value_type;

struct Reported {
  uint64_t ver = 0;
  ArReportEntry e;
};

// What a folder's listing was when the book was last brought up to it: its lineage and change
// number, or for an empty folder that isn't watched (one not made yet) its stamp.
struct Seen {
  uint64_t lineage = 0, gen = 0;
  std::optional<std::vector<uint64_t>> emptyStamp;
};

bool keyBefore(std::string_view a, std::string_view b) { return a < b; }
bool agingBefore(const Node* a, const Node* b) { return a->second.key.view() < b->second.key.view(); }

struct Book {
  std::mutex mu;
  bool withPromises = true;
  std::string asOf;
  Entries entries;
  std::vector<Node*> open;  // the open rows, oldest first
  web::SealedList rows;  // the open rows' text as the whole list's answer sends it
  std::vector<web::Segment> rowRuns;
  bool rowsMade = false;
  std::vector<const Received*> received;  // by day paid
  std::string receivedText;               // their text, joined
  ArSystems systems;
  std::shared_ptr<const std::vector<store::IdRev>> systemsList;  // the listing systems was made from
  std::string reportRev;
  std::map<std::string, Reported, std::less<>> report;
  uint64_t lastVer = 0;
  Seen orders, paid, promises;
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

std::optional<json::Value> readObject(const std::string& dataDir, const store::Coll& c, const std::string& id) {
  auto got = store::GetRev(dataDir, c, id);
  if (!got) return std::nullopt;
  auto v = json::parse(got->first);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

// A collection's records, read as readObject reads them; once open() found their folder on this
// computer's disk, relative to it (each file then opened without a walk of its whole path), for
// the many reads of a first answer. A few reads don't pay for opening the folder.
class FolderReader {
 public:
  FolderReader(const std::string& dataDir, const store::Coll& c) : dataDir_(dataDir), c_(c) {}
  ~FolderReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  void open() {
    if (opened_) return;
    opened_ = true;
    store::noteRoot(dataDir_);  // as the store's own reads do: a data folder kept in the database is found
    std::string folder = store::FolderOf(dataDir_, c_);
    if (store::route(folder).onDisk()) fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }

  std::optional<json::Value> read(const std::string& id) const {
    if (fd_ < 0) return readObject(dataDir_, c_, id);
    if (!store::okID(id)) return std::nullopt;
    auto file = store::diskReadAt(fd_, (id + ".json").c_str());
    if (!file) return std::nullopt;
    auto v = json::parse(file->Data);
    if (!v || !v->isObject()) return std::nullopt;
    return std::move(*v);
  }

 private:
  const std::string& dataDir_;
  const store::Coll& c_;
  bool opened_ = false;
  int fd_ = -1;
};

// The revision of the listed file with this id; "" when none.
std::string_view listedRev(const std::vector<store::IdRev>& list, std::string_view id) {
  auto at = std::lower_bound(list.begin(), list.end(), id,
                             [](const store::IdRev& e, std::string_view v) { return e.id < v; });
  return at != list.end() && at->id == id ? at->revText() : std::string_view();
}

void dropNode(std::vector<Node*>& v, const Node* n) {
  auto at = std::find(v.begin(), v.end(), n);
  if (at != v.end()) v.erase(at);
}

class Refresh {
 public:
  Refresh(Book& b, const std::string& dataDir)
      : b_(b), dataDir_(dataDir), orderFiles_(dataDir, store::Orders) {}

  // Brings the book up to the files as they are now: where the folders are watched, by the
  // records changed since it last was alone.
  void run() {
    today_ = arDay(tessary::now());
    std::string asOf = timefmt::formatDay(today_, timefmt::Zone::utc());
    bool all = asOf != b_.asOf;  // ages and the payments shown move with the day
    b_.asOf = asOf;
    start_ = arReceivedStart(today_);
    bool sysMoved = systems();
    bool reportMoved = report();
    auto orders = since(store::Orders, b_.orders), paid = since(store::Paid, b_.paid),
         promises = since(store::Promises, b_.promises);
    if (all || sysMoved || reportMoved || !orders.ids || !paid.ids || !promises.ids) {
      walk(all, *orders.list, *paid.list, *promises.list);
    } else {
      std::vector<std::string> ids = std::move(*orders.ids);
      ids.insert(ids.end(), paid.ids->begin(), paid.ids->end());
      ids.insert(ids.end(), promises.ids->begin(), promises.ids->end());
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      for (const std::string& id : ids) look(id, *orders.list, *paid.list, *promises.list);
    }
    if (!place()) {
      // Not a state the book reaches: should it, every row is made again from the files.
      touched_.clear();
      letMadeGo();
      b_.rows = web::SealedList{};
      walk(true, *orders.list, *paid.list, *promises.list);
      place();
    }
    for (Node* g : gone_) b_.entries.erase(g->first);
  }

  TimePoint today() const { return today_; }

  ArCtx ctx(const std::string& id) const {
    auto it = b_.entries.find(id);
    return ctx(id, it != b_.entries.end() ? &it->second : nullptr);
  }
  // The same for an entry at hand (none: no files beside the order listed).
  ArCtx ctx(const std::string& id, const Entry* en) const {
    ArCtx cx;
    cx.dataDir = dataDir_;
    cx.withPromises = b_.withPromises;
    cx.today = today_;
    cx.receivedStart = start_;
    cx.systems = &b_.systems;
    const Reported* rep = reported(id);
    cx.reportEntry = rep != nullptr ? &rep->e : nullptr;
    if (en != nullptr) {
      cx.paidListed = has(en->paid);
      cx.promiseListed = has(en->promise);
    }
    return cx;
  }

 private:
  // An entry whose rows were made again (or that went), with where its open row was.
  struct Touched {
    Node* node;
    bool wasOpen;
    std::string wasKey;
    bool hadReceived;
  };

  struct Since {
    std::shared_ptr<const std::vector<store::IdRev>> list;
    std::optional<std::vector<std::string>> ids;  // changed since seen; nullopt: not known
  };

  // The folder's listing now, with the ids changed since the book last saw it.
  Since since(const store::Coll& c, Seen& seen) {
    std::string folder = store::FolderOf(dataDir_, c);
    // Taken before the listing: an empty folder's stamp unchanged later means it is still empty.
    // A folder watched when last seen needs none (should its watch have gone, this look has no
    // stamp to compare with and the next one looks at every record).
    auto stamp = seen.lineage != 0 ? std::nullopt : store::FolderStamps({folder});
    store::Listing<store::IdRev> l = store::RevListing(dataDir_, c);
    Seen now;
    if (l.lineage != 0) {
      now.lineage = l.lineage, now.gen = l.gen;
    } else if (l.list->empty()) {
      now.emptyStamp = std::move(stamp);
    }
    Since out{l.list, std::nullopt};
    if (now.lineage != 0 && now.lineage == seen.lineage)
      out.ids = now.gen == seen.gen ? std::vector<std::string>{} : store::ChangedIDs(folder, seen.gen);
    else if (now.emptyStamp && seen.emptyStamp && *now.emptyStamp == *seen.emptyStamp)
      out.ids = std::vector<std::string>{};
    seen = std::move(now);
    return out;
  }

  // Every listed order looked at; all: each one's rows made again.
  void walk(bool all, const std::vector<store::IdRev>& orders, const std::vector<store::IdRev>& paid,
            const std::vector<store::IdRev>& promises) {
    auto p = paid.begin(), q = promises.begin();
    auto e = b_.entries.begin();
    std::vector<Node*> due;
    // Every order is made on a first look and on a new day: their lists grown once, not step by step.
    if (all || !b_.rowsMade) {
      due.reserve(orders.size());
      touched_.reserve(touched_.size() + orders.size());
    }
    for (const store::IdRev& o : orders) {
      while (e != b_.entries.end() && e->first < o.id) drop(*e++);
      if (e == b_.entries.end() || e->first != o.id) e = b_.entries.emplace_hint(e, o.id, Entry{});
      if (check(*e, all, o.revText(), matching(p, paid, o.id), matching(q, promises, o.id))) due.push_back(&*e);
      ++e;
    }
    while (e != b_.entries.end()) drop(*e++);
    fillAll(due);
  }

  // The rows of the entries made ready (by check), one after the other on this thread: on
  // several, the threads' own start and their waits on each other's heap cost more CPU than they
  // save in time.
  void fillAll(const std::vector<Node*>& due) {
    if (due.size() > kFewReads) orderFiles_.open();
    made_.reserve(due.size());
    madeText_.reserve(due.size() * kRowBytes);
    for (Node* n : due) fill(*n);
  }

  // One order that may have changed.
  void look(const std::string& id, const std::vector<store::IdRev>& orders, const std::vector<store::IdRev>& paid,
            const std::vector<store::IdRev>& promises) {
    std::string_view rev = listedRev(orders, id);
    auto e = b_.entries.find(id);
    if (rev.empty()) {
      if (e != b_.entries.end()) drop(*e);
      return;
    }
    if (e == b_.entries.end()) e = b_.entries.emplace(id, Entry{}).first;
    // Told by its folder, it is made again whatever the revisions say: two writes of one size
    // within one tick of the file clock leave a revision as it was.
    check(*e, true, rev, listedRev(paid, id), listedRev(promises, id));
    fill(*e);
  }

  // Whether the entry's rows are to be made again; if so it is made ready for fill.
  bool check(Node& node, bool all, std::string_view orderRev, std::string_view paidRev, std::string_view promiseRev) {
    Entry& en = node.second;
    const Reported* rep = reported(node.first);
    bool changed = all || !(en.order == orderRev) || !(en.paid == paidRev) || !(en.promise == promiseRev) ||
                   !(en.sys == sysRev(en.sysId)) || en.reportVer != (rep != nullptr ? rep->ver : 0);
    if (changed) ready(node, orderRev, paidRev, promiseRev, rep);
    return changed;
  }

  void touch(Node& node) {
    Entry& en = node.second;
    touched_.push_back({&node, en.open, std::string(en.key.view()), en.hasReceived()});
  }

  void drop(Node& node) {
    touch(node);
    node.second.open = false;
    node.second.received.reset();
    gone_.push_back(&node);
  }

  // The revision of the listed file with this id, moving the cursor past it; "" when none.
  static std::string_view matching(std::vector<store::IdRev>::const_iterator& at,
                                   const std::vector<store::IdRev>& list, const std::string& id) {
    while (at != list.end() && at->id < id) ++at;
    if (at != list.end() && at->id == id) return (at++)->revText();
    return {};
  }

  std::string_view sysRev(std::string_view id) const {
    if (id.empty()) return {};
    auto it = b_.systems.find(id);
    return it == b_.systems.end() ? std::string_view() : std::string_view(it->second.rev);
  }

  const Reported* reported(std::string_view id) const {
    if (b_.report.empty()) return nullptr;
    auto it = b_.report.find(id);
    return it == b_.report.end() ? nullptr : &it->second;
  }

  // Whether a key-system record changed, came or went.
  bool systems() {
    auto list = store::RevList(dataDir_, store::Systems);
    // The same listing as last time (the folder unchanged): the same records.
    if (list == b_.systemsList) return false;
    b_.systemsList = list;
    ArSystems now;
    bool moved = list->size() != b_.systems.size();
    std::vector<std::pair<const std::string*, ArSystem*>> toRead;
    for (const store::IdRev& s : *list) {
      auto it = b_.systems.find(s.id);
      if (it != b_.systems.end() && it->second.rev == s.revText()) {
        now.insert(b_.systems.extract(it));
        continue;
      }
      moved = true;
      ArSystem& sys = now[s.id];
      sys.rev = s.revText();
      toRead.emplace_back(&s.id, &sys);
    }
    FolderReader files(dataDir_, store::Systems);
    if (toRead.size() > kFewReads) files.open();
    for (auto& [id, sys] : toRead) {
      if (auto v = files.read(*id)) sys->obj = std::move(*v);
      arSystemFields(*sys);
    }
    b_.systems = std::move(now);
    return moved;
  }

  // Whether the payment report was read again.
  bool report() {
    std::string rev = store::Rev(dataDir_ + "/zuriredu/quickbooks/payments.json");
    if (rev == b_.reportRev && (!rev.empty() || b_.report.empty())) return false;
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
    return true;
  }

  // What making the rows changes in the book itself: noted as touched, the revisions they are
  // made from, a new number. One thread.
  void ready(Node& node, std::string_view orderRev, std::string_view paidRev, std::string_view promiseRev,
             const Reported* rep) {
    touch(node);
    Entry& en = node.second;
    en.order = Rev(orderRev);
    en.paid = Rev(paidRev);
    en.promise = Rev(promiseRev);
    en.reportVer = rep != nullptr ? rep->ver : 0;
    en.ver = ++b_.lastVer;
    en.open = false;
    en.received.reset();
    en.sysId = {};
  }

  // The entry's rows made from its order as it is now; it changes that entry alone, and the
  // made rows' text, where the open row's text waits until it is placed in the list.
  void fill(Node& node) {
    const std::string& id = node.first;
    Entry& en = node.second;
    const bool paidListed = has(en.paid);
    // Read after its revision was taken: what is read is at least as new.
    auto order = orderFiles_.read(id);
    if (order) en.sysId = SmallText<16>((*order)["systemId"].str());
    en.sys = Rev(sysRev(en.sysId));
    if (order) {
      ArCtx cx = ctx(id, &en);
      if (auto row = arOpenRow(cx, id, *order)) {
        // Written straight after the rows made before it: one object after another, nothing
        // between them at the writer's top level.
        size_t at = madeText_.str().size();
        madeText_.beginObject();
        writeArRow(madeText_, *row, b_.withPromises);
        madeText_.endObject();
        made_[&node] = {at, madeText_.str().size() - at};
        en.open = true;
        keyText_.assign(row->date).append(1, '\0').append(row->invoiceNo).append(1, '\0').append(id);
        en.key = SmallText<32>(keyText_);
        en.custKey = SmallText<32>(row->custKey);
      }
      // The key shop's form shows no payments.
      if (b_.withPromises) {
        std::optional<json::Value> paidRec;
        if (paidListed) paidRec = readObject(dataDir_, store::Paid, id);
        auto got = arReceivedOf(cx, id, *order, paidRec ? &*paidRec : nullptr);
        if (!got.empty()) en.received = std::make_unique<std::vector<Received>>();
        for (size_t i = 0; i < got.size(); ++i) {
          ArRecv& r = got[i];
          json::Writer w;
          w.reserve(kRowBytes);
          w.beginObject();
          writeArRecv(w, r);
          w.endObject();
          char place[24];
          std::snprintf(place, sizeof place, "%08zx", i);
          en.received->push_back({r.paid + '\0' + r.row.invoiceNo + '\0' + id + '\0' + place, w.take()});
        }
      }
    }
    if (!en.open) {
      made_.erase(&node);
      en.key = {}, en.custKey = {};
    }
  }

  // The open rows, the customers' and the payments shown brought up to the entries touched; false
  // (the list as it was) when a row it has no text of was asked for.
  bool place() {
    if (touched_.empty()) return true;
    bool many = touched_.size() > 64 || !b_.rowsMade;
    bool recvMoved = false;
    for (const Touched& t : touched_) recvMoved = recvMoved || t.hadReceived || t.node->second.hasReceived();
    if (many) {
      b_.open.clear();
      for (auto& node : b_.entries)
        if (node.second.open) b_.open.push_back(&node);
      std::sort(b_.open.begin(), b_.open.end(), agingBefore);
      std::vector<web::SealedList::Item> items;
      // The rows' numbers as text side by side in one buffer, never grown past its first size.
      constexpr size_t kVerChars = 20;
      std::string vers(b_.open.size() * kVerChars, '\0');
      items.reserve(b_.open.size());
      for (size_t i = 0; i < b_.open.size(); ++i) {
        char* at = vers.data() + i * kVerChars;
        char* end = std::to_chars(at, at + kVerChars, b_.open[i]->second.ver).ptr;
        items.push_back({b_.open[i]->second.key, std::string_view(at, static_cast<size_t>(end - at)), {}});
      }
      // Every open row made in this pass (a first answer, a new day): their text given as it lies,
      // written into the list's body from there, without a copy gathered first.
      bool allMade = made_.size() == b_.open.size();
      for (size_t i = 0; allMade && i < items.size(); ++i) {
        auto text = made_.find(b_.open[i]);
        if (text == made_.end()) {
          allMade = false;
        } else {
          items[i].bytes = madeOf(text->second);
        }
      }
      std::optional<std::vector<web::Segment>> runs;
      if (allMade) {
        runs = b_.rows.update(items, ',');
      } else {
        // Asked only for the rows made since they were last placed, which hold their text.
        runs = b_.rows.update(items, ',', [&](size_t i, std::string& out) {
          auto text = made_.find(b_.open[i]);
          if (text == made_.end()) return false;
          out += madeOf(text->second);
          return true;
        });
      }
      if (!runs) return false;
      b_.rowRuns = std::move(*runs);
      b_.rowsMade = true;
    } else {
      std::vector<web::SealedList::Change> changes;
      std::vector<std::string> vers;
      vers.reserve(touched_.size());
      // Every touched row out first: the others stay in order, and the rows go back by it.
      for (const Touched& t : touched_) {
        if (!t.wasOpen) continue;
        Node* n = t.node;
        dropNode(b_.open, n);
        if (!n->second.open || n->second.key.view() != t.wasKey) changes.push_back({t.wasKey, std::nullopt});
      }
      for (const Touched& t : touched_) {
        Node* n = t.node;
        const Entry& en = n->second;
        if (!en.open) continue;
        b_.open.insert(std::upper_bound(b_.open.begin(), b_.open.end(), n, agingBefore), n);
        vers.push_back(std::to_string(en.ver));
        auto made = made_.find(n);
        std::string_view text = made != made_.end() ? madeOf(made->second) : std::string_view();
        changes.push_back({en.key, web::SealedList::Item{en.key, vers.back(), text}});
      }
      b_.rowRuns = *b_.rows.patch(changes, keyBefore, ',');
    }
    letMadeGo();
    if (recvMoved || many) {
      b_.received.clear();
      for (const auto& [id, e] : b_.entries)
        if (e.hasReceived())
          for (const Received& r : *e.received) b_.received.push_back(&r);
      std::sort(b_.received.begin(), b_.received.end(),
                [](const Received* x, const Received* y) { return x->key < y->key; });
      b_.receivedText.clear();
      for (const Received* r : b_.received) {
        if (!b_.receivedText.empty()) b_.receivedText += ',';
        b_.receivedText += r->text;
      }
    }
    touched_.clear();
    return true;
  }

  Book& b_;
  const std::string& dataDir_;
  FolderReader orderFiles_;
  TimePoint today_{};
  std::string start_;
  std::vector<Touched> touched_;
  std::vector<Node*> gone_;
  // The open rows' text made and not placed yet, written one after the other by one writer:
  // tens of thousands of texts of their own would each be a heap block (and a writer), and the
  // heap would grow by a page at a time as they are made.
  struct Made {
    size_t at = 0, len = 0;
  };
  std::unordered_map<const Node*, Made> made_;
  json::Writer madeText_;
  std::string keyText_;  // an open row's key as it is made

  std::string_view madeOf(const Made& m) const { return std::string_view(madeText_.str()).substr(m.at, m.len); }
  void letMadeGo() {
    made_.clear();
    madeText_ = json::Writer{};
  }
};

// Matches the rows the list asks for: of the key system, else of the customer named.
bool wanted(const Node* n, std::string_view sys, const std::string& nameKey) {
  const Entry& e = n->second;
  if (!sys.empty()) return e.sysId == sys;
  return nameKey.empty() || e.custKey == nameKey;
}

std::shared_ptr<const web::SegmentedBody> answerDoc(Book& b, bool keyShop, std::string_view sys,
                                                    std::string_view name, bool newline) {
  std::string nameKey = name.empty() ? "" : "name:" + std::string(name);
  web::SplicedJson doc;
  json::Writer& out = doc.out;
  out.beginObject().member("asOf", b.asOf).key("rows").beginArray();
  if (sys.empty() && name.empty()) {
    if (!b.open.empty()) doc.splice(b.rowRuns);
  } else {
    // Picked from the open rows, which are in aging order.
    for (const Node* n : b.open)
      if (wanted(n, sys, nameKey))
        if (auto text = b.rows.bytesOf(n->second.key, keyBefore)) out.raw(*text);
  }
  out.endArray().key("buckets").beginArray();
  for (const ArBucket& k : arBuckets()) out.beginObject().member("key", k.key).member("label", k.label).endObject();
  out.endArray();
  if (sys.empty() && name.empty() && !keyShop) {
    out.key("received").beginArray();
    if (!b.receivedText.empty()) doc.splice(std::string_view(b.receivedText));
    out.endArray();
  }
  out.endObject();
  web::SegmentedBody::Builder body;
  doc.addTo(body);
  if (newline) body.add("\n");
  return body.finish();
}

store::KeptAnswers<web::SegmentedBody>& keptAnswers() {
  static auto* kept = new store::KeptAnswers<web::SegmentedBody>;  // used until the process ends
  return *kept;
}

}  // namespace

std::shared_ptr<const web::SegmentedBody> arAnswer(const std::string& dataDir, bool keyShop, std::string_view sys,
                                                   std::string_view name, bool newline) {
  std::string key = dataDir + '\0' + (keyShop ? "k" : "f") + (newline ? "n" : "") + '\0' + arToday() + '\0' +
                    std::string(sys) + '\0' + std::string(name);
  std::vector<std::string> folders{store::FolderOf(dataDir, store::Orders), store::FolderOf(dataDir, store::Systems),
                                   store::FolderOf(dataDir, store::Paid), store::FolderOf(dataDir, store::Promises),
                                   dataDir + "/zuriredu/quickbooks"};
  return keptAnswers().get(key, folders, [&] {
    auto book = bookOf(dataDir, !keyShop);
    std::lock_guard g(book->mu);
    Refresh(*book, dataDir).run();
    return answerDoc(*book, keyShop, sys, name, newline);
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
    if (custKey != nullptr && !(n->second.custKey == *custKey)) continue;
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
    if (!e.hasReceived()) continue;
    auto order = readObject(dataDir, store::Orders, id);
    if (!order) continue;
    std::optional<json::Value> paidRec;
    if (has(e.paid)) paidRec = readObject(dataDir, store::Paid, id);
    for (ArRecv& x : arReceivedOf(r.ctx(id), id, *order, paidRec ? &*paidRec : nullptr)) out.push_back(std::move(x));
  }
  std::stable_sort(out.begin(), out.end(), [](const ArRecv& a, const ArRecv& b) {
    return std::tie(a.paid, a.row.invoiceNo) < std::tie(b.paid, b.row.invoiceNo);
  });
  return out;
}

}  // namespace tessary::receivables
