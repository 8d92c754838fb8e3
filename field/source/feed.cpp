#include "field/source/feed.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

#include "field/source/appstate.h"
#include "field/source/datadir.h"
#include "field/source/features.h"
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

// The work orders of each data folder as last listed, with the stamp of the orders folder they
// were listed under; replaced when the data folder is, never removed.
struct KeptOrders {
  std::vector<uint64_t> stamp;
  std::shared_ptr<OrderList> list;  // handed out read-only; patched in place while nobody else holds it
};
std::mutex& ordMu() {
  static std::mutex mu;
  return mu;
}
std::unordered_map<std::string, KeptOrders>& keptOrders() {
  static auto* kept = new std::unordered_map<std::string, KeptOrders>;  // under ordMu; used until the process ends
  return *kept;
}


// A summary of the record's text; none when it isn't JSON.
OrdRef summarize(const std::string& id, std::string rev, std::string raw) {
  auto doc = json::parse(raw);
  if (!doc) return nullptr;
  auto info = std::make_shared<OrdInfo>();
  info->rev = std::move(rev);
  json::appendQuoted(info->revMember, id);
  info->revMember += ':';
  json::appendQuoted(info->revMember, info->rev);
  info->tech = doc->memberText("tech", json::Value::NameCase::Ignore);
  info->status = doc->memberText("status", json::Value::NameCase::Ignore);
  info->typ = doc->memberText("type", json::Value::NameCase::Ignore);
  if (doc->isObject()) {
    if (const json::Value* more = json::findCI(*doc, "moreTechs"); more != nullptr && more->isArray()) {
      for (const auto& m : more->array())
        if (m.isString()) info->more.push_back(m.str());
    }
    if (const json::Value* from = json::findCI(*doc, "fromField"))
      info->by = from->memberText("tech", json::Value::NameCase::Ignore);
    const json::Value* offer = json::findCI(*doc, "offer");
    info->offer = offer != nullptr && !offer->isNull();
  }
  info->raw = std::move(raw);
  info->techKey = nameKey(info->tech);
  for (const auto& m : info->more) info->moreKeys.push_back(nameKey(m));
  info->byKey = nameKey(info->by);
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

// The technician's orders' revisions, then the pool's ("u:" and "x:" keys, which can't collide
// with plain ids).
void writeOrderRevs(json::Writer& out, const OrderList& mine, const std::string& poolRevs) {
  std::string text;
  size_t size = 3 + poolRevs.size();
  for (const auto& entry : mine) size += entry.second->revMember.size() + 1;
  text.reserve(size);
  text += '{';
  for (const auto& entry : mine) {
    if (text.size() > 1) text += ',';
    text += entry.second->revMember;
  }
  if (!poolRevs.empty()) {
    if (text.size() > 1) text += ',';
    text += poolRevs;
  }
  text += '}';
  out.key("orderRevs").raw(text);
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

// A finished document with its line break, sent as it is kept, its length up front.
void answerDoc(web::ResponseWriter& w, const web::SegmentedBody& doc) {
  w.header().set("Content-Type", "application/json");
  w.header().set("Content-Length", std::to_string(doc.size()));
  w.writeHeader(200);
  (void)doc.writeTo(w);
}
// The folders whose files the phones' feeds show: the data folder's own (specs), the office's
// settings, parts, routes and staff files, the phones' task lists, and the collections.
std::vector<std::string> feedFolders(const std::string& dir) {
  std::vector<std::string> out{dir, dir + "/zuriredu", dir + "/rovarin"};
  for (const auto* c : {&store::Systems, &store::Orders, &store::Surveys, &store::Paid, &store::Quotes,
                        &store::TimeCards, &store::POs})
    out.push_back(store::FolderOf(dir, *c));
  return out;
}

// Each technician's answers, kept while nothing they show changed.
store::KeptAnswers<web::SegmentedBody>& keptAnswers() {
  static auto* kept = new store::KeptAnswers<web::SegmentedBody>;  // used until the process ends
  return *kept;
}

// The answer make() gives (with its line break), or the one kept under key.
template <class Make>
std::shared_ptr<const web::SegmentedBody> keptAnswer(const std::string& dir, const std::string& key, Make&& make) {
  store::noteRoot(dir);
  return keptAnswers().get(key, feedFolders(dir), std::forward<Make>(make));
}

// A text answer with its line break.
std::shared_ptr<const web::SegmentedBody> textAnswer(std::string_view text) {
  web::SegmentedBody::Builder doc;
  doc.add(text);
  doc.add("\n");
  return doc.finish();
}

// Offers lapse with time, not with a change in a folder: an answer that shows one is kept only
// until the first of them lapses, and is made afresh after.
class OfferLapses {
 public:
  // The key to keep the answer under now: moved on once the offer it showed has lapsed.
  std::string keyNow(const std::string& key) {
    std::lock_guard g(mu_);
    Entry& e = byKey_[key];
    if (e.lapse && tessary::now() >= *e.lapse) {
      e.lapse.reset();
      ++e.epoch;
    }
    return key + '\0' + std::to_string(e.epoch);
  }
  void note(const std::string& key, std::optional<TimePoint> lapse) {
    std::lock_guard g(mu_);
    // Keys of technicians no longer asking are not kept for ever.
    if (byKey_.size() >= 1024 && !byKey_.contains(key)) byKey_.clear();
    byKey_[key].lapse = lapse;
  }

 private:
  struct Entry {
    std::optional<TimePoint> lapse;
    uint64_t epoch = 0;
  };
  std::mutex mu_;
  std::unordered_map<std::string, Entry> byKey_;
};
OfferLapses& offerLapses() {
  static auto* lapses = new OfferLapses;  // used until the process ends
  return *lapses;
}

// 503 with text, or the shop database's sentence when dir lives in the database.
void unreachable(web::ResponseWriter& w, const std::string& dir, const char* text) {
  json::Value e = json::Value::newObject();
  e.set("error", store::unreachableText(dir, text));
  jsonOut(w, 503, e);
}

}  // namespace

bool OrdInfo::onTeam(std::string_view name) const { return field::onTeam(tech, more, name); }

std::string nameKey(std::string_view name) { return text::simpleFold(text::trimSpace(name)); }

bool OrdInfo::onTeamKey(const std::string& key) const {
  if (key.empty()) return false;
  if (techKey == key) return true;
  if (techKey.empty()) return false;
  return std::find(moreKeys.begin(), moreKeys.end(), key) != moreKeys.end();
}

bool OrdInfo::mine(const std::string& key) const {
  if (key.empty()) return false;
  // An order made in the field stays its maker's after the office gives it to someone else.
  if (techKey == key || byKey == key) return true;
  if (techKey.empty()) return false;
  return std::find(moreKeys.begin(), moreKeys.end(), key) != moreKeys.end();
}

namespace {

// The summary of the order id at revision rev, the one given when it is the same; none when the
// record can't be read or isn't JSON (so it is tried again when it changes).
OrdRef summaryAt(const std::string& dir, const std::string& id, std::string_view rev, const OrdRef& was) {
  if (was != nullptr && was->rev == rev) return was;
  auto got = store::GetRev(dir, store::Orders, id);
  if (!got) return nullptr;
  return summarize(id, std::string(rev), std::move(got->first));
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
      while (b < before->size() && (*before)[b].first < r.id) ++b;
      if (b < before->size() && (*before)[b].first == r.id) was = (*before)[b].second;
    }
    if (OrdRef info = summaryAt(dir, r.id, r.revText(), was)) out->emplace_back(r.id, std::move(info));
  }
  return out;
}

