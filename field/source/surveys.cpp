/*
 * Lists and reads survey records, merges a phone's save into the stored copy and moves deleted
 * surveys aside. For a change, handleSurvey checks the folder and id, takes lockSurvey and hands
 * the work to saveSurveyLocked or deleteSurveyLocked, which count on the caller holding that lock.
 * A deletion leaves a full copy or a small marker in a second collection, and surveyDeleted looks
 * for that entry to turn late saves away. Starting, submitting or deleting a survey also puts a
 * note on its work order, if it has one.
 */
#include "field/source/surveys.h"

#include <algorithm>
#include <chrono>

#include "field/source/appstate.h"
#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/orderrec.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/core/clock.h"
#include "shared/core/unicode.h"
#include "shared/store/blobs.h"
#include "shared/store/ops.h"
#include "shared/survey/merge.h"
#include "shared/survey/record.h"
#include "shared/surveyreport/routes.h"
#include "shared/web/jsonio.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

using survey::DeletedSurveyPhotos;
using survey::DeletedSurveys;
using survey::SurveyPhotos;
using survey::Surveys;

// 4 << 20 is 4,194,304 bytes, for the record alone; photos come through their own route with
// larger caps.
constexpr std::size_t kSaveMax = 4 << 20;

void refuse(web::ResponseWriter& w, int status, std::string_view why) {
  json::Value e = json::Value::newObject();
  e.set("error", why);
  jsonOut(w, status, e);
}

// Entries that aren't objects are skipped, so counts made from this can be lower than the array's
// length. The pointers reach into obj, which must stay alive and unchanged while they are used.
std::vector<const json::Value*> objects(const json::Value& obj, std::string_view key) {
  std::vector<const json::Value*> out;
  if (const json::Value& list = obj.get(key); list.isArray()) {
    for (const auto& e : list.array()) {
      if (e.isObject()) out.push_back(&e);
    }
  }
  return out;
}

std::size_t photoCount(const json::Value& s) {
  std::size_t n = 0;
  for (const json::Value* op : objects(s, "openings")) n += objects(*op, "photos").size();
  return n;
}

// 1 gives "1 photo", while 0 and 2 give "0 photos" and "2 photos". It only adds an s, so pass
// words that form their plural that way.
std::string plural(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// The folder a deleted survey's photos move to: its id, or id-<seconds> when that one is taken.
store::Coll deletedPhotosFolder(const std::string& dir, const std::string& id) {
  // The plain id can be taken when an earlier deletion used it; the seconds keep the two sets of
  // photos apart.
  if (!store::HasColl(dir, DeletedSurveyPhotos.Sub(id))) return DeletedSurveyPhotos.Sub(id);
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(tessary::now().time_since_epoch()).count();
  return DeletedSurveyPhotos.Sub(id + "-" + std::to_string(secs));
}

// The phones' rule for lists: only the parts, labor and lock lists are lists; a list in any other
// opening field is dropped.
void dropOddLists(json::Value& survey) {
  json::Value* ops = survey.find("openings");
  if (ops == nullptr || !ops->isArray()) return;
  for (auto& op : ops->array()) {
    if (!op.isObject()) continue;
    // Walks the known field names and not the opening's own members, so erasing doesn't disturb
    // the loop and fields outside that table stay as they are.
    for (std::string_view f : survey::fsvOpeningFields) {
      if (f == "addParts" || f == "labor" || f == "extraLocks" || f == "recExtraLocks") continue;
      if (const json::Value* v = op.find(f); v != nullptr && v->isArray()) op.erase(f);
    }
  }
}

}  // namespace

std::string surveyPath(const std::string& dataDir, const std::string& id) {
  return dataDir + "/" + Surveys.Dir + "/" + id + ".json";
}

