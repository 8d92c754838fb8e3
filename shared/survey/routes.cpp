/*
 * Answers the HTTP requests that list, read, create, save and delete surveys, which are stored as
 * JSON records. Reads go through readDir, which takes the host's data lock and answers 503 itself.
 * A save runs in fsvPatch and a delete in handleDelete; both get the record lock from takeLock
 * before looking the record up and keep it until they are done. A new survey takes no record lock
 * and relies on Insert refusing an id in use. Save and new answer with the bytes just stored,
 * adding the customer and work order looked up for that answer.
 */
#include "shared/survey/routes.h"

#include <algorithm>
#include <chrono>

#include "shared/core/clock.h"
#include "shared/store/blobs.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/survey/merge.h"
#include "shared/survey/record.h"

namespace tessary::survey {
namespace {

// An error kind of its own, so that answerPatchError can tell an unreachable folder (503) from the
// failures that only carry a sentence (409).
const ErrorKind ErrUnreachable{kUnreachable};

// 8,388,608 bytes. A save can carry the survey twice, as the edited data and as the base it was
// loaded from.
constexpr std::size_t kSaveMax = 8 << 20;
constexpr std::size_t kNewMax = 1 << 20;
// Counts the first try too: after the fifth clash of ids handleNew gives up.
constexpr int kNewTries = 5;

void notAllowed(web::ResponseWriter& w) { web::error(w, "method not allowed", 405); }

void jsonErr(const web::Host& m, web::ResponseWriter& w, int status, std::string_view text) {
  web::jsonError(w, status, text, m.form);
}

json::EncodeOptions encodeOpts(const web::Host& m) { return {.escapeHtml = m.form.escapeHtml}; }

// A host with its own lockChange chooses the folder and calls back with it, so the record lock is
// taken in that same folder; otherwise the folder comes from m.dir and the lock is taken here. An
// unreachable folder is no error but a Held with reachable false, so callers must check the result
// first and then reachable.
Result<Held> takeLock(const web::Host& m, const web::Request& r, const std::string& id) {
  if (m.lockChange) {
    auto held = m.lockChange([&](const std::string& d) -> Result<std::shared_ptr<void>> {
      auto l = store::Lock(d, Surveys, id);
      if (!l) return fail(l.error());
      // Wrapped as shared_ptr<void> so the host can keep this lock beside its own without knowing
      // its type; the pointer still runs the destructor of Unlock.
      return std::shared_ptr<void>(std::make_shared<store::Unlock>(std::move(*l)));
    });
    if (!held) return fail(held.error());
    return Held{.locks = std::move(held->locks), .dir = held->dir, .reachable = held->reachable};
  }
  Held h;
  h.dir = m.dir(r);
  h.reachable = !h.dir.empty() && store::IsFolder(h.dir);
  if (!h.reachable) return h;
  auto l = store::Lock(h.dir, Surveys, id);
  if (!l) return fail(l.error());
  h.locks = std::make_shared<store::Unlock>(std::move(*l));
  return h;
}

// The data folder for a route that only reads, held as the program asks; "" after answering 503.
std::string readDir(const web::Host& m, const web::Request& r, web::ResponseWriter& w, std::shared_ptr<void>& hold) {
  // Handed to the caller's variable, not a local one, so that the lock outlasts this function and
  // covers the handler's own reads. It is taken before the folder is looked at.
  hold = m.held(false);
  std::string d = m.dir(r);
  if (d.empty() || !store::IsFolder(d)) {
    jsonErr(m, w, 503, kUnreachable);
    return "";
  }
  return d;
}

void writeCustomer(json::Writer& out, const CustomerRef& c) {
  out.beginObject().member("name", c.name).member("site", c.site).member("onFile", c.onFile).endObject();
}

void writeOrder(json::Writer& out, const std::optional<OrderRef>& o) {
  // A survey without a readable work order gets an explicit null, so the key is there in either
  // case.
  if (!o) {
    out.null();
    return;
  }
  out.beginObject().member("id", o->id).member("no", o->no).member("type", o->type).endObject();
}

// The survey's data with its customer and work order: the one-survey answer and the change answer.
std::string surveyAnswer(const web::Host& m, const std::string& dir, const std::string& stored, bool ok) {
  // Parsed only to look up the customer and the order; the answer itself carries the stored text.
  json::Value survey = fsvDecode(stored).value_or(json::Value::newObject());
  json::Writer out(encodeOpts(m));
  out.beginObject();
  if (ok) out.member("ok", true);
  // Goes in without being encoded again, so it must already be valid JSON: handleOne checks that
  // first, and handleSave and handleNew pass on what fsvEncode produced.
  out.key("data").raw(stored);
  out.key("customer");
  writeCustomer(out, fsvCustomer(dir, survey));
  out.key("order");
  writeOrder(out, fsvOrder(dir, fsvStr(&survey, "orderId")));
  out.endObject();
  return out.take();
}

// ---- the list ----

// A text member as a summary reads it: absent or null is "", any other type doesn't fit.
bool textOf(const json::Value& obj, std::string_view key, std::string& out) {
  const json::Value* v = obj.find(key);
  // The output is left untouched here, so callers hand in a string that is still empty.
  if (v == nullptr || v->isNull()) return true;
  if (!v->isString()) return false;
  out = v->str();
  return true;
}

// Absent and null pass as an empty list; a member of another type makes the survey unfit for the
// summary.
bool listOf(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.find(key);
  return v == nullptr || v->isNull() || v->isArray();
}

// One row of the list. The doors hold only labels that aren't empty, so there can be fewer of them
// than openings: two openings of which one has neither door nor location give openings 2 and one
// label.
struct Summary {
  std::string id, title, systemId, orderId, status, created, createdBy, updated, updatedBy, submittedAt;
  std::string custName, custSite;
  std::size_t openings = 0, photos = 0, plans = 0;
  std::vector<std::string> doors;
};

// The survey in the summary's shape; nullopt when it doesn't fit or has no id.
std::optional<Summary> summaryOf(const json::Value& s) {
  Summary out;
  if (!s.isObject()) return std::nullopt;
  // Pairs each key with a pointer into the local summary, which therefore must stay in place until
  // the loop has filled it.
  std::pair<std::string_view, std::string*> texts[] = {
      {"id", &out.id},           {"title", &out.title},     {"systemId", &out.systemId},
      {"orderId", &out.orderId}, {"status", &out.status},   {"created", &out.created},
      {"createdBy", &out.createdBy}, {"updated", &out.updated}, {"updatedBy", &out.updatedBy},
      {"submittedAt", &out.submittedAt}};
  for (auto& [key, field] : texts) {
    // One member of the wrong type, such as a number for the title, keeps the whole survey out of
    // the list.
    if (!textOf(s, key, *field)) return std::nullopt;
  }
  if (const json::Value* c = s.find("customer"); c != nullptr && !c->isNull()) {
    if (!c->isObject() || !textOf(*c, "name", out.custName) || !textOf(*c, "site", out.custSite)) return std::nullopt;
  }
  if (!listOf(s, "plans") || !listOf(s, "openings")) return std::nullopt;
  out.plans = s.get("plans").size();
  if (const json::Value& ops = s.get("openings"); ops.isArray()) {
    for (const auto& op : ops.array()) {
      // A null entry counts as an opening but adds no photos and no label.
      if (op.isNull()) {
        ++out.openings;
        continue;
      }
      std::string door, location;
      if (!op.isObject() || !textOf(op, "door", door) || !textOf(op, "location", location) ||
          !listOf(op, "photos")) {
        return std::nullopt;
      }
      ++out.openings;
      out.photos += op.get("photos").size();
      // With npos as the limit the clip only trims. Door "101" and location "Lobby" give "101
      // Lobby"; with one of them empty the spare space goes, and with both empty nothing is left
      // and no label is added.
      if (std::string label = clip(door + " " + location, std::string::npos); !label.empty()) {
        out.doors.push_back(std::move(label));
      }
    }
  }
  if (out.id.empty()) return std::nullopt;
  return out;
}

void handleList(const web::Host& m, web::ResponseWriter& w, web::Request& r) {
  std::shared_ptr<void> hold;
  std::string dir = readDir(m, r, w, hold);
  if (dir.empty()) return;
  std::vector<Summary> list;
  if (auto recs = store::List(dir, Surveys)) {
    for (const auto& rec : *recs) {
      auto v = json::parse(rec.Data);
      // A record that can't be parsed or doesn't fit is passed over, so it doesn't keep the others
      // from being shown.
      if (!v) continue;
      if (auto s = summaryOf(*v)) list.push_back(std::move(*s));
    }
  }
  // Newest first, comparing the times as text. Surveys with equal times stay in the order the
  // store gave them.
  std::stable_sort(list.begin(), list.end(), [](const Summary& a, const Summary& b) { return a.updated > b.updated; });
  json::Writer out(encodeOpts(m));
  out.beginObject().key("surveys").beginArray();
  for (const auto& s : list) {
    // The name and site typed into the survey go along as the fallback for when its key system
    // can't be read.
    CustomerRef c = fsvCustomer(dir, s.systemId, s.custName, s.custSite);
    out.beginObject()
        .member("id", s.id)
        .member("title", s.title)
        .member("systemId", s.systemId)
        .member("onFile", c.onFile)
        .member("customer", c.name)
        .member("site", c.site)
        .key("order");
    writeOrder(out, fsvOrder(dir, s.orderId));
    out.member("status", s.status)
        .member("created", s.created)
        .member("createdBy", s.createdBy)
        .member("updated", s.updated)
        .member("updatedBy", s.updatedBy)
        .member("submittedAt", s.submittedAt)
        .member("openings", s.openings)
        .member("photos", s.photos)
        .member("plans", s.plans)
        .key("doors")
        .beginArray();
    for (const auto& d : s.doors) out.value(d);
    out.endArray().endObject();
  }
  out.endArray().endObject();
  // A copy, because the host's form also serves the other answers and must not change.
  web::JsonForm form = m.form;
  form.noStore = true;
  web::writeJsonText(w, 200, out.str(), form);
}

void handleOne(const web::Host& m, web::ResponseWriter& w, web::Request& r) {
  std::string id = r.query("id");
  // The id becomes part of a record's name, so its form is checked before the store is asked for
  // anything.
  if (!fieldID(id)) return web::error(w, "bad id", 400);
  std::shared_ptr<void> hold;
  std::string dir = readDir(m, r, w, hold);
  if (dir.empty()) return;
  auto bytes = store::Get(dir, Surveys, id);
  // A record that isn't valid JSON is answered like a missing one, since surveyAnswer would
  // otherwise put broken text into the answer.
  if (!bytes || !json::valid(*bytes)) return jsonErr(m, w, 404, kNotInFolder);
  web::JsonForm form = m.form;
  form.noStore = true;
  web::writeJsonText(w, 200, surveyAnswer(m, dir, *bytes, false), form);
}

// ---- changes ----

// Why a change found nothing to change, or "" when the record is there and readable.
std::string missingReason(const std::string& dir, const std::string& id, const store::Found& f) {
  // This state comes with a sentence naming the record's file, and callers answer it with 409.
  if (f.state == store::Found::Unreadable) {
    return store::UnreadableSentence("This survey", Surveys.Dir + "/" + id + ".json");
  }
  // The deleted copies are consulted only once the live record is missing, which tells a survey
  // somebody deleted from an id that isn't known here.
  if (f.state == store::Found::Missing) return store::Has(dir, DeletedSurveys, id) ? kWasDeleted : kNotInFolder;
  return "";
}

void handleSave(const web::Host& m, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "PUT" && r.method != "POST") return notAllowed(w);
  std::string id = r.query("id");
  if (!fieldID(id)) return jsonErr(m, w, 400, "bad survey id");
  auto body = web::readBody(r, kSaveMax);
  if (!body) return jsonErr(m, w, 400, "The survey is too large.");
  auto doc = json::parse(*body);
  // A null body gets past this check and is refused below as "bad survey"; a list or a number is a
  // "bad request".
  if (!doc || !(doc->isObject() || doc->isNull())) return jsonErr(m, w, 400, "bad request");
  const json::Value* data = doc->isObject() ? json::findCI(*doc, "data") : nullptr;
  if (data == nullptr || !data->isObject()) return jsonErr(m, w, 400, "bad survey");
  const json::Value* b = json::findCI(*doc, "base");
  // Anything but an object counts as no base, and the merge then gets a null value.
  json::Value base = b != nullptr && b->isObject() ? *b : json::Value();

