/*
 * Takes in, serves and removes survey pictures and PDF plans. The bytes are blobs in a folder for
 * each survey, while the survey record lists them by id, so an upload stores the blob first and
 * then adds the entry under the survey lock. A removal changes only the record and leaves the blob
 * where it is. Both kinds of change answer with the new record and its revision; a small copy gets
 * a bare ok, because the record doesn't list it.
 */
#include "field/source/surveyphotos.h"

#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "field/source/surveys.h"
#include "shared/core/utf8.h"
#include "shared/sniff/sniff.h"
#include "shared/store/blobs.h"
#include "shared/survey/photos.h"
#include "shared/survey/record.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

using survey::SurveyPhotos;
using survey::Surveys;

// 25 << 20 is 26,214,400 bytes. The refusal text in upload spells out 25 and 50 by hand, so change
// them together.
constexpr std::size_t kPhotoMax = 25 << 20;
constexpr std::size_t kPlanMax = 50 << 20;

void refuse(web::ResponseWriter& w, int status, std::string_view why) {
  json::Value e = json::Value::newObject();
  e.set("error", why);
  jsonOut(w, status, e);
}

void plain404(web::ResponseWriter& w) { web::error(w, "404 page not found", 404); }

void sendFile(web::ResponseWriter& w, std::string_view type, const std::string& bytes) {
  w.header().set("Content-Type", std::string(type));
  w.header().set("Cache-Control", "private, max-age=86400");
  w.writeHeader(200);
  (void)w.write(bytes);
}

// Puts an empty array in place when the key is missing or holds something else. The result refers
// into obj, so finish with it before changing obj again.
json::Value& listIn(json::Value& obj, std::string_view key) {
  json::Value* v = obj.find(key);
  if (v == nullptr || !v->isArray()) v = &obj.set(key, json::Value::newArray());
  return *v;
}

bool listsPhoto(const json::Value& list, const std::string& p) {
  if (!list.isArray()) return false;
  for (const auto& e : list.array()) {
    if (e.isObject() && str(e, "id") == p) return true;
  }
  return false;
}

// The stored record goes out as raw JSON next to its new revision, without being parsed here. A
// failed update becomes a 409 with the store's message.
void answerChanged(web::ResponseWriter& w, const Result<store::Written>& done) {
  if (!done) return refuse(w, 409, done.error().message());
  json::Writer out;
  out.beginObject().member("ok", true).key("data").raw(done->data).member("rev", done->rev).endObject();
  jsonOutText(w, 200, out.str());
}

void upload(web::ResponseWriter& w, web::Request& r, const std::string& dir, const std::string& s,
            const std::string& p) {
  // o is an opening id or the word plans, which raises the size cap and lets PDFs in.
  std::string o = r.query("o");
  bool plan = o == "plans";
  if (!plan && !survey::fieldID(o)) return refuse(w, 400, "bad opening id");
  bool thumb = r.query("kind") == "thumb";
  // Read whole to the cap and one byte more: a cut copy is never stored.
  auto body = web::readBody(r, plan ? kPlanMax : kPhotoMax);
  if (!body || body->empty()) {
    return refuse(w, 400, std::string("The file is empty, didn't finish uploading, or is larger than ") +
                              (plan ? "50" : "25") + " MB.");
  }
  // Comes before the blob is written, so a photo for a survey already deleted leaves no file
  // behind.
  if (surveyDeleted(dir, s)) return refuse(w, 410, deletedMsg(dir, s));
  bool pdf = sniff::isPdf(*body);
  // The bytes decide the type. A PDF passes only as the main file of a plan: o=plans with
  // kind=thumb still needs a JPEG or PNG.
  if (!sniff::isJpegOrPng(*body) && !(pdf && plan && !thumb)) {
    return refuse(w, 400, plan ? "Only photos (JPEG / PNG) or PDF files." : "Only JPEG or PNG photos.");
  }
  // A PNG is stored under .jpg too; servePhoto works out the real type from the bytes.
  std::string name = thumb ? p + "_t.jpg" : pdf ? p + ".pdf" : p + ".jpg";
  // The file goes in before the record names it, so a failure further down leaves an unlisted file
  // and not an entry without a picture.
  if (Status put = store::PutBlob(dir, SurveyPhotos.Sub(s), name, *body, "field"); !put) {
    return refuse(w, 500, "Could not save the photo: " + put.error().message());
  }
  if (thumb) return jsonOutText(w, 200, R"({"ok":true})");

  std::string tech = sessionTech(r);
  std::string caption(text::cutRunes(text::trimSpace(r.query("caption")), 200));
  std::string at = r.query("at");
  // The phone's time is kept when it has 10 to 30 characters: 2024-05-01 has 10 and stays, an
  // empty one becomes the time here.
  if (std::size_t n = text::runeCount(at); n < 10 || n > 30) at = nowISO();
  std::string planName(text::cutRunes(text::trimSpace(r.query("name")), 120));

  // Taken only after the body is read and stored, so a slow upload doesn't hold up other saves.
  // held keeps the lock until the function ends, which covers both making the record and updating
  // it.
  auto held = lockSurvey(dir, s);
  if (!held) return web::answerLockFailure(w, held.error(), kJsonForm);
  // A photo can come before the survey's first save. Only a missing record is made new, and only
  // where none is; a clash is read again below.
  if (store::FindRec(dir, Surveys, s).state == store::Found::Missing) {
    if (auto bytes = store::EncodeJSON(newSurveyMap(s, tech))) (void)store::Put(dir, Surveys, s, *bytes, "", "field");
  }
  auto done = store::Update(dir, Surveys, s, kSurveyNotHere, "field", [&](json::Value& rec) -> Status {
    // A phone may send the same photo twice. The second time the entry is already listed and the
    // record is left as it is, its updated time included.
    if (listsPhoto(rec.get("plans"), p)) return ok();
    json::Value entry = json::Value::newObject();
    entry.set("id", p);
    entry.set("at", at);
    entry.set("by", tech);
    entry.set("caption", caption);
    if (plan) {
      entry.set("type", pdf ? "pdf" : "image");
      entry.set("name", planName);
      listIn(rec, "plans").push(std::move(entry));
    } else {
      json::Value& ops = listIn(rec, "openings");
      json::Value* target = nullptr;
      for (auto& op : ops.array()) {
        if (!op.isObject()) continue;
        // Looks in the openings on the way to the target, so a photo already listed under another
        // opening isn't listed twice.
        if (listsPhoto(op.get("photos"), p)) return ok();
        if (str(op, "id") == o) target = &op;
      }
      // The photo's opening may not be in the record yet; a stub with its id gives the photo a
      // place. The stub is moved into the array, so target has to point at the array's element.
      if (target == nullptr) {
        json::Value stub = json::Value::newObject();
        stub.set("id", o);
        stub.set("photos", json::Value::newArray());
        stub.set("createdBy", tech);
        ops.push(std::move(stub));
        target = &ops.array().back();
      }
      listIn(*target, "photos").push(std::move(entry));
    }
    rec.set("updated", nowISO());
    rec.set("updatedBy", tech);
    return ok();
  });
  answerChanged(w, done);
}

}  // namespace