// Gives counts in place of the openings, photos and plans themselves, which keeps the survey list
// small. The quotes come from svQuoteIDs, which also gets the data folder, and aren't simply
// copied from the record.
json::Value surveySummary(const std::string& dataDir, const json::Value& rec) {
  json::Value out = json::Value::newObject();
  for (std::string_view k : {"id", "title", "systemId", "orderId", "status", "created", "createdBy", "updated",
                             "updatedBy", "submittedAt"}) {
    out.set(k, str(rec, k));
  }
  const json::Value& cust = rec.get("customer");
  out.set("customer", cust.isObject() ? str(cust, "name") : std::string());
  out.set("openings", objects(rec, "openings").size());
  out.set("photos", photoCount(rec));
  out.set("plans", objects(rec, "plans").size());
  json::Value quotes = json::Value::newArray();
  for (const auto& q : surveyreport::svQuoteIDs(dataDir, rec)) quotes.push(q);
  out.set("quotes", std::move(quotes));
  return out;
}

std::vector<json::Value> listSurveys(const std::string& dataDir) {
  std::vector<json::Value> out;
  auto recs = store::List(dataDir, Surveys);
  if (!recs) return out;
  for (const auto& rec : *recs) {
    auto v = store::DecodeMap(rec.Data);
    // A record that can't be decoded is left out, so one bad file doesn't cost the user the whole
    // list.
    if (v) out.push_back(surveySummary(dataDir, *v));
  }
  // The times are compared as text, so newest first holds only while updated is written in one
  // sortable format. Surveys with equal times keep the store's order.
  std::stable_sort(out.begin(), out.end(), [](const json::Value& a, const json::Value& b) {
    return a.get("updated").str() > b.get("updated").str();
  });
  return out;
}

// The clock is read once, so a new survey starts with created equal to updated. The photo upload
// uses this too, when a picture comes before the first save.
json::Value newSurveyMap(const std::string& id, const std::string& tech) {
  json::Value s = json::Value::newObject();
  std::string now = nowISO();
  s.set("id", id);
  s.set("created", now);
  s.set("updated", now);
  s.set("createdBy", tech);
  s.set("updatedBy", tech);
  s.set("status", "draft");
  for (std::string_view k : {"title", "notes", "systemId", "orderId"}) s.set(k, "");
  s.set("customer", json::Value::newObject());
  s.set("openings", json::Value::newArray());
  return s;
}

// Takes writeMu before the record's lock. writeMu has no id, so changes to different surveys in
// this program wait for each other as well. If the second lock fails, held goes out of scope and
// releases the first. The caller has to keep the returned value until its work is done, since
// dropping it ends the lock.
Result<SurveyLocks> lockSurvey(const std::string& dataDir, const std::string& id) {
  SurveyLocks held{std::unique_lock(writeMu()), {}};
  auto l = store::Lock(dataDir, Surveys, id);
  if (!l) return fail(l.error());
  held.rec = std::move(*l);
  return held;
}

std::string surveyCounts(const json::Value& survey) {
  return plural(objects(survey, "openings").size(), "opening") + ", " + plural(photoCount(survey), "photo");
}

// Call with lockSurvey held and after asking surveyDeleted; neither is checked here, and a deleted
// id would start again as a new survey.
Result<SavedSurvey> saveSurveyLocked(const std::string& dataDir, const std::string& id, const std::string& tech,
                                     const std::string& who, const json::Value& incoming, const json::Value& base) {
  // Only a record that isn't there starts a new survey: one that can't be read keeps its photos.
  store::Found found = store::FindRec(dataDir, Surveys, id);
  if (found.state == store::Found::Unreadable) return failMsg(kSurveyUnreadable);
  bool isNew = found.state == store::Found::Missing;
  json::Value stored;
  if (isNew) {
    stored = newSurveyMap(id, tech);
  } else {
    auto decoded = store::DecodeMap(found.bytes);
    if (!decoded) return failMsg(kSurveyUnreadable);
    stored = std::move(*decoded);
  }
  // With a base this is a three-way merge of the stored, incoming and base versions. A new survey,
  // or a request without a base, has nothing to compare against, so the incoming copy is used as
  // it is.
  json::Value merged = !isNew && base.isObject() ? survey::fsvMerge(stored, incoming, base) : incoming;
  dropOddLists(merged);
  // Read before fsvApply changes stored. Only the step into submitted counts: draft to submitted
  // adds a note to the order, saving a submitted survey again doesn't.
  std::string wasStatus = str(stored, "status");
  if (Status s = survey::fsvApply(stored, merged, tech, nowISO()); !s) return fail(s.error());
  bool submitted = str(stored, "status") == "submitted" && wasStatus != "submitted";

  auto bytes = store::EncodeJSON(stored);
  if (!bytes) return fail(bytes.error());
  // Has to come before Put replaces the record; a new survey has nothing to back up.
  if (!isNew) store::BackupRec(dataDir, Surveys, id, 0);
  if (auto put = store::Put(dataDir, Surveys, id, *bytes, store::AnyRev, "field"); !put) return fail(put.error());

  // Notes follow the save, so a failed one leaves none. A survey that is submitted in its very
  // first save gets both, the started note first.
  if (std::string order = str(stored, "orderId"); !order.empty()) {
    if (isNew) noteOnOrder(dataDir, order, tech, who, "Door & lock survey started");
    if (submitted) {
      noteOnOrder(dataDir, order, tech, who,
                  "Door & lock survey finished and sent to the office (" + surveyCounts(stored) + ")");
    }
  }
  // The revision is read while the caller still holds the lock, so that it belongs to the bytes
  // just written.
  return SavedSurvey{std::move(*bytes), store::RevOf(dataDir, Surveys, id)};
}

