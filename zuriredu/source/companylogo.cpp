/*
 * Serves a logo picture by looking first in the company blobs of the data folder, then among the
 * embedded web files. The path's ending alone picks the stored name and the content type.
 */
#include "zuriredu/source/companylogo.h"

#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/webfiles.h"

namespace tessary::zuriredu {

void handleCompanyLogoFile(web::ResponseWriter& w, web::Request& r) {
  w.header().set("Cache-Control", "no-cache");
  bool png = r.path.ends_with(".png");
  std::string name = png ? "logo.png" : "logo_print.jpg";
  const char* type = png ? "image/png" : "image/jpeg";
  std::string bytes;
  if (auto got = store::GetBlob(dataDir(), store::Company, name)) {
    bytes = std::move(*got);
  } else if (!got.error().is(ErrNotFound)) {
    return web::error(w, got.error().message(), 500);
  }
  // A stored picture of zero bytes counts as none and gets the built-in one.
  if (bytes.empty()) {
    const web::EmbeddedFile* own = webFiles().find("/" + name);
    if (own == nullptr) return web::error(w, "404 page not found", 404);
    bytes = own->data;
  }
  w.header().set("Content-Type", type);
  w.writeHeader(200);
  // HEAD gets the same status and type, without the bytes.
  if (r.method != "HEAD") (void)w.write(bytes);
}

}  // namespace tessary::zuriredu
