#include "masterkey/source/feeds.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/datadir.h"
#include "masterkey/source/storage.h"
#include "shared/json/json.h"
#include "shared/purchasing/porecord.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/kept.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"
#include "shared/web/sealed.h"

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

// The folders whose files the feeds show: the data folder's own (specs), the office's (vendors)
// and the collections.
std::vector<std::string> feedFolders(const std::string& dir) {
  std::vector<std::string> out{dir, dir + "/zuriredu"};
  for (const auto* c : {&store::Systems, &store::Orders, &store::Quotes, &store::POs, &store::Paid})
    out.push_back(store::FolderOf(dir, *c));
  return out;
}

// The answer made by make() and its line break, or the one kept under key while nothing it shows
// changed.
template <class Make>
std::shared_ptr<const web::SegmentedBody> keptAnswer(const std::string& dir, const std::string& key, Make&& make) {
  static auto* kept = new store::KeptAnswers<web::SegmentedBody>;  // used until the process ends
  store::noteRoot(dir);
  return kept->get(key, feedFolders(dir), [&] {
    std::string text = make();
    web::SegmentedBody::Builder doc;
    doc.add(text);
    doc.add("\n");
    return doc.finish();
  });
}

}  // namespace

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
  (void)splitLegacy(dir);  // a failure is logged and shown in the data-folder answer
  bool shared = dir != localDir();
  std::string note = managedNote();
  std::string split = legacySplitError();
  // Whether the folder is shared, the database note and the legacy split's failure come from the
  // program's state: they are part of the key.
  auto doc = keptAnswer(dir, std::string("data") + '\0' + dir + '\0' + (shared ? "1" : "0") + note + '\0' + split, [&] {
    store::Found specs = store::FindFile(dir + "/specs.json");
    json::Writer out;
    out.beginObject().member("dataDir", dir).member("shared", shared).member("database", note);
    if (!split.empty()) out.member("legacyError", split);
    if (specs.state == store::Found::Readable) out.key("specs").raw(specs.bytes).member("specsRev", specs.rev);
    if (specs.state == store::Found::Unreadable) {
      // There but not readable: said so, so that nothing made up is saved over it.
      out.member("specsRev", specs.rev).member("specsUnreadable", true).member("specsError", unreadableSpecs());
    }
    recsOut(out, dir, store::Systems, "systems", "revs");
    recsOut(out, dir, store::Orders, "orders", "orderRevs");
    out.endObject();
    return out.take();
  });
  web::writeJsonDoc(w, 200, *doc, kJsonForm);
}

void handleRevs(web::ResponseWriter& w, web::Request&) {
  std::lock_guard lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  auto doc = keptAnswer(dir, std::string("revs") + '\0' + dir, [&] {
    json::Writer out;
    out.beginObject();
    revMap(out, "revs", store::Revs(dir, store::Systems));
    out.member("specsRev", store::Rev(dir + "/specs.json"));
    revMap(out, "orderRevs", store::Revs(dir, store::Orders));
    out.member("quotesRev", store::Stamp(dir, store::Quotes))
        .member("posRev", purchasing::posRev(dir))
        .member("paidRev", store::Stamp(dir, store::Paid))
        .endObject();
    return out.take();
  });
  web::writeJsonDoc(w, 200, *doc, kJsonForm);
}

}  // namespace tessary::masterkey