  std::string now = fsvNow();
  // The merge runs inside the lock, against the record as it is stored now and not as the editor
  // loaded it. If another office has changed the notes since, a save that changes only the title
  // keeps those notes.
  auto stored = fsvPatch(m, r, id, [&](json::Value& survey) {
    return fsvApply(survey, fsvMerge(survey, *data, base), surveyActor(m), now);
  });
  if (!stored) return answerPatchError(m, w, stored.error());
  fsvAnswer(m, w, m.dir(r), *stored);
}

void handleNew(const web::Host& m, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return notAllowed(w);
  auto body = web::readBody(r, kNewMax);
  if (!body) {
    return jsonErr(m, w, 400, body.error().is(ErrTooBig) ? "The survey is too large." : "bad request");
  }
  auto posted = json::parse(*body);
  if (!posted || !posted->isObject()) return jsonErr(m, w, 400, "bad request");
  std::string dir = m.dir(r);
  if (dir.empty() || !store::IsFolder(dir)) return jsonErr(m, w, 503, kUnreachable);

  std::string now = fsvNow();
  json::Value survey = json::Value::newObject();
  // One time for both members, and the same one is passed to fsvApply below, so the stamps of a
  // new survey agree with each other.
  for (std::string_view k : {"created", "updated"}) survey.set(k, now);
  for (std::string_view k : {"createdBy", "updatedBy"}) survey.set(k, surveyActor(m));
  survey.set("status", "draft");
  for (std::string_view k : {"title", "notes", "systemId", "orderId"}) survey.set(k, "");
  survey.set("customer", json::Value::newObject());
  survey.set("openings", json::Value::newArray());
  survey.set("plans", json::Value::newArray());
  // The posted fields go over the defaults through the same function that a save uses, so both
  // obey the same rules.
  if (Status s = fsvApply(survey, *posted, surveyActor(m), now); !s) return jsonErr(m, w, 400, s.error().message());
  // A link to a key system that can't be found is cleared. This must come before the name check: a
  // request with only such a link would otherwise create a survey without any customer.
  if (std::string sys = fsvStr(&survey, "systemId"); !sys.empty() && !store::GetMap(dir, store::Systems, sys)) {
    survey.set("systemId", "");
  }
  if (fsvStr(&survey, "systemId").empty() && fsvStr(survey.find("customer"), "name").empty()) {
    return jsonErr(m, w, 400, "Enter the customer's name (or start the survey from a customer's key system).");
  }
  // The id is new, so no lock; the record is only ever created where none is (a clash of ids
  // draws another).
  for (int i = 0;; ++i) {
    std::string id = fsvNewID();
    survey.set("id", id);
    // Encoded inside the loop because the id is part of the record and changes with each try.
    auto bytes = fsvEncode(survey);
    if (!bytes) return jsonErr(m, w, 500, bytes.error().message());
    auto put = store::Insert(dir, Surveys, id, *bytes);
    if (put) return fsvAnswer(m, w, dir, *bytes);
    // Only a clash of ids is worth another draw; any other failure ends at once, and so does the
    // last clash.
    if (!put.error().is(ErrExists) || i + 1 == kNewTries) {
      return jsonErr(m, w, 500, "The survey could not be saved: " + put.error().message());
    }
  }
}

// The deleted photo folder's name: the survey id, or id-<seconds> when that one is taken.
std::string deletedPhotosName(const std::string& dir, const std::string& id) {
  // The plain id is used only when neither a listing nor a folder is found under it; a folder
  // without files in it also counts as taken.
  if (!store::ListBlobs(dir, DeletedSurveyPhotos.Sub(id)) && !store::IsFolder(store::FolderOf(dir, DeletedSurveyPhotos.Sub(id)))) {
    return id;
  }
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(tessary::now().time_since_epoch()).count();
  return id + "-" + std::to_string(secs);
}

// The deleted copy is written before the live record is removed, so a failure in between never
// leaves the survey without a copy. The record lock is held to the end and covers the move of the
// photos as well.
void handleDelete(const web::Host& m, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST" && r.method != "DELETE") return notAllowed(w);
  std::string id = r.query("id");
  if (!fieldID(id)) return jsonErr(m, w, 400, "bad survey id");
  auto held = takeLock(m, r, id);
  if (!held) return answerPatchError(m, w, held.error());
  if (!held->reachable) return jsonErr(m, w, 503, kUnreachable);
  const std::string& dir = held->dir;

  store::Found found = store::FindRec(dir, Surveys, id);
  // Deleting twice is a success, so a repeated click or a retried request shows no error.
  if (std::string why = missingReason(dir, id, found); why == kWasDeleted) {
    return web::writeJsonText(w, 200, R"({"ok":true})", m.form);
  } else if (!why.empty()) {
    // 404 when there is no such record, 409 when it is there but can't be read.
    return jsonErr(m, w, found.state == store::Found::Missing ? 404 : 409, why);
  }
  auto survey = fsvDecode(found.bytes);
  if (!survey) {
    return jsonErr(m, w, 409, store::UnreadableSentence("This survey", Surveys.Dir + "/" + id + ".json"));
  }
  survey->set("deletedAt", fsvNow());
  survey->set("deletedBy", surveyActor(m));
  auto bytes = fsvEncode(*survey);
  if (!bytes) return jsonErr(m, w, 500, bytes.error().message());
  store::BackupRec(dir, Surveys, id, 0);
  if (auto put = store::Put(dir, DeletedSurveys, id, *bytes, store::AnyRev); !put) {
    return jsonErr(m, w, 500, "The survey could not be deleted: " + put.error().message());
  }
  // If the live record can't be removed, the copy just written is taken back, so the survey
  // doesn't stand in both places.
  if (Status s = store::Delete(dir, Surveys, id); !s) {
    (void)store::Delete(dir, DeletedSurveys, id);
    return jsonErr(m, w, 500, "The survey could not be deleted: " + s.error().message());
  }
  // Only now that the live record is gone: a failed removal leaves the survey with its photos.
  // A move that fails leaves them where they were, which nothing shows as deleted.
  store::Coll photos = SurveyPhotos.Sub(id);
  // A survey without stored pictures has nothing to move, and no name is worked out for it.
  if (store::ListBlobs(dir, photos)) {
    (void)store::blobs().MoveColl(dir, photos, DeletedSurveyPhotos.Sub(deletedPhotosName(dir, id)));
  }
  web::writeJsonText(w, 200, R"({"ok":true})", m.form);
}

using RouteFn = void (*)(const web::Host&, web::ResponseWriter&, web::Request&);

void add(web::Router& router, const web::Host& m, std::string_view path, RouteFn fn) {
  // The handler registered below shares this copy, so the caller's host need not outlive the call.
  auto mount = std::make_shared<web::Host>(m);
  // The phones' program serves them on its setup page.
  std::string prefix = m.program == web::Program::Field ? "/admin/api" : "/api";
  m.add(router, prefix + std::string(path), "survey",
        [mount, fn](web::ResponseWriter& w, web::Request& r) { fn(*mount, w, r); });
}

}  // namespace

