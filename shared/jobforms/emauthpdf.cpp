// The emergency service authorization as a one-page PDF on the shop's letterhead; the customer's
// signature goes to a second page when the first is full.
#include <algorithm>

#include "shared/company/company.h"
#include "shared/company/pdfblock.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/jobforms/emauth.h"
#include "shared/jobforms/pdf.h"
#include "shared/pdf/document.h"
#include "shared/pdftext/pdftext.h"

namespace tessary::jobforms {
namespace {

using pdf::Align;
using pdf::Next;

constexpr double kLeft = 16, kWidth = 184, kRight = 200;

std::string T(std::string_view s) { return pdftext::pdfText(s); }

// Draws the form's parts from the top down. Each part starts at the document's current y and
// leaves y beneath itself, so the order of calls is the layout. The document is borrowed and must
// outlive this.
struct Form {
  pdf::Document& d;
  int pictures = 0;

  void font(std::string_view style, double size, int r, int g, int b) {
    d.setFont("Helvetica", style, size);
    d.setTextColor(r, g, b);
  }

  void label(double x, double w, std::string_view text) {
    d.setXY(x, d.y());
    font("B", 8, 110, 110, 110);
    std::string up(text);
    // toupper is undefined for negative values, which a plain char above 127 may be.
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    d.cell(w, 4.5, T(up), {}, Next::Below);
  }

  // The value, or its writing lines when blank, then a light rule across.
  void value(std::string_view text, int lines, double x, double w) {
    font("", 10.5, 20, 20, 20);
    double start = d.y();
    if (!text::trimSpace(text).empty()) {
      double save = d.leftMargin();
      // Wrapped lines return to the left margin, so it moves to the column while the text is set
      // and goes back afterwards.
      d.setLeftMargin(x);
      d.setX(x);
      d.multiCell(w, 5.4, T(text));
      d.setLeftMargin(save);
      // A single line is 5.4 high; raising it to 7 keeps short fields evenly spaced.
      if (d.y() - start < 7) d.setY(start + 7);
    } else {
      // Each writing line takes 8 with its rule at 7, so two blank lines take 16 before the
      // closing rule.
      for (int i = 0; i < lines; ++i) {
        d.setDrawColor(150, 150, 150);
        d.setLineWidth(0.25);
        d.line(x, d.y() + 7, x + w, d.y() + 7);
        d.setY(d.y() + 8);
      }
    }
    d.setDrawColor(210, 210, 210);
    d.setLineWidth(0.2);
    d.line(x, d.y(), x + w, d.y());
    d.setY(d.y() + 3);
  }

  void section(std::string_view name, std::string_view text, int lines) {
    label(kLeft, kWidth, name);
    value(text, lines, kLeft, kWidth);
  }

  void row(std::string_view l, std::string_view lv, std::string_view r, std::string_view rv) {
    double top = d.y();
    label(kLeft, kWidth, l);
    value(lv, 1, kLeft, 88);
    double low = d.y();
    // The right column starts again at the left one's top, and the row ends at the lower of the
    // two, so a long name can't run into the next row. The columns span 16 to 104 and 112 to 200.
    d.setY(top);
    label(112, 88, r);
    value(rv, 1, 112, 88);
    d.setY(std::max(low, d.y()));
  }

