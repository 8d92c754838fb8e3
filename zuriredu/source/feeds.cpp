#include "zuriredu/source/feeds.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "shared/json/json.h"
#include "shared/staff/staff.h"
#include "shared/store/files.h"
#include "shared/store/listing.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/droutes.h"
#include "zuriredu/source/settings.h"

namespace tessary::zuriredu {
namespace {

template <class Pairs>
void writeRevMap(json::Writer& out, const Pairs& revs) {
  out.beginObject();
  for (const auto& [id, rev] : revs) out.member(id, rev);
  out.endObject();
}

// The records of a collection in file-name order, shared with the store's listing of an
// unchanged folder.
struct Listed {
  std::shared_ptr<const std::vector<store::Rec>> list = std::make_shared<const std::vector<store::Rec>>();
  const std::vector<store::Rec>& recs() const { return *list; }
};

// A collection's listing; a folder that can't be listed is an error, never an empty collection.
Status listed(const std::string& dataDir, const store::Coll& c, Listed& l) {
  auto recs = store::ListShared(dataDir, c);
  if (!recs) return recs.error().is(ErrNotFound) ? ok() : fail(recs.error());
  l.list = std::move(*recs);
  return ok();
}

// A document of the writer's own text with stored records spliced in unchanged where noted: the
// records are not copied into one big text, so an answer takes about its own size in memory
// once (the records as read), not twice.
struct Spliced {
  json::Writer out;
  std::vector<std::pair<size_t, std::string_view>> at;  // record bytes that go before out's offset

  void splice(std::string_view bytes) {
    out.raw("");  // the separator before the value
    at.emplace_back(out.str().size(), bytes);
  }
  size_t size() const {
    size_t n = out.str().size();
    for (const auto& [offset, bytes] : at) n += bytes.size();
    return n;
  }
  // Calls put with each piece in order.
  template <class Put>
  void pieces(Put&& put) const {
    std::string_view text = out.str();
    size_t from = 0;
    for (const auto& [offset, bytes] : at) {
      put(text.substr(from, offset - from));
      put(bytes);
      from = offset;
    }
    put(text.substr(from));
  }
};

// A collection as its stored records, spliced unchanged, then their revisions by id.
void recsOut(Spliced& doc, const Listed& l, std::string_view listKey, std::string_view revsKey) {
  std::vector<std::pair<std::string_view, std::string_view>> revs;
  revs.reserve(l.recs().size());
  doc.out.key(listKey).beginArray();
  for (const auto& rec : l.recs()) {
    doc.splice(rec.Data);
    revs.emplace_back(rec.ID, rec.Rev);
  }
  doc.out.endArray();
  // File-name order is not id order ("a-b.json" < "a.json"); the map is by id.
  std::sort(revs.begin(), revs.end());
  doc.out.key(revsKey);
  writeRevMap(doc.out, revs);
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
  Listed systems, orders;
  Spliced doc;
};

// Fails when a part can't be read: the feed never passes a store it can't read as an empty shop.
Status readAllData(const std::string& dataDir, AllData& a) {
  auto hasSpecs = rawFile(dataDir + "/specs.json", a.specs);
  if (!hasSpecs) return fail(hasSpecs.error());
  if (auto st = listed(dataDir, store::Systems, a.systems); !st) return st;
  if (auto st = listed(dataDir, store::Orders, a.orders); !st) return st;
  std::string file = dsettingsFile(dataDir);
  std::string rev = store::Rev(file);
  auto hasDs = rawFile(file, a.ds);
  if (!hasDs) return fail(hasDs.error());

  json::Writer& out = a.doc.out;
  out.reserve(a.systems.recs().size() * 48 + a.orders.recs().size() * 48 + dataDir.size() * 2 + 4096);
  a.doc.at.reserve(a.systems.recs().size() + a.orders.recs().size() + 2);
  out.beginObject()
      .member("dataDir", dataDir)
      .member("shopDir", shopDataDir())
      .member("custom", !loadSettings().dataDir.empty())
      .member("database", managedNote());
  if (*hasSpecs) {
    out.key("specs");
    a.doc.splice(a.specs);
  }
  recsOut(a.doc, a.systems, "systems", "revs");
  recsOut(a.doc, a.orders, "orders", "orderRevs");
  if (*hasDs) {
    out.key("dsettings");
    a.doc.splice(a.ds);
    out.member("dsettingsRev", rev);
  }
  addRouteData(out, dataDir);
  out.endObject();
  return ok();
}

void writeRevs(json::Writer& out, const std::vector<store::IdRev>& revs) {
  out.beginObject();
  for (const auto& r : revs) out.member(r.id, r.revText());
  out.endObject();
}

// A finished document and its newline, written in one piece with no copy.
void answerDoc(web::ResponseWriter& w, std::string&& doc) {
  doc += '\n';
  w.header().set("Content-Type", "application/json");
  // Its length up front: one send with the header, not chunks and a closing chunk after.
  w.header().set("Content-Length", std::to_string(doc.size()));
  w.writeHeader(200);
  (void)w.write(doc);
}

}  // namespace

std::string allFeed(const std::string& dataDir) {
  AllData a;
  (void)readAllData(dataDir, a);
  std::string doc;
  doc.reserve(a.doc.size());
  a.doc.pieces([&](std::string_view piece) { doc += piece; });
  return doc;
}

std::string revsFeed(const std::string& dataDir) {
  json::Writer out;
  std::vector<store::IdRev> systems = store::RevList(dataDir, store::Systems);
  std::vector<store::IdRev> orders = store::RevList(dataDir, store::Orders);
  // Sized up front: id, revision, quotes and punctuation of each.
  size_t size = 1024;
  for (const auto* list : {&systems, &orders})
    for (const auto& r : *list) size += r.id.size() + r.revLen + 6;
  out.reserve(size);
  out.beginObject().key("revs");
  writeRevs(out, systems);
  out.key("orderRevs");
  writeRevs(out, orders);
  out.member("specsRev", store::Rev(dataDir + "/specs.json"))
      .member("dsettingsRev", store::Rev(dsettingsFile(dataDir)))
      .member("quotesRev", store::Stamp(dataDir, store::Quotes))
      .member("droutesRev", store::Rev(dataDir + "/zuriredu/routes.json"))
      .member("proutesRev", phoneRoutesRev(dataDir))
      // The accounting exchange and purchase orders come with their own features; until then
      // their members keep the empty form.
      .member("qbRev", "")
      .member("paidRev", store::Stamp(dataDir, store::Paid))
      .member("staffRev", staff::staffRevAll(dataDir))
      .member("posRev", "")
      .endObject();
  return out.take();
}

void handleAll(web::ResponseWriter& w, web::Request&) {
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  AllData all;
  // Checked again after the read: listings of a store that went away meanwhile may read as empty.
  if (!dirReachable(dir) || !readAllData(dir, all) || !dirReachable(dir)) {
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
  w.header().set("Content-Type", "application/json");
  w.header().set("Content-Length", std::to_string(all.doc.size() + 1));
  w.writeHeader(200);
  all.doc.pieces([&](std::string_view piece) { (void)w.write(piece); });
  (void)w.write("\n");
}

void handleRevs(web::ResponseWriter& w, web::Request&) {
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  std::string doc = revsFeed(dir);
  // Revisions of a store that went away during the read read as empty: checked again after.
  if (!dirReachable(dir)) return answerUnreachable(w);
  lock.unlock();
  answerDoc(w, std::move(doc));
}

}  // namespace tessary::zuriredu
