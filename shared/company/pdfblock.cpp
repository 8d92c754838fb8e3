/*
 * Stacks an optional picture, a bold name and smaller lines downward from one corner, with the
 * document's own cursor carrying the y position from line to line.
 */
#include "shared/company/pdfblock.h"

#include "shared/company/company.h"

namespace tessary::company {

double pdfCompanyBlock(pdf::Document& doc, double x, double top, std::string_view logo, std::string_view name,
                       const std::vector<std::string>& lines, const std::function<std::string(std::string_view)>& text) {
  double logoH = 0;
  if (!logo.empty()) {
    auto [w, h] = pdfLogoSize(logo);
    if (doc.registerImage("logo", logo, "JPG")) {
      doc.image("logo", x, top, w, h);
      logoH = h;
    } else {
      // A refused picture leaves logoH at 0, so the name moves up to top + 1 and the block is
      // drawn without it.
      doc.clearError();
    }
  }
  doc.setXY(x, top + logoH + 1);
  doc.setFont("Helvetica", "B", 10);
  doc.setTextColor(40, 40, 40);
  doc.cell(105, 5, text(name), pdf::Border::none(), pdf::Next::NextLine);
  doc.setFont("Helvetica", "", 8.5);
  doc.setTextColor(90, 90, 90);
  for (const std::string& line : lines) {
    doc.setX(x);
    doc.cell(105, 4, text(line), pdf::Border::none(), pdf::Next::NextLine);
  }
  return doc.y();
}

}  // namespace tessary::company
