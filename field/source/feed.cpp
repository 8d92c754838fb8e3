#include "field/source/feed.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

#include "field/source/appstate.h"
#include "field/source/datadir.h"
#include "field/source/features.h"
#include "field/source/front.h"
#include "field/source/orderrec.h"
#include "field/source/signin.h"
#include "shared/core/utf8.h"
#include "shared/dayroute/dayroute.h"
#include "shared/json/json.h"
#include "shared/staff/staff.h"
#include "shared/store/files.h"
#include "shared/store/listing.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

// The order cache, by data folder and then by id. Entries are replaced, never removed.
std::mutex& ordMu() {
  static std::mutex mu;
  return mu;
}
std::unordered_map<std::string, std::unordered_map<std::string, OrdRef>>& ordCache() {
  static std::unordered_map<std::string, std::unordered_map<std::string, OrdRef>> cache;
  return cache;
}

// The last listing of the orders folder, kept for the requests that waited while it was made.
struct Listing {
  std::string dir;
  uint64_t upTo = 0;  // requests numbered up to this had arrived when it began
  std::shared_ptr<const OrderList> list;
};
std::atomic<uint64_t>& tickets() {
  static std::atomic<uint64_t> n{0};
  return n;
}
Listing& lastListing() {
  static Listing last;  // under ordMu
  return last;
}

std::string textCI(const json::Value& obj, std::string_view name) {
  const json::Value* v = obj.isObject() ? json::findCI(obj, name) : nullptr;
  return v != nullptr && v->isString() ? v->str() : "";
}