CustomerRef fsvCustomer(const std::string& dir, const std::string& systemId, std::string ownName,
                        std::string ownSite) {
  // The id's form is checked before it is used to look up a record. When the key system is found
  // its values win as a whole: a blank site there stays blank even if the survey has one of its
  // own.
  if (fsvSysID(systemId)) {
    if (auto rec = store::GetMap(dir, store::Systems, systemId)) {
      return {fsvStr(&*rec, "customer"), fsvStr(&*rec, "site"), true};
    }
  }
  return {std::move(ownName), std::move(ownSite), false};
}

CustomerRef fsvCustomer(const std::string& dir, const json::Value& survey) {
  // May be null when the survey has no customer; fsvStr then gives empty texts.
  const json::Value* c = survey.find("customer");
  return fsvCustomer(dir, fsvStr(&survey, "systemId"), fsvStr(c, "name"), fsvStr(c, "site"));
}

std::optional<OrderRef> fsvOrder(const std::string& dir, const std::string& orderId) {
  if (!fsvSysID(orderId)) return std::nullopt;
  auto rec = store::GetMap(dir, store::Orders, orderId);
  if (!rec) return std::nullopt;
  const json::Value& no = rec->get("no");
  // A number such as 1042 is given as the text "1042"; a member of another type gives "".
  return OrderRef{orderId, no.isNumber() || no.isString() ? fsvStr(no) : "", fsvStr(&*rec, "type")};
}

