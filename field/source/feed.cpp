#include "field/source/feed.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include "field/source/appstate.h"
#include "field/source/datadir.h"
#include "field/source/features.h"
#include "field/source/feedlook.h"
#include "field/source/requestguard.h"
#include "field/source/orderrec.h"
#include "field/source/signin.h"
#include "field/source/tasklists.h"
#include "field/source/woshare.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/dayroute/dayroute.h"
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

namespace tessary::field {
namespace {

// A technician's orders (by the key of their name) as last worked out from the folder's list.
struct KeptMine {
  uint64_t lineage = 0, version = 0;  // of the folder's list it was worked out from
  std::shared_ptr<OrderList> list;    // handed out read-only; patched in place while nobody else holds it
};

// The work orders of each data folder as last listed, with the stamp of the orders folder they
// were listed under; replaced when the data folder is, never removed. Each time the list is made
// whole it gets a new lineage; each patch moves its version on and notes the ids it looked at, so
// that what is made from the list can be brought up to date by those ids alone.
struct KeptOrders {
  std::vector<uint64_t> stamp;
  std::shared_ptr<OrderList> list;  // handed out read-only; patched in place while nobody else holds it
  uint64_t lineage = 0, version = 0;
  std::deque<std::pair<uint64_t, std::vector<std::string>>> patches;  // the latest, by version
  std::unordered_map<std::string, KeptMine> mine;
  std::shared_ptr<OrderList> pool;  // the orders poolCandidate takes, kept with the list
};
constexpr size_t kPatchesKept = 64;

uint64_t nextLineage() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// The ids patched in the list since its version since, each once; nullopt when they are no
// longer known.
std::optional<std::vector<std::string>> patchedSince(const KeptOrders& k, uint64_t since) {
  std::vector<std::string> out;
  if (since == k.version) return out;
  if (since > k.version || k.patches.empty() || k.patches.front().first > since + 1) return std::nullopt;
  for (const auto& [version, ids] : k.patches)
    if (version > since) out.insert(out.end(), ids.begin(), ids.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}
std::mutex& ordMu() {
  static std::mutex mu;
  return mu;
}
std::unordered_map<std::string, KeptOrders>& keptOrders() {
  static auto* kept = new std::unordered_map<std::string, KeptOrders>;  // under ordMu; used until the process ends
  return *kept;
}


// The fields shared with every summary that has the same; made (and its names folded) only for
// fields not seen yet. Fields no summary holds any more are let go as the table grows.
CountedPtr<const OrdFields> sharedFields(OrdFields f) {
  static std::mutex mu;
  static auto* known = new std::unordered_map<std::string, CountedPtr<const OrdFields>>;  // under mu
  static size_t sweepAt = 1024;
  // Each text with its length in front: no two different fields give the same key.
  std::string key;
  auto add = [&key](const std::string& part) {
    key += std::to_string(part.size());
    key += ':';
    key += part;
  };
  for (const std::string* part : {&f.tech, &f.by, &f.status, &f.typ}) add(*part);
  key += f.offer ? 'o' : '-';
  key += std::to_string(f.more.size());
  for (const auto& m : f.more) add(m);
  std::lock_guard g(mu);
  auto& slot = (*known)[key];
  if (slot != nullptr) return slot;
  f.techKey = nameKey(f.tech);
  for (const auto& m : f.more) f.moreKeys.push_back(nameKey(m));
  f.byKey = nameKey(f.by);
  CountedPtr<const OrdFields> made(new OrdFields(std::move(f)));
  slot = made;
  if (known->size() >= sweepAt) {
    // Held by the table alone: no summary has them, and nobody gets them but from it, under mu.
    std::erase_if(*known, [](const auto& kv) { return kv.second->holders() == 1; });
    sweepAt = std::max<size_t>(1024, known->size() * 2);
  }
  return made;
}

// Texts of the technician's orders read for their summaries while his answer is made on this
// thread, with their revisions, lent to the answer's list of orders so that no text is read
// twice. They are copied into blocks, growing up to sizes the heap maps apart and gives back whole
// when let go: kept one by one, they would lie between the summaries made at the same time and
// leave the heap full of holes.
class TextsRead {
 public:
  explicit TextsRead(std::string techKey) : techKey(std::move(techKey)) {}
  const std::string techKey;  // as nameKey gives it

  void add(std::string_view id, std::string_view rev, std::string_view text) {
    size_t need = rev.size() + text.size();
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < need) {
      size_t size = std::min(kLastBlock, kFirstBlock << std::min<size_t>(blocks_.size(), 8));
      blocks_.emplace_back();
      blocks_.back().reserve(std::max(size, need));
    }
    std::string& block = blocks_.back();
    entries_.push_back({std::string(id), blocks_.size() - 1, block.size(), rev.size(), text.size()});
    block += rev;
    block += text;
    sorted_ = false;
  }
  // The text of id at rev, if read.
  std::optional<std::string> take(std::string_view id, std::string_view rev) {
    if (!sorted_) {
      std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
      sorted_ = true;
    }
    // The last one read of an id is the newest.
    auto end = std::upper_bound(entries_.begin(), entries_.end(), id,
                                [](std::string_view v, const Entry& e) { return v < e.id; });
    if (end == entries_.begin() || std::prev(end)->id != id) return std::nullopt;
    const Entry& e = *std::prev(end);
    const std::string& block = blocks_[e.block];
    if (std::string_view(block).substr(e.at, e.revLen) != rev) return std::nullopt;
    return block.substr(e.at + e.revLen, e.len);
  }

 private:
  static constexpr size_t kFirstBlock = 64 << 10, kLastBlock = 4 << 20;  // the last: mapped apart
  struct Entry {
    std::string id;
    size_t block, at, revLen, len;
  };
  std::vector<Entry> entries_;
  std::vector<std::string> blocks_;
  bool sorted_ = true;
};
thread_local TextsRead* tTextsRead = nullptr;

// Keeps the texts read on this thread while it lives.
class LendTexts {
 public:
  explicit LendTexts(std::string techKey) : texts_(std::move(techKey)), was_(tTextsRead) { tTextsRead = &texts_; }
  ~LendTexts() { tTextsRead = was_; }
  LendTexts(const LendTexts&) = delete;
  LendTexts& operator=(const LendTexts&) = delete;

