#pragma once
// The red PAID stamp that invoice PDFs carry once the invoice has a paid record.

#include <optional>

#include "shared/json/json.h"
#include "shared/pdf/document.h"
#include "shared/pdftext/pdftext.h"

namespace tessary::paid {

// Draws the stamp centred on (cx, cy), turned 9 degrees: "PAID", the day in capitals and the
// amount with how it was paid, each line shrunk (not below 6 pt) to fit. Nothing without a record.
// codePage is the document's text translation for its core font.
void paidStampPDF(pdf::Document& doc, const pdftext::CodePage& codePage, const std::optional<json::Value>& rec,
                  double totalCents, double cx, double cy);

}  // namespace tessary::paid
