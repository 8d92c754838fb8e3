#include "field/source/custfiles.h"

#include <array>

#include "field/source/datadir.h"
#include "shared/company/files.h"
#include "shared/sniff/sniff.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"

namespace tessary::field {
namespace {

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
  std::string_view type = company::docType(ext);
  if (!company::docID(id) || type.empty()) return web::error(w, "bad id or file type", 400);
  std::string blob = id + "." + ext;
  auto opened = store::OpenBlob(dataDir(), store::Documents, blob);
  if (!opened) return web::notFound(w, r);
  std::string file = company::docFileName(r.query("name"));
  if (file.empty()) file = blob;
  w.header().set("Content-Type", std::string(type));
  w.header().set("Content-Disposition", std::string(r.query("download") == "1" ? "attachment" : "inline") +
                                            "; filename=\"" + file + "\"");
  w.writeHeader(200);
  if (r.method == "GET") {
    std::array<char, 64 << 10> buf;
    for (;;) {
      auto n = opened->file->Read(buf);
      if (!n || *n == 0) break;
      if (!w.write(std::string_view(buf.data(), *n))) break;
    }
  }
  (void)opened->file->Close();
}

}  // namespace tessary::field