// A summary of the record's text; none when it isn't JSON.
OrdRef summarize(std::string rev, std::string raw) {
  auto doc = json::parse(raw);
  if (!doc) return nullptr;
  auto info = std::make_shared<OrdInfo>();
  info->rev = std::move(rev);
  info->tech = textCI(*doc, "tech");
  info->status = textCI(*doc, "status");
  info->typ = textCI(*doc, "type");
  if (doc->isObject()) {
    if (const json::Value* more = json::findCI(*doc, "moreTechs"); more != nullptr && more->isArray()) {
      for (const auto& m : more->array())
        if (m.isString()) info->more.push_back(m.str());
    }
    if (const json::Value* from = json::findCI(*doc, "fromField")) info->by = textCI(*from, "tech");
    const json::Value* offer = json::findCI(*doc, "offer");
    info->offer = offer != nullptr && !offer->isNull();
  }
  info->raw = std::move(raw);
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
void writeOrderRevs(json::Writer& out, const OrderList& mine) {
  out.key("orderRevs").beginObject();
  for (const auto& [id, info] : mine) out.member(id, info->rev);
  out.endObject();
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

// A finished document and its line break, written in one piece.
void answerDoc(web::ResponseWriter& w, std::string&& doc) {
  doc += '\n';
  w.header().set("Content-Type", "application/json");
  w.writeHeader(200);
  (void)w.write(doc);
}

// 503 with text, or the shop database's sentence when dir lives in the database.
void unreachable(web::ResponseWriter& w, const std::string& dir, const char* text) {
  json::Value e = json::Value::newObject();
  e.set("error", store::unreachableText(dir, text));
  jsonOut(w, 503, e);
}

}  // namespace

bool OrdInfo::onTeam(std::string_view name) const { return field::onTeam(tech, more, name); }

std::shared_ptr<const OrderList> allOrders(const std::string& dir) {
  uint64_t ticket = ++tickets();
  // Held throughout, so phones polling together read a changed order once and share it.
  std::lock_guard held(ordMu());
  Listing& last = lastListing();
  // A listing that began after this request arrived already shows all it could see; phones
  // that waited for it take it as it is instead of listing the folder again.
  if (last.list && last.dir == dir && last.upTo >= ticket) return last.list;
  uint64_t upTo = tickets().load();
  std::vector<store::IdRev> revs = store::RevList(dir, store::Orders);
  auto& cache = ordCache()[dir];
  auto out = std::make_shared<OrderList>();
  out->reserve(revs.size());
  for (auto& r : revs) {
    std::string& id = r.id;
    std::string_view revText = r.revText();
    auto it = cache.find(id);
    if (it != cache.end() && it->second->rev == revText) {
      out->emplace_back(std::move(id), it->second);
      continue;
    }
    auto got = store::GetRev(dir, store::Orders, id);
    if (!got) continue;
    OrdRef info = summarize(std::string(revText), std::move(got->first));
    if (!info) continue;
    cache[id] = info;
    out->emplace_back(std::move(id), std::move(info));
  }
  last = Listing{dir, upTo, out};
  return out;
}

OrderList myOrders(const std::string& dir, std::string_view tech) {
  auto all = allOrders(dir);
  OrderList out;
  if (text::trimSpace(tech).empty()) return out;
  for (const auto& entry : *all) {
    // An order made in the field stays its maker's after the office gives it to someone else.
    if (entry.second->onTeam(tech) || sameName(entry.second->by, tech)) out.push_back(entry);
  }
  return out;
}

std::vector<std::string> zurireduTechs(const std::string& dir) { return settingsList(dir, "techs"); }
std::vector<std::string> zurireduSales(const std::string& dir) { return settingsList(dir, "sales"); }

std::string surveysRev(const std::string& dir) {
  std::string out;
  for (const auto& r : store::RevList(dir, store::Surveys)) {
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

std::string readAll(const std::string& dir, const std::string& tech) {
  std::string specsPath = dir + "/specs.json";
  std::string specs;
  if (auto text = store::Read(specsPath); text && json::valid(*text)) specs = std::move(*text);
  std::string specsRev = specs.empty() ? "" : store::Rev(specsPath);
  std::vector<store::Rec> systems;
  if (auto listed = store::List(dir, store::Systems)) systems = std::move(*listed);
  OrderList mine = myOrders(dir, tech);
  std::string route = zurireduRouteFor(dir, tech);

  size_t size = specs.size() + route.size() + 4096;
  for (const auto& rec : systems) size += rec.Data.size() + rec.ID.size() + rec.Rev.size() + 8;
  for (const auto& [id, info] : mine) size += info->raw.size() + id.size() + info->rev.size() + 8;

  json::Writer out;
  out.reserve(size);  // the answer is built once, in place
  out.beginObject();
  if (!specs.empty()) out.key("specs").raw(specs);
  out.member("specsRev", specsRev);
  out.key("systems").beginArray();
  for (const auto& rec : systems) out.raw(rec.Data);
  out.endArray();
  // The list is in file-name order, which is not id order ("a-b.json" < "a.json").
  std::vector<std::pair<std::string_view, std::string_view>> revs;
  revs.reserve(systems.size());
  for (const auto& rec : systems) revs.emplace_back(rec.ID, rec.Rev);
  std::sort(revs.begin(), revs.end());
  out.key("revs").beginObject();
  for (const auto& [id, rev] : revs) out.member(id, rev);
  out.endObject();
  out.key("orders").beginArray();
  for (const auto& [id, info] : mine) out.raw(info->raw);
  out.endArray();
  writeOrderRevs(out, mine);
  out.member("surveysRev", surveysRev(dir)).member("tech", tech);
  writeList(out, "techs", zurireduTechs(dir));
  writeList(out, "sales", zurireduSales(dir));
  // The task lists come with the invoices code; their stamp is known already.
  out.key("tasks").beginObject().endObject();
  out.member("tasksRev", tasksRev(dir));
  out.key("zurireduRoute").raw(route);
  out.member("routesRev", store::Rev(dir + "/zuriredu/routes.json"));
  // The work-order pool comes with the sharing code.
  out.key("unassigned").beginArray().endArray();
  out.key("offers").beginArray().endArray();
  out.key("tradeTo").beginArray().endArray();
  out.endObject();
  return out.take();
}

std::string revsFeed(const std::string& dir, const std::string& tech, const web::Request& r) {
  std::vector<store::IdRev> systems = store::RevList(dir, store::Systems);
  OrderList mine = myOrders(dir, tech);
  size_t size = 2048;
  for (const auto& r : systems) size += r.id.size() + r.revLen + 8;
  for (const auto& [id, info] : mine) size += id.size() + info->rev.size() + 8;
  json::Writer out;
  out.reserve(size);  // lists and stats only, written once
  out.beginObject().key("revs").beginObject();
  for (const auto& r : systems) out.member(r.id, r.revText());
  out.endObject();
  out.member("specsRev", store::Rev(dir + "/specs.json"));
  writeOrderRevs(out, mine);
  out.member("paidRev", store::Stamp(dir, store::Paid))
      .member("surveysRev", surveysRev(dir))
      .member("tasksRev", tasksRev(dir))
      .member("quotesRev", store::Stamp(dir, store::Quotes))
      .member("routesRev", store::Rev(dir + "/zuriredu/routes.json"))
      .member("tcRev", staff::staffRevFor(dir, tech))
      .member("posRev", "");
  out.key("features").beginObject();
  for (const auto& [key, on] : featsForReq(r, tech)) out.member(key, on);
  out.endObject();
  out.member("version", kVersion).endObject();
  return out.take();
}

void handleData(web::ResponseWriter& w, web::Request& r) {
  std::string dir = dataDir();
  if (!reachable(dir)) return unreachable(w, dir, kOfficeUnreachable);
  std::string doc = readAll(dir, sessionTech(r));
  // Listings of a store that went away during the read come back empty: checked again after.
  if (!reachable(dir)) return unreachable(w, dir, kOfficeUnreachable);
  answerDoc(w, std::move(doc));
}

void handleRevs(web::ResponseWriter& w, web::Request& r) {
  std::string dir = dataDir();
  if (!reachable(dir)) return unreachable(w, dir, kRevsUnreachable);
  std::string doc = revsFeed(dir, sessionTech(r), r);
  if (!reachable(dir)) return unreachable(w, dir, kRevsUnreachable);
  answerDoc(w, std::move(doc));
}

}  // namespace tessary::field
