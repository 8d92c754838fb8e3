/*
 * Keeps two shared files up to date from what technicians type on their phones: the added survey
 * answers and the gaps in the office price list. Both handlers check the method, the data folder
 * and the input first, then hold writeMu from reading the file to replacing it, so two requests
 * can't overwrite each other's change. A file that is there but can't be read stops the change, as
 * writing then would wipe what it holds. The price list is also changed by the office programs, so
 * it needs the store's record lock as well.
 */
#include "field/source/surveychoices.h"

#include <cmath>
#include <mutex>

#include "field/source/appstate.h"
#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

constexpr std::size_t kChoiceBody = 4096;
constexpr std::size_t kPartBody = 8192;
// Counted per field, after a rec field has been mapped to its twin.
constexpr std::size_t kMaxChoices = 200;

void refuse(web::ResponseWriter& w, int status, std::string_view why) {
  json::Value e = json::Value::newObject();
  e.set("error", why);
  jsonOut(w, status, e);
}

std::string choicesFile(const std::string& dir) { return dir + "/rovarin/surveychoices.json"; }

// Runs of white space as one blank, trimmed, at most max characters.
std::string folded(std::string_view s, std::size_t max) {
  // A blank is only remembered when seen and written before the next visible character, so none
  // appears at the start or the end: "  Oak \t door " becomes "Oak door".
  std::string out;
  bool blank = false;
  for (std::size_t i = 0; i < s.size();) {
    text::Rune r = text::decodeRune(s, i);
    // A rune of length 0 still moves on by one byte; otherwise the loop would never end.
    std::size_t len = r.len == 0 ? 1 : r.len;
    if (text::isSpace(r.cp)) {
      blank = true;
    } else {
      if (blank && !out.empty()) out += ' ';
      blank = false;
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return std::string(text::cutRunes(out, max));
}

// The name becomes a key in the stored file, so only 2 to 30 plain ASCII letters pass.
bool fieldName(std::string_view f) {
  if (f.size() < 2 || f.size() > 30) return false;
  for (char c : f) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// A recommended-hardware field shares its installed twin's list: recLockType is lockType.
std::string twinOf(std::string f) {
  // The capital after "rec" marks a twin: "recLockType" becomes "lockType", while "record" stays
  // as it is.
  if (f.size() > 3 && f.starts_with("rec") && f[3] >= 'A' && f[3] <= 'Z') {
    f = f.substr(3);
    f[0] = static_cast<char>(f[0] - 'A' + 'a');
  }
  return f;
}

// Missing and Broken are kept apart because a missing file may be created, while a broken one must
// not be overwritten.
enum class Read { Ok, Missing, Broken };

// The stored lists, and whether the file was there and readable.
Read readChoices(const std::string& dir, json::Value& out) {
  // Set first, so the caller has an empty object to work with on every failure.
  out = json::Value::newObject();
  auto text = store::Read(choicesFile(dir));
  if (!text) return text.error().is(ErrNotFound) ? Read::Missing : Read::Broken;
  auto v = json::parse(*text);
  if (!v || !v->isObject()) return Read::Broken;
  out = std::move(*v);
  return Read::Ok;
}

bool sameText(const json::Value& e, std::string_view v) { return e.isString() && text::equalFold(e.str(), v); }

}  // namespace

json::Value svChoices(const std::string& dataDir) {
  json::Value out;
  // The outcome is dropped on purpose: for display, a missing and a broken file both mean no added
  // answers.
  readChoices(dataDir, out);
  return out;
}

void handleSurveyChoice(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string dir = dataDir();
  if (!reachable(dir)) return refuse(w, 503, kOfficeUnreachable);
  json::Value body = bodyObject(r, kChoiceBody);
  std::string field = body.memberText("field");
  std::string value = folded(body.memberText("value"), 120);
  std::string op = body.memberText("op");
  if (!fieldName(field) || value.empty()) return refuse(w, 400, "bad choice");
  field = twinOf(field);

  std::lock_guard held(writeMu());
  json::Value all;
  if (readChoices(dir, all) == Read::Broken) {
    return refuse(w, 500, "The survey choice lists couldn't be read - nothing was changed.");
  }
  // Refers to all by reference, so it reports the lists as they stand when it is called, whether
  // changed or not.
  auto answer = [&] {
    json::Value out = json::Value::newObject();
    out.set("ok", true);
    out.set("choices", all);
    jsonOut(w, 200, out);
  };
  json::Value list = all.get(field).isArray() ? all.get(field) : json::Value::newArray();
  // Any op other than these two, an empty one included, means add.
  if (op != "delete" && op != "rename") {
    for (const auto& e : list.array()) {
      if (sameText(e, value)) return answer();
    }
    // A full list is no error: the phone gets ok and the unchanged lists.
    if (list.size() >= kMaxChoices) return answer();
    list.push(value);
  } else {
    std::string old = std::string(text::trimSpace(body.memberText("old")));
    bool found = false;
    json::Value kept = json::Value::newArray();
    for (const auto& e : list.array()) {
      // A rename drops the old answer and any entry equal to the new one, then appends the new
      // one. With "Oak" and "Elm", renaming Oak to Elm leaves a single "Elm". A delete drops the
      // entries equal to value.
      bool isOld = op == "rename" && sameText(e, old);
      found = found || isOld;
      if (!isOld && !sameText(e, value)) kept.push(e);
    }
    // A found old answer has made room for the new one; if it wasn't found this amounts to an add,
    // so the limit applies.
    if (op == "rename" && (found || kept.size() < kMaxChoices)) kept.push(value);
    list = std::move(kept);
  }
  if (list.size() == 0) {
    // A field without answers loses its key, so no empty lists pile up in the file.
    all.erase(field);
  } else {
    all.set(field, std::move(list));
  }
  if (Status made = store::fsMkdirAll(dir + "/rovarin"); !made) return refuse(w, 500, made.error().message());
  if (Status st = store::WriteAtomic(choicesFile(dir), json::encode(all, {.indent = 2, .escapeHtml = false}), "field");
      !st) {
    return refuse(w, 500, st.error().message());
  }
  answer();
}

void handlePartFromField(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  json::Value body = bodyObject(r, kPartBody);
  std::string dir = dataDir();
  if (!reachable(dir)) return refuse(w, 503, kOfficeUnreachable);
  std::string name = folded(body.memberText("name"), 120);
  std::string no(text::cutRunes(text::trimSpace(body.memberText("no")), 60));
  std::optional<int64_t> price;
  if (const json::Value& p = body.get("price"); p.isNumber()) {
    // Rounded half up to a whole number, so 12.5 becomes 13. A price below 0 or from 1e9 up is
    // ignored, and the rest of the request still counts.
    if (auto d = p.asDouble(); d && *d >= 0 && *d < 1e9) price = static_cast<int64_t>(std::floor(*d + 0.5));
  }
  if (name.empty()) return refuse(w, 400, "The part needs a description.");

  std::lock_guard held(writeMu());
  // The office saves this file under its store lock with a revision test: holding the lock here
  // keeps a fill and an office save from losing each other.
  std::string file = dir + "/zuriredu/parts.json";
  auto lock = store::LockRecordPath(dir, file);
  if (!lock) return web::answerLockFailure(w, lock.error(), kJsonForm);
  json::Value doc = json::Value::newObject();
  if (auto text = store::Read(file); text && !text::trimSpace(*text).empty()) {
    auto v = json::parse(*text);
    if (!v || !v->isObject()) return refuse(w, 500, "The office price list couldn't be read.");
    doc = std::move(*v);
  } else if (!text && !text.error().is(ErrNotFound)) {
    return refuse(w, 500, "The office price list couldn't be read.");
  }
  // Points into doc, so setting members through it changes what is written below; doc must not be
  // replaced while it is in use.
  json::Value* entry = nullptr;
  if (json::Value* parts = doc.find("parts"); parts != nullptr && parts->isArray()) {
    for (auto& e : parts->array()) {
      if (e.isObject() && text::equalFold(text::trimSpace(e.memberText("name")), name)) {
        entry = &e;
        break;
      }
    }
  }
  // A part that isn't listed is never added from here; the answer asks for a review and the file
  // stays untouched.
  if (entry == nullptr) return jsonOutText(w, 200, R"({"ok":true,"review":true})");
  bool filled = false;
  if (!no.empty() && text::trimSpace(entry->memberText("no")).empty()) {
    entry->set("no", no);
    filled = true;
  }
  // Only a missing or null price is a gap. A stored 0 is a price and stays.
  if (const json::Value* have = entry->find("price"); price && (have == nullptr || have->isNull())) {
    entry->set("price", *price);
    filled = true;
  }
  if (filled) {
    if (Status made = store::fsMkdirAll(dir + "/zuriredu"); !made) {
      return refuse(w, 500, "The price list couldn't be saved: " + made.error().message());
    }
    if (Status st = store::WriteAtomic(file, json::encode(doc, {.indent = 2, .escapeHtml = false}), "field"); !st) {
      return refuse(w, 500, "The price list couldn't be saved: " + st.error().message());
    }
  }
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  out.set("added", false);
  out.set("filled", filled);
  // The entry as it now stands, so the phone sees the office's values where its own were not
  // taken.
  out.set("part", *entry);
  jsonOut(w, 200, out);
}

}  // namespace tessary::field
