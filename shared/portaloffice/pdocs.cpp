/*
 * Keeps each shared document as two entries in its account's collection: a JSON record under the
 * id, and the bytes as a blob named id.ext. Saving checks name, kind, size and content before it
 * writes either. Serving and deleting start from the place pdocGet finds, so a caller looks a
 * document up first and hands that place to pdocServe. The kind table decides both what may be
 * saved and which records are still read.
 */
#include "shared/portaloffice/pdocs.h"

#include <fmt/format.h>

#include <algorithm>

#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/proddocs/proddocs.h"
#include "shared/sniff/sniff.h"
#include "shared/store/blobs.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"

namespace tessary::portaloffice {
namespace {

constexpr std::string_view kGone = "That document isn't there any more.";

// The lower-cased text after the last dot: "Plan.v2.PDF" gives "pdf", while "README" and "notes."
// give "". The cast to unsigned char matters, as tolower is undefined for negative values.
std::string extOf(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string ext(name.substr(dot + 1));
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::optional<PortalDoc> decode(std::string_view raw) {
  auto v = json::parse(raw);
  if (!v || !v->isObject()) return std::nullopt;
  PortalDoc d{.id = v->memberText("id"),
              .name = v->memberText("name"),
              .ext = v->memberText("ext"),
              .at = v->memberText("at"),
              .from = v->memberText("from"),
              .by = v->memberText("by"),
              .note = v->memberText("note")};
  d.size = (*v)["size"].asInt().value_or(0);
  // The id and ext later form the blob's name, so a record with a bad id or an unknown kind counts
  // as unreadable; a missing size merely reads as 0.
  if (!pdocIDOK(d.id) || pdocType(d.ext).empty()) return std::nullopt;
  return d;
}

}  // namespace

// The product library's kinds, and spreadsheets as text.
std::string_view pdocType(std::string_view ext) {
  if (ext == "csv") return "text/csv; charset=utf-8";
  return proddocs::prodType(ext);
}

std::string pdocClip(std::string_view s, std::size_t maxBytes) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    auto r = text::decodeRune(s, i);
    // Bad bytes become U+FFFD, which takes three bytes in UTF-8, so the text can grow; that is why
    // the cut to maxBytes is made on the result and not on the input.
    char32_t cp = r.ok ? r.cp : U'\uFFFD';
    text::appendRune(out, cp < 0x20 ? U' ' : cp);
    // Moves on at least one byte even when the decoder reports no length, or the loop would never
    // end.
    i += r.len ? r.len : 1;
  }
  std::string_view t = text::trimAscii(out);
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  return std::string(text::cutBytes(t, maxBytes));
}

bool pdocIDOK(std::string_view id) { return text::lowerIdOK(id, 6, 40); }

std::string pdocRand() {
  static constexpr std::string_view kAlpha = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char b[8];
  crypto::randomSource().fill(b, sizeof b);
  std::string out;
  for (unsigned char c : b) out += kAlpha[c % kAlpha.size()];
  return out;
}

store::Coll pdocColl(std::string_view account) { return store::PortalDocs.Sub(account); }

json::Value pdocJSON(const PortalDoc& d) {
  auto v = json::Value::newObject();
  v.set("id", d.id);
  v.set("name", d.name);
  v.set("ext", d.ext);
  v.set("size", d.size);
  v.set("at", d.at);
  v.set("from", d.from);
  v.set("by", d.by);
  if (!d.note.empty()) v.set("note", d.note);
  return v;
}

