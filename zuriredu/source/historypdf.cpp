// The drawing of the work order history PDF.

#include <algorithm>

#include "shared/company/company.h"
#include "shared/company/pdfblock.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/pdf/document.h"
#include "shared/pdftext/pdftext.h"
#include "shared/receivables/statement.h"
#include "zuriredu/source/history.h"

namespace tessary::zuriredu {
namespace {

// All in millimetres. The column widths below add up to 184, which is kWidth, and kLeft + kWidth
// is kRight, so the table ends flush with the rules. Change one column and another has to give.
constexpr double kLeft = 16, kTop = 14, kRight = 200, kWidth = 184, kFactX = 110, kRowLimit = 259;
constexpr double kCols[] = {21, 24, 46, 28, 34, 31};

struct Rgb {
  int r, g, b;
};
constexpr Rgb kNavy{19, 35, 58}, kInk{20, 20, 20}, kDark{30, 30, 30}, kDetail{70, 70, 70}, kGrey90{90, 90, 90},
    kGrey110{110, 110, 110}, kFooter{130, 130, 130}, kRowRule{220, 220, 220}, kWhite{255, 255, 255};

// Makes the single-byte text that the document's cells and width measurements work with. Convert
// before calling fit, which cuts by bytes and would split a UTF-8 character.
std::string t(std::string_view utf8) { return pdftext::pdfText(utf8); }

// Draws one document, top to bottom, with the position kept in doc_. The customer and the rows are
// held by reference and must outlive the object.
class History {
 public:
  History(const json::Value& customer, const std::vector<HistRow>& rows, std::string_view period,
          const json::Value& profile)
      : cust_(customer), rows_(rows), period_(period), company_(company::companyName(profile)) {}
  Result<std::string> draw(std::string_view logo, const json::Value& profile);

 private:
  void font(std::string_view style, double size, Rgb c) {
    doc_.setFont("Helvetica", style, size);
    doc_.setTextColor(c.r, c.g, c.b);
  }
  // Two 45 mm cells starting at kFactX, 110, end at 200, the right edge of the table.
  void fact(std::string_view label, const std::string& value) {
    doc_.setX(kFactX);
    font("", 9, kGrey110);
    doc_.cell(45, 5.2, t(label), {}, pdf::Next::Right, pdf::Align::Right);
    font("B", 10, kDark);
    doc_.cell(45, 5.2, t(value), {}, pdf::Next::NextLine, pdf::Align::Right);
  }
  // The text cut to the column: its last 4 bytes become "..." until it fits (single-byte text).
  std::string fit(std::string s, double w) const {
    while (doc_.stringWidth(s) > w - 2 && s.size() > 3) s = s.substr(0, s.size() - 4) + "...";
    // Each round is one byte shorter, since four go and three dots come: "Georgina" becomes
    // "Geor...", then "Geo...". It stops at three bytes at the latest, which also keeps size() - 4
    // from going below zero.
    return s;
  }
  // Leaves the header's bold white font selected, so a caller must set its own font again before
  // it writes.
  void newPage() {
    doc_.addPage();
    header();
  }
  void header();
  void customerBlock(double top);
  void row(const HistRow& r);

