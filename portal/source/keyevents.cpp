/*
 * Records what happens to each cut key as one JSON file per event, and decides from a key's latest
 * event which event may follow. A key's state is not stored anywhere; it is derived from
 * loadKeyEvents' ordering on each request. handleKeyEvent parses the body, then under the write
 * lock finds the unit in the account's keys, answers repeats, checks the state and saves. A
 * signature picture is saved before its event, and a broken key is reported to the account's
 * thread after it. handleKeySig hands the picture back.
 */
#include "portal/source/keyevents.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>

#include "portal/source/appstate.h"
#include "portal/source/keys.h"
#include "portal/source/messages.h"
#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/store/blobs.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"

namespace tessary::portal {
namespace {

using json::Value;

// Has to stay well above the largest signature as text: 614400 bytes become 819200 characters of
// base64, and the other members come on top.
constexpr size_t kBody = 2097152;
// Bounds on the decoded picture, not on its base64 text.
constexpr size_t kSigMin = 200, kSigMax = 614400;
constexpr std::string_view kPngPrefix = "data:image/png;base64,";
constexpr std::string_view kPngMagic = "\x89PNG\r\n\x1a\n";
constexpr const char* kNotSaved = "It couldn't be saved. Try again.";

struct Change {
  std::string unit, type, person, title, empId, note, sig, rid, at;
  bool agreed = false, offline = false;
};

// None when the body isn't usable or a member has the wrong type; the handler answers 400 for
// either.
std::optional<Change> readChange(const Result<std::string>& body) {
  auto v = bodyObject(body);
  Change c;
  if (!v || !readTexts(*v, {{"unit", &c.unit}, {"type", &c.type}, {"person", &c.person}, {"title", &c.title},
                            {"empId", &c.empId}, {"note", &c.note}, {"sig", &c.sig}, {"rid", &c.rid}, {"at", &c.at}}))
    return std::nullopt;
  for (auto [member, into] : {std::pair{"agreed", &c.agreed}, {"offline", &c.offline}}) {
    const Value* b = json::findCI(*v, member);
    // A missing or null flag stays false, but a flag of another type, such as the text "true",
    // refuses the whole change.
    if (b == nullptr || b->isNull()) continue;
    if (!b->isBool()) return std::nullopt;
    *into = b->asBool();
  }
  return c;
}

// keyUnitRe: "<1-64 id characters>.<1-12 of a-z, 0-9>".
bool unitOK(std::string_view u) {
  // Split at the first dot, the form in which accountKeySystems makes unit ids: "k7.u3" is the
  // third key of issue "k7".
  auto dot = u.find('.');
  if (dot == std::string_view::npos) return false;
  return text::idOK(u.substr(0, dot), 1, 64) && text::lowerIdOK(u.substr(dot + 1), 1, 12);
}

bool ridOK(std::string_view id) { return text::idOK(id, 1, 64); }

void refuse(web::ResponseWriter& w, int status, const std::string& text) { jsonError(w, status, text); }

// One collection per account. handleKeySig looks only in the session's own, so another account's
// event id finds nothing.
store::Coll sigColl(std::string_view account) { return portalfolder::PortalKeySigs.Sub(account).Sub("sig"); }

// The broken-key note into the account's thread; best effort.
void tellBroken(const std::string& dir, const Session& s, const Value& ev, const AccountKeys& keys) {
  std::string text = "🔑 BROKEN KEY: " + ev.memberText("symbol");
  if (!ev.memberText("keyNo").empty()) text += " #" + ev.memberText("keyNo");
  // The first system holding the unit names the place, by registration number if it has one and by
  // label otherwise. When none holds it, the message goes out without a place.
  for (const auto& sys : keys.systems) {
    bool holds = false;
    for (const auto& k : sys.keys)
      for (const auto& u : k.units) holds = holds || u.id == ev.memberText("unit");
    if (!holds) continue;
    if (!sys.regNo.empty()) text += " (Registration # " + sys.regNo + ")";
    else if (!sys.label.empty()) text += " (" + sys.label + ")";
    break;
  }
  if (!ev.memberText("person").empty()) text += " - it was issued to " + ev.memberText("person");
  text += ".";
  if (!ev.memberText("note").empty()) text += "\nNote: " + ev.memberText("note");
  text += "\nPlease contact us about cutting a replacement key.";
  noteFromPhone(dir, s, "kb", text);
}

}  // namespace

// The account goes into the path as given; loadKeyEvents checks it with okID before calling.
std::string keysDir(const std::string& dir, std::string_view account) {
  return store::FolderOf(dir, portalfolder::PortalKeySigs) + "/" + std::string(account);
}

std::vector<Value> loadKeyEvents(const std::string& dir, std::string_view account) {
  std::vector<Value> out;
  if (!portalfolder::okID(account)) return out;
  std::string folder = keysDir(dir, account);
  auto entries = store::ReadDir(folder);
  if (!entries) return out;
  for (const auto& e : *entries) {
    if (e.isDir || !e.name.ends_with(".json")) continue;
    auto bytes = store::Read(folder + "/" + e.name);
    // Files that can't be read or parsed, or that have no id, are passed over so that one bad file
    // doesn't hide the other events. A folder that can't be listed counts as no events.
    if (!bytes) continue;
    auto v = json::parse(*bytes);
    if (!v || !v->isObject() || v->memberText("id").empty()) continue;
    out.push_back(std::move(*v));
  }
  // Oldest first by the text of the time stamp, with ties left in folder order. handleKeyEvent
  // relies on this when it takes the last match as the key's state.
  std::stable_sort(out.begin(), out.end(),
                   [](const Value& a, const Value& b) { return a.memberText("at") < b.memberText("at"); });
  return out;
}

void handleKeyEvent(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s, bool issue) {
  r.limitBody(kBody);
  auto in = readChange(r.readAll());
  if (!in || !unitOK(in->unit)) return refuse(w, 400, "bad request");
  // Held from reading the events until the new one is written. Otherwise two phones could both see
  // a key as free and both issue it. The body is read before this, so a slow upload doesn't hold
  // up other writers.
  std::lock_guard lock(writeMu());
  AccountKeys keys = accountKeySystems(dir, s.account);
  // The unit must be among the keys this account can see now, which makes this the ownership check
  // too.
  auto ref = keys.units.find(in->unit);
  if (ref == keys.units.end()) return refuse(w, 404, "That key isn't on your key records any more.");
  auto events = loadKeyEvents(dir, s.account.id);
  // Comes before the state checks: an issue sent twice would otherwise be refused as "already
  // issued". The repeat gets the first event's id and writes nothing.
  if (!in->rid.empty()) {
    if (!ridOK(in->rid)) return refuse(w, 400, "bad request");
    for (const auto& e : events) {
      if (e.memberText("rid") != in->rid) continue;
      auto v = Value::newObject();
      v.set("ok", true);
      v.set("id", e.memberText("id"));
      v.set("again", true);
      return jsonOut(w, 200, v);
    }
  }
  const Value* last = nullptr;
  for (const auto& e : events) {
    // No break, because the list runs oldest first and the last match is the current state.
    if (e.memberText("unit") == in->unit) last = &e;
  }
  std::string lastType = last ? last->memberText("type") : "";
  std::string lastPerson = last ? last->memberText("person") : "";
  // True only while the latest event is an issue. After issue, lost, found the key is free: it can
  // be issued again at once, and a return is refused.
  bool issued = lastType == "issue";

  TimePoint now = tessary::now();
  // The random tail keeps apart events that get the same time part, since the id names both files.
  std::string id = "k" + portalfolder::localID12(now) + crypto::randomHex(4);
  std::string person, title, empId, type, terms;
  std::string png;
  if (issue) {
    person = clip(in->person, 80);
    title = clip(in->title, 80);
    empId = clip(in->empId, 40);
    type = "issue";
    if (person.empty()) return refuse(w, 400, "Type the name of the person getting the key.");
    if (issued) return refuse(w, 409, "This key is already issued to " + lastPerson + ". Mark it returned first.");
    if (lastType == "lost" || lastType == "broken")
      return refuse(w, 409, "This key is marked " + lastType + ". Mark it found first.");
    if (!in->agreed) return refuse(w, 400, "The employee must agree to the key holder agreement.");
    if (in->sig.size() < kPngPrefix.size() || !in->sig.starts_with(kPngPrefix))
      return refuse(w, 400, "Have the employee sign in the box.");
    // The body cap bounds the text before anything is decoded.
    auto bytes = codec::base64Decode(std::string_view(in->sig).substr(kPngPrefix.size()));
    if (!bytes || bytes->size() < kSigMin || bytes->size() > kSigMax || !bytes->starts_with(kPngMagic))
      return refuse(w, 400, "The signature didn't come through - have them sign again.");
    png = std::move(*bytes);
    // The agreement's wording is stored with the event, so a later change to it doesn't alter what
    // this employee signed.
    terms = portalfolder::keyAgreement(dir);
  } else {
    type = in->type;
    if (type == "lost") {
      if (lastType == "lost") return refuse(w, 409, "This key is already marked lost.");
      // The holder's name is carried over only from an issue that still stands, so the event says
      // who had the key.
      if (issued) person = lastPerson;
    } else if (type == "found") {
      // "found" also clears "broken"; there is no separate event for a repaired key.
      if (lastType != "lost" && lastType != "broken") return refuse(w, 409, "This key isn't marked lost.");
    } else if (type == "broken") {
      if (lastType == "broken") return refuse(w, 409, "This key is already marked broken.");
      if (issued) person = lastPerson;
    } else if (type == "return") {
      if (!issued) return refuse(w, 409, "This key isn't issued to anyone.");
      person = lastPerson;
    } else {
      return refuse(w, 400, "bad request");
    }
  }
  std::string done;
  if (in->offline) {
    // The phone's own time is kept only if it lies between 60 days back and 5 minutes ahead.
    // Otherwise the event is still saved, without "done". The order of events goes by "at", the
    // time of arrival here.
    if (auto t = timefmt::parseRfc3339(in->at); t && *t < now + std::chrono::minutes(5) && *t > now - std::chrono::days(60))
      done = portalfolder::stamp(*t);
  }
  auto ev = Value::newObject();
  auto setIf = [&ev](const char* k, const std::string& v) {
    if (!v.empty()) ev.set(k, v);
  };
  ev.set("id", id);
  ev.set("at", portalfolder::stamp(now));
  ev.set("by", s.device.name);
  ev.set("type", type);
  ev.set("sys", ref->second.sys);
  ev.set("unit", in->unit);
  ev.set("symbol", ref->second.symbol);
  setIf("keyNo", ref->second.keyNo);
  setIf("person", person);
  setIf("title", title);
  setIf("empId", empId);
  setIf("note", clip(in->note, 300));
  if (issue) ev.set("signed", true);
  setIf("terms", terms);
  setIf("rid", in->rid);
  setIf("done", done);
  if (in->offline) ev.set("offline", true);

  store::Coll sigs = sigColl(s.account.id);
  // Picture first, so that a stored event never lacks its signature.
  if (issue && !store::PutBlob(dir, sigs, id + ".png", png, kTag)) return refuse(w, 503, kNotSaved);
  if (!writeJSON(keysDir(dir, s.account.id) + "/" + id + ".json", ev)) {
    // No picture is kept for an event that doesn't exist.
    if (issue) (void)store::DeleteBlob(dir, sigs, id + ".png");
    return refuse(w, 503, kNotSaved);
  }
  // Only after the event is saved, so the thread doesn't report a break that wasn't recorded.
  // Repeats return earlier and send no second message.
  if (type == "broken") tellBroken(dir, s, ev, keys);
  auto v = Value::newObject();
  v.set("ok", true);
  v.set("id", id);
  jsonOut(w, 200, v);
}

void handleKeyIssue(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  handleKeyEvent(w, r, dir, s, true);
}
void handleKeyOther(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  handleKeyEvent(w, r, dir, s, false);
}

void handleKeySig(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  std::string id = r.query("id");
  // An id that fails the check is turned into an error, so it gets the same 404 as a picture that
  // isn't there.
  auto bytes = portalfolder::okID(id) ? store::GetBlob(dir, sigColl(s.account.id), id + ".png")
                                      : Result<std::string>(std::unexpected(Error::msg("bad id")));
  if (!bytes) {
    w.header().set("Content-Type", "text/plain; charset=utf-8");
    w.writeHeader(404);
    (void)w.write("404 page not found\n");
    return;
  }
  w.header().set("Content-Type", "image/png");
  // A day of caching in the user's own browser suits a picture that is written once under an id of
  // its own.
  w.header().set("Cache-Control", "private, max-age=86400");
  (void)w.write(*bytes);
}

}  // namespace tessary::portal