// s and p become part of the blob names as they are, so a caller must check them with fieldID
// first, as handleSurveyPhoto does.
void servePhoto(web::ResponseWriter& w, const web::Request& r, const std::string& dataDir, const std::string& s,
                const std::string& p, bool small) {
  (void)r;
  store::Coll folder = SurveyPhotos.Sub(s);
  // A plan has no small copy when it is a PDF: asking for one gives 404 and not the whole
  // document.
  if (store::HasBlob(dataDir, folder, p + ".pdf")) {
    if (small) return plain404(w);
    auto pdf = store::GetBlob(dataDir, folder, p + ".pdf");
    if (!pdf) return plain404(w);
    w.header().set("Content-Disposition", "inline; filename=\"floor-plan-" + p + ".pdf\"");
    return sendFile(w, "application/pdf", *pdf);
  }
  // Without a small copy the full picture is sent, so t=1 still works for a photo whose thumbnail
  // never came.
  std::string name = small && store::HasBlob(dataDir, folder, p + "_t.jpg") ? p + "_t.jpg" : p + ".jpg";
  auto bytes = store::GetBlob(dataDir, folder, name);
  if (!bytes) return plain404(w);
  std::string_view type = sniff::imageType(*bytes);
  if (type != "image/jpeg" && type != "image/png") return web::error(w, "not an image", 415);
  sendFile(w, type, *bytes);
}

void handleSurveyPhoto(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "GET" && r.method != "HEAD" && r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string dir = dataDir();
  if (!reachable(dir)) return refuse(w, 503, kOfficeUnreachable);
  std::string s = r.query("s"), p = r.query("p");
  if (!survey::fieldID(s) || !survey::fieldID(p)) return refuse(w, 400, "bad photo id");
  if (r.method == "POST") return upload(w, r, dir, s, p);
  servePhoto(w, r, dir, s, p, r.query("t") == "1");
}

void handleSurveyPhotoDel(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string dir = dataDir();
  if (!reachable(dir)) return refuse(w, 503, kOfficeUnreachable);
  std::string s = r.query("s"), p = r.query("p");
  if (!survey::fieldID(s) || !survey::fieldID(p)) return refuse(w, 400, "bad photo id");
  std::string tech = sessionTech(r);
  auto held = lockSurvey(dir, s);
  if (!held) return web::answerLockFailure(w, held.error(), kJsonForm);
  auto done = store::Update(dir, Surveys, s, kSurveyNotHere, "field", [&](json::Value& rec) -> Status {
    std::string now = nowISO();
    json::Array removed;
    // Starts from the earlier removals so they stay listed. The same array goes through fsvTakeOff
    // for each opening and for the plans, and is written back once at the end.
    if (const json::Value& list = rec.get("removedPhotos"); list.isArray()) removed = list.array();
    if (json::Value* ops = rec.find("openings"); ops != nullptr && ops->isArray()) {
      for (auto& op : ops->array()) {
        if (op.isObject()) op.set("photos", survey::fsvTakeOff(op.get("photos"), p, str(op, "id"), tech, now, removed));
      }
    }
    // Skipped when there is no plans key, so the record doesn't gain one from a door photo's
    // removal.
    if (rec.find("plans") != nullptr) rec.set("plans", survey::fsvTakeOff(rec.get("plans"), p, "plans", tech, now, removed));
    rec.set("removedPhotos", json::Value(std::move(removed)));
    rec.set("updated", now);
    rec.set("updatedBy", tech);
    return ok();
  });
  answerChanged(w, done);
}

}  // namespace tessary::field
