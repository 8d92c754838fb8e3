#include "field/source/jobphotos.h"

#include <mutex>

#include "field/source/appstate.h"
#include "field/source/datadir.h"
#include "field/source/orderrec.h"
#include "field/source/phonereq.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/jobpaper/photofile.h"
#include "shared/sniff/sniff.h"
#include "shared/store/blobs.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

using json::Value;

constexpr std::size_t kPhotoMax = 25 << 20;
constexpr std::size_t kListMax = 500;
constexpr int kKeepDays = 30;
constexpr const char* kUnreachable =
    "The office data folder can't be reached right now. Check that the office PC is on and can open the shared folder.";

bool photoIDOK(std::string_view p) { return text::lowerIdOK(p, 6, 40); }

// The list file is there but can't be read or decoded: never written over, the office looks at it.
bool listDamaged(const std::string& dir, const std::string& id) {
  store::Coll coll = store::JobPhotos.Sub(id);
  if (!store::HasBlob(dir, coll, "photos.json")) return false;
  auto bytes = store::GetBlob(dir, coll, "photos.json");
  if (!bytes) return true;
  auto v = json::parse(*bytes);
  return !v || !v->isObject();
}

// The photo list's own store lock, held with writeMu while the list changes.
Result<store::Unlock> lockList(const std::string& dir, const std::string& id) {
  return store::LockRecordPath(dir, store::recPath(dir, store::JobPhotos.Sub(id), "photos"));
}

std::string captionOf(std::string_view text) { return std::string(text::cutRunes(text::trimSpace(text), 200)); }

Value& listIn(Value& obj, std::string_view key) {
  Value* v = obj.find(key);
  if (v == nullptr || !v->isArray()) v = &obj.set(key, Value::newArray());
  return *v;
}

void okWith(web::ResponseWriter& w, const Value& photos) {
  auto v = Value::newObject();
  v.set("ok", true);
  v.set("photos", photos);
  jsonOut(w, 200, v);
}

// The common first checks of an upload or edit: data folder, ids, and the order being the tech's.
bool openPhotoRequest(web::ResponseWriter& w, web::Request& r, std::string& dir, std::string& id, std::string& p) {
  dir = dataDir();
  if (!reachable(dir)) {
    refuse(w, 503, kUnreachable);
    return false;
  }
  id = r.query("id");
  p = r.query("p");
  if (!text::recordIDOK(id) || !photoIDOK(p)) {
    refuse(w, 400, "bad photo id");
    return false;
  }
  return true;
}

void upload(web::ResponseWriter& w, web::Request& r, const std::string& dir, const std::string& id, const std::string& p) {
  std::string tech = sessionTech(r);
  auto order = jobOrderForTech(dir, id, tech);
  if (!order) return refuse(w, 403, order.error().message());
  if ((*order)["status"].str() == "cancel")
    return refuse(w, 409, "Zuriredu cancelled this work order - the photo was not added.");
  // Read whole to the cap and one byte more: a cut copy is never stored.
  auto body = web::readBody(r, kPhotoMax);
  if (!body || body->empty()) return refuse(w, 400, "The photo is empty, didn't finish uploading, or is larger than 25 MB.");
  if (!sniff::isJpegOrPng(*body)) return refuse(w, 400, "Only JPEG or PNG photos.");
  store::Coll coll = store::JobPhotos.Sub(id);
  bool thumb = r.query("kind") == "thumb";
  if (Status put = store::PutBlob(dir, coll, p + (thumb ? "_t.jpg" : ".jpg"), *body, kWriterTag); !put)
    return refuse(w, 500, "Could not save the photo: " + put.error().message());
  if (thumb) {
    auto v = Value::newObject();
    v.set("ok", true);
    return jsonOut(w, 200, v);
  }
  std::string at = r.query("at");
  if (at.size() < 10 || at.size() > 30) at = nowISO();
  std::lock_guard lock(writeMu());
  auto fileLock = lockList(dir, id);
  if (!fileLock) return refuse(w, 503, "The photo list is busy - try again.");
  if (listDamaged(dir, id))
    return refuse(w, 409,
                  "This work order's photo list couldn't be read, so the photo wasn't added to it (it is kept in the office data "
                  "folder). Tell the office.");
  Value list = jobPhotoList(dir, id);
  Value& photos = listIn(list, "photos");
  for (const auto& e : photos.array()) {
    if (e.isObject() && e.memberText("id") == p) return okWith(w, photos);  // sent again
  }
  if (photos.size() >= kListMax) return refuse(w, 400, "A work order can hold up to 500 photos.");
  bool first = photos.size() == 0;
  auto entry = Value::newObject();
  entry.set("id", p);
  entry.set("at", at);
  entry.set("by", tech);
  entry.set("caption", captionOf(r.query("caption")));
  photos.push(std::move(entry));
  list.set("order", id);
  list.set("updated", nowISO());
  if (Status s = saveJobPhotos(dir, id, list); !s) return refuse(w, 500, "Could not save the photo list: " + s.error().message());
  if (first) noteOnOrder(dir, id, tech, whoLabel(r), "Job photos added from the field");
  okWith(w, list["photos"]);
}

}  // namespace

