#include "zuriredu/source/feeds.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/exchange/exchange.h"
#include "shared/json/json.h"
#include "shared/purchasing/porecord.h"
#include "shared/staff/staff.h"
#include "shared/store/files.h"
#include "shared/store/kept.h"
#include "shared/store/listing.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"
#include "shared/store/watch.h"
#include "shared/web/sealed.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/dayroutes.h"
#include "zuriredu/source/folders.h"
#include "zuriredu/source/qbjobs.h"
#include "zuriredu/source/settings.h"

namespace tessary::zuriredu {
namespace {

bool idBefore(std::string_view a, std::string_view b) { return a < b; }

// A listing of folder (in the order listOrder gives its ids) as a kept list in the order
// viewOrder gives, its items made by itemOf(entry): only the entries changed since the kept list
// was last brought up to date are looked up.
template <class T, class IdOf, class ItemOf>
web::ListingView viewOf(const std::string& folder, const store::Listing<T>& l, web::SealedList::Before listOrder,
                        web::SealedList::Before viewOrder, IdOf idOf, ItemOf itemOf) {
  const std::vector<T>& list = *l.list;
  web::ListingView v;
  v.now = {l.lineage, l.gen};
  v.changedSince = [&folder](uint64_t since) { return store::ChangedIDs(folder, since); };
  v.itemOf = [&list, listOrder, idOf, itemOf](std::string_view id) -> std::optional<web::SealedList::Item> {
    auto at = std::lower_bound(list.begin(), list.end(), id,
                               [&](const T& e, std::string_view v) { return listOrder(idOf(e), v); });
    if (at == list.end() || idOf(*at) != id) return std::nullopt;
    return itemOf(*at);
  };
  v.all = [&list, listOrder, viewOrder, itemOf] {
    std::vector<web::SealedList::Item> items;
    items.reserve(list.size());
    for (const auto& e : list) items.push_back(itemOf(e));
    // File-name order is not id order ("a-b.json" < "a.json"); mostly they agree.
    auto less = [viewOrder](const auto& a, const auto& b) { return viewOrder(a.id, b.id); };
    if (listOrder != viewOrder && !std::is_sorted(items.begin(), items.end(), less))
      std::sort(items.begin(), items.end(), less);
    return items;
  };
  v.before = viewOrder;
  return v;
}

// How long the data feed goes at most without reading a changed collection's folder whole, which
// also clears what interrupted writes left there.
constexpr auto kWholeReadEvery = std::chrono::minutes(10);

// When each collection folder was last read whole by the data feed.
class WholeReads {
 public:
  bool due(const std::string& folder) {
    std::lock_guard g(mu_);
    auto it = at_.find(folder);
    return it == at_.end() || std::chrono::steady_clock::now() - it->second > kWholeReadEvery;
  }
  void done(const std::string& folder) {
    std::lock_guard g(mu_);
    if (at_.size() >= 64 && !at_.contains(folder)) at_.clear();  // folders of earlier data folders
    at_[folder] = std::chrono::steady_clock::now();
  }

 private:
  std::mutex mu_;
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> at_;
};
WholeReads& wholeReads() {
  static auto* reads = new WholeReads;  // used until the process ends
  return *reads;
}

// A collection's records as the data feed reads them for one answer. The folder's revision
// listing tells what the kept lists are brought up to and which ids changed since they were
// last: only those records are read again, each once for both lists. The folder is read whole only
// when that can't be told (the first answer, a folder not watched) and, once it changed, at least
// every ten minutes. The records are kept nowhere but in the answer's lists.
class RecsRead {
 public:
  RecsRead(const std::string& dataDir, const store::Coll& c)
      : dataDir_(dataDir),
        c_(c),
        folder_(store::FolderOf(dataDir, c)),
        // Elsewhere than on this computer's disk the folder is read whole each time anyway.
        at_(store::route(folder_).onDisk() ? store::RevListing(dataDir, c) : store::Listing<store::IdRev>{}),
        wholeDue_(wholeReads().due(folder_)) {}

  const std::string& folder() const { return folder_; }
  // No record file: nothing to list.
  bool none() const { return at_.list != nullptr && at_.list->empty(); }
  // Why the folder couldn't be read whole; ok while it could.
  const Status& status() const { return status_; }

