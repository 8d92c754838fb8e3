/*
 * Keeps each library document as a JSON record and a content blob, both named from the document's
 * id. An upload goes through prodSave, which checks name, size and content, looks for a record
 * with the same hash, and otherwise writes the blob and then the record. Reads pass through
 * readWithRev, so single reads, lists and a quote's documents all leave out the same unusable
 * records. Renames and hides share changeDoc, a loop of read, change and write that relies on the
 * store's revision test. The only changing state in memory is the test hook.
 */
#include "shared/proddocs/proddocs.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "shared/core/clock.h"
#include "shared/core/crypto.h"
#include "shared/core/random.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/sniff/sniff.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"

namespace tessary::proddocs {
namespace {

// The kinds the library takes. Removing a row also makes stored documents of that kind unreadable,
// because readWithRev refuses a record whose extension isn't here. Keys must be lower case, as
// prodType compares them exactly.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
    {"pdf", "application/pdf"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"heic", "image/heic"},
    {"gif", "image/gif"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"txt", "text/plain; charset=utf-8"},
    {"rtf", "application/rtf"},
}};

constexpr std::size_t kNameBytes = 140;
constexpr std::size_t kNoteBytes = 500;
constexpr std::size_t kByBytes = 80;
// Renames and hides re-read and re-apply when another computer wrote the record in between.
constexpr int kWriteTries = 5;
// Process-wide and not locked; set by tests and used up by the next changeDoc or other caller of
// runBeforeChangeWrite.
void (*beforeChangeWrite)() = nullptr;

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The lower-case text after the last ".", "" when there is no dot.
std::string extOf(std::string_view name) {
  // Both "notes" and "notes." give "", which no row of kTypes matches.
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? "" : lowerAscii(name.substr(dot + 1));
}

// A typed file name: cleaned, slashes and backslashes made "-".
std::string cleanName(std::string_view name) {
  // The cut comes first; the replacements below swap one byte for one, so the length stays within
  // kNameBytes.
  std::string n = prodClip(name, kNameBytes);
  std::replace(n.begin(), n.end(), '/', '-');
  std::replace(n.begin(), n.end(), '\\', '-');
  return n;
}

void writeDoc(json::Writer& w, const ProdDoc& d) {
  w.beginObject();
  w.member("id", d.id).member("name", d.name).member("ext", d.ext).member("size", d.size).member("at", d.at);
  if (!d.by.empty()) w.member("by", d.by);
  if (!d.note.empty()) w.member("note", d.note);
  if (!d.hash.empty()) w.member("hash", d.hash);
  if (d.hidden) w.member("hidden", true);
  w.endObject();
}

// A record with the revision it was read at, which changeDoc hands back on writing to notice a
// change in between.
struct ReadDoc {
  ProdDoc doc;
  std::string rev;
};

std::optional<ReadDoc> readWithRev(const std::string& base, std::string_view id) {
  // Ids come straight from requests, so the form is tested before the id reaches the store;
  // "../etc" ends here.
  if (!prodIDOK(id)) return std::nullopt;
  auto got = store::GetRev(base, store::ProdDocs, std::string(id));
  if (!got) return std::nullopt;
  auto v = json::parse(got->first, {.firstValueOnly = true});
  if (!v || !v->isObject()) return std::nullopt;
  ProdDoc d;
  d.id = v->memberText("id");
  d.ext = v->memberText("ext");
  // The record must carry the id it was looked up by, since the blob name and later writes are
  // built from d.id.
  if (d.id != id || prodType(d.ext).empty()) return std::nullopt;
  d.name = v->memberText("name");
  d.size = (*v)["size"].asInt().value_or(0);
  d.at = v->memberText("at");
  d.by = v->memberText("by");
  d.note = v->memberText("note");
  d.hash = v->memberText("hash");
  d.hidden = v->memberBool("hidden");
  return ReadDoc{std::move(d), std::move(got->second)};
}

