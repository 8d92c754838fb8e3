#include "masterkey/source/feeds.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/datadir.h"
#include "shared/json/json.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"

namespace tessary::masterkey {
namespace {

template <class Pairs>
void revMap(json::Writer& out, std::string_view key, const Pairs& revs) {
  out.key(key).beginObject();
  for (const auto& [id, rev] : revs) out.member(id, rev);
  out.endObject();
}

// A collection's valid records as stored, in file-name order, then their revisions by id.
void recsOut(json::Writer& out, const std::string& dir, const store::Coll& c, std::string_view listKey,
             std::string_view revsKey) {
  std::vector<store::Rec> recs;
  if (auto got = store::List(dir, c)) recs = std::move(*got);
  std::vector<std::pair<std::string_view, std::string_view>> revs;
  out.key(listKey).beginArray();
  for (const auto& rec : recs) {
    out.raw(rec.Data);
    revs.emplace_back(rec.ID, rec.Rev);
  }
  out.endArray();
  std::sort(revs.begin(), revs.end());
  revMap(out, revsKey, revs);
}

void answerDoc(web::ResponseWriter& w, std::string&& doc) {
  doc += '\n';
  w.header().set("Content-Type", "application/json");
  w.writeHeader(200);
  (void)w.write(doc);
}

}  // namespace

std::string posRev(const std::string& dataDir) {
  std::string stamp = store::Stamp(dataDir, store::POs);
  if (stamp.empty()) stamp = "0-0-0";
  std::string vendors = store::RevSizeTime(dataDir + "/zuriredu/vendors.json");
  return stamp + "|" + (vendors.empty() ? "0" : vendors);
}

void handleData(web::ResponseWriter& w, web::Request&) {
  std::lock_guard lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) {
    json::Writer out;
    out.beginObject()
        .member("error", store::unreachableText(dir, "data folder not reachable"))
        .member("dataDir", dir)
        .member("database", managedNote())
        .member("moved", store::MovedNote(dir))
        .endObject();
    return jsonOutText(w, 503, out.str());
  }
  splitLegacy(dir);
  std::string specsFile = dir + "/specs.json";
  std::string specsRev = store::Rev(specsFile);
  auto specs = store::Read(specsFile);
  json::Writer out;
  out.beginObject()
      .member("dataDir", dir)
      .member("shared", dir != localDir())
      .member("database", managedNote());
  if (specs && json::valid(*specs)) out.key("specs").raw(*specs).member("specsRev", specsRev);
  recsOut(out, dir, store::Systems, "systems", "revs");
  recsOut(out, dir, store::Orders, "orders", "orderRevs");
  out.endObject();
  answerDoc(w, out.take());
}

void handleRevs(web::ResponseWriter& w, web::Request&) {
  std::lock_guard lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  json::Writer out;
  out.beginObject();
  revMap(out, "revs", store::Revs(dir, store::Systems));
  out.member("specsRev", store::Rev(dir + "/specs.json"));
  revMap(out, "orderRevs", store::Revs(dir, store::Orders));
  out.member("quotesRev", store::Stamp(dir, store::Quotes))
      .member("posRev", posRev(dir))
      .member("paidRev", store::Stamp(dir, store::Paid))
      .endObject();
  answerDoc(w, out.take());
}

}  // namespace tessary::masterkey