// An entry counts whether it is a full copy or a neverSaved marker; an empty revision means there
// is none.
bool surveyDeleted(const std::string& dataDir, const std::string& id) {
  return !store::RevOf(dataDir, DeletedSurveys, id).empty();
}

std::string deletedMsg(const std::string& dataDir, const std::string& id) {
  auto copy = store::GetMap(dataDir, DeletedSurveys, id);
  std::string by = copy ? str(*copy, "deletedBy") : std::string();
  return by.empty() ? "This survey was deleted." : "This survey was deleted by " + by + ".";
}

Status deleteSurveyLocked(const std::string& dataDir, const std::string& id, const std::string& tech,
                          const std::string& who, bool office) {
  store::Found found = store::FindRec(dataDir, Surveys, id);
  auto live = found.state == store::Found::Readable ? store::DecodeMap(found.bytes)
                                                    : Result<json::Value>(failMsg("no survey"));
  if (!live) {
    // Deleting twice succeeds, so a phone that missed the first answer can ask again.
    if (surveyDeleted(dataDir, id)) return ok();
    // A record that is there but can't be read is refused and not marked as deleted. So is an id
    // the office asks for that has no record, because only a phone can hold a survey that was
    // never saved here.
    if (found.state != store::Found::Missing || office) return failMsg(kSurveyNotHere);
    // A survey the office never got: anything still on its way for it is answered 410.
    json::Value marker = json::Value::newObject();
    marker.set("id", id);
    marker.set("deletedAt", nowISO());
    marker.set("deletedBy", tech);
    marker.set("neverSaved", true);
    auto bytes = store::EncodeJSON(marker);
    if (!bytes) return fail(bytes.error());
    if (auto put = store::Put(dataDir, DeletedSurveys, id, *bytes, store::AnyRev, "field"); !put) {
      return failMsg("The survey could not be deleted: " + put.error().message());
    }
    return ok();
  }
  json::Value& s = *live;
  std::string creator = str(s, "createdBy");
  // Names match in any letter case, and a survey without createdBy has no such limit. office skips
  // the rule.
  if (!office && !creator.empty() && !text::equalFold(creator, tech)) {
    return failMsg("Only " + creator + " (who started this survey) can delete it. Ask the office if it needs to go.");
  }
  std::string actor = office && tech.empty() ? "Office" : tech;
  std::string counts = surveyCounts(s);
  s.set("deletedAt", nowISO());
  s.set("deletedBy", actor);
  auto bytes = store::EncodeJSON(s);
  if (!bytes) return failMsg("The survey could not be deleted: " + bytes.error().message());
  store::BackupRec(dataDir, Surveys, id, 0);
  // The deleted copy is written before the live record is removed, so a stop between the two
  // leaves two copies and not none.
  if (auto put = store::Put(dataDir, DeletedSurveys, id, *bytes, store::AnyRev, "field"); !put) {
    return failMsg("The survey could not be deleted: " + put.error().message());
  }
  // If the live record stays, the copy is taken back; otherwise surveyDeleted would have saves of
  // a survey that still exists answered with 410.
  if (Status del = store::Delete(dataDir, Surveys, id); !del) {
    (void)store::Delete(dataDir, DeletedSurveys, id);
    return failMsg("The survey could not be deleted: " + del.error().message());
  }
  // Only once the live record is gone: a failed removal leaves the survey whole with its photos.
  if (store::Coll photos = SurveyPhotos.Sub(id); store::HasColl(dataDir, photos)) {
    // The survey is already deleted here, so a failed move is logged and the answer stays ok.
    if (Status moved = store::MoveColl(dataDir, photos, deletedPhotosFolder(dataDir, id)); !moved) {
      webguard::logCrash("survey " + id + ": photos not moved to the deleted folder: " + moved.error().message());
    }
  }
  if (std::string order = str(s, "orderId"); !order.empty()) {
    noteOnOrder(dataDir, order, actor, who, "Door & lock survey deleted (" + counts + " - kept in rovarin\\deleted)");
  }
  return ok();
}

