#pragma once
// What can go with an invoice: the work order's job photos and the documents filed on it, the
// pick the office or a phone makes from them, and the invoice PDF with the picked items appended
// as pages of their own (one page per picture, then the pages of each PDF document).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/store/coll.h"

namespace tessary::invoicepdf {

// One item that can go with an invoice.
struct InvAtt {
  std::string key;   // "p:" + photo id, "d:" + document id
  std::string kind;  // "photo" or "doc"
  std::string name, caption, type, ext, by, at;
  bool fits = false;  // whether it can go inside a PDF
  int64_t size = 0;
  // Where the blob lies (not sent).
  std::string dir;
  store::Coll coll;
  std::string blob;
};

// The id rule of orders, photos and documents here: 1 to 80 of A-Z, a-z, 0-9, "_" and "-".
bool invAttIDOK(std::string_view id);

// The order's photos in the order of its photos.json, then its documents in the order of `docs`;
// only items whose blob is there.
std::vector<InvAtt> invoiceAtts(const std::string& dataDir, std::string_view orderID,
                                const json::Value& order);
// "" gives none, "all" everything, else the items whose keys are in the comma-separated list,
// in list order.
std::vector<InvAtt> invoiceAttPick(const std::vector<InvAtt>& all, std::string_view wanted);
// The items as the JSON list {key, kind, name, caption, type, ext, by, at, fits, size}.
void writeInvAtts(json::Writer& out, const std::vector<InvAtt>& items);

struct PdfCheck {
  int pages = 0;
  bool ok = false;
};
// Whether the bytes are a PDF whose every page the importer can read and write.
PdfCheck pdfOK(std::string_view bytes);

// The documents' pages in order, each stretched onto a Letter page, as one PDF with the title.
// A document the importer can't read fails with ErrUnreadable; any other failure carries its reason.
Result<std::string> mergeLetterPDFs(const std::vector<std::string>& docs, std::string_view title);

struct WithAtts {
  std::string pdf;
  std::vector<InvAtt> left;  // items that couldn't go in: unfit first, then pictures, then PDFs
};
// The invoice with the picked items appended. An invoice PDF the importer can't read fails the
// whole build: "the attachments couldn't be added to the PDF (...)".
Result<WithAtts> invoiceWithAtts(const std::string& invoicePdf, const std::vector<InvAtt>& picked,
                                 std::string_view title);
// The X-Not-Included header: the names query-escaped, joined by ",".
std::string invAttLeftHeader(const std::vector<InvAtt>& left);

}  // namespace tessary::invoicepdf
