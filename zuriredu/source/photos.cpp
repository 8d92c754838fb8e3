#include "zuriredu/source/photos.h"

#include "shared/core/text.h"
#include "shared/jobpaper/jobpaper.h"
#include "shared/json/json.h"
#include "shared/store/blobs.h"
#include "shared/survey/record.h"
#include "shared/web/static.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"

namespace tessary::zuriredu {

void handleJobPhotos(web::ResponseWriter& w, web::Request& r) {
  std::string id = r.query("id");
  if (!text::recordIDOK(id)) return web::error(w, "bad id", 400);
  // The field program's entries go out as it wrote them.
  std::string photos = jobpaper::readJobPhotos(dataDir(), id).photos;
  json::Writer out;
  out.beginObject().key("photos").raw(photos).endObject();
  jsonOutText(w, 200, out.str());
}

void handleJobPhoto(web::ResponseWriter& w, web::Request& r) {
  std::string id = r.query("id");
  std::string photo = r.query("p");
  if (!text::recordIDOK(id) || !survey::fieldID(photo)) return web::error(w, "bad id", 400);
  std::string dir = dataDir();
  store::Coll coll = store::JobPhotos.Sub(id);
  std::string name = photo + ".jpg";
  if (r.query("t") == "1" && store::HasBlob(dir, coll, photo + "_t.jpg")) name = photo + "_t.jpg";
  auto bytes = store::GetBlob(dir, coll, name);
  if (!bytes) return web::error(w, "404 page not found", 404);
  // The bytes decide the type: phones may save a PNG under the .jpg name.
  std::string_view type = web::sniffContentType(*bytes);
  if (type != "image/jpeg" && type != "image/png") return web::error(w, "not an image", 415);
  w.header().set("Content-Type", std::string(type));
  w.header().set("Cache-Control", "private, max-age=3600");
  if (r.query("download") == "1") {
    w.header().set("Content-Disposition", "attachment; filename=\"job-" + id + "-" + photo + ".jpg\"");
  }
  w.writeHeader(200);
  (void)w.write(*bytes);
}

}  // namespace tessary::zuriredu