// Reads the record, changes it and writes it with the revision read; a newer record written by
// someone else in between is read again and changed again, so both changes stay.
template <class Change>
Result<ProdDoc> changeDoc(const std::string& base, std::string_view id, Change change) {
  // Each round starts from a fresh read, so change may run up to kWriteTries times and must give
  // the right result on a newer record too.
  for (int i = 0;; ++i) {
    auto cur = readWithRev(base, id);
    if (!cur) return fail(ErrNotFound, std::string(kNotInLibrary));
    change(cur->doc);
    runBeforeChangeWrite();
    auto put = prodWriteMeta(base, cur->doc, cur->rev);
    if (put) return std::move(cur->doc);
    // Only a revision conflict is worth another round; other errors go back at once. With
    // kWriteTries at 5, a conflict in the round where i is 4 is returned.
    if (!put.error().is(ErrConflict) || i + 1 >= kWriteTries) return std::unexpected(put.error());
  }
}

}  // namespace

void setBeforeChangeWrite(void (*hook)()) { beforeChangeWrite = hook; }
void runBeforeChangeWrite() {
  // The hook is cleared before it runs, so a hook that itself renames or hides a document doesn't
  // call itself again, and a second round of changeDoc runs without it.
  if (auto hook = std::exchange(beforeChangeWrite, nullptr)) hook();
}

std::string_view prodType(std::string_view ext) {
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return {};
}

std::string prodRecordJSON(const ProdDoc& d) {
  json::Writer w({.indent = 1});
  writeDoc(w, d);
  return w.take();
}

std::string prodDocJSON(const ProdDoc& d, bool escapeHtml) {
  json::Writer w({.escapeHtml = escapeHtml});
  writeDoc(w, d);
  return w.take();
}