Result<Value> jobOrderForTech(const std::string& dir, const std::string& id, const std::string& tech) {
  if (!text::recordIDOK(id)) return std::unexpected(Error::msg("bad order id"));
  auto order = store::GetMapExact(dir, store::Orders, id);
  if (!order) return std::unexpected(Error::msg("This work order is no longer in the office data folder."));
  if (!ordersByMe(*order, tech)) return std::unexpected(Error::msg("This work order is no longer assigned to you."));
  return std::move(*order);
}

Value jobPhotoList(const std::string& dir, const std::string& id) {
  Value list = Value::newObject();
  if (auto bytes = store::GetBlob(dir, store::JobPhotos.Sub(id), "photos.json")) {
    if (auto v = json::parse(*bytes); v && v->isObject()) list = std::move(*v);
  }
  if (!list.find("order")) list.set("order", id);
  listIn(list, "photos");
  return list;
}

Status saveJobPhotos(const std::string& dir, const std::string& id, const Value& list) {
  auto bytes = store::EncodeJSON(list);
  if (!bytes) return std::unexpected(bytes.error());
  store::Coll coll = store::JobPhotos.Sub(id);
  if (store::HasBlob(dir, coll, "photos.json")) store::BackupBlob(dir, coll, "photos.json", kKeepDays);
  return store::PutBlob(dir, coll, "photos.json", *bytes, kWriterTag);
}

void handleJobPhotoList(web::ResponseWriter& w, web::Request& r) {
  std::string dir = dataDir();
  if (!reachable(dir)) return refuse(w, 503, kUnreachable);
  std::string id = r.query("id");
  auto order = jobOrderForTech(dir, id, sessionTech(r));
  if (!order) return refuse(w, 403, order.error().message());
  auto v = Value::newObject();
  v.set("photos", jobPhotoList(dir, id)["photos"]);
  jsonOut(w, 200, v);
}

void handleJobPhoto(web::ResponseWriter& w, web::Request& r) {
  bool read = r.method == "GET" || r.method == "HEAD";
  if (!read && r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string dir, id, p;
  if (!openPhotoRequest(w, r, dir, id, p)) return;
  if (!read) return upload(w, r, dir, id, p);
  if (!jobOrderForTech(dir, id, sessionTech(r))) return web::error(w, "404 page not found", 404);
  jobpaper::sendJobPhoto(w, dir, id, p, r.query("t") == "1", {.cacheControl = "private, max-age=86400"});
}

void handleJobPhotoEdit(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string dir, id, p;
  if (!openPhotoRequest(w, r, dir, id, p)) return;
  auto body = web::readBody(r, 16 << 10);
  auto in = json::parse(body ? *body : std::string());
  if (!in || !in->isObject()) return refuse(w, 400, "bad request");
  std::string tech = sessionTech(r);
  if (auto order = jobOrderForTech(dir, id, tech); !order) return refuse(w, 403, order.error().message());
  const Value* caption = in->find("caption");
  bool remove = in->memberBool("remove");
  std::lock_guard lock(writeMu());
  auto fileLock = lockList(dir, id);
  if (!fileLock) return refuse(w, 503, "The photo list is busy - try again.");
  if (listDamaged(dir, id)) return refuse(w, 409, "This work order's photo list couldn't be read - nothing was changed.");
  Value list = jobPhotoList(dir, id);
  Value kept = Value::newArray();
  Value& removed = listIn(list, "removed");
  bool found = false;
  for (const auto& e : list["photos"].array()) {
    if (!e.isObject() || e.memberText("id") != p) {
      kept.push(e);
      continue;
    }
    found = true;
    Value entry = e;
    if (remove) {
      entry.set("removedBy", tech);
      entry.set("removedAt", nowISO());
      removed.push(std::move(entry));
    } else {
      if (caption != nullptr && caption->isString()) entry.set("caption", captionOf(caption->str()));
      kept.push(std::move(entry));
    }
  }
  if (!found) return okWith(w, list["photos"]);
  list.set("photos", kept);
  if (removed.size() == 0) list.erase("removed");
  list.set("updated", nowISO());
  if (Status s = saveJobPhotos(dir, id, list); !s) return refuse(w, 500, "Could not save: " + s.error().message());
  okWith(w, kept);
}

}  // namespace tessary::field
