#include "shared/proddocs/routes.h"

#include <utility>

#include "shared/store/blobs.h"
#include "shared/store/coll.h"

namespace tessary::proddocs {
namespace {

// Read one byte past the limit, so a larger file reaches the size check instead of being cut.
constexpr std::size_t kUploadRead = kMaxSize + 1;
constexpr std::size_t kEditBody = 16384;
constexpr std::string_view kGone = "That document isn't there any more.";

bool inlineKind(std::string_view ext) {
  return ext == "pdf" || ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "gif";
}

// The edit and del bodies: a JSON object of at most 16,384 bytes, else nothing.
std::optional<json::Value> smallBody(web::Request& r) {
  if (r.method != "POST") return std::nullopt;
  auto body = web::readBody(r, kEditBody);
  if (!body) return std::nullopt;
  auto v = json::parse(*body);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

// {"doc": record}
std::string docAnswer(const ProdDoc& d, const web::JsonForm& form) {
  return "{\"doc\":" + prodDocJSON(d, form.escapeHtml) + "}";
}

// A rename or hide that failed: a busy record lock is said as such, anything else answers 404.
void changeFailed(web::ResponseWriter& w, const Error& e, const web::JsonForm& form) {
  if (e.is(ErrBusy)) return web::answerLockFailure(w, e, form);
  web::jsonError(w, 404, e.message(), form);
}

}  // namespace

void prodServe(web::ResponseWriter& w, web::Request& r, const std::string& dataDir, const std::string& blob,
               const ProdDoc& d) {
  auto content = store::GetBlob(dataDir, store::ProdDocs, blob);
  if (!content) {
    if (content.error().is(ErrNotFound)) return web::error(w, kGone, 404);
    return web::error(w, "That document can't be read right now: " + content.error().message(), 500);
  }
  const bool attachment = r.query("download") == "1" || !inlineKind(d.ext);
  auto& h = w.header();
  h.set("Content-Type", prodType(d.ext));
  h.set("X-Content-Type-Options", "nosniff");
  h.set("Content-Disposition",
        std::string(attachment ? "attachment" : "inline") + "; filename=\"" + prodMailName(d) + "\"");
  h.set("Cache-Control", "private, no-store");
  w.writeHeader(200);
  (void)w.write(*content);
}

void prodRoutes(web::Router& router, const ProdMount& m) {
  auto add = [&](const std::string& path, web::Handler h) { router.handle(path, m.wrap ? m.wrap(std::move(h)) : h); };
  const web::JsonForm form = m.form;

  add("/api/proddocs", [m, form](web::ResponseWriter& w, web::Request& r) {
    json::Writer out({.escapeHtml = form.escapeHtml});
    out.beginObject().key("docs").beginArray();
    for (const auto& d : prodList(m.dirOf(r), false)) out.raw(prodDocJSON(d, form.escapeHtml));
    out.endArray().endObject();
    web::writeJsonText(w, 200, out.str(), form);
  });

  add("/api/proddocs/file", [m](web::ResponseWriter& w, web::Request& r) {
    auto place = prodGet(m.dirOf(r), r.query("id"));
    if (!place) return web::error(w, kGone, 404);
    prodServe(w, r, place->dataDir, place->blob, place->doc);
  });

  add("/api/proddocs/up", [m, form](web::ResponseWriter& w, web::Request& r) {
    if (r.method != "POST") return web::jsonError(w, 405, "method not allowed", form);
    auto body = web::readUpTo(r, kUploadRead);
    if (!body) return web::jsonError(w, 400, "The file didn't come through - try again.", form);
    auto saved = prodSave(m.dirOf(r), r.query("name"), r.query("note"), m.actor(r), *body);
    if (!saved) return web::jsonError(w, 400, saved.error().message(), form);
    web::writeJsonText(w, 200, docAnswer(*saved, form), form);
  });

  add("/api/proddocs/edit", [m, form](web::ResponseWriter& w, web::Request& r) {
    auto in = smallBody(r);
    if (!in) return web::jsonError(w, 400, "bad request", form);
    auto d = prodUpdate(m.dirOf(r), in->memberText("id"), in->memberText("name"), in->memberText("note"));
    if (!d) return changeFailed(w, d.error(), form);
    web::writeJsonText(w, 200, docAnswer(*d, form), form);
  });

  add("/api/proddocs/del", [m, form](web::ResponseWriter& w, web::Request& r) {
    auto in = smallBody(r);
    if (!in) return web::jsonError(w, 400, "bad request", form);
    if (auto st = prodSetHidden(m.dirOf(r), in->memberText("id"), true); !st)
      return changeFailed(w, st.error(), form);
    web::writeJsonText(w, 200, "{\"ok\":true}", form);
  });
}

}  // namespace tessary::proddocs
