/*
 * Draws a tilted red PAID stamp centred on cx, cy: a double frame, the word, the day, and the
 * amount with how it was paid. The rotation wraps all the drawing, so positions are worked out as
 * if the stamp were upright. Without a record the page is left as it is.
 */
#include "shared/paid/stamp.h"

#include <cctype>

#include "shared/paid/paid.h"

namespace tessary::paid {

namespace {

// The font at start, lowered by half a point while the text is wider than the box allows.
void fitLine(pdf::Document& doc, std::string_view style, double startPt, const std::string& text) {
  // The frame is 60 wide, and 7 kept free leave 53 for text. The size stops at 6: from 8.5 that is
  // five steps at most, and a longer text is then drawn at 6 even if it is too wide.
  constexpr double kRoom = 60 - 7;
  double size = startPt;
  doc.setFont("Helvetica", style, size);
  if (!doc.ok()) return;
  while (size > 6 && doc.stringWidth(text) > kRoom) {
    size -= 0.5;
    doc.setFont("Helvetica", style, size);
  }
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void paidStampPDF(pdf::Document& doc, const pdftext::CodePage& codePage, const std::optional<json::Value>& rec,
                  double totalCents, double cx, double cy) {
  if (!rec) return;
  doc.setAlpha(0.9, "Normal");
  doc.beginTransform();
  doc.rotate(9, cx, cy);
  doc.setDrawColor(194, 31, 31);
  doc.setTextColor(194, 31, 31);
  doc.setLineWidth(1.2);
  doc.roundedRect(cx - 30, cy - 15, 60, 30, 3.2, pdf::Paint::Draw);
  doc.setLineWidth(0.45);
  doc.roundedRect(cx - 28.3, cy - 13.3, 56.6, 26.6, 2.2, pdf::Paint::Draw);

  doc.setFont("Helvetica", "B", 34);
  doc.setXY(cx - 30, cy - 12.4);
  doc.cell(60, 13, "PAID", pdf::Border::none(), pdf::Next::Right, pdf::Align::Center);

  std::string day = pdftext::pdfText(upper(paidDay(*rec)), codePage);
  fitLine(doc, "B", 10, day);
  doc.setXY(cx - 30, cy + 1);
  doc.cell(60, 5, day, pdf::Border::none(), pdf::Next::Right, pdf::Align::Center);

  std::string how = paidText(*rec);
  if (!how.empty()) how[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(how[0])));
  std::string amount = pdftext::pdfText(pdftext::pMoney(totalCents) + " - " + how, codePage);
  fitLine(doc, "", 8.5, amount);
  doc.setXY(cx - 30, cy + 6.5);
  doc.cell(60, 4.5, amount, pdf::Border::none(), pdf::Next::Right, pdf::Align::Center);

  doc.endTransform();
  doc.setAlpha(1);
  // These are fixed values, not the ones found on entry; a caller using others must set them
  // again.
  doc.setDrawColor(0, 0, 0);
  doc.setLineWidth(0.2);
  doc.setTextColor(40, 40, 40);
}

}  // namespace tessary::paid
