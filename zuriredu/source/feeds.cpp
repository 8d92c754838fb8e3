#include "zuriredu/source/feeds.h"

#include <map>
#include <mutex>

#include "shared/json/json.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/settings.h"

namespace tessary::zuriredu {
namespace {

void writeRevMap(json::Writer& out, const std::map<std::string, std::string>& revs) {
  out.beginObject();
  for (const auto& [id, rev] : revs) out.member(id, rev);
  out.endObject();
}

// A collection as its stored records, spliced unchanged, then their revisions.
void recsOut(json::Writer& out, const std::string& dataDir, const store::Coll& c, std::string_view listKey,
             std::string_view revsKey) {
  auto recs = store::List(dataDir, c);
  std::map<std::string, std::string> revs;
  out.key(listKey).beginArray();
  if (recs) {
    for (const auto& rec : *recs) {
      out.raw(rec.Data);
      revs[rec.ID] = rec.Rev;
    }
  }
  out.endArray();
  out.key(revsKey);
  writeRevMap(out, revs);
}

// A whole JSON file and its revision, or nothing when it can't be read or isn't JSON.
bool rawFile(const std::string& path, std::string& data) {
  auto text = store::Read(path);
  if (!text || !json::parse(*text)) return false;
  data = std::move(*text);
  return true;
}

}  // namespace

std::string allFeed(const std::string& dataDir) {
  json::Writer out;
  out.reserve(1 << 16);
  out.beginObject()
      .member("dataDir", dataDir)
      .member("shopDir", shopDataDir())
      .member("custom", !loadSettings().dataDir.empty())
      .member("database", managedNote());
  if (std::string specs; rawFile(dataDir + "/specs.json", specs)) out.key("specs").raw(specs);
  recsOut(out, dataDir, store::Systems, "systems", "revs");
  recsOut(out, dataDir, store::Orders, "orders", "orderRevs");
  std::string file = dsettingsFile(dataDir);
  std::string rev = store::Rev(file);
  if (std::string ds; rawFile(file, ds)) out.key("dsettings").raw(ds).member("dsettingsRev", rev);
  out.endObject();
  return out.take();
}

std::string revsFeed(const std::string& dataDir) {
  json::Writer out;
  out.beginObject().key("revs");
  writeRevMap(out, store::Revs(dataDir, store::Systems));
  out.key("orderRevs");
  writeRevMap(out, store::Revs(dataDir, store::Orders));
  out.member("specsRev", store::Rev(dataDir + "/specs.json"))
      .member("dsettingsRev", store::Rev(dsettingsFile(dataDir)))
      .member("quotesRev", store::Stamp(dataDir, store::Quotes))
      .member("droutesRev", store::Rev(dataDir + "/zuriredu/routes.json"))
      // Phone routes, the accounting exchange, staff and purchase orders come with their own
      // features; until then their members keep the empty form.
      .member("proutesRev", "")
      .member("qbRev", "")
      .member("paidRev", store::Stamp(dataDir, store::Paid))
      .member("staffRev", "")
      .member("posRev", "")
      .endObject();
  return out.take();
}

void handleAll(web::ResponseWriter& w, web::Request&) {
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) {
    json::Writer out;
    out.beginObject()
        .member("error", "data folder not reachable")
        .member("dataDir", dir)
        .member("database", managedNote())
        .member("moved", store::MovedNote(dir))
        .endObject();
    return jsonOutText(w, 503, out.str());
  }
  jsonOutText(w, 200, allFeed(dir));
}

void handleRevs(web::ResponseWriter& w, web::Request&) {
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  jsonOutText(w, 200, revsFeed(dir));
}

}  // namespace tessary::zuriredu
