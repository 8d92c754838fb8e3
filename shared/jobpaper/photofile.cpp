/*
 * Picks the blob name, loads the bytes, checks their sniffed type and only then sets headers and
 * status, so every failure can still answer with its own error.
 */
#include "shared/jobpaper/photofile.h"

#include "shared/store/blobs.h"
#include "shared/web/static.h"

namespace tessary::jobpaper {

void sendJobPhoto(web::ResponseWriter& w, const std::string& dataDir, const std::string& order,
                  const std::string& photo, bool thumb, const PhotoSend& how) {
  store::Coll coll = store::JobPhotos.Sub(order);
  std::string name = photo + ".jpg";
  // A thumbnail that was never stored falls back to the full photo instead of a 404.
  if (thumb && store::HasBlob(dataDir, coll, photo + "_t.jpg")) name = photo + "_t.jpg";
  auto bytes = store::GetBlob(dataDir, coll, name);
  if (!bytes) return web::error(w, "404 page not found", 404);
  std::string_view type = web::sniffContentType(*bytes);
  if (type != "image/jpeg" && type != "image/png") return web::error(w, "not an image", 415);
  w.header().set("Content-Type", std::string(type));
  w.header().set("Cache-Control", how.cacheControl);
  if (!how.downloadName.empty()) w.header().set("Content-Disposition", "attachment; filename=\"" + how.downloadName + "\"");
  w.writeHeader(200);
  (void)w.write(*bytes);
}

}  // namespace tessary::jobpaper