bool prodIDOK(std::string_view id) {
  // The length covers the whole id: 10 to 42 characters with "pd" counted in.
  if (id.size() < 10 || id.size() > 42 || !id.starts_with("pd")) return false;
  return std::all_of(id.begin() + 2, id.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::string prodNewID() {
  auto t = timefmt::civil(now(), timefmt::Zone::utc());
  // Six random bytes give 12 hex digits, so an id has 2 + 12 + 12 = 26 characters, within what
  // prodIDOK takes.
  return fmt::format("pd{:02}{:02}{:02}{:02}{:02}{:02}{}", t.year % 100, t.month, t.day, t.hour, t.minute, t.second,
                     crypto::randomHex(6));
}

std::string prodClip(std::string_view s, std::size_t maxBytes) {
  std::string out(s);
  // Without the unsigned cast, bytes of multi-byte UTF-8 characters could be negative and be
  // blanked as control characters.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  // Trimming comes after the blanking, so control characters at the ends go too, and before the
  // cut, so leading blanks don't use up maxBytes.
  return std::string(text::cutBytes(text::trimSpace(out), maxBytes));
}

Result<ProdDoc> prodSave(const std::string& base, std::string_view name, std::string_view note,
                         std::string_view by, std::string_view content) {
  std::string n = cleanName(name);
  // The kind is taken from the cleaned and cut name, the one that is stored, so name and ext
  // agree.
  std::string ext = extOf(n);
  if (prodType(ext).empty())
    return fail(ErrRefused,
                "That kind of file can't be added - PDF, pictures (JPG, PNG, HEIC), Word, Excel or text files only.");
  if (content.empty() || static_cast<int64_t>(content.size()) > kMaxSize)
    return fail(ErrTooBig, "The file is empty or larger than 40 MB.");
  // Judged by the content, not the name: an HTML page called page.txt passes the kind test and is
  // refused here.
  if (sniff::contentType(content).starts_with("text/html")) return fail(ErrRefused, "That file can't be added.");

  std::string hash = crypto::sha256Hex(content);
  // Hidden documents are searched too, so an upload of one brings its old record back instead of
  // making a second. The name and note of the repeated upload are dropped.
  for (const auto& d : prodList(base, true)) {
    if (d.hash != hash) continue;
    if (!d.hidden) return d;
    // Uploaded again after it was taken off the list: back on it. The record is the answer even
    // when that write fails.
    auto shown = changeDoc(base, d.id, [](ProdDoc& x) { x.hidden = false; });
    return shown ? *shown : d;
  }

  ProdDoc d;
  d.id = prodNewID();
  d.name = std::move(n);
  d.ext = std::move(ext);
  d.size = static_cast<int64_t>(content.size());
  d.at = timefmt::formatUtcMillis(now());
  d.by = prodClip(by, kByBytes);
  d.note = prodClip(note, kNoteBytes);
  d.hash = std::move(hash);
  std::string blob = d.id + "." + d.ext;
  // Content first, record second: a document shows up in lists only through its record, so none is
  // listed before its content is stored.
  if (auto put = store::PutBlob(base, store::ProdDocs, blob, content); !put) return std::unexpected(put.error());
  if (auto put = prodWriteMeta(base, d, ""); !put) {
    (void)store::DeleteBlob(base, store::ProdDocs, blob);
    // The caller gets the record's error; whether the blob could be removed doesn't change the
    // answer.
    return std::unexpected(put.error());
  }
  return d;
}

std::optional<ProdDoc> prodRead(const std::string& base, std::string_view id) {
  auto r = readWithRev(base, id);
  if (!r) return std::nullopt;
  return std::move(r->doc);
}

Result<std::string> prodWriteMeta(const std::string& base, const ProdDoc& d, std::string_view ifRev) {
  return store::Put(base, store::ProdDocs, d.id, prodRecordJSON(d), ifRev);
}

std::vector<ProdDoc> prodList(const std::string& base, bool all) {
  std::vector<ProdDoc> out;
  for (const auto& id : store::IDs(base, store::ProdDocs)) {
    auto d = prodRead(base, id);
    if (d && (all || !d->hidden)) out.push_back(std::move(*d));
  }
  // The times are fixed-width UTC text such as 2026-03-04T05:06:07.089Z, so comparing them as text
  // orders them by time. Records of equal time keep the order the store gave.
  std::stable_sort(out.begin(), out.end(), [](const ProdDoc& a, const ProdDoc& b) { return a.at > b.at; });
  return out;
}

std::optional<ProdPlace> prodGet(const std::string& base, std::string_view id) {
  auto d = prodRead(base, id);
  if (!d) return std::nullopt;
  // Must be built the same way as in prodSave. It keeps working after a rename because prodUpdate
  // changes the name and never the ext.
  std::string blob = d->id + "." + d->ext;
  return ProdPlace{base, std::move(blob), std::move(*d)};
}

Status prodSetHidden(const std::string& base, std::string_view id, bool hidden) {
  auto r = changeDoc(base, id, [hidden](ProdDoc& d) { d.hidden = hidden; });
  if (!r) return std::unexpected(r.error());
  return ok();
}

Result<ProdDoc> prodUpdate(const std::string& base, std::string_view id, std::string_view name,
                           std::string_view note) {
  std::string n = cleanName(name);
  std::string nt = prodClip(note, kNoteBytes);
  return changeDoc(base, id, [&](ProdDoc& d) {
    // For a pdf, "Spec.PDF" stays as typed because extOf lowers the case, while "v1.2" has the
    // extension "2" and becomes "v1.2.pdf".
    if (!n.empty()) d.name = extOf(n) == d.ext ? n : n + "." + d.ext;
    d.note = nt;
  });
}

std::string prodMailName(const ProdDoc& d) {
  std::string n;
  for (char c : d.name)
    if (c != '"' && c != '\r' && c != '\n') n += c;
  return n.empty() ? "Product information." + d.ext : n;
}

std::vector<std::string> prodIDs(const json::Value& record) {
  std::vector<std::string> out;
  // Entries that aren't strings or have no valid id form are passed over one by one; repeated ids
  // stay repeated.
  for (const auto& v : record["prodDocs"].array())
    if (v.isString() && prodIDOK(v.str())) out.push_back(v.str());
  return out;
}

std::vector<ProdDoc> prodOf(const std::string& base, const json::Value& record) {
  std::vector<ProdDoc> out;
  for (const auto& id : prodIDs(record))
    if (auto d = prodRead(base, id)) out.push_back(std::move(*d));
  return out;
}

}  // namespace tessary::proddocs