Result<PortalDoc> pdocSave(const std::string& base, std::string_view account, std::string_view name,
                           std::string_view note, std::string_view from, std::string_view by,
                           std::string_view content) {
  // The kind is taken from the clipped name, the same text that is stored and later offered as the
  // download's name. Slashes of both sorts turn into dashes: "a/b.pdf" is kept as "a-b.pdf".
  std::string clean = pdocClip(name, 120);
  std::replace(clean.begin(), clean.end(), '/', '-');
  std::replace(clean.begin(), clean.end(), '\\', '-');
  std::string ext = extOf(clean);
  if (pdocType(ext).empty())
    return failMsg("That kind of file can't be added - PDF, pictures (JPG, PNG, HEIC), Word, Excel or text files only.");
  // Exactly 26214400 bytes still pass; one more is refused.
  if (content.empty() || content.size() > kPdocMax) return failMsg("The file is empty or larger than 25 MB.");
  // Whatever its name, a page a browser would run stays out.
  if (sniff::isMarkup(content.substr(0, 512)) || sniff::contentType(content.substr(0, 512)).starts_with("text/html"))
    return failMsg("That file can't be added.");
  store::Coll coll = pdocColl(account);
  // A folder that can't be listed, such as one not made yet, doesn't stop the save.
  if (auto files = store::ReadDir(store::FolderOf(base, coll)); files && files->size() > kPdocMaxFiles)
    return failMsg("There are too many documents - take some away first.");
  TimePoint t = now();
  auto c = timefmt::civil(t, timefmt::Zone::utc());
  // The UTC time and eight random characters make the id: 2024-03-05 14:07:09 gives
  // "dc240305140709" and the random part, 22 characters, within the 6 to 40 that pdocIDOK asks
  // for.
  PortalDoc d{.id = fmt::format("dc{:02}{:02}{:02}{:02}{:02}{:02}", c.year % 100, c.month, c.day, c.hour,
                                c.minute, c.second) + pdocRand(),
              .name = clean,
              .ext = ext,
              .size = static_cast<std::int64_t>(content.size()),
              .at = portalfolder::stamp(t),
              .from = std::string(from),
              .by = pdocClip(by, 80),
              .note = pdocClip(note, 500)};
  std::string blob = d.id + "." + d.ext;
  // Content goes first, so a record never appears before its blob is stored. If the record then
  // fails, the blob is taken away again and the caller gets the record's error.
  if (auto put = store::PutBlob(base, coll, blob, content); !put) return std::unexpected(put.error());
  if (auto put = store::Put(base, coll, d.id, portalfolder::encodeFile(pdocJSON(d)), store::AnyRev); !put) {
    (void)store::DeleteBlob(base, coll, blob);
    return std::unexpected(put.error());
  }
  return d;
}

std::vector<PortalDoc> pdocList(const std::string& base, std::string_view account) {
  std::vector<PortalDoc> out;
  if (!portalfolder::okID(account)) return out;
  auto recs = store::List(base, pdocColl(account));
  if (!recs) return out;
  for (const auto& rec : *recs)
    if (auto d = decode(rec.Data)) out.push_back(std::move(*d));
  // Compares the stamps as text; documents with the same stamp come in no fixed order.
  std::sort(out.begin(), out.end(), [](const PortalDoc& a, const PortalDoc& b) { return a.at > b.at; });
  return out;
}

std::optional<PdocPlace> pdocGet(const std::string& base, std::string_view account, std::string_view id) {
  // Both values pick where the store looks, so they are checked before it is asked.
  if (!portalfolder::okID(account) || !pdocIDOK(id)) return std::nullopt;
  store::Coll coll = pdocColl(account);
  auto raw = store::Get(base, coll, std::string(id));
  if (!raw) return std::nullopt;
  auto d = decode(*raw);
  // The id inside the record must match the one asked for, since the blob's name is built from the
  // inner one.
  if (!d || d->id != id) return std::nullopt;
  // Built before the return, which moves the document out of d.
  std::string blob = d->id + "." + d->ext;
  return PdocPlace{base, coll, blob, std::move(*d)};
}

Status pdocDelete(const std::string& base, std::string_view account, std::string_view id,
                  std::string_view onlyFrom) {
  auto place = pdocGet(base, account, id);
  if (!place) return failMsg(std::string(kGone));
  // The origin comes from the stored record: with onlyFrom "customer", a document from "office"
  // stays.
  if (!onlyFrom.empty() && place->doc.from != onlyFrom)
    return failMsg("Only the office can take away a document it added.");
  (void)store::DeleteBlob(base, place->coll, place->blob);
  return store::Delete(base, place->coll, place->doc.id);
}

void pdocServe(web::ResponseWriter& w, const web::Request& r, const PdocPlace& place) {
  auto content = store::GetBlob(place.dataDir, place.coll, place.blob);
  if (!content) return web::error(w, std::string(kGone), 404);
  const std::string& ext = place.doc.ext;
  // Only PDFs and these pictures open in the browser; other kinds, such as csv, are sent as a
  // download even without download=1.
  bool shown = ext == "pdf" || ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "gif";
  bool attachment = r.query("download") == "1" || !shown;
  std::string name;
  // The name stands between quotes in a header line, so a quote or line break in it would end the
  // value early.
  for (char c : place.doc.name)
    if (c != '"' && c != '\r' && c != '\n') name += c;
  auto& h = w.header();
  h.set("Content-Type", std::string(pdocType(ext)));
  // Keeps the browser to the declared type instead of guessing one from the bytes.
  h.set("X-Content-Type-Options", "nosniff");
  h.set("Content-Disposition", std::string(attachment ? "attachment" : "inline") + "; filename=\"" + name + "\"");
  h.set("Cache-Control", "private, no-store");
  w.writeHeader(200);
  (void)w.write(*content);
}

}  // namespace tessary::portaloffice
