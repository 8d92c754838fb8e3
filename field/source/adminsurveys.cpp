/*
 * Answers the setup page's survey requests by checking ids and the data folder, then reading or
 * changing records in the shared store. Import does the most: under one survey lock it picks
 * openings, writes their doors into the linked key system, then marks the openings in the survey.
 * A map from opening id to door id carries the result of the first write into the second. Doors
 * are written before marks, so a failure in between leaves openings that can be sent again.
 */
#include "field/source/adminsurveys.h"

#include <map>
#include <set>

#include "field/source/datadir.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "field/source/surveyphotos.h"
#include "field/source/surveys.h"
#include "shared/core/utf8.h"
#include "shared/store/ops.h"
#include "shared/survey/record.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

using survey::Surveys;

constexpr std::size_t kImportBody = 1 << 20;
constexpr std::size_t kDeleteBody = 4096;
constexpr const char* kNotInFolder = "This survey isn't in the data folder.";
constexpr const char* kUnreachable =
    "The office data folder can't be reached right now. Check that the office PC is on and can open the shared "
    "folder.";

void refuse(web::ResponseWriter& w, int status, std::string_view why) {
  json::Value e = json::Value::newObject();
  e.set("error", why);
  jsonOut(w, status, e);
}

// The data folder when it is an existing folder, else "" after answering 503.
std::string folder(web::ResponseWriter& w) {
  std::string dir = dataDir();
  if (dir.empty() || !store::IsFolder(dir)) {
    refuse(w, 503, kUnreachable);
    return "";
  }
  return dir;
}

// Set: true, a non-empty text or list, or any other present value but null and false.
bool truthy(const json::Value* v) {
  if (v == nullptr || v->isNull()) return false;
  if (v->isBool()) return v->asBool();
  if (v->isString()) return !v->str().empty();
  if (v->isArray()) return v->size() > 0;
  // Numbers and objects end up here whatever they hold, so an "imported" of 0 still counts as set.
  return true;
}

// Changes ASCII a to z only and leaves other bytes alone, so multi-byte UTF-8 characters stay
// intact.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The door an opening becomes on the key schedule.
json::Value doorOf(const std::string& surveyId, const json::Value& op, bool useNewKey,
                   const std::map<std::string, std::string>& alias) {
  std::string symbol;
  if (useNewKey) {
    symbol = upper(text::trimSpace(str(op, "newKey")));
    // Both sides of this lookup are upper-cased. With an alias of "GM" to "A1", a typed " gm " is
    // trimmed, raised to "GM" and stored as "A1"; a symbol with no alias is stored as typed, in
    // upper case.
    if (auto a = alias.find(symbol); a != alias.end()) symbol = a->second;
  }
  std::string floor = str(op, "floor"), location = str(op, "location");
  // Floor "2" and location "Lobby" give "2 - Lobby". When either is empty, joining them yields
  // just the other one, without a stray dash.
  std::string where = !floor.empty() && !location.empty() ? floor + " - " + location : floor + location;
  // The phones' saves keep quantities as text: "2.7" counts as 2, like the number.
  int64_t qty = num(op.get("qty"));
  if (const json::Value& q = op.get("qty"); qty == 0 && q.isString()) {
    if (auto d = json::Value::number(text::trimSpace(q.str())); d && d->asDouble()) qty = static_cast<int64_t>(*d->asDouble());
  }
  json::Value from = json::Value::newObject();
  // This link is how a later import recognises the door, so both ids must stay on it.
  from.set("survey", surveyId);
  from.set("opening", str(op, "id"));
  json::Value door = json::Value::newObject();
  door.set("id", newID());
  door.set("door", str(op, "door"));
  door.set("location", where);
  door.set("symbol", symbol);
  door.set("crossKeys", "");
  door.set("cylinder", str(op, "cylinder"));
  // A missing, unreadable, zero or negative quantity becomes 1, and so does "0.5", which the cast
  // above cuts to 0.
  door.set("qty", qty < 1 ? 1 : qty);
  door.set("fromSurvey", std::move(from));
  return door;
}

}  // namespace