 private:
  TextsRead texts_;
  TextsRead* was_;
};

// A summary of the record's text; none when it isn't JSON. A text not kept is lent to the answer
// being made, if any.
OrdRef summarize(std::string_view id, std::string rev, std::string raw) {
  auto doc = json::parse(raw);
  if (!doc) return nullptr;
  CountedPtr<OrdInfo> info(new OrdInfo);
  info->id = SmallText<16>(id);
  info->rev = KeptRev(rev);
  OrdFields f;
  f.tech = doc->memberText("tech", json::Value::NameCase::Ignore);
  f.status = doc->memberText("status", json::Value::NameCase::Ignore);
  f.typ = doc->memberText("type", json::Value::NameCase::Ignore);
  if (doc->isObject()) {
    if (const json::Value* more = json::findCI(*doc, "moreTechs"); more != nullptr && more->isArray()) {
      for (const auto& m : more->array())
        if (m.isString()) f.more.push_back(m.str());
    }
    if (const json::Value* from = json::findCI(*doc, "fromField")) {
      f.by = from->memberText("tech", json::Value::NameCase::Ignore);
      if (const json::Value& rid = (*from)["rid"]; rid.isString()) info->setRid(rid.str());
    }
    const json::Value* offer = json::findCI(*doc, "offer");
    f.offer = offer != nullptr && !offer->isNull();
  }
  info->fields = sharedFields(std::move(f));
  if (poolCandidate(*info)) info->setPoolRaw(std::move(raw));
  else if (tTextsRead != nullptr && info->mine(tTextsRead->techKey)) tTextsRead->add(id, rev, raw);
  return info;
}

std::vector<std::string> settingsList(const std::string& dir, std::string_view name) {
  std::vector<std::string> out;
  auto text = store::Read(dir + "/zuriredu/settings.json");
  if (!text) return out;
  auto doc = json::parse(*text);
  if (!doc || !doc->isObject()) return out;
  const json::Value& list = (*doc)[name];
  if (!list.isArray()) return out;
  for (const auto& v : list.array()) {
    if (!v.isString()) continue;
    std::string_view t = text::trimSpace(v.str());
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

void writeList(json::Writer& out, std::string_view key, const std::vector<std::string>& list) {
  out.key(key).beginArray();
  for (const auto& s : list) out.value(s);
  out.endArray();
}

// The dispatcher's stop order for the technician as the JSON to splice in, or null.
std::string zurireduRouteFor(const std::string& dir, const std::string& tech) {
  auto route = dayroute::dispRouteFor(dir, tech);
  if (!route) return "null";
  json::Writer out;
  out.beginObject().member("tech", route->tech).key("order").beginArray();
  for (const auto& id : route->order) out.value(id);
  out.endArray();
  // As the orders file keeps them: who and when are left out when empty.
  if (!route->by.empty()) out.member("by", route->by);
  if (!route->at.empty()) out.member("at", route->at);
  out.endObject();
  return out.take();
}

// 503 with text, or the shop database's sentence when dir lives in the database.
void unreachable(web::ResponseWriter& w, const std::string& dir, const char* text) {
  json::Value e = json::Value::newObject();
  e.set("error", store::unreachableText(dir, text));
  jsonOut(w, 503, e);
}

}  // namespace

bool OrdInfo::onTeam(std::string_view name) const { return field::onTeam(fields->tech, fields->more, name); }

std::string nameKey(std::string_view name) { return text::simpleFold(text::trimSpace(name)); }

bool OrdInfo::onTeamKey(const std::string& key) const {
  if (key.empty()) return false;
  const OrdFields& f = *fields;
  if (f.techKey == key) return true;
  if (f.techKey.empty()) return false;
  return std::find(f.moreKeys.begin(), f.moreKeys.end(), key) != f.moreKeys.end();
}

bool OrdInfo::mine(const std::string& key) const {
  if (key.empty()) return false;
  const OrdFields& f = *fields;
  // An order made in the field stays its maker's after the office gives it to someone else.
  if (f.techKey == key || f.byKey == key) return true;
  if (f.techKey.empty()) return false;
  return std::find(f.moreKeys.begin(), f.moreKeys.end(), key) != f.moreKeys.end();
}

namespace {

static_assert(sizeof(OrdInfo) <= 56 && sizeof(OrdRef) == 8, "one 64-byte heap block per order, 8 bytes in a list");

// Orders of a list before an id, for binary search.
bool idLess(const OrdRef& info, std::string_view id) { return info->id.view() < id; }

// The summary of the order id at revision rev, the one given when it is the same; none when the
// record can't be read or isn't JSON (so it is tried again when it changes). It has the revision
// of the text read, which may have moved on since the listing.
OrdRef summaryAt(const std::string& dir, const std::string& id, std::string_view rev, const OrdRef& was) {
  if (was != nullptr && was->rev == rev) return was;
  auto got = store::GetRev(dir, store::Orders, id);
  if (!got) return nullptr;
  return summarize(id, std::move(got->second), std::move(got->first));
}

// Every order of the listing, summaries taken from the list before where the revision is the same
// (both are in id order).
std::shared_ptr<OrderList> listedAfresh(const std::string& dir, const std::vector<store::IdRev>& revs,
                                        const OrderList* before) {
  auto out = std::make_shared<OrderList>();
  out->reserve(revs.size());
  size_t b = 0;
  for (const auto& r : revs) {
    OrdRef was;
    if (before != nullptr) {
      while (b < before->size() && (*before)[b]->id.view() < r.id) ++b;
      if (b < before->size() && (*before)[b]->id == r.id) was = (*before)[b];
    }
    if (OrdRef info = summaryAt(dir, r.id, r.revText(), was)) out->push_back(std::move(info));
  }
  return out;
}

// The list brought up to the folder by looking again only at the orders named (each found by
// binary search), each read with the revision of the bytes read.
void patchOrders(const std::string& dir, OrderList& list, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (!name.ends_with(".json")) continue;
    std::string id = name.substr(0, name.size() - 5);
    auto at = std::lower_bound(list.begin(), list.end(), id, idLess);
    bool there = at != list.end() && (*at)->id == id;
    OrdRef info;
    if (auto got = store::GetRev(dir, store::Orders, id)) {
      if (there && (*at)->rev == got->second) info = *at;
      else info = summarize(id, std::move(got->second), std::move(got->first));
    }
    if (info == nullptr) {
      if (there) list.erase(at);
    } else if (there) {
      *at = std::move(info);
    } else {
      list.insert(at, std::move(info));
    }
  }
}

// The orders of list that take, in id order, in a list no longer than they need.
template <class Take>
std::shared_ptr<OrderList> chosen(const OrderList& list, Take take) {
  auto out = std::make_shared<OrderList>();
  for (const auto& info : list)
    if (take(*info)) out->push_back(info);
  out->shrink_to_fit();
  return out;
}

// A list chosen from all brought up to it by the ids patched since, each found by binary search
// in both.
template <class Take>
void patchChosen(OrderList& some, const OrderList& all, const std::vector<std::string>& ids, Take take) {
  for (const auto& id : ids) {
    auto now = std::lower_bound(all.begin(), all.end(), id, idLess);
    bool want = now != all.end() && (*now)->id == id && take(**now);
    auto at = std::lower_bound(some.begin(), some.end(), id, idLess);
    bool there = at != some.end() && (*at)->id == id;
    if (!want) {
      if (there) some.erase(at);
    } else if (there) {
      *at = *now;
    } else {
      some.insert(at, *now);
    }
  }
}

// The kept orders of dir brought up to the folder: only the orders named as changed are looked
// at again when the folder was there both times. ordersStamp: the orders folder's stamp as the
// caller took it before reading anything (else it is taken here). Under ordMu.
KeptOrders& currentOrders(const std::string& dir, const std::vector<uint64_t>* ordersStamp = nullptr) {
  store::noteRoot(dir);
  const std::string folder = store::FolderOf(dir, store::Orders);
  // Taken before the folder is looked at: a change meanwhile gives the next request another one.
  auto stamp = ordersStamp != nullptr ? std::optional(*ordersStamp) : store::FolderStamps({folder});
  KeptOrders& kept = keptOrders()[dir];
  if (stamp && kept.list != nullptr && kept.stamp == *stamp) return kept;
  std::optional<store::FolderChanges> changes;
  if (stamp && kept.list != nullptr && kept.stamp.size() == 2 && kept.stamp[1] == 0 && (*stamp)[1] == 0)
    changes = store::folderChangesSince(folder, kept.stamp[0]);
  if (changes) {
    if (kept.list.use_count() > 1) kept.list = std::make_shared<OrderList>(*kept.list);
    patchOrders(dir, *kept.list, changes->names);
    std::vector<std::string> ids;
    for (const auto& name : changes->names)
      if (name.ends_with(".json")) ids.push_back(name.substr(0, name.size() - 5));
    if (kept.pool.use_count() > 1) kept.pool = std::make_shared<OrderList>(*kept.pool);
    patchChosen(*kept.pool, *kept.list, ids, poolCandidate);
    kept.patches.emplace_back(++kept.version, std::move(ids));
    if (kept.patches.size() > kPatchesKept) kept.patches.pop_front();
  } else {
    // The listing itself is not kept: the summaries are, and are patched by the names changed.
    kept.list = listedAfresh(dir, store::RevListFresh(dir, store::Orders), kept.list.get());
    kept.lineage = nextLineage();
    kept.version = 0;
    kept.patches.clear();
    kept.mine.clear();
    kept.pool = chosen(*kept.list, poolCandidate);
  }
  kept.stamp = stamp.value_or(std::vector<uint64_t>{});
  return kept;
}

// The technician's orders with the lineage and version of the folder's list they are current at.
struct MineAt {
  std::shared_ptr<const OrderList> list;
  uint64_t lineage = 0, version = 0;
  std::shared_ptr<const OrderList> pool;  // the folder's pool candidates at the same time
};

MineAt mineAt(const std::string& dir, std::string_view tech, const std::vector<uint64_t>* ordersStamp = nullptr) {
  std::string key = nameKey(tech);
  std::lock_guard held(ordMu());
  KeptOrders& kept = currentOrders(dir, ordersStamp);
  if (key.empty()) return {std::make_shared<const OrderList>(), kept.lineage, kept.version, kept.pool};
  // Keys of technicians no longer asking are not kept for ever.
  if (kept.mine.size() >= 256 && !kept.mine.contains(key)) kept.mine.clear();
  KeptMine& m = kept.mine[key];
  auto mine = [&key](const OrdInfo& info) { return info.mine(key); };
  std::optional<std::vector<std::string>> ids;
  if (m.list != nullptr && m.lineage == kept.lineage) ids = patchedSince(kept, m.version);
  if (ids) {
    if (!ids->empty()) {
      if (m.list.use_count() > 1) m.list = std::make_shared<OrderList>(*m.list);
      patchChosen(*m.list, *kept.list, *ids, mine);
    }
  } else {
    m.list = chosen(*kept.list, mine);
  }
  m.lineage = kept.lineage;
  m.version = kept.version;
  return {m.list, m.lineage, m.version, kept.pool};
}

// The ids of the folder's list patched since version since of lineage; nullopt when not known.
std::optional<std::vector<std::string>> ordersPatchedSince(const std::string& dir, uint64_t lineage, uint64_t since) {
  std::lock_guard held(ordMu());
  auto it = keptOrders().find(dir);
  if (it == keptOrders().end() || it->second.lineage != lineage) return std::nullopt;
  return patchedSince(it->second, since);
}

bool idBefore(std::string_view a, std::string_view b) { return a < b; }

// The technician's orders as a kept list of items (their ids and revisions; makeBytes makes their
// bytes), brought up to date by the orders patched since it was last.
std::optional<std::vector<web::Segment>> keptMine(const std::string& key, const std::string& dir, const MineAt& mine,
                                                  const web::SealedList::MakeBytes& makeBytes) {
  const OrderList& list = *mine.list;
  // The revisions' texts, made from the numbers the summaries keep, last until the list is updated.
  std::deque<KeptRev::Buffer> revTexts;
  auto itemOf = [&revTexts](const OrdInfo& info) {
    return web::SealedList::Item{info.id, info.rev.text(revTexts.emplace_back()), {}};
  };
  web::ListingView v;
  v.now = {mine.lineage, mine.version};
  v.changedSince = [&](uint64_t since) { return ordersPatchedSince(dir, mine.lineage, since); };
  v.itemOf = [&](std::string_view id) -> std::optional<web::SealedList::Item> {
    auto at = std::lower_bound(list.begin(), list.end(), id, idLess);
    if (at == list.end() || (*at)->id != id) return std::nullopt;
    return itemOf(**at);
  };
  v.all = [&] {
    std::vector<web::SealedList::Item> items;
    items.reserve(list.size());
    for (const auto& info : list) items.push_back(itemOf(*info));
    return items;
  };
  v.before = idBefore;
  return web::updateKeptList(key, v, ',', makeBytes);
}

// The technician's orders' revisions, then the pool's ("u:" and "x:" keys, which can't collide
// with plain ids), spliced in as the runs kept from the answer before.
void spliceOrderRevs(web::SplicedJson& doc, const std::string& dir, const std::string& tech, const MineAt& mine,
                     const std::string& poolRevs) {
  auto runs = *keptMine(std::string("field order revs") + '\0' + dir + '\0' + nameKey(tech), dir, mine,
                        web::appendRevMember);  // a revision is always there
  std::string ends = "{";
  if (!runs.empty() && !poolRevs.empty()) ends += ',';
  ends += poolRevs + "}";
  auto body = web::SealedBody::ofText(ends);  // a few bytes, copied into the answer's text
  std::vector<web::Segment> segs{{body, 0, 1}};
  segs.insert(segs.end(), runs.begin(), runs.end());
  segs.push_back({body, 1, ends.size() - 1});
  doc.out.key("orderRevs");
  doc.splice(std::move(segs));
}

}  // namespace

std::shared_ptr<const OrderList> allOrders(const std::string& dir) {
  std::lock_guard held(ordMu());
  return currentOrders(dir).list;
}

std::optional<std::string> textAt(const std::string& dir, std::string_view id, std::string_view rev) {
  if (tTextsRead != nullptr) {
    if (auto text = tTextsRead->take(id, rev)) return text;
  }
  auto got = store::GetRev(dir, store::Orders, std::string(id));
  if (!got || got->second != rev) return std::nullopt;
  return std::move(got->first);
}

std::shared_ptr<const OrderList> poolCandidates(const std::string& dir) {
  std::lock_guard held(ordMu());
  return currentOrders(dir).pool;
}

OrderList myOrders(const std::string& dir, std::string_view tech) { return *mineAt(dir, tech).list; }

std::vector<std::string> zurireduTechs(const std::string& dir) { return settingsList(dir, "techs"); }
std::vector<std::string> zurireduSales(const std::string& dir) { return settingsList(dir, "sales"); }

std::string surveysRev(const std::string& dir) {
  std::string out;
  auto surveys = store::RevList(dir, store::Surveys);
  for (const auto& r : *surveys) {
    out += r.id;
    out += ".json:";
    out += r.revText();
    out += ';';
  }
  return out;
}

std::string tasksRev(const std::string& dir) {
  return store::Rev(dir + "/rovarin/tasks.json") + "|" + store::Rev(dir + "/zuriredu/parts.json") + "|" +
         store::Rev(dir + "/rovarin/surveychoices.json");
}

namespace {

// Parts of a technician's answer kept by the stamps of the feed's folders but the orders', as the
// request took them before reading anything: an order saved doesn't make them read again.
template <class T>
class KeptSides {
 public:
  template <class Read>
  std::shared_ptr<const T> get(const std::string& dir, const std::string& tech, const FeedLook& look, Read&& read) {
    const std::string key = dir + '\0' + tech;
    auto stamps = look.without(store::FolderOf(dir, store::Orders));
    if (stamps) {
      std::lock_guard g(mu_);
      if (auto it = kept_.find(key); it != kept_.end() && it->second.stamps == *stamps) return it->second.sides;
    }
    auto sides = std::make_shared<const T>(read());
    if (stamps) {
      std::lock_guard g(mu_);
      // Keys of technicians no longer asking are not kept for ever.
      if (kept_.size() >= 256 && !kept_.contains(key)) kept_.clear();
      kept_[key] = {std::move(*stamps), sides};
    }
    return sides;
  }

