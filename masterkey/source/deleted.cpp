#include "masterkey/source/deleted.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/datadir.h"
#include "shared/core/text.h"
#include "shared/json/json.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/records.h"

namespace tessary::masterkey {
namespace {

constexpr std::string_view kPrefix = "systems-";
constexpr std::string_view kSuffix = ".json";

// The day folders of the backups, newest first; none when there is no backups folder.
std::vector<std::string> dayFolders(const std::string& dir) {
  std::vector<std::string> days;
  auto entries = store::ReadDir(store::joinPath(dir, "backups"));
  if (!entries) return days;
  for (const auto& e : *entries) {
    if (e.isDir && e.name.starts_with("20")) days.push_back(e.name);
  }
  std::sort(days.begin(), days.end(), std::greater<>());
  return days;
}

bool textOrAbsent(const json::Value& v) { return v.isNull() || v.isString(); }
bool listOrAbsent(const json::Value& v) { return v.isNull() || v.isArray(); }
size_t count(const json::Value& v) { return v.isArray() ? v.array().size() : 0; }

// Whether a backup copy is a key system record of the expected shape: an object whose summary
// fields have their types, whose top master key is a list of whole numbers and whose id is one.
bool summable(const json::Value& rec) {
  if (!rec.isObject()) return false;
  for (const char* k : {"id", "customer", "site", "regNo", "updated", "mode"}) {
    if (!textOrAbsent(rec[k])) return false;
  }
  for (const char* k : {"manualKeys", "doors", "issues"}) {
    if (!listOrAbsent(rec[k])) return false;
  }
  const json::Value& billTo = rec["billTo"];
  if (!billTo.isNull() && (!billTo.isObject() || !textOrAbsent(billTo["name"]))) return false;
  const json::Value& cfg = rec["cfg"];
  if (!cfg.isNull() && !cfg.isObject()) return false;
  if (!listOrAbsent(cfg["tmk"])) return false;
  for (const auto& d : cfg["tmk"].array()) {
    if (!d.isNumber() || !d.asInt()) return false;
  }
  return text::recordIDOK(rec["id"].str());
}

// Writes the summary of one backup copy (with the copy itself when withData); false, and nothing
// written, when the copy doesn't read as a key system record.
bool summary(json::Writer& out, const std::string& raw, const std::string& day, bool withData) {
  auto v = json::parse(raw);
  if (!v || !summable(*v)) return false;
  const json::Value& rec = *v;
  int64_t keys = static_cast<int64_t>(count(rec["manualKeys"]));
  if (rec["mode"].str() != "manual" && !rec["cfg"]["tmk"].array().empty()) keys = -1;
  out.beginObject()
      .member("id", rec["id"].str())
      .member("day", day)
      .member("customer", rec["customer"].str())
      .member("site", rec["site"].str())
      .member("regNo", rec["regNo"].str())
      .member("billTo", rec["billTo"]["name"].str())
      .member("updated", rec["updated"].str())
      .member("keys", keys)
      .member("doors", static_cast<int64_t>(count(rec["doors"])))
      .member("records", static_cast<int64_t>(count(rec["issues"])));
  if (withData) out.key("data").raw(raw);
  out.endObject();
  return true;
}

// Every key system in the backups that isn't on file, each once, from the newest day that has it.
void listDeleted(json::Writer& out, const std::string& dir) {
  out.key("list").beginArray();
  auto onFile = store::Revs(dir, store::Systems);
  std::set<std::string> seen;
  for (const auto& day : dayFolders(dir)) {
    std::string dayDir = store::joinPath(dir, "backups", day);
    auto entries = store::ReadDir(dayDir);
    if (!entries) continue;
    for (const auto& e : *entries) {
      const std::string& name = e.name;
      if (e.isDir || name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
          !name.ends_with(kSuffix)) {
        continue;
      }
      std::string id = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
      if (seen.contains(id) || !text::recordIDOK(id)) continue;
      seen.insert(id);
      if (onFile.contains(id)) continue;
      auto raw = store::Read(store::joinPath(dayDir, name));
      if (!raw) continue;
      summary(out, *raw, day, false);
    }
  }
  out.endArray();
}

// Every readable copy of one id, newest day first.
void copiesOf(json::Writer& out, const std::string& dir, const std::string& id) {
  out.key("copies").beginArray();
  for (const auto& day : dayFolders(dir)) {
    auto raw = store::Read(store::joinPath(dir, "backups", day) + "/" + std::string(kPrefix) + id +
                           std::string(kSuffix));
    if (!raw) continue;
    summary(out, *raw, day, true);
  }
  out.endArray();
}

}  // namespace

void handleDeleted(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "GET") return web::error(w, "method not allowed", 405);
  auto given = r.queryValue("id");
  bool one = given.has_value();
  std::string id = given.value_or("");
  // Checked before the id goes into any path.
  if (one && !text::recordIDOK(id)) return web::error(w, "bad id", 400);
  std::lock_guard lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  json::Writer out;
  out.beginObject();
  if (one) {
    copiesOf(out, dir, id);
    out.member("onFile", store::Has(dir, store::Systems, id));
  } else {
    listDeleted(out, dir);
  }
  out.endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::masterkey
