#include "zuriredu/source/feeds.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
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

// A map of revisions by id ("id":"rev" members, ids in order) as runs kept under key: only the
// members that changed are written anew.
template <class Pairs>
std::vector<web::Segment> revMapRuns(const std::string& key, const Pairs& revs) {
  std::vector<web::SealedList::Item> items;
  items.reserve(revs.size());
  for (const auto& [id, rev] : revs) items.push_back({id, rev, {}});
  return web::updateKeptList(key, items, ',', [&](size_t i, std::string& out) {
    json::appendQuoted(out, items[i].id);
    out += ':';
    json::appendQuoted(out, items[i].rev);
  });
}

// A collection as its stored records, spliced unchanged, then their revisions by id.
void recsOut(web::SplicedJson& doc, const std::string& folder, const Listed& l, std::string_view listKey,
             std::string_view revsKey) {
  std::vector<std::pair<std::string_view, std::string_view>> revs;
  std::vector<web::SealedList::Item> items;
  revs.reserve(l.recs().size());
  items.reserve(l.recs().size());
  for (const auto& rec : l.recs()) {
    items.push_back({rec.ID, rec.Rev, rec.Data});
    revs.emplace_back(rec.ID, rec.Rev);
  }
  doc.out.key(listKey).beginArray();
  if (!items.empty()) doc.splice(web::updateKeptList(folder, items));
  doc.out.endArray();
  // File-name order is not id order ("a-b.json" < "a.json"); the map is by id. Mostly they agree,
  // and the list is then sorted already.
  if (!std::is_sorted(revs.begin(), revs.end())) std::sort(revs.begin(), revs.end());
  doc.out.key(revsKey).beginObject();
  doc.splice(revMapRuns(std::string("data revs") + '\0' + folder, revs));
  doc.out.endObject();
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
  web::SplicedJson doc;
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
  out.beginObject()
      .member("dataDir", dataDir)
      .member("shopDir", shopDataDir())
      .member("custom", !loadSettings().dataDir.empty())
      .member("database", managedNote());
  if (*hasSpecs) {
    out.key("specs");
    a.doc.splice(a.specs);
  }
  recsOut(a.doc, store::FolderOf(dataDir, store::Systems), a.systems, "systems", "revs");
  recsOut(a.doc, store::FolderOf(dataDir, store::Orders), a.orders, "orders", "orderRevs");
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

// The /api/data answer and its line break: the one kept while nothing it shows changed. Its
// records are the runs kept in sealed bodies, so a change writes only what changed; the listings
// it was made from are let go, so that a change patches them in place. None when a part can't be
// read.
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

// The /api/revs answer and its line break: the one kept while nothing it shows changed.
Doc revsAnswer(const std::string& dataDir) {
  store::noteRoot(dataDir);
  return keptRevs().get(dataDir, feedFolders(dataDir, false), [&] {
    auto systems = store::RevList(dataDir, store::Systems);
    auto orders = store::RevList(dataDir, store::Orders);
    auto pairs = [](const std::vector<store::IdRev>& list) {
      std::vector<std::pair<std::string_view, std::string_view>> out;
      out.reserve(list.size());
      for (const auto& r : list) out.emplace_back(r.id, r.revText());
      return out;
    };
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
        .endObject();
    // The two maps as runs kept from the answer before, then the small members.
    web::SegmentedBody::Builder doc;
    doc.add(R"({"revs":{)");
    doc.add(revMapRuns(std::string("revs") + '\0' + store::FolderOf(dataDir, store::Systems), pairs(*systems)));
    doc.add(R"(},"orderRevs":{)");
    doc.add(revMapRuns(std::string("revs") + '\0' + store::FolderOf(dataDir, store::Orders), pairs(*orders)));
    doc.add("},");
    doc.add(std::string_view(tail.str()).substr(1));
    doc.add("\n");
    return doc.finish();
  });
}

// A finished document with its line break, sent as it is kept.
void answerDoc(web::ResponseWriter& w, const Doc& doc) {
  w.header().set("Content-Type", "application/json");
  // Its length up front: sent whole after the header, not in chunks.
  w.header().set("Content-Length", std::to_string(doc->size()));
  w.writeHeader(200);
  (void)doc->writeTo(w);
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
  answerDoc(w, doc);
}

void handleRevs(web::ResponseWriter& w, web::Request&) {
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  auto doc = revsAnswer(dir);
  // Revisions of a store that went away during the read read as empty: checked again after.
  if (!dirReachable(dir)) return answerUnreachable(w);
  lock.unlock();
  answerDoc(w, doc);
}

}  // namespace tessary::zuriredu
