/*
 * Answers the HTTP requests for the document library: listing, serving, uploading, renaming and
 * hiding documents, and reading or setting the document list of a quote or survey. prodRoutes
 * registers the handlers, which take the data folder from the host for each request, call the
 * library's functions and turn their results into JSON or the file itself. The routes for a
 * record's list, and attaching during an upload, exist only for the programs withLists names. The
 * handlers keep no state of their own between requests.
 */
#include "shared/proddocs/routes.h"

#include <utility>

#include "shared/core/unicode.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"

namespace tessary::proddocs {
namespace {

// Read one byte past the limit, so a larger file reaches the size check instead of being cut.
constexpr std::size_t kUploadRead = kMaxSize + 1;
// Limits in bytes for the JSON bodies: this one for edit and del, the larger one for attach, which
// carries a whole list of ids.
constexpr std::size_t kEditBody = 16384;
constexpr std::size_t kAttachBody = 65536;
constexpr std::string_view kGone = "That document isn't there any more.";

// The kinds shown in the browser when no download is asked for. The rest, such as heic, txt and
// the Office files, go out as attachments.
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

// {"docs": [records]}, then the rest of the answer's members.
std::string docsAnswer(const std::vector<ProdDoc>& docs, const web::JsonForm& form) {
  std::string out = "{\"docs\":[";
  for (std::size_t i = 0; i < docs.size(); ++i) out += (i ? "," : "") + prodDocJSON(docs[i], form.escapeHtml);
  return out + "]}";
}

// The survey change of the office's lists on quotes and surveys: the survey routes' locked one.
SurveyPatch surveyPatch(const web::Host& m, const web::Request& r) {
  // Holds m and r by reference, so the result may be used only while the request is being handled
  // and must not be stored.
  return [&m, &r](const std::string& id, const survey::SurveyChange& change) { return survey::fsvPatch(m, r, id, change); };
}

// The office and the phones keep lists of documents on quotes and surveys (the phones' survey
// changes under the field program's survey locks); the key shop doesn't.
bool withLists(const web::Host& m) { return m.program == web::Program::Dispatch || m.program == web::Program::Field; }

// The upload's attach=kind:id: the new document added to that record's list. An answer member:
// "docs" with the new list, or "attachError" with why it isn't on the record.
std::string attachUpload(const web::Host& m, const web::Request& r, const std::string& base, std::string_view target,
                         const ProdDoc& d) {
  std::size_t colon = target.find(':');
  // Without a colon, substr(0, npos) takes the whole target as the kind and the id stays empty.
  // Only the first colon splits, so later ones belong to the id.
  std::string kind(target.substr(0, colon)), id(colon == std::string_view::npos ? "" : target.substr(colon + 1));
  auto rec = prodOn(base, kind, id);
  std::string why;
  if (!rec) {
    why = "Kept in the library, but the " + kind + " isn't at the office yet - attach it from the library once it's saved.";
  } else {
    std::vector<std::string> ids = prodIDs(*rec);
    // The new document goes to the end of the list. prodIDs has passed over entries without a
    // valid id, so these aren't handed back to prodSetOn.
    ids.push_back(d.id);
    auto set = prodSetOn(base, kind, id, ids, surveyPatch(m, r));
    if (set) {
      std::string docs = docsAnswer(*set, m.form);
      // Cuts the outer braces off, so {"docs":[]} becomes "docs":[] and can be placed inside the
      // upload's answer.
      return docs.substr(1, docs.size() - 2);
    }
    why = set.error().message();
  }
  std::string out = "\"attachError\":";
  // The reason contains the kind from the request or an error's text, so it is quoted as JSON here
  // rather than pasted in.
  json::appendQuoted(out, why, m.form.escapeHtml);
  return out;
}

}  // namespace

void prodServe(web::ResponseWriter& w, web::Request& r, const std::string& dataDir, const std::string& blob,
               const ProdDoc& d) {
  // The content is read in full before any header is set, so a failed read can still answer 404 or
  // 500.
  auto content = store::GetBlob(dataDir, store::ProdDocs, blob);
  if (!content) {
    if (content.error().is(ErrNotFound)) return web::error(w, kGone, 404);
    return web::error(w, "That document can't be read right now: " + content.error().message(), 500);
  }
  const bool attachment = r.query("download") == "1" || !inlineKind(d.ext);
  auto& h = w.header();
  h.set("Content-Type", prodType(d.ext));
  h.set("X-Content-Type-Options", "nosniff");
  // prodMailName has removed quotes and line breaks, which this quoted form depends on.
  h.set("Content-Disposition",
        std::string(attachment ? "attachment" : "inline") + "; filename=\"" + prodMailName(d) + "\"");
  h.set("Cache-Control", "private, no-store");
  w.writeHeader(200);
  (void)w.write(*content);
}

void prodRoutes(web::Router& router, const web::Host& m) {
  auto add = [&](const std::string& path, web::Handler h) { m.add(router, path, "proddocs", std::move(h)); };
  // The handlers run after prodRoutes has returned, so they capture copies of the host and the
  // form, not references.
  const web::JsonForm form = m.form;

  add("/api/proddocs", [m, form](web::ResponseWriter& w, web::Request& r) {
    json::Writer out({.escapeHtml = form.escapeHtml});
    out.beginObject().key("docs").beginArray();
    // Hidden documents aren't in this list, though the file route still serves them by id.
    for (const auto& d : prodList(m.dir(r), false)) out.raw(prodDocJSON(d, form.escapeHtml));
    out.endArray().endObject();
    web::writeJsonText(w, 200, out.str(), form);
  });

  add("/api/proddocs/file", [m](web::ResponseWriter& w, web::Request& r) {
    auto place = prodGet(m.dir(r), r.query("id"));
    if (!place) return web::error(w, kGone, 404);
    prodServe(w, r, place->dataDir, place->blob, place->doc);
  });

  add("/api/proddocs/up", [m, form](web::ResponseWriter& w, web::Request& r) {
    if (r.method != "POST") return web::jsonError(w, 405, "method not allowed", form);
    // The body is the bare file; its name, note and attach target come in the query.
    auto body = web::readUpTo(r, kUploadRead);
    if (!body) return web::jsonError(w, 400, "The file didn't come through - try again.", form);
    std::string base = m.dir(r);
    auto saved = prodSave(base, r.query("name"), r.query("note"), m.person(r), *body);
    if (!saved) return web::jsonError(w, 400, saved.error().message(), form);
    std::string answer = docAnswer(*saved, form);
    // By now the document is in the library, so a failed attach doesn't fail the upload: the
    // answer stays 200 and carries attachError beside the doc.
    if (std::string target = r.query("attach"); withLists(m) && !target.empty()) {
      // Takes off the closing brace of {"doc":...}, so that the member from attachUpload can
      // follow before it is closed again.
      answer.pop_back();
      answer += "," + attachUpload(m, r, base, target, *saved) + "}";
    }
    web::writeJsonText(w, 200, answer, form);
  });

  add("/api/proddocs/edit", [m, form](web::ResponseWriter& w, web::Request& r) {
    auto in = smallBody(r);
    if (!in) return web::jsonError(w, 400, "bad request", form);
    auto d = prodUpdate(m.dir(r), in->memberText("id"), in->memberText("name"), in->memberText("note"));
    if (!d) return changeFailed(w, d.error(), form);
    web::writeJsonText(w, 200, docAnswer(*d, form), form);
  });

  if (withLists(m)) {
    add("/api/proddocs/of", [m, form](web::ResponseWriter& w, web::Request& r) {
      std::string base = m.dir(r);
      auto rec = prodOn(base, r.query("kind"), r.query("id"));
      // A record that isn't found answers 200 with an empty list, the same as a record without
      // documents.
      web::writeJsonText(w, 200, docsAnswer(rec ? prodOf(base, *rec) : std::vector<ProdDoc>{}, form), form);
    });
    add("/api/proddocs/attach", [m, form](web::ResponseWriter& w, web::Request& r) {
      if (r.method != "POST") return web::jsonError(w, 400, "bad request", form);
      auto body = web::readBody(r, kAttachBody);
      if (!body) return web::jsonError(w, 400, "bad request", form);
      auto in = json::parse(*body);
      if (!in || !in->isObject()) return web::jsonError(w, 400, "bad request", form);
      using NC = json::Value::NameCase;
      std::vector<std::string> ids;
      const json::Value* docs = nullptr;
      // Names are matched without regard to case, and the loop doesn't stop at a match, so the
      // last matching member counts.
      for (const auto& [k, v] : in->object())
        if (text::equalFold(k, "docs")) docs = &v;
      // When docs is missing or isn't a list, ids stays empty and prodSetOn is called with an
      // empty list; entries that aren't strings are passed over.
      if (docs != nullptr && docs->isArray())
        for (const auto& v : docs->array())
          if (v.isString()) ids.push_back(v.str());
      std::string base = m.dir(r);
      auto set = prodSetOn(base, in->memberText("kind", NC::Ignore), in->memberText("id", NC::Ignore), ids, surveyPatch(m, r));
      if (!set) return web::jsonError(w, 409, set.error().message(), form);
      web::writeJsonText(w, 200, docsAnswer(*set, form), form);
    });
  }

  // Hides the document and deletes nothing: record and content stay, and quotes or surveys that
  // list it still find it through prodOf.
  add("/api/proddocs/del", [m, form](web::ResponseWriter& w, web::Request& r) {
    auto in = smallBody(r);
    if (!in) return web::jsonError(w, 400, "bad request", form);
    if (auto st = prodSetHidden(m.dir(r), in->memberText("id"), true); !st)
      return changeFailed(w, st.error(), form);
    web::writeJsonText(w, 200, "{\"ok\":true}", form);
  });
}

}  // namespace tessary::proddocs