void handleAdminSurveys(web::ResponseWriter& w, web::Request&) {
  std::string dir = folder(w);
  // An empty name means the 503 is already written, so nothing more may be sent.
  if (dir.empty()) return;
  json::Value list = json::Value::newArray();
  for (auto& s : listSurveys(dir)) list.push(std::move(s));
  json::Value out = json::Value::newObject();
  out.set("surveys", std::move(list));
  jsonOut(w, 200, out);
}

void handleAdminSurvey(web::ResponseWriter& w, web::Request& r) {
  std::string id = r.query("id");
  if (!survey::fieldID(id)) return refuse(w, 400, "bad id");
  std::string dir = dataDir();
  // A missing folder and a missing record both become a failed result here, so the single check
  // below answers 404 for either one, unlike the routes that call folder().
  auto bytes = dir.empty() ? Result<std::string>(failMsg("no folder")) : store::Get(dir, Surveys, id);
  auto rec = bytes ? store::DecodeMap(*bytes) : Result<json::Value>(failMsg("no survey"));
  if (!rec) return refuse(w, 404, kNotInFolder);
  json::Writer out;
  out.beginObject().key("data").raw(*bytes);
  // The system and work order are extras: a bad id, a failed read or invalid JSON leaves the key
  // out and the survey is still sent. The validity test matters because raw() puts the stored text
  // straight into the reply, where one broken record would spoil all of it.
  if (std::string sys = str(*rec, "systemId"); survey::fsvSysID(sys)) {
    if (auto s = store::Get(dir, store::Systems, sys); s && json::valid(*s)) out.key("system").raw(*s);
  }
  if (std::string order = str(*rec, "orderId"); survey::fsvSysID(order)) {
    if (auto o = store::Get(dir, store::Orders, order); o && json::valid(*o)) out.key("order").raw(*o);
  }
  out.endObject();
  jsonOutText(w, 200, out.str());
}

void handleAdminSurveyPhoto(web::ResponseWriter& w, web::Request& r) {
  std::string s = r.query("s"), p = r.query("p");
  if (!survey::fieldID(s) || !survey::fieldID(p)) return web::error(w, "bad id", 400);
  servePhoto(w, r, dataDir(), s, p, r.query("t") == "1");
}