  const json::Value& cust_;
  const std::vector<HistRow>& rows_;
  std::string period_, company_;
  pdf::Document doc_{pdf::Orientation::Portrait, pdf::Unit::Mm, pdf::kLetter};
};

void History::header() {
  doc_.setX(kLeft);
  doc_.setFillColor(kNavy.r, kNavy.g, kNavy.b);
  font("B", 9, kWhite);
  const char* names[] = {"Work order", "Date", "Type", "Technician", "Status", "Invoice"};
  // The last cell moves on to the next line, which puts the first row directly under the bar.
  for (int i = 0; i < 6; ++i)
    doc_.cell(kCols[i], 7, names[i], {}, i == 5 ? pdf::Next::NextLine : pdf::Next::Right,
              i == 5 ? pdf::Align::Right : pdf::Align::Left, true);
}

void History::customerBlock(double top) {
  doc_.setXY(kLeft, top);
  font("B", 8, kGrey110);
  doc_.cell(kWidth, 4, "CUSTOMER", {}, pdf::Next::Below);
  std::string name = cust_.memberText("customer");
  if (std::string site = cust_.memberText("site"); !site.empty()) name += " - " + site;
  doc_.setX(kLeft);
  font("B", 12, kInk);
  doc_.multiCell(kWidth, 6, t(name));
  font("", 10, kInk);
  const json::Value& contact = cust_["sigCard"]["contact"];
  std::vector<std::string> lines = {contact.memberText("addr1"), contact.memberText("addr2"),
                                    receivables::arCityLine(contact)};
  if (std::string reg = pdftext::pStr(&cust_, "regNo"); !reg.empty()) lines.push_back("Registration # " + reg);
  for (const std::string& line : lines) {
    // A missing address part must not leave a gap in the block.
    if (text::trimSpace(line).empty()) continue;
    doc_.setX(kLeft);
    doc_.multiCell(kWidth, 5, t(line));
  }
}

void History::row(const HistRow& r) {
  // The font is set before splitting because the line breaks depend on its measured widths; the
  // pieces are later printed in this same font.
  font("", 9, kDetail);
  std::vector<std::string> pieces;
  for (const std::string& line : r.lines)
    for (std::string& p : doc_.splitLines(t("- " + line), 176)) pieces.push_back(std::move(p));
  // The 9 covers the 7 mm main line and the 2 mm around the closing rule. Three pieces need 22.2
  // mm, so such a row moves to a new page when it would start below 236.8. The cap of 60 lets a
  // very long row start where 60 mm remain and run on over the page.
  if (doc_.y() + std::min(4.4 * static_cast<double>(pieces.size()) + 9, 60.0) > kRowLimit) newPage();

  doc_.setX(kLeft);
  font("B", 9.5, kInk);
  doc_.cell(kCols[0], 7, fit(t("#" + r.no), kCols[0]));
  font("", 9.5, kInk);
  doc_.cell(kCols[1], 7, fit(t(r.date), kCols[1]));
  doc_.cell(kCols[2], 7, fit(t(r.typ), kCols[2]));
  doc_.cell(kCols[3], 7, fit(t(r.techs), kCols[3]));
  doc_.cell(kCols[4], 7, fit(t(r.status), kCols[4]));
  // Joins number and total with two spaces, as in "26-1001  $5.00"; if one is missing the other
  // stands alone.
  std::string inv = r.invNo.empty() ? r.total : r.total.empty() ? r.invNo : r.invNo + "  " + r.total;
  doc_.cell(kCols[5], 7, fit(t(inv), kCols[5]), {}, pdf::Next::NextLine, pdf::Align::Right);

  for (const std::string& p : pieces) {
    // Breaks within a row too long for its page. The font is set again for each piece because
    // newPage may have changed it.
    if (doc_.y() + 4.4 > kRowLimit) newPage();
    doc_.setX(22);
    font("", 9, kDetail);
    doc_.cell(176, 4.4, p, {}, pdf::Next::NextLine);
  }
  doc_.setY(doc_.y() + 1.5);
  doc_.setDrawColor(kRowRule.r, kRowRule.g, kRowRule.b);
  doc_.setLineWidth(0.2);
  doc_.line(kLeft, doc_.y(), kRight, doc_.y());
  doc_.setY(doc_.y() + 0.5);
}

Result<std::string> History::draw(std::string_view logo, const json::Value& profile) {
  std::string customer = cust_.memberText("customer");
  doc_.setMargins(kLeft, kTop, kLeft);
  // Automatic breaks are off because a new page has to go through newPage to get its column
  // header. The room checks against kRowLimit take their place.
  doc_.setAutoPageBreak(false, 18);
  doc_.setTitle(pdftext::plainMarks("Work order history - " + customer));
  doc_.setAuthor(pdftext::plainMarks(company_));
  // Installed before the first page is added so that page 1 gets it too. It prints 13 mm above the
  // bottom edge, at about 266 on Letter paper and so clear of the rows, which stop at 259.
  doc_.setFooter([this, customer] {
    doc_.setXY(kLeft, doc_.pageHeight() - 13);
    font("", 8, kFooter);
    doc_.cell(0, 5,
              t(company_ + "  -  Work order history for " + customer + "  -  page " + std::to_string(doc_.pageNo())),
              {}, pdf::Next::Right, pdf::Align::Center);
  });
  doc_.addPage();

  double companyEnd = company::pdfCompanyBlock(doc_, kLeft, kTop, logo, company_,
                                               company::companyLinesFor(profile, cust_), t);
  doc_.setXY(kFactX, kTop);
  font("B", 18, kNavy);
  doc_.cell(90, 9, "WORK ORDER HISTORY", {}, pdf::Next::NextLine, pdf::Align::Right);
  fact("Date", receivables::arLongDate(timefmt::formatDay(tessary::now(), timefmt::Zone::local())));
  if (!period_.empty()) fact("Period", period_);
  fact("Work orders", std::to_string(rows_.size()));

  // Starts below whichever is lowest: the facts, the company block, or 44 mm. The rule is
  // therefore never higher than 50 mm, even with no logo and few company lines.
  double y = std::max({doc_.y(), companyEnd, kTop + 30}) + 6;
  doc_.setDrawColor(kNavy.r, kNavy.g, kNavy.b);
  doc_.setLineWidth(0.6);
  doc_.line(kLeft, y, kRight, y);
  customerBlock(y + 4);
  doc_.setY(doc_.y() + 5);

  if (rows_.empty()) {
    doc_.setX(kLeft);
    font("I", 10, kGrey90);
    doc_.cell(kWidth, 6,
              t(std::string("No work orders on file for this customer") + (period_.empty() ? "" : " in this period") +
                "."),
              {}, pdf::Next::NextLine);
  } else {
    // Called directly and not through newPage, as the table begins on the page already in use.
    header();
    for (const HistRow& r : rows_) row(r);
  }
  doc_.setY(doc_.y() + 6);
  // Two lines of 5 mm begun above 249 still end by the row limit of 259. With less room the note
  // is left out and doesn't open a page of its own.
  if (doc_.y() < 249) {
    doc_.setX(kLeft);
    font("I", 9.5, kGrey90);
    doc_.multiCell(kWidth, 5,
                   "Questions about any of this work? Please call us and give the work order #. Thank you for your "
                   "business.");
  }
  return doc_.output();
}

}  // namespace

Result<std::string> buildHistoryPDF(const json::Value& customer, const std::vector<HistRow>& rows,
                                    std::string_view period, std::string_view logo, const json::Value& profile) {
  // The object lives only for this call, so the references it keeps to customer and rows stay
  // valid throughout the drawing.
  History h(customer, rows, period, profile);
  return h.draw(logo, profile);
}

}  // namespace tessary::zuriredu
