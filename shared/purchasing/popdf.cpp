/*
 * Draws a purchase order as a PDF from the top down. Each section takes the y to start at and
 * returns the y below itself, except the closing line, which comes last. Automatic page breaks are
 * off, so the table, the notes and the closing line compare their height with kBottom and start a
 * new page themselves. Text goes through plain() into the fonts' code page before it is measured
 * or drawn, and wrapping measures in the font set at that moment. The phone and date helpers at
 * the end also stand on their own.
 */
#include "shared/purchasing/popdf.h"

#include <algorithm>
#include <chrono>

#include "shared/company/company.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/pdf/document.h"
#include "shared/pdf/winansi.h"
#include "shared/pdftext/pdftext.h"

namespace tessary::purchasing {
namespace {

// kWidth is kRight less kLeft (203.2 - 12.7 = 190.5), so the three change together. Content ends
// at kBottom, which leaves room for the footer drawn at 268.2.
constexpr double kLeft = 12.7, kRight = 203.2, kWidth = 190.5, kBottom = 262.2;
// Starts with Sunday because c_encoding() numbers Sunday 0.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Rgb {
  int r, g, b;
};
constexpr Rgb kInk{17, 17, 17}, kMaroon{138, 28, 34}, kRed{190, 30, 30};

// The month must be 1 to 12, as it indexes kMonths. 2024, 3, 5 gives "Tue, Mar 5"; the year is not
// shown.
std::string shortDay(int y, int m, int d) {
  using namespace std::chrono;
  weekday wd{sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}}};
  return std::string(kWeekdays[wd.c_encoding()]) + ", " + kMonths[m - 1] + " " + std::to_string(d);
}

// The document's marks made plain, then the fonts' code page.
std::string plain(std::string_view utf8) {
  // "3 × 7" becomes "3 x 7" and curly quotes become straight ones. The result is Windows-1252
  // bytes and no longer UTF-8, so it must not go through here a second time.
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t at = i;
    text::Rune r = text::decodeRune(utf8, i);
    // Moves on by at least one byte even when decoding reports no length, or the loop would never
    // end.
    i += r.len > 0 ? r.len : 1;
    switch (r.ok ? r.cp : 0) {
      case U'\u00D7': out += "x"; break;
      case U'\u2014':
      case U'\u2013': out += "-"; break;
      case U'\u201C':
      case U'\u201D': out += "\""; break;
      case U'\u2019':
      case U'\u2018': out += "'"; break;
      case U'\u2192': out += "->"; break;
      // Everything else, malformed bytes included, is copied as it came and left to toWin1252.
      default: out.append(utf8.substr(at, i - at));
    }
  }
  return pdftext::toWin1252(out);
}

