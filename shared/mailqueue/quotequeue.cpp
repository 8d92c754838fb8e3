/*
 * Puts one quote e-mail into the outbox as a set of files: the PDF, an optional logo, the product
 * documents that fit, and last the JSON job naming them. Each attachment is listed in job.files
 * only after its write succeeds, so that list serves both as the job's content and as the list of
 * what to remove on failure. The PDF and the job file are required; the logo and the documents are
 * optional.
 */
#include "shared/mailqueue/quotequeue.h"

#include <algorithm>
#include <vector>

#include "shared/proddocs/proddocs.h"
#include "shared/quotes/quote.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/web/jsonio.h"

namespace tessary::mailqueue {

std::string quoteJobText(const mailout::Job& j) {
  json::Writer out({.indent = 2});
  out.beginObject().member("app", j.app).member("at", j.at).member("body", j.body).member("by", j.by);
  out.key("files").beginArray();
  for (const auto& f : j.files) {
    out.beginObject();
    // Only a file shown inside the HTML has a content id; for the others the key is left out, not
    // written empty.
    if (!f.cid.empty()) out.member("cid", f.cid);
    out.member("file", f.file).member("name", f.name).member("type", f.type).endObject();
  }
  out.endArray();
  out.member("html", j.html).member("id", j.id).member("kind", j.kind).member("quote", j.quote);
  out.member("subject", j.subject).key("to").beginArray();
  for (const auto& a : j.to) out.value(a);
  out.endArray().endObject();
  return out.take();
}

namespace {

// The extension a document's file is written under: one of the library's kinds, so that a record
// naming anything else never makes a path of its own.
bool docExtOK(std::string_view ext) {
  // Together with the loop below this lets through 1 to 8 lower-case letters or digits, so no
  // slash or dot reaches the file name, and "PDF" in capitals is refused.
  if (ext.empty() || ext.size() > 8 || proddocs::prodType(ext).empty()) return false;
  for (char c : ext)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Drops the parameters of a type: "text/plain; charset=utf-8" becomes "text/plain".
std::string mimeOf(std::string_view ext) {
  std::string type(proddocs::prodType(ext));
  if (auto semi = type.find(';'); semi != std::string::npos) type.resize(semi);
  return type;
}

}  // namespace

Status queueQuoteJob(const std::string& dataDir, mailout::Job& job, const json::Value& quote, const std::string& pdf,
                     const std::string& logo, const std::string& tag) {
  std::string outbox = mailout::outboxOf(dataDir) + "/";
  job.files.clear();
  // Results of the removals are ignored so that the caller gets the error that stopped the job.
  // The list is emptied too, so the job no longer names removed files.
  auto dropWritten = [&](const Error& e) -> Status {
    for (const auto& f : job.files) (void)store::Remove(outbox + f.file);
    job.files.clear();
    return std::unexpected(e);
  };
  std::string pdfFile = job.id + "-1.pdf";
  if (auto st = store::WriteAtomic(outbox + pdfFile, pdf, tag); !st) return dropWritten(st.error());
  job.files.push_back({.name = quotes::quotePDFName(quote), .type = "application/pdf", .file = pdfFile});

  if (!logo.empty()) {
    std::string file = job.id + "-2.jpg";
    if (store::WriteAtomic(outbox + file, logo, tag))
      job.files.push_back({.name = "logo.jpg", .type = "image/jpeg", .file = file, .cid = "quotelogo"});
  }

  // Signed, because a PDF over 20 MiB makes the room negative; every document is then skipped and
  // the PDF still goes. The logo isn't counted.
  int64_t room = kQuoteMailRoom - static_cast<int64_t>(pdf.size());
  std::vector<std::string> ids = proddocs::prodIDs(quote);
  // The file number comes from the id's place in the quote, not from how many files were written.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto place = proddocs::prodGet(dataDir, ids[i]);
    // The recorded size is checked first, so a document known to be too large isn't read. Skipping
    // instead of stopping lets a smaller one later in the list still go.
    if (!place || !docExtOK(place->doc.ext) || place->doc.size > room) continue;
    auto content = store::GetBlob(place->dataDir, store::ProdDocs, place->blob);
    // The recorded size judged the room; content larger than it says still has to fit.
    if (!content || static_cast<int64_t>(content->size()) > room) continue;
    std::string file = job.id + "-" + std::to_string(i + 3) + "." + place->doc.ext;
    if (!store::WriteAtomic(outbox + file, *content, tag)) continue;
    job.files.push_back({.name = proddocs::prodMailName(place->doc), .type = mimeOf(place->doc.ext), .file = file});
    // The larger of the two sizes is charged, so a record that understates its content can't
    // stretch the room.
    room -= std::max(place->doc.size, static_cast<int64_t>(content->size()));
  }

  // Last, so that the sender never finds a job whose files aren't all there.
  if (auto st = store::WriteAtomic(outbox + mailout::jobName(job.id), quoteJobText(job), tag); !st)
    return dropWritten(st.error());
  return {};
}

}  // namespace tessary::mailqueue
