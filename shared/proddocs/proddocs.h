#pragma once
// The shop's library of product documents (cut sheets and catalogs): one record and one content
// blob per document in the ProdDocs collection. The same content is kept once; nothing is ever
// deleted, a document taken off the list is only marked hidden.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/store/records.h"

namespace tessary::proddocs {

// 40 MiB: the largest document the library takes.
inline constexpr int64_t kMaxSize = 41943040;

// The content type a document of this (lower-case) extension is served with; "" for a kind the
// library doesn't take.
std::string_view prodType(std::string_view ext);

struct ProdDoc {
  std::string id;
  std::string name;
  std::string ext;
  int64_t size = 0;
  std::string at;
  std::string by;
  std::string note;
  std::string hash;
  bool hidden = false;
};

// The record as stored: indented by one blank, keys in the record's order, empty members left out.
std::string prodRecordJSON(const ProdDoc& d);
// The record as one compact JSON value (for answers), escaping <, > and & when asked.
std::string prodDocJSON(const ProdDoc& d, bool escapeHtml);
// Ids readers take: "pd" then 8 to 40 lower-case letters or digits.
bool prodIDOK(std::string_view id);
// A new id: "pd", the UTC time as yymmddhhmmss, 12 lower-case hex digits.
std::string prodNewID();
// Control characters become blanks, the ends are trimmed, then cut to maxBytes on a character
// boundary.
std::string prodClip(std::string_view s, std::size_t maxBytes);

// Saves an upload, or gives the record that already holds the same content (un-hiding it). Every
// refusal is a sentence for the user; nothing is stored for a refused file.
Result<ProdDoc> prodSave(const std::string& base, std::string_view name, std::string_view note,
                         std::string_view by, std::string_view content);
// The record when its id is valid, it reads and parses, its id matches and its kind is known.
std::optional<ProdDoc> prodRead(const std::string& base, std::string_view id);
// Writes the record; ifRev as the store's Put takes it (by default no revision test).
Result<std::string> prodWriteMeta(const std::string& base, const ProdDoc& d,
                                  std::string_view ifRev = store::AnyRev);
// Every readable record, hidden ones only when all; newest first.
std::vector<ProdDoc> prodList(const std::string& base, bool all);

// Where a document's content lies: the data folder and the blob name, with its record.
struct ProdPlace {
  std::string dataDir;
  std::string blob;
  ProdDoc doc;
};
std::optional<ProdPlace> prodGet(const std::string& base, std::string_view id);
// Takes a document off the list (or back on). Re-applied to a newer record when another computer
// wrote it meanwhile.
Status prodSetHidden(const std::string& base, std::string_view id, bool hidden);
// A new name (extension kept or appended; an empty name keeps the old one) and note (always
// replaced).
Result<ProdDoc> prodUpdate(const std::string& base, std::string_view id, std::string_view name,
                           std::string_view note);
// The file name of downloads and mail attachments.
std::string prodMailName(const ProdDoc& d);

// The library ids in a quote's or survey's prodDocs list, in order (only valid ids).
std::vector<std::string> prodIDs(const json::Value& record);
// The library records of those ids that still read (hidden ones included), in order.
std::vector<ProdDoc> prodOf(const std::string& base, const json::Value& record);

// Tests: run once between the read and the write of a rename, a hide or a quote's list (another
// computer writing then).
void setBeforeChangeWrite(void (*hook)());
void runBeforeChangeWrite();

// The sentence of a document that is gone from the library (renames and hides).
inline constexpr std::string_view kNotInLibrary = "That document isn't in the library any more.";

}  // namespace tessary::proddocs