// For the title and author: text goes into the code page and back to UTF-8, so the document's
// properties carry the same plain marks as its pages.
std::string info(std::string_view utf8) {
  std::string out;
  for (char c : plain(utf8)) text::appendRune(out, pdf::winAnsiToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string str(const json::Value& v, std::string_view member) { return pdftext::pStr(&v, member); }
bool blank(std::string_view s) { return text::trimSpace(s).empty(); }

// Keeps references to the order and profile and a view of the logo's bytes, all of which must
// outlive it. It is made for a single build(), as doc_ gathers the pages.
class Drawing {
 public:
  Drawing(const json::Value& order, const Vendor* vendor, const json::Value& profile, std::string_view logo)
      : po_(order), vendor_(vendor), profile_(profile), logo_(logo) {}

  Result<std::string> build() {
    company_ = company::companyName(profile_);
    id_ = str(po_, "id");
    doc_.setMargins(kLeft, kLeft, kLeft);
    // An automatic break could fall inside a table row, whose columns are drawn one after another
    // from the same y.
    doc_.setAutoPageBreak(false, 15.2);
    doc_.setTitle(info("Purchase order " + id_));
    doc_.setAuthor(info(company_));
    // Lets the footer print {nb} for the page total, which isn't known until the last page is
    // done.
    doc_.aliasTotalPages();
    // Set before the first page is added, and after company_ is filled in, which the footer
    // prints.
    doc_.setFooter([this] { footer(); });
    doc_.addPage();
    double y = header();
    y = parties(y);
    y = table(y);
    y = notes(y + 1.6);
    closing(y);
    return doc_.output();
  }

 private:
  void font(std::string_view family, std::string_view style, double pt, Rgb c) {
    doc_.setFont(family, style, pt);
    doc_.setTextColor(c.r, c.g, c.b);
  }
  void rule(double y, Rgb c, double width) {
    doc_.setDrawColor(c.r, c.g, c.b);
    doc_.setLineWidth(width);
    doc_.line(kLeft, y, kRight, y);
  }
  // Set the font first: the split depends on its widths. The lines come back already converted, so
  // callers pass them to cell without plain().
  std::vector<std::string> wrap(std::string_view utf8, double w) { return doc_.splitLines(plain(utf8), w); }

  double header() {
    double logoW = 0, logoH = 0;
    if (!logo_.empty()) {
      auto size = company::pictureSize(logo_);
      // Both sides must be positive, since each is used as a divisor below.
      if (size && size->first >= 1 && size->second > 0) {
        logoH = 24.1;
        logoW = 24.1 * size->first / size->second;
        // A picture of 400 by 100 would be 96.4 wide at height 24.1, so it is set to 80 wide and
        // 20 high, which keeps its shape.
        if (logoW > 80) {
          logoW = 80;
          logoH = 80.0 * size->second / size->first;
        }
        if (!doc_.registerImage("logo", logo_, "JPG")) {
          // A picture the document can't take is dropped and its error cleared, so the order is
          // still drawn, just without a logo.
          doc_.clearError();
          logoW = logoH = 0;
        }
      }
    }
    double textCol = logoW > 0 ? kLeft + logoW + 4.8 : kLeft;
    std::string date = pDayShort(str(po_, "created"));
    // Set here only so that stringWidth measures the date in the font it is printed in; the box
    // grows beyond 42 for a long date.
    doc_.setFont("Courier", "B", 15);
    double boxW = std::max(42.0, 9 + doc_.stringWidth(plain(date)));
    std::string from = str(po_, "_fromEmail");
    std::vector<std::string> lines = company::companyLinesAs(profile_, from);
    bool cancelled = str(po_, "status") == "cancel";
    // Must equal the cells drawn below: 7 for the title and 4.6 for the company, 4.1 per line and
    // 6 for CANCELLED. Three lines give 23.9, or 29.9 when cancelled.
    double middleH = 11.6 + 4.1 * static_cast<double>(lines.size()) + (cancelled ? 6 : 0);
    // The tallest of logo, text and date box sets the row's height, and the three are centred in
    // it.
    double rowH = std::max({logoH, middleH, 15.0});
    if (logoW > 0) doc_.image("logo", kLeft, kLeft + (rowH - logoH) / 2, logoW, logoH);

    double cellW = (kRight - boxW) - 4.8 - textCol;
    doc_.setXY(textCol, kLeft + (rowH - middleH) / 2);
    font("Helvetica", "B", 15, kInk);
    doc_.cell(cellW, 7, plain("Purchase order " + id_), pdf::Border::none(), pdf::Next::Below);
    if (cancelled) {
      font("Helvetica", "B", 11, kRed);
      doc_.cell(cellW, 6, "CANCELLED", pdf::Border::none(), pdf::Next::Below);
    }
    font("Helvetica", "B", 9.75, kInk);
    doc_.cell(cellW, 4.6, plain(company_), pdf::Border::none(), pdf::Next::Below);
    font("Helvetica", "", 8.625, {51, 51, 51});
    for (const auto& l : lines) doc_.cell(cellW, 4.1, plain(l), pdf::Border::none(), pdf::Next::Below);

    double boxX = kRight - boxW, boxY = kLeft + (rowH - 15) / 2;
    doc_.setDrawColor(kMaroon.r, kMaroon.g, kMaroon.b);
    doc_.setLineWidth(0.53);
    doc_.roundedRect(boxX, boxY, boxW, 15, 1.6, pdf::Paint::Draw);
    doc_.setXY(boxX, boxY + 2.2);
    font("Helvetica", "", 7.5, kMaroon);
    doc_.cell(boxW, 3.5, "DATE", pdf::Border::none(), pdf::Next::Below, pdf::Align::Center);
    font("Courier", "B", 15, kInk);
    doc_.cell(boxW, 7.5, plain(date), pdf::Border::none(), pdf::Next::Below, pdf::Align::Center);

    double ruleY = kLeft + rowH + 2.6;
    rule(ruleY, kMaroon, 0.53);
    return ruleY + 7.4;
  }

  // A heading, a name and lines in a block 92.1 wide; gives the y below it.
  double block(double x, double y, std::string_view heading, std::string_view name,
               const std::vector<std::string>& lines) {
    constexpr double w = 92.1;
    doc_.setXY(x, y);
    font("Helvetica", "B", 7.5, kMaroon);
    doc_.cell(w, 4, plain(heading), pdf::Border::none(), pdf::Next::Below);
    if (!name.empty()) {
      font("Helvetica", "B", 11.25, kInk);
      for (const auto& l : wrap(name, w)) doc_.cell(w, 5.6, l, pdf::Border::none(), pdf::Next::Below);
    }
    font("Helvetica", "", 9.75, kInk);
    for (const auto& line : lines) {
      // Blank details take no space, so a vendor without a contact or email leaves no gap.
      if (blank(line)) continue;
      for (const auto& l : wrap(line, w)) doc_.cell(w, 5, l, pdf::Border::none(), pdf::Next::Below);
    }
    return doc_.y();
  }

  double parties(double y) {
    // The vendor's record goes before the name kept on the order; "-" stands in when the name is
    // blank.
    std::string name = vendor_ != nullptr ? vendor_->name : str(po_, "vendorName");
    if (blank(name)) name = "-";
    std::vector<std::string> vlines;
    if (vendor_ != nullptr) {
      vlines = {vendor_->contact, poPhone(vendor_->phone), vendor_->email};
      if (!blank(vendor_->account)) vlines.push_back("Our account # " + vendor_->account);
    }
    double end = block(kLeft, y, "VENDOR", name, vlines);
    std::vector<std::string> olines;
    if (std::string nb = str(po_, "neededBy"); !nb.empty()) olines.push_back("Needed by " + pYMDShort(nb));
    if (std::string ref = str(po_, "vendorRef"); !ref.empty()) olines.push_back("Your order # " + ref);
    double other = y;
    // The right block ends at the margin (111.1 + 92.1 = 203.2) and starts level with the vendor.
    // It is left out when there is neither a date nor a reference, and the taller block decides
    // where the table begins.
    if (!olines.empty()) other = block(111.1, y, "ORDER", "", olines);
    return 4.8 + std::max(end, other);
  }

  // Moves the caller's y past the heading, because it runs again at the top of each page the table
  // continues on.
  void tableHeader(double& y) {
    font("Helvetica", "", 9, {102, 102, 119});
    // Start and width of each column, one beginning where the last ends: 12.7 + 92.5 = 105.2, and
    // so on to 203.2. The rows below repeat these figures, so a column moved here has to move
    // there too.
    const std::pair<double, double> cols[] = {{12.7, 92.5}, {105.2, 46}, {151.2, 30}, {181.2, 22}};
    const char* names[] = {"Part", "Part #", "Quick #", "Qty"};
    for (int i = 0; i < 4; ++i) {
      doc_.setXY(cols[i].first + 1.6, y);
      doc_.cell(cols[i].second - 3.2, 6, names[i], pdf::Border::none(), pdf::Next::Right,
                i == 3 ? pdf::Align::Right : pdf::Align::Left);
    }
    y += 6;
    rule(y, {204, 204, 204}, 0.26);
  }

  double table(double y) {
    tableHeader(y);
    bool any = false;
    for (const auto& line : po_["lines"].array()) {
      if (!line.isObject()) continue;
      any = true;
      // The font is set before each wrap, to the size that text is drawn in later; measuring in
      // another size would break lines in the wrong places.
      doc_.setFont("Helvetica", "", 10.5);
      std::vector<std::string> textLines =
          blank(str(line, "text")) ? std::vector<std::string>{} : wrap(str(line, "text"), 89.3);
      doc_.setFont("Helvetica", "", 9);
      std::string note(text::trimSpace(str(line, "note")));
      std::vector<std::string> noteLines = note.empty() ? std::vector<std::string>{} : wrap(note, 89.3);
      // The row's height before anything is drawn: two text lines and one note line give 10.8 +
      // 4.3 + 2.9 = 18. It must use the same line heights as the cells below.
      double h = 4.3 * static_cast<double>(noteLines.size()) + 5.4 * static_cast<double>(textLines.size()) + 1.3 + 1.6;
      // A row is never split: one that doesn't fit moves whole to a new page under a repeated
      // heading.
      if (y + h > kBottom) {
        doc_.addPage();
        y = kLeft;
        tableHeader(y);
      }
      doc_.setXY(14.3, y + 1.3);
      font("Helvetica", "", 10.5, kInk);
      for (const auto& l : textLines) doc_.cell(89.3, 5.4, l, pdf::Border::none(), pdf::Next::Below);
      font("Helvetica", "", 9, {85, 85, 85});
      for (const auto& l : noteLines) doc_.cell(89.3, 4.3, l, pdf::Border::none(), pdf::Next::Below);
      font("Courier", "", 10.5, kInk);
      doc_.setXY(105.2 + 1.6, y + 1.3);
      doc_.cell(46 - 3.2, 5.4, plain(str(line, "no")));
      doc_.setXY(151.2 + 1.6, y + 1.3);
      doc_.cell(30 - 3.2, 5.4, plain(str(line, "quick")));
      double qty = pdftext::pNum(&line, "qty");
      std::string q = pdftext::pQty(qty);
      // One gives "1 box" and three "3 boxes"; for any other unit the number stands alone.
      if (str(line, "unit") == "box") q += qty == 1 ? " box" : " boxes";
      font("Helvetica", "B", 10.5, kInk);
      doc_.setXY(181.2 + 1.6, y + 1.3);
      doc_.cell(22 - 3.2, 5.4, plain(q), pdf::Border::none(), pdf::Next::Right, pdf::Align::Right);
      // Goes by the computed height, as the document's own position now follows the last column
      // drawn and not the tallest.
      y += h;
      rule(y, {227, 227, 227}, 0.26);
    }
    // Also the case when lines has entries but none of them is an object.
    if (!any) {
      doc_.setXY(14.3, y + 1.3);
      font("Helvetica", "I", 9.75, {110, 110, 110});
      doc_.cell(0, 6, "No parts or keys on this purchase order.");
      y += 8;
    }
    return y;
  }

  double notes(double y) {
    std::string notes = str(po_, "notes");
    if (blank(notes)) return y;
    doc_.setFont("Helvetica", "", 10.5);
    std::vector<std::string> lines = wrap(notes, kWidth);
    // The 12 covers the 3.7, 6.5 and 1.6 taken by the gap, heading and rule, so the heading never
    // stands at the foot of a page without its text.
    if (y + 12 + 5.4 * static_cast<double>(lines.size()) > kBottom) {
      doc_.addPage();
      y = kLeft;
    }
    y += 3.7;
    doc_.setXY(kLeft, y);
    font("Helvetica", "B", 11.25, kInk);
    doc_.cell(kWidth, 6, "Notes");
    y += 6.5;
    rule(y, {153, 153, 153}, 0.26);
    y += 1.6;
    doc_.setXY(kLeft, y);
    font("Helvetica", "", 10.5, kInk);
    for (const auto& l : lines) doc_.cell(kWidth, 5.4, l, pdf::Border::none(), pdf::Next::Below);
    return doc_.y();
  }

  void closing(double y) {
    // Room for the 4.8 gap and one line of 5.4.
    if (y + 12 > kBottom) {
      doc_.addPage();
      y = kLeft;
    }
    y += 4.8;
    doc_.setXY(kLeft, y);
    font("Helvetica", "I", 10.5, kInk);
    for (const auto& l :
         wrap("Please reference PO # " + id_ + " on the packing slip and invoice. Thank you.", kWidth))
      doc_.cell(kWidth, 5.4, l, pdf::Border::none(), pdf::Next::Below);
  }

  void footer() {
    doc_.setXY(kLeft, 268.2);
    font("Helvetica", "", 7.5, {85, 85, 85});
    doc_.cell(kWidth, 4, "Page " + std::to_string(doc_.pageNo()) + " of {nb}", pdf::Border::none(), pdf::Next::Right,
              pdf::Align::Center);
    // Back to the same spot: the page number is centred and the company set right on one line,
    // both across the full width.
    doc_.setXY(kLeft, 268.2);
    font("Helvetica", "", 6.75, {136, 136, 136});
    doc_.cell(kWidth, 4, plain(company_), pdf::Border::none(), pdf::Next::Right, pdf::Align::Right);
  }

  const json::Value& po_;
  const Vendor* vendor_;
  const json::Value& profile_;
  std::string_view logo_;
  pdf::Document doc_;
  std::string company_, id_;
};

}  // namespace

Result<std::string> buildPOPDF(const json::Value& order, const Vendor* vendor, const json::Value& profile,
                               std::string_view logo) {
  return Drawing(order, vendor, profile, logo).build();
}

std::string poPDFName(const json::Value& order) {
  std::string id = order.memberText("id");
  // The id becomes part of a file name only when it has the form of a PO number; otherwise the
  // file is "Purchase order.pdf".
  return (poID(id) ? id : std::string("Purchase order")) + ".pdf";
}

std::string poPhone(std::string_view phone) {
  std::string d;
  for (char c : phone)
    if (c >= '0' && c <= '9') d += c;
  // A leading 1 is dropped from eleven digits, so "1-312-555-0142" prints as "(312)555-0142".
  // Anything that doesn't come to ten digits is returned as typed, extensions included.
  if (d.size() == 11 && d[0] == '1') d.erase(0, 1);
  if (d.size() != 10) return std::string(phone);
  return "(" + d.substr(0, 3) + ")" + d.substr(3, 3) + "-" + d.substr(6);
}

std::string pDayShort(std::string_view moment) {
  auto t = timefmt::parseRfc3339(moment);
  if (!t) return pYMDShort(moment);
  // The day is the one in Chicago: 2024-03-05T03:00:00Z is still the evening before there and
  // prints "Mon, Mar 4". Text that isn't a moment is tried as a plain day instead.
  timefmt::CivilTime c = timefmt::chicagoTime(*t);
  return shortDay(c.year, c.month, c.day);
}

std::string pYMDShort(std::string_view day) {
  std::string_view first = day.substr(0, std::min<std::size_t>(10, day.size()));
  auto d = timefmt::parseDay(first);
  // Text that isn't a day comes back as its first ten bytes, so "as soon as possible" prints "as
  // soon as".
  if (!d) return std::string(first);
  return shortDay(d->year, d->month, d->day);
}

}  // namespace tessary::purchasing
