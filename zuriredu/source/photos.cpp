/*
 * Checks the ids from the query, then lets the shared job-paper code find the photo list or the
 * picture in the data folder. A bad id is answered 400 before that code is called.
 */
#include "zuriredu/source/photos.h"

#include "shared/core/text.h"
#include "shared/jobpaper/jobpaper.h"
#include "shared/jobpaper/photofile.h"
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
  // raw() puts the list's text in as it stands, so a 1.50 in it isn't rewritten as 1.5.
  json::Writer out;
  out.beginObject().key("photos").raw(photos).endObject();
  jsonOutText(w, 200, out.str());
}

void handleJobPhoto(web::ResponseWriter& w, web::Request& r) {
  std::string id = r.query("id");
  std::string photo = r.query("p");
  if (!text::recordIDOK(id) || !survey::fieldID(photo)) return web::error(w, "bad id", 400);
  // Only the exact value 1 turns on the small version or the download; otherwise downloadName
  // stays empty.
  jobpaper::sendJobPhoto(w, dataDir(), id, photo, r.query("t") == "1",
                         {.cacheControl = "private, max-age=3600",
                          .downloadName = r.query("download") == "1" ? "job-" + id + "-" + photo + ".jpg" : ""});
}

}  // namespace tessary::zuriredu