void handleSurveys(web::ResponseWriter& w, web::Request&) {
  std::string dir = dataDir();
  if (!reachable(dir)) return refuse(w, 503, kOfficeUnreachable);
  json::Value list = json::Value::newArray();
  for (auto& s : listSurveys(dir)) list.push(std::move(s));
  json::Value out = json::Value::newObject();
  out.set("surveys", std::move(list));
  out.set("rev", surveysRev(dir));
  jsonOut(w, 200, out);
}

void handleSurvey(web::ResponseWriter& w, web::Request& r) {
  std::string dir = dataDir();
  if (!reachable(dir)) return refuse(w, 503, kOfficeUnreachable);
  std::string id = r.query("id");
  if (!survey::fieldID(id)) return refuse(w, 400, "bad survey id");
  if (r.method == "GET") {
    auto got = store::GetRev(dir, Surveys, id);
    // Asked only when there is no live record to send: 410 tells the phone the survey was deleted,
    // 404 that nothing is known of it.
    if (!got && surveyDeleted(dir, id)) return refuse(w, 410, deletedMsg(dir, id));
    if (!got) return refuse(w, 404, kSurveyNotHere);
    return jsonOutText(w, 200, web::dataRevJSON(&got->first, got->second));
  }
  if (r.method == "DELETE") {
    auto held = lockSurvey(dir, id);
    if (!held) return web::answerLockFailure(w, held.error(), kJsonForm);
    // The false means a phone's request, which holds it to the rule that only the creator may
    // delete.
    if (Status s = deleteSurveyLocked(dir, id, sessionTech(r), whoLabel(r), false); !s) {
      return refuse(w, 403, s.error().message());
    }
    return jsonOutText(w, 200, R"({"ok":true})");
  }
  if (r.method != "PUT") return web::error(w, "method not allowed", 405);

  // The body is read and checked before the lock is taken, so a slow or bad request doesn't keep
  // others from saving.
  auto body = web::readBody(r, kSaveMax);
  if (!body) return refuse(w, 400, "The survey is too large.");
  auto doc = json::parse(*body);
  if (!doc || !doc->isObject()) return refuse(w, 400, "bad request");
  const json::Value& data = doc->get("data");
  if (!data.isObject()) return refuse(w, 400, "bad survey");
  json::Value base;
  // Stays unset unless base is an object, and saveSurveyLocked then skips the merge.
  if (const json::Value& b = doc->get("base"); b.isObject()) base = b;

  auto held = lockSurvey(dir, id);
  if (!held) return web::answerLockFailure(w, held.error(), kJsonForm);
  // Must be asked under the lock: a delete may have finished while this save waited, and saving
  // now would bring the survey back as a new one.
  if (surveyDeleted(dir, id)) return refuse(w, 410, deletedMsg(dir, id));
  auto saved = saveSurveyLocked(dir, id, sessionTech(r), whoLabel(r), data, base);
  if (!saved) return refuse(w, 409, saved.error().message());
  jsonOutText(w, 200, web::dataRevJSON(&saved->data, saved->rev));
}

}  // namespace tessary::field
