#pragma once
// Fixture documents for the signing tests: PDFs of the shapes the office attaches and one the
// importer refuses, and pictures as the phone sends them.

#include <string>

#include "pagegraft/testsupport.h"
#include "shared/core/base64.h"

namespace tessary::signpdf::testing {

inline std::string dataURL(const std::string& label, const std::string& bytes) {
  return "data:image/" + label + ";base64," + codec::base64Encode(bytes);
}

// One Letter page with a line of text.
inline std::string letterPdf(const std::string& text = "Purchase order") {
  return pagegraft::testing::assemble(pagegraft::testing::onePage("/MediaBox [0 0 612 792]", text));
}

// A page whose content runs past the end of the file: counted, but never copied.
inline std::string refusedPdf() {
  auto objs = pagegraft::testing::onePage("/MediaBox [0 0 612 792]");
  objs[3] = "<</Length 999999999>>\nstream\nq Q\nendstream";
  return pagegraft::testing::assemble(objs);
}

// A Letter page, then an A4 landscape page.
inline std::string letterAndA4Pdf() {
  namespace pg = pagegraft::testing;
  return pg::assemble({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 5 0 R] /Count 2>>",
                       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 6 0 R /Contents 4 0 R>>",
                       pg::flateBody("", "0 g 0 0 10 10 re f"),
                       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] /Resources 6 0 R /Contents 4 0 R>>",
                       "<</ProcSet [/PDF]>>"});
}

}  // namespace tessary::signpdf::testing
