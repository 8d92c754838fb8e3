/*
 * Serves the dispatcher's stop orders next to the technicians' saved day routes, and saves changed
 * orders. Reads hold the store mutex shared and go through addRouteData, which writes both sets
 * and their revisions into an object its caller has opened. A save checks the whole request first,
 * then takes the change locks and keeps them while it reads the file, compares revisions, edits
 * one technician's entry, backs up and writes. A damaged orders file looks like an empty table to
 * readers but stops a save, so it isn't replaced by a nearly empty one.
 */
#include "zuriredu/source/dayroutes.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/dayroute/dayroute.h"
#include "shared/core/timetext.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"

namespace tessary::zuriredu {
namespace {

constexpr std::size_t kMaxBody = 256 << 10;
constexpr std::size_t kMaxIDs = 500;
constexpr std::size_t kMaxText = 100;  // bytes of tech and by
constexpr int kBackupDays = 30;

constexpr const char* kUnreadableOrders =
    "The dispatcher's stop orders (zuriredu/routes.json in the data folder) can't be read. The file is kept "
    "as "
    "it is and nothing was changed.";

constexpr const char* kOrdersChanged =
    "Another dispatcher changed the order of stops just now - look at the board again and move it once more.";

std::string phoneRoutesDir(const std::string& dataDir) { return dataDir + "/rovarin/routes"; }

// The saved day routes in path order.
std::vector<std::string> phoneRouteFiles(const std::string& dataDir) {
  auto files = store::Glob(phoneRoutesDir(dataDir) + "/*.json");
  // A failed listing counts as no saved routes, so the dispatcher's orders still go out.
  if (!files) return {};
  // phoneRoutesRev joins the names in this order, so unchanged files must be listed the same way
  // each time.
  std::sort(files->begin(), files->end());
  return std::move(*files);
}

// Without a slash rfind gives npos, and npos + 1 is 0, so the whole path comes back.
std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The techs table of the orders file: the decoded object, or an empty one when the file is missing
// or isn't a table of orders.
json::Value techsOf(const std::string& dataDir) {
  if (auto bytes = store::Read(dayroute::dispRoutesFile(dataDir))) {
    if (auto doc = json::parse(*bytes); doc && doc->isObject() && (*doc)["techs"].isObject())
      return (*doc)["techs"];
  }
  return json::Value::newObject();
}

// Trims before cutting, so outer blanks don't use up the limit. A cut never splits a character: 99
// letters and a two-byte "é" come to 101 bytes and are cut to 99.
std::string cutText(std::string_view s) { return std::string(text::cutBytes(text::trimSpace(s), kMaxText)); }

void answerRouteData(web::ResponseWriter& w, const std::string& dataDir) {
  json::Writer out;
  out.beginObject();
  addRouteData(out, dataDir);
  out.endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace

std::string phoneRoutesRev(const std::string& dataDir) {
  std::string out;
  // Files that addRouteData leaves out as broken JSON still count here, so repairing one changes
  // the revision as well.
  for (const auto& file : phoneRouteFiles(dataDir)) out += baseName(file) + ":" + store::Rev(file) + ";";
  return out;
}

void addRouteData(json::Writer& out, const std::string& dataDir) {
  const std::string file = dayroute::dispRoutesFile(dataDir);
  json::Value techs = techsOf(dataDir);
  out.key("droutes").beginObject().key("techs").value(techs).endObject();
  out.member("droutesRev", store::Rev(file));
  out.key("proutes").beginArray();
  for (const auto& path : phoneRouteFiles(dataDir)) {
    auto bytes = store::Read(path);
    // The bytes go into the answer unparsed, so one broken file would spoil the JSON of the whole
    // answer; it is left out instead.
    if (bytes && json::valid(*bytes)) out.raw(*bytes);
  }
  out.endArray();
  out.member("proutesRev", phoneRoutesRev(dataDir));
}

void handleRoutes(web::ResponseWriter& w, web::Request&) {
  // Shared, so reads can run side by side; the draft handlers lock the same mutex exclusively.
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  answerRouteData(w, dir);
}

void handleRouteSet(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string body;
  if (!readBodyOrRefuse(w, r, kMaxBody, body)) return;
  auto v = json::parse(body);
  if (!v || !v->isObject()) return jsonError(w, 400, "bad request");
  auto tech = json::optString(*v, "tech");
  const json::Value* order = json::findCI(*v, "order");
  auto by = json::optString(*v, "by");  // decoded for the form only: who acts comes from the session
  // The file's revision the board read; without one (older callers) the save goes on as before.
  auto rev = json::optString(*v, "rev");
  // An empty outer value means a member of the wrong type. An absent member passes here with an
  // empty inner value, and an absent or null order means no stops.
  if (!tech || !by || !rev || (order != nullptr && !order->isNull() && !order->isArray()))
    return jsonError(w, 400, "bad request");
  const std::string key = dayroute::techKey(tech->value_or(""));
  // An absent tech has become empty text by now and is refused here, which is why **tech can be
  // read further down.
  if (key.empty()) return jsonError(w, 400, "bad request");

  std::vector<std::string> ids;
  std::unordered_set<std::string> taken;
  if (order != nullptr && order->isArray()) {
    for (const auto& id : order->array()) {
      // Counts accepted ids only; bad and repeated ones take no place. After three good ids, a run
      // from id1000 on is kept up to id1496, the 500th.
      if (ids.size() == kMaxIDs) break;
      if (!id.isString() || !text::recordIDOK(id.str()) || !taken.insert(id.str()).second) continue;
      ids.push_back(id.str());
    }
  }

  // The file's lock keeps a second dispatch computer out from the read to the write.
  auto locks = lockForChange(
      [](const std::string& d) { return store::LockRecordPath(d, dayroute::dispRoutesFile(d)); });
  if (!locks) return answerLockFailure(w, locks.error());
  if (!locks->reachable) return answerUnreachable(w);
  const std::string& dir = locks->dir;
  const std::string file = dayroute::dispRoutesFile(dir);

  json::Value doc = json::Value::newObject();
  if (auto bytes = store::Read(file)) {
    auto parsed = json::parse(*bytes);
    const bool table =
        parsed && parsed->isObject() && (parsed->find("techs") == nullptr || (*parsed)["techs"].isObject());
    // An object without techs passes and gets an empty table below; techs of another type, such as
    // [], is refused.
    if (!table) return jsonError(w, 409, kUnreadableOrders);
    // The whole document is kept, so members other than techs survive the save.
    doc = std::move(*parsed);
  } else if (!bytes.error().is(ErrNotFound)) {
    // Only a missing file may start from an empty document. After any other read error there may
    // be orders on disk that a write would wipe out.
    return jsonError(w, 409, kUnreadableOrders);
  }
  if (doc.find("techs") == nullptr) doc.set("techs", json::Value::newObject());
  // Refers into doc, so the edits below land in what is encoded and written.
  json::Value& techs = *doc.find("techs");
  // Another dispatcher saved since the board read the file: its list comes back, and the board
  // makes its move again on it.
  if (*rev && **rev != store::Rev(file)) {
    json::Writer out;
    out.beginObject().member("error", std::string(kOrdersChanged));
    out.key("droutes").beginObject().key("techs").value(techs).endObject();
    out.member("droutesRev", store::Rev(file)).endObject();
    return jsonOutText(w, 409, out.str());
  }

  // A list whose ids were all turned away above also ends here and removes the entry. The file is
  // written even if there was none to remove.
  if (ids.empty()) {
    techs.erase(key);
  } else {
    json::Value entry = json::Value::newObject();
    // The entry keeps the name as typed, trimmed and cut, while the key is normalized: "  Bob
    // Smith  " is stored as "Bob Smith" under "bob smith", so another spelling replaces the same
    // entry.
    entry.set("tech", cutText(**tech));
    json::Value list = json::Value::newArray();
    for (auto& id : ids) list.push(std::move(id));
    entry.set("order", std::move(list));
    if (std::string who = cutText(actingName(r)); !who.empty()) entry.set("by", who);
    entry.set("at", timefmt::rfc3339Local(tessary::now()));
    techs.set(key, std::move(entry));
  }

  if (auto st = store::MkdirAll(dir + "/zuriredu"); !st) return jsonError(w, 500, st.error().message());
  // Must come before the write, so that the copy holds the orders as they were.
  store::Backup(dir, file, kBackupDays);
  if (auto st = store::WriteAtomic(file, json::encode(doc, {.indent = 1, .escapeHtml = false}), "zuriredu");
      !st)
    return jsonError(w, 500, st.error().message());

  json::Writer out;
  out.beginObject().key("droutes").beginObject().key("techs").value(techs).endObject();
  // Read after the write, so the board can send it as rev with its next move.
  out.member("droutesRev", store::Rev(file)).endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::zuriredu
