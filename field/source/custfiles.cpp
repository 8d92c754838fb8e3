/*
 * Serves stored pictures and documents to the phones by id. Both handlers refuse other methods
 * first, then check the id, and only then build a blob name from it.
 */
#include "field/source/custfiles.h"

#include "field/source/datadir.h"
#include "shared/company/files.h"
#include "shared/sniff/sniff.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"

namespace tessary::field {
namespace {

// Answers the request itself when it returns false, so the caller just returns.
bool readOnly(web::ResponseWriter& w, const web::Request& r) {
  if (r.method == "GET" || r.method == "HEAD") return true;
  web::error(w, "read-only", 405);
  return false;
}

}  // namespace

void handleImage(web::ResponseWriter& w, web::Request& r) {
  if (!readOnly(w, r)) return;
  std::string id = r.query("id");
  // The id is checked before it names a file.
  if (!company::imageID(id)) return web::error(w, "bad id", 400);
  auto b = store::GetBlob(dataDir(), store::SigImages, id + ".jpg");
  if (!b) return web::notFound(w, r);
  // Stored under ".jpg" whatever they are; only real pictures go out.
  std::string_view type = sniff::contentType(*b);
  // The type comes from the bytes, not from the name: a PNG stored as ".jpg" goes out as
  // image/png, a PDF gets a 415.
  if (type != "image/jpeg" && type != "image/png") return web::error(w, "not an image", 415);
  w.header().set("Content-Type", std::string(type));
  w.header().set("Cache-Control", "private, max-age=300");
  w.writeHeader(200);
  (void)w.write(*b);
}

void handleDoc(web::ResponseWriter& w, web::Request& r) {
  if (!readOnly(w, r)) return;
  std::string id = r.query("id");
  std::string ext = r.query("ext");
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Looked up after lower-casing, so "PDF" works too; an ending outside the table gives an empty
  // type and a 400.
  std::string_view type = company::docType(ext);
  if (!company::docID(id) || type.empty()) return web::error(w, "bad id or file type", 400);
  company::sendDoc(dataDir(), id + "." + ext, type, w, r);
}

}  // namespace tessary::field