Result<std::string> fsvPatch(const web::Host& m, const web::Request& r, const std::string& id,
                             const SurveyChange& change) {
  // Held until the function returns. Letting go any earlier would allow another program to write
  // between the read and the write, and its change would be lost.
  auto held = takeLock(m, r, id);
  if (!held) return fail(held.error());
  if (!held->reachable) return fail(ErrUnreachable);
  const std::string& dir = held->dir;
  store::Found found = store::FindRec(dir, Surveys, id);
  if (std::string why = missingReason(dir, id, found); !why.empty()) return failMsg(why);
  auto survey = fsvDecode(found.bytes);
  if (!survey) return failMsg(store::UnreadableSentence("This survey", Surveys.Dir + "/" + id + ".json"));
  // Runs before the backup and the write, so a change that is refused leaves nothing behind.
  if (Status s = change(*survey); !s) return fail(s.error());
  auto bytes = fsvEncode(*survey);
  if (!bytes) return fail(bytes.error());
  // Keeps the old record before it is overwritten, so this has to stay ahead of Put.
  store::BackupRec(dir, Surveys, id, 0);
  // Written whatever the stored revision is; the record lock taken above is what keeps a second
  // writer out.
  if (auto put = store::Put(dir, Surveys, id, *bytes, store::AnyRev); !put) {
    return failMsg("The survey could not be saved: " + put.error().message());
  }
  return std::move(*bytes);
}