 private:
  struct Kept {
    std::vector<uint64_t> stamps;
    std::shared_ptr<const T> sides;
  };
  std::mutex mu_;
  std::unordered_map<std::string, Kept> kept_;  // under mu_
};

// The /api/data members that don't come from the orders folder, as the technician's answer shows
// them.
struct DataSides {
  std::string specs, specsRev;
  std::vector<web::Segment> systems;  // the key systems' records, as runs of their kept list
  std::string systemRevs;             // their revisions by id, as a JSON object
  std::string surveys;
  std::vector<std::string> techs, sales;
  std::string tasks, tasksRev, route, routesRev;
};

DataSides readDataSides(const std::string& dir, const std::string& tech) {
  DataSides d;
  std::string specsPath = dir + "/specs.json";
  if (auto text = store::Read(specsPath); text && json::valid(*text)) d.specs = std::move(*text);
  if (!d.specs.empty()) d.specsRev = store::Rev(specsPath);
  std::vector<store::Rec> systems;
  if (auto listed = store::List(dir, store::Systems)) systems = std::move(*listed);
  std::vector<web::SealedList::Item> items;
  items.reserve(systems.size());
  for (const auto& rec : systems) items.push_back({rec.ID, rec.Rev, rec.Data});
  if (!items.empty()) d.systems = web::updateKeptList(std::string("field systems") + '\0' + dir, items);
  // The list is in file-name order, which is not id order ("a-b.json" < "a.json").
  std::vector<std::pair<std::string_view, std::string_view>> revs;
  revs.reserve(systems.size());
  for (const auto& rec : systems) revs.emplace_back(rec.ID, rec.Rev);
  std::sort(revs.begin(), revs.end());
  json::Writer out;
  out.beginObject();
  for (const auto& [id, rev] : revs) out.member(id, rev);
  out.endObject();
  d.systemRevs = out.take();
  d.surveys = surveysRev(dir);
  d.techs = zurireduTechs(dir);
  d.sales = zurireduSales(dir);
  d.tasks = tasksForPhone(dir);
  d.tasksRev = tasksRev(dir);
  d.route = zurireduRouteFor(dir, tech);
  d.routesRev = store::Rev(dir + "/zuriredu/routes.json");
  return d;
}

std::shared_ptr<const DataSides> dataSides(const std::string& dir, const std::string& tech, const FeedLook& look) {
  static auto* kept = new KeptSides<DataSides>;  // used until the process ends
  return kept->get(dir, tech, look, [&] { return readDataSides(dir, tech); });
}

// The technician's /api/data answer: the records spliced in as runs kept from the answer before,
// so that a change writes only the records that changed, and reads only theirs. Null when an
// order's text isn't at its summary's revision any more (or can't be read).
std::shared_ptr<const web::SegmentedBody> dataAnswer(const std::string& dir, const std::string& tech,
                                                     const std::vector<std::string>& tradeTo, const FeedLook& look,
                                                     std::optional<TimePoint>* offerLapse) {
  LendTexts texts(nameKey(tech));
  auto ordersStamp = look.of(store::FolderOf(dir, store::Orders));
  MineAt mine = mineAt(dir, tech, ordersStamp ? &*ordersStamp : nullptr);
  auto sides = dataSides(dir, tech, look);
  Pool pool = poolFor(dir, tech, *mine.pool);
  if (offerLapse != nullptr) *offerLapse = pool.lapse;

  web::SplicedJson doc;
  json::Writer& out = doc.out;
  out.reserve(sides->specs.size() + sides->systemRevs.size() + sides->tasks.size() + sides->route.size() + 4096);
  out.beginObject();
  if (!sides->specs.empty()) out.key("specs").raw(sides->specs);
  out.member("specsRev", sides->specsRev);
  out.key("systems").beginArray();
  if (!sides->systems.empty()) doc.splice(sides->systems);
  out.endArray();
  out.key("revs").raw(sides->systemRevs);
  out.key("orders").beginArray();
  if (!mine.list->empty()) {
    auto orders = keptMine(
        std::string("field orders") + '\0' + dir + '\0' + nameKey(tech), dir, mine,
        [&dir](const web::SealedList::Item& item, std::string& out) {
          auto text = textAt(dir, item.id, item.rev);
          if (text) out += *text;
          return text.has_value();
        });
    if (!orders) return nullptr;
    doc.splice(std::move(*orders));
  }
  out.endArray();
  spliceOrderRevs(doc, dir, tech, mine, pool.revs);
  out.member("surveysRev", sides->surveys).member("tech", tech);
  writeList(out, "techs", sides->techs);
  writeList(out, "sales", sides->sales);
  out.key("tasks").raw(sides->tasks);
  out.member("tasksRev", sides->tasksRev);
  out.key("zurireduRoute").raw(sides->route);
  out.member("routesRev", sides->routesRev);
  out.key("unassigned").beginArray();
  for (const auto& info : pool.unassigned) out.raw(info->poolRaw());
  out.endArray();
  out.key("offers").beginArray();
  for (const auto& info : pool.offers) out.raw(info->poolRaw());
  out.endArray();
  writeList(out, "tradeTo", tradeTo);
  out.endObject();
  web::SegmentedBody::Builder answer;
  doc.addTo(answer);
  answer.add("\n");
  return answer.finish();
}

// The revision feed's members beside the orders map, as the technician's feed shows them.
struct RevsSides {
  std::string systems;  // the key systems' revisions by id, as a JSON object
  std::string specs, paid, surveys, tasks, quotes, routes, timeCard, pos;
};

// Those members kept by the stamps of their own folders (the time card's per technician).
std::shared_ptr<const RevsSides> revsSides(const std::string& dir, const std::string& tech, const FeedLook& look) {
  static auto* kept = new KeptSides<RevsSides>;  // used until the process ends
  return kept->get(dir, tech, look, [&] {
    RevsSides sides{{},
                    store::Rev(dir + "/specs.json"),
                    store::Stamp(dir, store::Paid),
                    surveysRev(dir),
                    tasksRev(dir),
                    store::Stamp(dir, store::Quotes),
                    store::Rev(dir + "/zuriredu/routes.json"),
                    staff::staffRevFor(dir, tech),
                    purchasing::posRev(dir)};
    store::AppendRevMap(sides.systems, *store::RevList(dir, store::Systems));
    return sides;
  });
}

// The technician's /api/revs answer: the orders' revisions spliced in as runs kept from the
// answer before.
std::shared_ptr<const web::SegmentedBody> revsAnswer(const std::string& dir, const std::string& tech,
                                                     const std::map<std::string, bool>& feats, const FeedLook& look,
                                                     std::optional<TimePoint>* offerLapse) {
  auto ordersStamp = look.of(store::FolderOf(dir, store::Orders));
  MineAt mine = mineAt(dir, tech, ordersStamp ? &*ordersStamp : nullptr);
  auto sides = revsSides(dir, tech, look);
  web::SplicedJson doc;
  json::Writer& out = doc.out;
  out.reserve(2048 + sides->systems.size());
  out.beginObject().key("revs").raw(sides->systems);
  out.member("specsRev", sides->specs);
  Pool pool = poolFor(dir, tech, *mine.pool);
  if (offerLapse != nullptr) *offerLapse = pool.lapse;
  spliceOrderRevs(doc, dir, tech, mine, pool.revs);
  out.member("paidRev", sides->paid)
      .member("surveysRev", sides->surveys)
      .member("tasksRev", sides->tasks)
      .member("quotesRev", sides->quotes)
      .member("routesRev", sides->routes)
      .member("tcRev", sides->timeCard)
      .member("posRev", sides->pos);
  out.key("features").beginObject();
  for (const auto& [key, on] : feats) out.member(key, on);
  out.endObject();
  out.member("version", kVersion).endObject();
  web::SegmentedBody::Builder answer;
  doc.addTo(answer);
  answer.add("\n");
  return answer.finish();
}

// The folder's summaries let go, to be made afresh from the files at the next look.
void forgetOrders(const std::string& dir) {
  std::lock_guard held(ordMu());
  auto it = keptOrders().find(dir);
  if (it != keptOrders().end()) it->second.list.reset();
}

// A /api/data answer made by make(look), made again when it couldn't be: an order changed between
// its summary and the read of its text, which the next look sees; the last time from summaries
// made afresh, for a file that can no longer be read without having changed. Null when even that
// fails.
template <class Make>
std::shared_ptr<const web::SegmentedBody> withOrderTexts(const std::string& dir, Make make) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt == 2) forgetOrders(dir);
    // One look at the folders, before anything is read, for the answer and the parts it is made of.
    store::OneLook once;
    FeedLook look = FeedLook::now(dir);
    if (auto made = make(look)) return made;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> readAll(const std::string& dir, const std::string& tech,
                                   std::optional<TimePoint>* offerLapse) {
  auto doc = withOrderTexts(dir, [&](const FeedLook& look) {
    return dataAnswer(dir, tech, tradeTargets(dir, tech), look, offerLapse);
  });
  if (doc == nullptr) return std::nullopt;
  std::string text = doc->text();
  text.pop_back();  // the line break
  return text;
}

std::string revsFeed(const std::string& dir, const std::string& tech, const web::Request& r,
                     std::optional<TimePoint>* offerLapse) {
  std::string text = revsAnswer(dir, tech, featsForReq(r, tech), FeedLook::now(dir), offerLapse)->text();
  text.pop_back();  // the line break
  return text;
}

void handleData(web::ResponseWriter& w, web::Request& r) {
  std::string dir = dataDir();
  if (!reachable(dir)) return unreachable(w, dir, kOfficeUnreachable);
  std::string tech = sessionTech(r);
  // The pool and the technicians to offer to also follow the program's settings.
  std::string key = std::string("data") + '\0' + dir + '\0' + tech + '\0' + (featFor(tech, "claimWOs") ? "1" : "0");
  const auto tradeTo = tradeTargets(dir, tech);
  for (const auto& name : tradeTo) key += '\0' + name;
  auto doc = withOrderTexts(dir, [&](FeedLook& look) {
    return keptAnswers().getAt(offerLapses().keyNow(key), look.stamps, look.folders(), [&] {
      std::optional<TimePoint> lapse;
      auto answer = dataAnswer(dir, tech, tradeTo, look, &lapse);
      if (answer != nullptr) offerLapses().note(key, lapse);
      return answer;
    });
  });
  // Listings of a store that went away during the read come back empty: checked again after.
  if (doc == nullptr || !reachable(dir)) return unreachable(w, dir, kOfficeUnreachable);
  web::writeJsonDoc(w, 200, *doc, kJsonForm);
}

void handleRevs(web::ResponseWriter& w, web::Request& r) {
  std::string dir = dataDir();
  if (!reachable(dir)) return unreachable(w, dir, kRevsUnreachable);
  std::string tech = sessionTech(r);
  // The technician's features come from the program's settings and the request, not from the
  // data folder: they are part of the key.
  std::string key = std::string("revs") + '\0' + dir + '\0' + tech + '\0';
  const auto feats = featsForReq(r, tech);
  for (const auto& [name, on] : feats) key += name + (on ? "=1;" : "=0;");
  // One look at the folders, before anything is read, for the answer and the parts it is made of
  // (taken again when the answer is made after waiting for another poll's).
  store::OneLook once;
  FeedLook look = FeedLook::now(dir);
  bool made = false;
  auto doc = keptAnswers().getAt(offerLapses().keyNow(key), look.stamps, look.folders(), [&] {
    made = true;
    std::optional<TimePoint> lapse;
    auto answer = revsAnswer(dir, tech, feats, look, &lapse);
    offerLapses().note(key, lapse);
    return answer;
  });
  // Listings of a store that went away during the read come back empty: checked again after. An
  // answer kept from before read nothing since the check above.
  if (made && !reachable(dir)) return unreachable(w, dir, kRevsUnreachable);
  web::writeJsonDoc(w, 200, *doc, kJsonForm);
}

}  // namespace tessary::field
