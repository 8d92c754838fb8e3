/*
 * Keeps unfinished call forms as one JSON file per draft and lists, saves and removes them under
 * the exclusive store mutex. The time of the last save doubles as the draft's version: a save
 * answers with it, and the next save sends it back as base. If the stored time differs, the save
 * is refused with the stored draft unless it is forced. Listing also clears out expired drafts, so
 * a GET can change the folder.
 */
#include "zuriredu/source/drafts.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "zuriredu/source/access/access.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "shared/json/rawmember.h"

namespace tessary::zuriredu {
namespace {

constexpr auto kKeptFor = std::chrono::hours(24 * 30);

// One draft file in memory. at is the save time and also the value a later save must name as its
// base.
struct CallDraft {
  std::string key, at, by, byId, label;
  json::Value draft;
};

std::string draftsDir(const std::string& dataDir) { return dataDir + "/zuriredu/drafts"; }

// The key must have passed draftKeyOK: only then is it a file name inside the drafts folder.
std::string draftFile(const std::string& dataDir, const std::string& key) {
  return draftsDir(dataDir) + "/" + key + ".json";
}

// Absent text members become empty, but one of the wrong type rejects the whole file. The list
// skips a rejected file, while a save replaces it.
std::optional<CallDraft> decodeDraft(std::string_view bytes) {
  auto v = json::parse(bytes);
  if (!v || !v->isObject()) return std::nullopt;
  CallDraft d;
  for (auto [name, into] :
       {std::pair{"key", &d.key}, {"at", &d.at}, {"by", &d.by}, {"byId", &d.byId}, {"label", &d.label}}) {
    auto s = json::optString(*v, name);
    if (!s) return std::nullopt;
    *into = s->value_or("");
  }
  if (const json::Value* draft = json::findCI(*v, "draft")) d.draft = *draft;
  return d;
}

// Shapes the file, the list and the conflict answer alike, so a new member added here shows up in
// all three.
void writeDraft(json::Writer& out, const CallDraft& d) {
  out.beginObject().member("key", d.key).member("at", d.at).member("by", d.by);
  if (!d.byId.empty()) out.member("byId", d.byId);
  out.member("label", d.label).member("draft", d.draft).endObject();
}

void saveDraft(web::ResponseWriter& w, web::Request& r) {
  constexpr const char* kInvalid = "invalid draft";
  auto body = readBody(r, 4 << 20);
  if (!body) return web::error(w, kInvalid, 400);
  auto v = json::parse(*body);
  if (!v || !v->isObject()) return web::error(w, kInvalid, 400);
  auto key = json::optString(*v, "key");
  auto base = json::optString(*v, "base");
  auto label = json::optString(*v, "label");
  auto force = json::optBool(*v, "force");
  // Takes the member's text as it was sent instead of encoding it again, so a number such as 1.50
  // keeps its spelling in the file.
  auto raw = json::rawMember(*body, *v, "draft");
  if (!key || !base || !label || !force || !draftKeyOK(key->value_or("")) || !raw || *raw == "null") {
    return web::error(w, kInvalid, 400);
  }
  CallDraft d;
  d.key = **key;
  d.label = std::string(text::trimSpace(label->value_or("")));
  d.draft = json::Value::raw(std::string(*raw));

  // Held from the read to the write, so two saves in this program can't both pass the base check
  // against the same stored draft.
  std::lock_guard lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  std::string file = draftFile(dir, d.key);
  auto stored = store::Read(file);
  // A draft that exists but can't be read can't be compared either, so the save stops instead of
  // replacing it.
  if (!stored && !stored.error().is(ErrNotFound)) return jsonError(w, 500, stored.error().message());
  if (stored && !force->value_or(false)) {
    // An empty base means the screen knows of no draft, so it clashes with any stored one that has
    // a time. With no file there is nothing to compare, and any base is accepted.
    if (auto old = decodeDraft(*stored); old && old->at != base->value_or("")) {
      json::Writer out;
      out.beginObject()
          .member("error", "changed elsewhere")
          .member("at", old->at)
          .member("by", old->by)
          .key("draft");
      writeDraft(out, *old);
      out.endObject();
      return jsonOutText(w, 409, out.str());
    }
  }
  // Replaces the old time, so other screens still holding that one as base get the conflict
  // answer.
  d.at = timefmt::formatRfc3339Nano(tessary::now(), timefmt::Zone::utc());
  if (const auto* op = access::signedInOperator(r)) {
    d.by = op->name.empty() ? op->user : op->name;
    d.byId = op->id;
  }
  json::Writer out;
  writeDraft(out, d);
  if (auto st = store::MkdirAll(draftsDir(dir)); !st) return jsonError(w, 500, st.error().message());
  if (auto st = store::WriteAtomic(file, out.str(), "zuriredu"); !st)
    return jsonError(w, 500, st.error().message());
  json::Writer ok;
  ok.beginObject().member("at", d.at).member("by", d.by).endObject();
  jsonOutText(w, 200, ok.str());
}

void removeDraft(web::ResponseWriter& w, web::Request& r) {
  std::string key = r.query("key");
  // The key becomes part of a path below, so it must be checked before draftFile sees it.
  if (!draftKeyOK(key)) return web::error(w, "invalid key", 400);
  std::lock_guard lock(storeMu());
  auto st = store::Remove(draftFile(dataDir(), key));
  // A draft that is already gone counts as removed, so a repeated DELETE also answers ok.
  if (!st && !st.error().is(ErrNotFound)) return jsonError(w, 500, st.error().message());
  jsonOutText(w, 200, R"({"ok":true})");
}

}  // namespace

bool draftKeyOK(std::string_view key) { return text::idOK(key, 1, 48); }

void handleCallDrafts(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "GET" && r.method != "HEAD") return web::error(w, "method not allowed", 405);
  // Exclusive although this is a read, because expired files are deleted on the way.
  std::lock_guard lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  std::vector<CallDraft> drafts;
  auto now = tessary::now();
  // If the folder can't be listed, for instance before the first save, the answer is an empty
  // list.
  if (auto entries = store::ReadDir(draftsDir(dir))) {
    for (const auto& e : *entries) {
      if (e.isDir || !e.name.ends_with(".json")) continue;
      std::string file = draftsDir(dir) + "/" + e.name;
      auto bytes = store::Read(file);
      if (!bytes) continue;
      auto d = decodeDraft(*bytes);
      if (!d || d->key.empty()) continue;
      // A time that can't be parsed gives no age, so that draft is kept. A draft of 31 days goes,
      // one of 29 stays.
      if (auto at = timefmt::parseRfc3339(d->at); at && now - *at > kKeptFor) {
        (void)store::Remove(file);
        continue;
      }
      drafts.push_back(std::move(*d));
    }
  }
  // Compares the times as text, which works because saves write them all in UTC. A time that isn't
  // one sorts by its letters: "not a moment" comes before any year.
  std::stable_sort(drafts.begin(), drafts.end(),
                   [](const CallDraft& a, const CallDraft& b) { return a.at > b.at; });
  json::Writer out;
  out.beginObject().key("drafts").beginArray();
  for (const auto& d : drafts) writeDraft(out, d);
  out.endArray().endObject();
  jsonOutText(w, 200, out.str());
}

// The header is checked before the method, so a GET without it gets 403 and one with it gets 405.
void handleCallDraft(web::ResponseWriter& w, web::Request& r) {
  // Every method, reads included: a page of another site can't make the browser send this.
  if (r.headers.get("X-WDL") != "1") return web::error(w, "forbidden", 403);
  if (r.method == "POST") return saveDraft(w, r);
  if (r.method == "DELETE") return removeDraft(w, r);
  web::error(w, "method not allowed", 405);
}

}  // namespace tessary::zuriredu