// The list brought up to the listing by looking again only at the orders named (each found by
// binary search in both).
void patchOrders(const std::string& dir, OrderList& list, const std::vector<store::IdRev>& revs,
                 const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (!name.ends_with(".json")) continue;
    std::string id = name.substr(0, name.size() - 5);
    auto at = std::lower_bound(list.begin(), list.end(), id,
                               [](const auto& e, const std::string& v) { return e.first < v; });
    bool there = at != list.end() && at->first == id;
    auto r = std::lower_bound(revs.begin(), revs.end(), id,
                              [](const store::IdRev& e, const std::string& v) { return e.id < v; });
    OrdRef info;
    if (r != revs.end() && r->id == id) info = summaryAt(dir, id, r->revText(), there ? at->second : nullptr);
    if (info == nullptr) {
      if (there) list.erase(at);
    } else if (there) {
      at->second = std::move(info);
    } else {
      list.emplace(at, std::move(id), std::move(info));
    }
  }
}

}  // namespace

std::shared_ptr<const OrderList> allOrders(const std::string& dir) {
  store::noteRoot(dir);
  const std::string folder = store::FolderOf(dir, store::Orders);
  // Taken before the folder is looked at: a change meanwhile gives the next request another one.
  auto stamp = store::FolderStamps({folder});
  // Held while the list is brought up to date, so phones polling together read a changed order
  // once and share it.
  std::lock_guard held(ordMu());
  KeptOrders& kept = keptOrders()[dir];
  if (stamp && kept.list != nullptr && kept.stamp == *stamp) return kept.list;
  auto revs = store::RevList(dir, store::Orders);
  std::optional<store::FolderChanges> changes;
  // Only the orders named as changed are looked at again when the folder was there both times.
  if (stamp && kept.list != nullptr && kept.stamp.size() == 2 && kept.stamp[1] == 0 && (*stamp)[1] == 0)
    changes = store::folderChangesSince(folder, kept.stamp[0]);
  if (changes) {
    if (kept.list.use_count() > 1) kept.list = std::make_shared<OrderList>(*kept.list);
    patchOrders(dir, *kept.list, *revs, changes->names);
  } else {
    kept.list = listedAfresh(dir, *revs, kept.list.get());
  }
  kept.stamp = stamp.value_or(std::vector<uint64_t>{});
  return kept.list;
}