  // The records as a kept list sees them, in the order before gives, each as itemOf(record).
  template <class ItemOf>
  web::ListingView view(web::SealedList::Before before, ItemOf itemOf) {
    web::ListingView v;
    v.now = {at_.lineage, at_.gen};
    v.changedSince = [this](uint64_t since) -> std::optional<std::vector<std::string>> {
      if (wholeDue_) return std::nullopt;
      return store::ChangedIDs(folder_, since);
    };
    v.itemOf = [this, itemOf](std::string_view id) -> std::optional<web::SealedList::Item> {
      const store::Rec* r = one(id);
      if (r == nullptr) return std::nullopt;
      return itemOf(*r);
    };
    v.all = [this, before, itemOf]() -> std::optional<std::vector<web::SealedList::Item>> {
      if (!readWhole()) return std::nullopt;
      std::vector<web::SealedList::Item> items;
      items.reserve(whole_->size());
      for (const auto& r : *whole_) items.push_back(itemOf(r));
      // File-name order (List's) is not id order ("a-b.json" < "a.json"); mostly they agree.
      auto less = [before](const auto& a, const auto& b) { return before(a.id, b.id); };
      if (before != store::FileNameBefore && !std::is_sorted(items.begin(), items.end(), less))
        std::sort(items.begin(), items.end(), less);
      return items;
    };
    v.before = before;
    return v;
  }

 private:
  // A record as read for this answer; null when it isn't there or isn't listed.
  const store::Rec* one(std::string_view id) {
    if (whole_) {
      auto at = std::lower_bound(whole_->begin(), whole_->end(), id, [](const store::Rec& r, std::string_view v) {
        return store::FileNameBefore(r.ID, v);
      });
      return at != whole_->end() && at->ID == id ? &*at : nullptr;
    }
    auto it = one_.find(id);
    if (it == one_.end()) it = one_.emplace(std::string(id), store::ListedRec(dataDir_, c_, id)).first;
    return it->second ? &*it->second : nullptr;
  }
  bool readWhole() {
    if (whole_) return true;
    if (!status_) return false;
    auto recs = store::List(dataDir_, c_);
    if (!recs) {
      status_ = fail(recs.error());
      return false;
    }
    whole_ = std::move(*recs);
    wholeReads().done(folder_);
    return true;
  }