  // The picture (when it decodes and the writer takes it), the line and the caption.
  void signature(const std::optional<EmAuthSig>& s, std::string_view caption, std::string_view name,
                 std::string_view date, double x, double w) {
    // The block is always 26 high, signed or not: 18 for the picture, the line at 19, the caption
    // from 20.
    double y = d.y();
    if (s) {
      auto png = emAuthPNG(s->image);
      std::string key = "sig" + std::to_string(pictures + 1);
      if (png) {
        auto size = d.registerImage(key, *png, "PNG");
        if (!size) {
          // A refused picture leaves the document in an error state; clearing it lets the line,
          // the caption and the rest still come out.
          d.clearError();
        } else {
          ++pictures;
          // Fits the picture into 70% of the width and a height of 18, keeping its shape. With w =
          // 110 a 40 by 20 picture would be 77 by 38.5, so it shrinks to 36 by 18. The max calls
          // avoid dividing by zero.
          double pw = w * 0.7, ph = pw * size->height / std::max(1, size->width);
          if (ph > 18) {
            ph = 18;
            pw = ph * size->width / std::max(1, size->height);
          }
          // Small pictures sit at the bottom of their space, just above the line.
          d.image(key, x + 1, y + 18 - ph, pw, ph);
        }
      }
    }
    d.setDrawColor(60, 60, 60);
    d.setLineWidth(0.35);
    d.line(x, y + 19, x + w, y + 19);
    d.setXY(x, y + 20);
    font("", 8, 110, 110, 110);
    std::string text(caption);
    if (!text::trimSpace(name).empty()) text += " - " + std::string(name);
    if (!date.empty()) text += " - " + std::string(date);
    d.cell(w, 4, T(text));
    d.setY(y + 26);
  }
};

std::string sigDate(const EmAuth& a, const std::optional<EmAuthSig>& s) {
  // The form's own day goes before the time of signing and is given even without a signature;
  // "2026-03-05" prints as "Mar 5, 2026".
  if (auto day = timefmt::parseDay(a.date)) return maintShortDay(a.date);
  return s ? pdftext::pDate(s->at, false) : "";
}

}  // namespace

Result<std::string> buildEmAuthPDF(const std::string& dataDir, const EmAuth& a, const json::Value& info,
                                   std::string_view logo) {
  json::Value profile = company::companyInfo(dataDir);
  std::string shop = company::companyName(profile);
  std::string no = a.orderNo.empty() ? info.memberText("orderNo") : a.orderNo;
  pdf::Document d(pdf::Orientation::Portrait, pdf::Unit::Mm, pdf::kLetter);
  d.setMargins(16, 14, 16);
  d.setAutoPageBreak(true, 16);
  d.setTitle(pdftext::plainMarks("Authorization for Emergency Locksmith Service " + no));
  d.setAuthor(pdftext::plainMarks(shop));
  // Captures the document and the texts by reference, which holds because the output is made
  // before this function returns.
  d.setFooter([&] {
    d.setXY(16, -12);
    d.setFont("Helvetica", "", 8);
    d.setTextColor(130, 130, 130);
    d.cell(kWidth, 5, T(shop + "  -  Authorization for Emergency Locksmith Service  -  work order " + no), {},
           Next::Right, Align::Center);
  });
  Form f{d};
  d.addPage();
  d.setXY(16, 14);
  f.font("B", 15, 19, 35, 58);
  d.cell(kWidth, 8, "AUTHORIZATION FOR EMERGENCY LOCKSMITH SERVICE", {}, Next::Below, Align::Center);
  d.setDrawColor(19, 35, 58);
  d.setLineWidth(0.6);
  d.line(16, 23, kRight, 23);

  const double top = 27;
  double left = company::pdfCompanyBlock(d, 16, top, logo, shop, company::companyLinesFor(profile, info), T);
  double y = top;
  for (auto [lbl, val] : {std::pair<std::string, std::string>{"Work order #", no}, {"Call type", info.memberText("type")},
                          {"Invoice #", info.memberText("invoiceNo")}}) {
    // A missing fact takes no row, so the ones after it move up.
    if (val.empty()) continue;
    d.setXY(116, y);
    f.font("", 9, 110, 110, 110);
    d.cell(46, 5.2, T(lbl), {}, Next::Right, Align::Right);
    f.font("B", 10, 30, 30, 30);
    d.cell(38, 5.2, T(val), {}, Next::Right, Align::Right);
    y += 5.2;
  }
  // The rule goes below the taller of letterhead and facts, and never higher than 46 (27 + 14 +
  // 5).
  double rule = std::max({left, y, top + 14}) + 5;
  d.setDrawColor(19, 35, 58);
  d.setLineWidth(0.6);
  d.line(16, rule, kRight, rule);
  d.setY(rule + 4);

  f.section("Work to be performed", a.work, 2);
  f.section("Service address", a.address, 1);
  f.label(kLeft, kWidth, "Technician");
  d.setX(kLeft);
  f.signature(a.techSig, "Technician's signature", a.techName.empty() ? info.memberText("tech") : a.techName,
              sigDate(a, a.techSig), kLeft, 110);

  // The declaration in its light blue box.
  std::string decl = emAuthDeclaration(dataDir);
  double boxTop = d.y() + 2;
  f.font("B", 10.5, 19, 35, 58);
  // Counted with the font already set, as the wrapping depends on it. The fill has to come before
  // the text or it would cover it; the frame follows with the height the text really took.
  double h = 5.6 * d.lineCount(T(decl), kWidth);
  d.setFillColor(234, 240, 246);
  d.rect(kLeft, boxTop, kWidth, h, pdf::Paint::Fill);
  d.setXY(kLeft, boxTop);
  d.multiCell(kWidth, 5.6, T(decl));
  d.setDrawColor(19, 35, 58);
  d.setLineWidth(0.3);
  d.rect(kLeft, boxTop, kWidth, d.y() - boxTop, pdf::Paint::Draw);
  d.setY(d.y() + 5);

  f.row("Customer's name", a.custName, "Phone number", a.phone);
  f.section("Address on driver's license", a.dlAddress, 1);
  f.row("Driver's license number", a.dlNo, "State", a.dlState);
  if (d.y() > 240) d.addPage();

  // Placed whole: the block fits above the footer from anywhere above 240, and is never split.
  d.setAutoPageBreak(false, 16);
  d.setY(d.y() + 2);
  // Kept because signature() moves y below its block, while the date belongs beside it on the same
  // line.
  double sy = d.y();
  // The date is left out of this caption because it has its own field on the right.
  f.signature(a.custSig, "Customer's signature", a.custName, "", kLeft, 120);
  d.setXY(144, sy + 10);
  f.font("", 10.5, 20, 20, 20);
  d.cell(56, 8, T(sigDate(a, a.custSig)));
  d.setDrawColor(60, 60, 60);
  d.setLineWidth(0.35);
  d.line(144, sy + 19, kRight, sy + 19);
  d.setXY(144, sy + 20);
  f.font("", 8, 110, 110, 110);
  d.cell(56, 4, "Date");
  return d.output();
}

}  // namespace tessary::jobforms