OrderList myOrders(const std::string& dir, std::string_view tech) {
  auto all = allOrders(dir);
  OrderList out;
  std::string key = nameKey(tech);
  if (key.empty()) return out;
  out.reserve(all->size());
  for (const auto& entry : *all)
    if (entry.second->mine(key)) out.push_back(entry);
  return out;
}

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

// The technician's /api/data answer: the records spliced in as runs kept from the answer before,
// so that a change writes only the records that changed.
std::shared_ptr<const web::SegmentedBody> dataAnswer(const std::string& dir, const std::string& tech,
                                                     std::optional<TimePoint>* offerLapse) {
  std::string specsPath = dir + "/specs.json";
  std::string specs;
  if (auto text = store::Read(specsPath); text && json::valid(*text)) specs = std::move(*text);
  std::string specsRev = specs.empty() ? "" : store::Rev(specsPath);
  std::vector<store::Rec> systems;
  if (auto listed = store::List(dir, store::Systems)) systems = std::move(*listed);
  OrderList mine = myOrders(dir, tech);
  Pool pool = poolFor(dir, tech);
  if (offerLapse != nullptr) *offerLapse = pool.lapse;
  std::string route = zurireduRouteFor(dir, tech);

  size_t size = specs.size() + route.size() + 4096;
  for (const auto& rec : systems) size += rec.Data.size() + rec.ID.size() + rec.Rev.size() + 8;
  for (const auto& [id, info] : mine) size += info->raw.size() + id.size() + info->rev.size() + 8;

  web::SplicedJson doc;
  json::Writer& out = doc.out;
  out.reserve(size);  // the answer's own text is built once, in place
  out.beginObject();
  if (!specs.empty()) out.key("specs").raw(specs);
  out.member("specsRev", specsRev);
  std::vector<web::SealedList::Item> items;
  items.reserve(std::max(systems.size(), mine.size()));
  for (const auto& rec : systems) items.push_back({rec.ID, rec.Rev, rec.Data});
  out.key("systems").beginArray();
  if (!items.empty()) doc.splice(web::updateKeptList(std::string("field systems") + '\0' + dir, items));
  out.endArray();
  // The list is in file-name order, which is not id order ("a-b.json" < "a.json").
  std::vector<std::pair<std::string_view, std::string_view>> revs;
  revs.reserve(systems.size());
  for (const auto& rec : systems) revs.emplace_back(rec.ID, rec.Rev);
  std::sort(revs.begin(), revs.end());
  out.key("revs").beginObject();
  for (const auto& [id, rev] : revs) out.member(id, rev);
  out.endObject();
  items.clear();
  for (const auto& [id, info] : mine) items.push_back({id, info->rev, info->raw});
  out.key("orders").beginArray();
  if (!items.empty())
    doc.splice(web::updateKeptList(std::string("field orders") + '\0' + dir + '\0' + tech, items));
  out.endArray();
  writeOrderRevs(out, mine, pool.revs);
  out.member("surveysRev", surveysRev(dir)).member("tech", tech);
  writeList(out, "techs", zurireduTechs(dir));
  writeList(out, "sales", zurireduSales(dir));
  out.key("tasks").raw(tasksForPhone(dir));
  out.member("tasksRev", tasksRev(dir));
  out.key("zurireduRoute").raw(route);
  out.member("routesRev", store::Rev(dir + "/zuriredu/routes.json"));
  out.key("unassigned").beginArray();
  for (const auto& info : pool.unassigned) out.raw(info->raw);
  out.endArray();
  out.key("offers").beginArray();
  for (const auto& info : pool.offers) out.raw(info->raw);
  out.endArray();
  writeList(out, "tradeTo", tradeTargets(dir, tech));
  out.endObject();
  web::SegmentedBody::Builder answer;
  doc.addTo(answer);
  answer.add("\n");
  return answer.finish();
}

}  // namespace