void handleAdminSurveyImport(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string dir = folder(w);
  if (dir.empty()) return;
  json::Value body = bodyObject(r, kImportBody);
  std::string id = body.memberText("id");
  if (!survey::fieldID(id)) return refuse(w, 400, "bad id");
  // Repeated ids collapse into one and entries that aren't text are ignored. A missing list leaves
  // the set empty, which ends in the "No openings to add" answer.
  std::set<std::string> wanted;
  if (const json::Value& ids = body.get("openings"); ids.isArray()) {
    for (const auto& e : ids.array()) {
      if (e.isString()) wanted.insert(e.str());
    }
  }
  bool useNewKey = body.get("useNewKey").asBool();

  // Taken after the body is read, so a slow request doesn't hold up other work on the survey. It
  // is kept until the handler returns, covering the picking, the door writing and the marking.
  auto held = lockSurvey(dir, id);
  if (!held) return web::answerLockFailure(w, held.error(), kJsonForm);
  auto rec = store::GetMapExact(dir, Surveys, id);
  if (!rec) return refuse(w, 404, kNotInFolder);
  std::string sys = str(*rec, "systemId");
  if (!survey::fsvSysID(sys) || !store::Has(dir, store::Systems, sys)) {
    return refuse(w, 400,
                  "This survey isn't linked to a key system. Create the customer's key system in Tessary Bitwell "
                  "first, then link the survey to it.");
  }
  std::vector<json::Value> picked;
  if (const json::Value& ops = rec->get("openings"); ops.isArray()) {
    for (const auto& op : ops.array()) {
      if (op.isObject() && wanted.contains(str(op, "id")) && !truthy(op.find("imported"))) picked.push_back(op);
    }
  }
  if (picked.empty()) return refuse(w, 400, "No openings to add (they may have been added already).");

  std::map<std::string, std::string> doorFor;  // opening id to door id
  int added = 0;
  auto patched = patchSystemLocked(dir, sys, [&](json::Value& system) -> Status {
    // Both results live outside the callback, so they are reset first; if it is run more than
    // once, nothing is counted twice.
    doorFor.clear();
    added = 0;
    std::map<std::string, std::string> alias;
    if (const json::Value& a = system.get("symbolAlias"); a.isObject()) {
      for (const auto& [name, v] : a.object()) {
        // The system stores name to alias text; this turns it round so doorOf can look up by text.
        // If two names share a text, the later one wins.
        if (v.isString() && !v.str().empty()) alias[upper(v.str())] = name;
      }
    }
    json::Value doors = system.get("doors").isArray() ? system.get("doors") : json::Value::newArray();
    // A door already made from the opening (an earlier import whose marking failed) is not made twice.
    std::map<std::string, std::string> made;
    for (const auto& d : doors.array()) {
      const json::Value& from = d.get("fromSurvey");
      // Only doors from this survey are considered, so an equal opening id in another survey
      // doesn't block a new door.
      if (d.isObject() && from.isObject() && str(from, "survey") == id) made[str(from, "opening")] = str(d, "id");
    }
    for (const auto& op : picked) {
      std::string opening = str(op, "id");
      if (auto m = made.find(opening); m != made.end()) {
        // The existing door's id is still recorded so the opening gets marked below. With three
        // openings picked and one door already there, two are added and three are marked.
        doorFor[opening] = m->second;
        continue;
      }
      json::Value door = doorOf(id, op, useNewKey, alias);
      doorFor[opening] = str(door, "id");
      doors.push(std::move(door));
      ++added;
    }
    system.set("doors", std::move(doors));
    return ok();
  });
  // Nothing in the survey has changed yet, so stopping here leaves the openings free to be picked
  // again.
  if (!patched) return refuse(w, 409, patched.error().message());

  std::string now = nowISO();
  // Marks are set on the record handed to the callback, not on the copy read earlier, and openings
  // are found again by id. Those without an entry in doorFor are left as they are.
  auto marked = store::Update(dir, Surveys, id, "survey missing", "field", [&](json::Value& s) -> Status {
    if (json::Value* ops = s.find("openings"); ops != nullptr && ops->isArray()) {
      for (auto& op : ops->array()) {
        if (!op.isObject()) continue;
        auto d = doorFor.find(str(op, "id"));
        if (d == doorFor.end()) continue;
        op.set("imported", true);
        op.set("importedAt", now);
        op.set("importedBy", "office");
        op.set("importedDoor", d->second);
      }
    }
    return ok();
  });
  // The doors are already saved at this point. Sending the same openings again finds them through
  // fromSurvey, adds none and only repeats the marking.
  if (!marked) {
    return refuse(w, 500,
                  "The openings were added to the key schedule, but the survey could not be marked: " +
                      marked.error().message());
  }
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  out.set("added", added);
  jsonOut(w, 200, out);
}

void handleAdminSurveyDelete(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string dir = folder(w);
  if (dir.empty()) return;
  std::string id = bodyObject(r, kDeleteBody).memberText("id");
  if (!survey::fieldID(id)) return refuse(w, 400, "bad survey id");
  // Import takes the same lock, so a delete can't slip in between adding a survey's doors and
  // marking its openings.
  auto held = lockSurvey(dir, id);
  if (!held) return web::answerLockFailure(w, held.error(), kJsonForm);
  if (Status s = deleteSurveyLocked(dir, id, "Office", "Office", true); !s) return refuse(w, 409, s.error().message());
  jsonOutText(w, 200, R"({"ok":true})");
}

}  // namespace tessary::field