void fsvAnswer(const web::Host& m, web::ResponseWriter& w, const std::string& dir, const std::string& stored) {
  web::JsonForm form = m.form;
  form.noStore = true;
  web::writeJsonText(w, 200, surveyAnswer(m, dir, stored, true), form);
}

void answerPatchError(const web::Host& m, web::ResponseWriter& w, const Error& e) {
  // Both special kinds have to be picked out first, because the last line turns everything else
  // into a 409 with its message.
  if (e.is(ErrUnreachable)) return jsonErr(m, w, 503, kUnreachable);
  if (e.is(ErrBusy)) return web::answerLockFailure(w, e, m.form);
  jsonErr(m, w, 409, e.message());
}

std::string surveyActor(const web::Host& host) {
  switch (host.program) {
    case web::Program::Field:
      return "Office (Field Technician setup page)";
    case web::Program::KeyShop:
      return "Office (Tessary Bitwell)";
    // Leaves the switch for the return below it, which also gives the function a result for a
    // value without a case.
    case web::Program::Dispatch:
      break;
  }
  return "Office (Tessary Zuriredu)";
}

void surveyRoutes(web::Router& router, const web::Host& m) {
  add(router, m, "/fsurveys", handleList);
  add(router, m, "/fsurvey", handleOne);
  add(router, m, "/fphoto", handleFieldPhoto);
  add(router, m, "/fsurvey/save", handleSave);
  add(router, m, "/fsurvey/new", handleNew);
  add(router, m, "/fsurvey/delete", handleDelete);
  add(router, m, "/fphoto/add", handleFieldPhotoAdd);
  add(router, m, "/fphoto/del", handleFieldPhotoDel);
}

}  // namespace tessary::survey
