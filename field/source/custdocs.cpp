/*
 * Turns one uploaded file into a document on a customer's record. The handler checks the method,
 * the data folder, the customer and the file ending before it takes the body, so a request that
 * fails there stores nothing. The body is then streamed into a blob, and after that an entry
 * naming the blob is pushed onto the record under the write lock. This order means an entry is
 * written only for a file that arrived whole; when the record change fails, the blob is deleted
 * again.
 */
#include "field/source/custdocs.h"

#include <mutex>

#include "field/source/appstate.h"
#include "field/source/customers.h"
#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/phonereq.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/company/files.h"
#include "shared/core/text.h"
#include "shared/quotes/quote.h"
#include "shared/store/blobs.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

// 100 * 1024 * 1024 bytes, the 100 MB of the refusal below. A body of exactly this size is still
// stored.
constexpr int64_t kDocLimit = 104857600;
constexpr const char* kDocTypeList[] = {"Authorization letter", "Deed / proof of ownership", "Transfer of ownership",
                                        "Purchase order",       "Tax exempt form",          "Other"};

// The casts to unsigned char are needed because tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lowerAlnum(std::string_view s) {
  std::string out;
  for (char c : s) {
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) out += l;
  }
  return out;
}

// The match is exact, case included: "tax exempt form" is stored as "Other", and so is a missing
// type.
std::string docTypeOf(std::string_view sent) {
  for (const char* t : kDocTypeList)
    if (sent == t) return t;
  return "Other";
}

}  // namespace

std::string newDocID(std::string_view customerID) {
  // "a_-_1" becomes "a1" and is then padded to "a10000".
  std::string base = lowerAlnum(customerID).substr(0, 40);
  base.resize(std::max<size_t>(base.size(), 6), '0');
  return base + "-d" + lowerAlnum(newID());
}

std::string docShownName(std::string_view name, std::string_view ext) {
  std::string slashed(name);
  for (char& c : slashed)
    if (c == '\\') c = '/';
  std::string_view last = slashed;
  // Without a slash the whole text is the name. "C:\a\b.pdf" gives "b.pdf", while "po/./." leaves
  // "." and falls through to "document.<ext>".
  if (auto at = last.rfind('/'); at != std::string_view::npos) last.remove_prefix(at + 1);
  std::string shown = quotes::trimCut(last, 120);
  if (shown.empty() || shown == ".") return "document." + std::string(ext);
  return shown;
}

void handleCustomerDoc(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  const std::string dir = dataDir();
  if (!reachable(dir)) return refuse(w, 503, kOfficeUnreachable);
  const std::string id = r.query("id");
  std::string ext = r.query("ext");
  // One leading dot goes, so ".PDF" ends up as "pdf" after the next line.
  if (ext.starts_with('.')) ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!text::recordIDOK(id) || store::RevOf(dir, store::Systems, id).empty())
    return refuse(w, 404, "This customer isn't in the office data folder.");
  // Only the fixed table names a blob's ending and the type it is served with.
  if (company::docType(ext).empty())
    return refuse(w, 400, "This kind of file can't be attached - use a picture, PDF, Word, Excel or email file.");
  const std::string type = docTypeOf(r.query("type"));
  const std::string name = docShownName(r.query("name"), ext);
  const std::string docID = newDocID(id);
  // handleDoc asks the same check before it serves a document, so an id failing it here could be
  // stored but not fetched.
  if (!company::docID(docID)) return refuse(w, 500, "could not name the document");

  const std::string blob = docID + "." + ext;
  company::BodyReader body(r);
  // Runs before the lock is taken, so a slow upload doesn't hold up the other writers.
  auto [size, put] = store::PutBlobFrom(dir, store::Documents, blob, body, kDocLimit);
  if (!put)
    return refuse(w, 400, put.error().is(ErrTooBig) ? "That file is larger than 100 MB."
                                                    : "The upload didn't finish - try again.");
  const std::string tech = sessionTech(r);
  const std::string device = whoLabel(r);
  Result<store::Written> written;
  {
    std::lock_guard held(writeMu());
    // The record may have been deleted since the check above, while the body was arriving; the
    // change then fails and the phone gets a 409.
    written = patchSystemLocked(dir, id, [&](json::Value& rec) -> Status {
      json::Value* docs = rec.find("docs");
      // A docs member that is missing or no list is replaced by an empty one.
      if (docs == nullptr || !docs->isArray()) docs = &rec.set("docs", json::Value::newArray());
      json::Value entry = json::Value::newObject();
      entry.set("id", docID);
      entry.set("ext", ext);
      entry.set("name", name);
      entry.set("size", json::Value(size));
      entry.set("type", type);
      entry.set("desc", "");
      entry.set("added", nowISO());
      entry.set("by", fieldTechBy(tech));
      entry.set("device", device);
      docs->push(std::move(entry));
      return {};
    });
  }
  if (!written) {
    // No blob without its entry.
    (void)store::DeleteBlob(dir, store::Documents, blob);
    return refuse(w, 409, written.error().message());
  }
  json::Writer out;
  out.beginObject()
      .member("ok", true)
      .key("system")
      .raw(written->data)
      .member("rev", written->rev)
      .member("doc", docID)
      .endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::field