std::string readAll(const std::string& dir, const std::string& tech, std::optional<TimePoint>* offerLapse) {
  std::string text = dataAnswer(dir, tech, offerLapse)->text();
  text.pop_back();  // the line break
  return text;
}

std::string revsFeed(const std::string& dir, const std::string& tech, const web::Request& r,
                     std::optional<TimePoint>* offerLapse) {
  auto systemsList = store::RevList(dir, store::Systems);
  const std::vector<store::IdRev>& systems = *systemsList;
  OrderList mine = myOrders(dir, tech);
  size_t size = 2048;
  for (const auto& r : systems) size += r.id.size() + r.revLen + 8;
  for (const auto& [id, info] : mine) size += id.size() + info->rev.size() + 8;
  json::Writer out;
  out.reserve(size);  // lists and stats only, written once
  std::string systemRevs;
  store::AppendRevMap(systemRevs, systems);
  out.beginObject().key("revs").raw(systemRevs);
  out.member("specsRev", store::Rev(dir + "/specs.json"));
  Pool pool = poolFor(dir, tech);
  if (offerLapse != nullptr) *offerLapse = pool.lapse;
  writeOrderRevs(out, mine, pool.revs);
  out.member("paidRev", store::Stamp(dir, store::Paid))
      .member("surveysRev", surveysRev(dir))
      .member("tasksRev", tasksRev(dir))
      .member("quotesRev", store::Stamp(dir, store::Quotes))
      .member("routesRev", store::Rev(dir + "/zuriredu/routes.json"))
      .member("tcRev", staff::staffRevFor(dir, tech))
      .member("posRev", purchasing::posRev(dir));
  out.key("features").beginObject();
  for (const auto& [key, on] : featsForReq(r, tech)) out.member(key, on);
  out.endObject();
  out.member("version", kVersion).endObject();
  return out.take();
}

void handleData(web::ResponseWriter& w, web::Request& r) {
  std::string dir = dataDir();
  if (!reachable(dir)) return unreachable(w, dir, kOfficeUnreachable);
  std::string tech = sessionTech(r);
  // The pool and the technicians to offer to also follow the program's settings.
  std::string key = std::string("data") + '\0' + dir + '\0' + tech + '\0' + (featFor(tech, "claimWOs") ? "1" : "0");
  for (const auto& name : tradeTargets(dir, tech)) key += '\0' + name;
  auto doc = keptAnswer(dir, offerLapses().keyNow(key), [&] {
    std::optional<TimePoint> lapse;
    auto answer = dataAnswer(dir, tech, &lapse);
    offerLapses().note(key, lapse);
    return answer;
  });
  // Listings of a store that went away during the read come back empty: checked again after.
  if (!reachable(dir)) return unreachable(w, dir, kOfficeUnreachable);
  answerDoc(w, *doc);
}

void handleRevs(web::ResponseWriter& w, web::Request& r) {
  std::string dir = dataDir();
  if (!reachable(dir)) return unreachable(w, dir, kRevsUnreachable);
  std::string tech = sessionTech(r);
  // The technician's features come from the program's settings and the request, not from the
  // data folder: they are part of the key.
  std::string key = std::string("revs") + '\0' + dir + '\0' + tech + '\0';
  for (const auto& [name, on] : featsForReq(r, tech)) key += name + (on ? "=1;" : "=0;");
  auto doc = keptAnswer(dir, offerLapses().keyNow(key), [&] {
    std::optional<TimePoint> lapse;
    auto answer = textAnswer(revsFeed(dir, tech, r, &lapse));
    offerLapses().note(key, lapse);
    return answer;
  });
  if (!reachable(dir)) return unreachable(w, dir, kRevsUnreachable);
  answerDoc(w, *doc);
}

}  // namespace tessary::field
