#include "zuriredu/source/feeds.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "shared/json/json.h"
#include "shared/purchasing/porecord.h"
#include "shared/staff/staff.h"
#include "shared/store/files.h"
#include "shared/store/kept.h"
#include "shared/store/listing.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/dayroutes.h"
#include "zuriredu/source/folders.h"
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
  // File-name order is not id order ("a-b.json" < "a.json"); the map is by id. Mostly they agree,
  // and the list is then sorted already.
  if (!std::is_sorted(revs.begin(), revs.end())) std::sort(revs.begin(), revs.end());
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

// Every folder whose files the feeds show: the data folder's own files (specs), the office
// settings, orders and routes files, the collections, the phones' routes, and for /api/data the
// program's own settings and the key shop's (which name the data folders it shows).
std::vector<std::string> feedFolders(const std::string& dataDir, bool all) {
  std::vector<std::string> out{dataDir, dataDir + "/zuriredu"};
  for (const auto* c : {&store::Systems, &store::Orders, &store::Quotes, &store::Paid, &store::TimeCards, &store::POs})
    out.push_back(store::FolderOf(dataDir, *c));
  out.push_back(dataDir + "/rovarin/routes");
  if (all) {
    out.push_back(localDir());
    out.push_back(keyShopDir());
  }
  return out;
}

store::KeptAnswers<std::string>& keptData() {
  static auto* kept = new store::KeptAnswers<std::string>;  // used until the process ends
  return *kept;
}
store::KeptAnswers<std::string>& keptRevs() {
  static auto* kept = new store::KeptAnswers<std::string>;  // used until the process ends
  return *kept;
}

// The /api/data answer and its line break: the one kept while nothing it shows changed. Kept as
// one text, sent in one write; the listings it was made from are let go, so that a change
// patches them in place. None when a part can't be read.
std::shared_ptr<const std::string> dataAnswer(const std::string& dataDir) {
  store::noteRoot(dataDir);
  // The database note comes from the program's state, not from a file: it is part of the key.
  return keptData().get(dataDir + '\0' + managedNote(), feedFolders(dataDir, true), [&] {
    AllData a;
    if (!readAllData(dataDir, a)) return std::shared_ptr<std::string>();  // nothing is kept
    auto doc = std::make_shared<std::string>();
    doc->reserve(a.doc.size() + 1);
    a.doc.pieces([&](std::string_view piece) { *doc += piece; });
    *doc += '\n';
    return doc;
  });
}

// The /api/revs answer and its line break: the one kept while nothing it shows changed.
std::shared_ptr<const std::string> revsAnswer(const std::string& dataDir) {
  store::noteRoot(dataDir);
  return keptRevs().get(dataDir, feedFolders(dataDir, false), [&] {
    auto doc = std::make_shared<std::string>(revsFeed(dataDir));
    *doc += '\n';  // within the room sized up front
    return doc;
  });
}

// A finished document with its line break, written in one piece with no copy.
void answerDoc(web::ResponseWriter& w, const std::shared_ptr<const std::string>& doc) {
  w.header().set("Content-Type", "application/json");
  // Its length up front: one send with the header, not chunks and a closing chunk after.
  w.header().set("Content-Length", std::to_string(doc->size()));
  w.writeHeader(200);
  (void)w.write(*doc);
}

}  // namespace

std::string allFeed(const std::string& dataDir) {
  auto doc = dataAnswer(dataDir);
  return doc ? doc->substr(0, doc->size() - 1) : std::string();
}

std::string revsFeed(const std::string& dataDir) {
  auto systems = store::RevList(dataDir, store::Systems);
  auto orders = store::RevList(dataDir, store::Orders);
  // The small members first, then the two maps and they in one text sized up front.
  json::Writer tail;
  tail.beginObject()
      .member("specsRev", store::Rev(dataDir + "/specs.json"))
      .member("dsettingsRev", store::Rev(dsettingsFile(dataDir)))
      .member("quotesRev", store::Stamp(dataDir, store::Quotes))
      .member("droutesRev", store::Rev(dataDir + "/zuriredu/routes.json"))
      .member("proutesRev", phoneRoutesRev(dataDir))
      // The accounting exchange comes with its own feature; until then its member keeps the
      // empty form.
      .member("qbRev", "")
      .member("paidRev", store::Stamp(dataDir, store::Paid))
      .member("staffRev", staff::staffRevAll(dataDir))
      .member("posRev", purchasing::posRev(dataDir))
      .endObject();
  std::string_view rest = tail.str();
  std::string doc;
  size_t size = rest.size() + 32;
  for (const auto* list : {systems.get(), orders.get()})
    for (const auto& r : *list) size += r.id.size() + r.revLen + 6;
  doc.reserve(size);
  doc += R"({"revs":)";
  store::AppendRevMap(doc, *systems);
  doc += R"(,"orderRevs":)";
  store::AppendRevMap(doc, *orders);
  doc += ',';
  doc += rest.substr(1);
  return doc;
}

void handleAll(web::ResponseWriter& w, web::Request&) {
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  std::shared_ptr<const std::string> doc;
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