  const std::string& dataDir_;
  const store::Coll& c_;
  std::string folder_;
  store::Listing<store::IdRev> at_;
  bool wholeDue_;
  Status status_ = ok();
  std::map<std::string, std::optional<store::Rec>, std::less<>> one_;
  std::optional<std::vector<store::Rec>> whole_;  // in file-name order, as List gives them
};

// A collection as its stored records, spliced unchanged, then their revisions by id; only what
// changed since the answer before is written anew. Fails when the folder had to be read whole and
// couldn't be.
Status recsOut(web::SplicedJson& doc, RecsRead& recs, std::string_view listKey, std::string_view revsKey) {
  doc.out.key(listKey).beginArray();
  if (!recs.none()) {
    auto runs = web::updateKeptList(recs.folder(), recs.view(store::FileNameBefore, [](const store::Rec& r) {
      return web::SealedList::Item{r.ID, r.Rev, r.Data};
    }));
    if (!runs) return recs.status();
    doc.splice(std::move(*runs));
  }
  doc.out.endArray();
  doc.out.key(revsKey).beginObject();
  if (!recs.none()) {
    auto runs = web::updateKeptList(std::string("data revs") + '\0' + recs.folder(),
                                    recs.view(idBefore, [](const store::Rec& r) {
                                      return web::SealedList::Item{r.ID, r.Rev, {}};
                                    }),
                                    ',', web::appendRevMember);
    if (!runs) return recs.status();
    doc.splice(std::move(*runs));
  }
  doc.out.endObject();
  return ok();
}

// A whole JSON file: true with its text, false when it is missing or isn't JSON, an error when
// it is there but the store can't give it.
Result<bool> rawFile(const std::string& path, std::string& data) {
  auto text = store::Read(path);
  if (!text) return text.error().is(ErrNotFound) ? Result<bool>(false) : fail(text.error());
  if (!json::valid(*text)) return false;
  data = std::move(*text);
  return true;
}

// Everything /api/data answers, read under the data lock and sent after it.
struct AllData {
  std::string specs, ds;
  web::SplicedJson doc;
};

// Fails when a part can't be read: the feed never passes a store it can't read as an empty shop.
Status readAllData(const std::string& dataDir, AllData& a) {
  auto hasSpecs = rawFile(dataDir + "/specs.json", a.specs);
  if (!hasSpecs) return fail(hasSpecs.error());
  RecsRead systems(dataDir, store::Systems), orders(dataDir, store::Orders);
  std::string file = dsettingsFile(dataDir);
  std::string rev = store::Rev(file);
  auto hasDs = rawFile(file, a.ds);
  if (!hasDs) return fail(hasDs.error());

  json::Writer& out = a.doc.out;
  // The records and their revisions are spliced in: the answer's own text is the small members.
  out.reserve(dataDir.size() * 2 + 4096);
  out.beginObject()
      .member("dataDir", dataDir)
      .member("shopDir", shopDataDir())
      .member("custom", !loadSettings().dataDir.empty())
      .member("database", managedNote());
  if (*hasSpecs) {
    out.key("specs");
    a.doc.splice(a.specs);
  }
  if (auto st = recsOut(a.doc, systems, "systems", "revs"); !st) return st;
  if (auto st = recsOut(a.doc, orders, "orders", "orderRevs"); !st) return st;
  if (*hasDs) {
    out.key("dsettings");
    a.doc.splice(a.ds);
    out.member("dsettingsRev", rev);
  }
  addRouteData(out, dataDir);
  out.endObject();
  return ok();
}

// Every folder whose files the feeds show: the data folder's own files (specs), the office
// settings, orders and routes files, the collections, the phones' routes, and for /api/data the
// program's own settings and the key shop's (which name the data folders it shows).
std::vector<std::string> feedFolders(const std::string& dataDir, bool all) {
  std::vector<std::string> out{dataDir, dataDir + "/zuriredu"};
  for (const auto* c : {&store::Systems, &store::Orders, &store::Quotes, &store::Paid, &store::TimeCards, &store::POs})
    out.push_back(store::FolderOf(dataDir, *c));
  out.push_back(dataDir + "/rovarin/routes");
  if (!all) {
    // The accounting exchange's revision: its files are replaced whole, so its folders show each change.
    for (const char* sub : {"", "/outbox", "/results", "/requests"}) out.push_back(exchange::folderOf(dataDir) + sub);
    out.push_back(store::FolderOf(dataDir, store::Receipts));
  }
  if (all) {
    out.push_back(localDir());
    out.push_back(keyShopDir());
  }
  return out;
}

using Doc = std::shared_ptr<const web::SegmentedBody>;

store::KeptAnswers<web::SegmentedBody>& keptData() {
  static auto* kept = new store::KeptAnswers<web::SegmentedBody>;  // used until the process ends
  return *kept;
}
store::KeptAnswers<web::SegmentedBody>& keptRevs() {
  static auto* kept = new store::KeptAnswers<web::SegmentedBody>;  // used until the process ends
  return *kept;
}

// The revision feed's members after its two maps, kept by their own folders: an order saved
// doesn't make them looked up again.
store::KeptAnswers<std::string>& keptRevsTail() {
  static auto* kept = new store::KeptAnswers<std::string>;  // used until the process ends
  return *kept;
}

// The revision feed's folders, and those of its members after the two maps with where they lie
// among them: worked out once per data folder on each thread.
struct RevsFolders {
  std::string dataDir;
  std::vector<std::string> all, tail;
  std::vector<size_t> tailAt;
};
const RevsFolders& revsFolders(const std::string& dataDir) {
  thread_local RevsFolders f;
  if (f.all.empty() || f.dataDir != dataDir) {
    f.dataDir = dataDir;
    f.all = feedFolders(dataDir, false);
    f.tail.clear();
    f.tailAt.clear();
    const std::string systems = store::FolderOf(dataDir, store::Systems);
    const std::string orders = store::FolderOf(dataDir, store::Orders);
    for (size_t i = 0; i < f.all.size(); ++i) {
      if (f.all[i] == systems || f.all[i] == orders) continue;
      f.tail.push_back(f.all[i]);
      f.tailAt.push_back(i);
    }
  }
  return f;
}

// The tail's members by the stamps of the whole feed's folders (two numbers a folder), taken
// under the answer's one look; taken for the tail alone where those are none.
std::shared_ptr<const std::string> revsTail(const std::string& dataDir, const RevsFolders& f,
                                            const std::optional<std::vector<uint64_t>>& all) {
  std::optional<std::vector<uint64_t>> stamps;
  if (all) {
    stamps.emplace();
    stamps->reserve(f.tailAt.size() * 2);
    for (size_t i : f.tailAt) stamps->insert(stamps->end(), all->begin() + 2 * i, all->begin() + 2 * i + 2);
  } else {
    stamps = store::FolderStamps(f.tail);
  }
  return keptRevsTail().getAt(dataDir, stamps, f.tail, [&] {
    json::Writer tail;
    tail.beginObject()
        .member("specsRev", store::Rev(dataDir + "/specs.json"))
        .member("dsettingsRev", store::Rev(dsettingsFile(dataDir)))
        .member("quotesRev", store::Stamp(dataDir, store::Quotes))
        .member("droutesRev", store::Rev(dataDir + "/zuriredu/routes.json"))
        .member("proutesRev", phoneRoutesRev(dataDir))
        .member("qbRev", qbRev(dataDir))
        .member("paidRev", store::Stamp(dataDir, store::Paid))
        .member("staffRev", staff::staffRevAll(dataDir))
        .member("posRev", purchasing::posRev(dataDir))
        .member("receiptsRev", store::Stamp(dataDir, store::Receipts))
        .endObject();
    return std::make_shared<const std::string>(tail.str().substr(1));
  });
}

// The /api/data answer and its line break: the one kept while nothing it shows changed. Its
// records are the runs kept in sealed bodies, so a change reads and writes only what changed.
// None when a part can't be read.
Doc dataAnswer(const std::string& dataDir) {
  store::noteRoot(dataDir);
  // The database note comes from the program's state, not from a file: it is part of the key.
  return keptData().get(dataDir + '\0' + managedNote(), feedFolders(dataDir, true), [&] {
    AllData a;
    if (!readAllData(dataDir, a)) return Doc();  // nothing is kept
    web::SegmentedBody::Builder doc;
    a.doc.addTo(doc);
    doc.add("\n");
    return doc.finish();
  });
}

// The /api/revs answer and its line break: the one kept while nothing it shows changed. made, when
// given, tells whether it was made now (read from the folders) rather than kept.
Doc revsAnswer(const std::string& dataDir, bool* made = nullptr) {
  store::noteRoot(dataDir);
  const RevsFolders& folders = revsFolders(dataDir);
  // One look at the folders for the answer and its tail.
  store::OneLook once;
  auto stamps = store::FolderStamps(folders.all);
  return keptRevs().getAt(dataDir, stamps, folders.all, [&] {
    if (made != nullptr) *made = true;
    // The two maps as runs kept from the answer before: only the members changed since are
    // written anew.
    auto revMap = [&](const store::Coll& c) {
      std::string folder = store::FolderOf(dataDir, c);
      auto listing = store::RevListing(dataDir, c);
      return *web::updateKeptList(std::string("revs") + '\0' + folder,  // a listing always has its items
                                 viewOf(folder, listing, idBefore, idBefore,
                                        [](const store::IdRev& r) { return std::string_view(r.id); },
                                        [](const store::IdRev& r) {
                                          return web::SealedList::Item{r.id, r.revText(), {}};
                                        }),
                                 ',', web::appendRevMember);
    };
    auto tail = revsTail(dataDir, folders, stamps);
    web::SegmentedBody::Builder doc;
    doc.add(R"({"revs":{)");
    doc.add(revMap(store::Systems));
    doc.add(R"(},"orderRevs":{)");
    doc.add(revMap(store::Orders));
    doc.add("},");
    doc.add(*tail);
    doc.add("\n");
    return doc.finish();
  });
}

}  // namespace

std::string allFeed(const std::string& dataDir) {
  auto doc = dataAnswer(dataDir);
  if (!doc) return "";
  std::string text = doc->text();
  text.pop_back();  // the line break
  return text;
}

std::string revsFeed(const std::string& dataDir) {
  std::string text = revsAnswer(dataDir)->text();
  text.pop_back();  // the line break
  return text;
}

void handleAll(web::ResponseWriter& w, web::Request&) {
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  Doc doc;
  if (dirReachable(dir)) doc = dataAnswer(dir);
  // Checked again after the read: listings of a store that went away meanwhile may read as empty.
  if (!doc || !dirReachable(dir)) {
    json::Writer out;
    out.beginObject()
        .member("error", unreachableText(dir))
        .member("dataDir", dir)
        .member("database", managedNote())
        .member("moved", store::MovedNote(dir))
        .endObject();
    return jsonOutText(w, 503, out.str());
  }
  lock.unlock();  // the data is read; a slow receiver must not hold up the program's changes
  web::writeJsonDoc(w, 200, *doc, kJsonForm);
}

void handleRevs(web::ResponseWriter& w, web::Request&) {
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  bool made = false;
  auto doc = revsAnswer(dir, &made);
  // Revisions of a store that went away during the read read as empty: checked again after. An
  // answer kept from before read nothing since the check above.
  if (made && !dirReachable(dir)) return answerUnreachable(w);
  lock.unlock();
  web::writeJsonDoc(w, 200, *doc, kJsonForm);
}

}  // namespace tessary::zuriredu
