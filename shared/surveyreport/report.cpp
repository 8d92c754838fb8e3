/*
 * Lays out one survey as a Letter PDF, using millimetre positions worked out by hand. build loads
 * the customer, company and opening count, then writes the letterhead, customer block, notes,
 * floor plans, openings and grand total, in that order, down a single document cursor. Each
 * opening is measured before it is drawn, so the heights in the estimates and those in the drawing
 * code must change together. The openings add to the running sums that surveyTotal prints at the
 * end. Page breaks can come in the middle of a cell, so the current font is kept in members for
 * the footer to restore.
 */
#include "shared/surveyreport/report.h"

#include <algorithm>
#include <cmath>

#include "shared/company/company.h"
#include "shared/company/pdfblock.h"
#include "shared/core/utf8.h"
#include "shared/pdf/document.h"
#include "shared/pdf/winansi.h"
#include "shared/pdftext/pdftext.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/surveyreport/rows.h"

namespace tessary::surveyreport {
namespace {

// Page geometry in millimetres.
constexpr double kLeft = 16, kTop = 14, kWidth = 183.9, kBreak = 261.4, kPageRoom = kBreak - kTop;
// Two row blocks side by side: the left one ends at 16 + 88.95 = 104.95, the right one starts 6 mm
// further on and ends at 199.9, the right edge of the text area.
constexpr double kRowBlockW = 88.95, kRecX = 110.95;
// Five photos fill the width exactly: 4 * 37.28 + 34.78 = 183.9. The frames are 4:3 with 2.5 mm
// between them both ways.
constexpr double kPhotoStepX = 37.28, kPhotoStepY = 28.585, kPhotoW = 34.78, kPhotoH = 26.085;
constexpr int kPhotosPerRow = 5;

struct Rgb {
  int r, g, b;
};
constexpr Rgb kNavy{19, 35, 58}, kAccent{31, 95, 139}, kInk{20, 20, 20}, kDark{30, 30, 30},
    kGrey60{60, 60, 60}, kGrey90{90, 90, 90}, kGrey110{110, 110, 110}, kGrey130{130, 130, 130},
    kRule{200, 205, 210}, kHeaderFill{238, 242, 246}, kFrame{220, 220, 220}, kWhite{255, 255, 255};

struct Column {
  const char* title;
  double w;
  pdf::Align align;
};
// The widths add up to kWidth: 89.9 + 34 + 12 + 24 + 24 = 183.9. A change to one column has to be
// taken from another.
const std::vector<Column> kHardwareCols{{"Description", 89.9, pdf::Align::Left},
                                        {"Part #", 34, pdf::Align::Left},
                                        {"Qty", 12, pdf::Align::Center},
                                        {"Price each", 24, pdf::Align::Right},
                                        {"Amount", 24, pdf::Align::Right}};
// The description takes the room of the part number too (89.9 + 34 = 123.9), so the quantity and
// money columns line up with those of the hardware table.
const std::vector<Column> kLaborCols{{"Description", 123.9, pdf::Align::Left},
                                     {"Qty", 12, pdf::Align::Center},
                                     {"Price each", 24, pdf::Align::Right},
                                     {"Amount", 24, pdf::Align::Right}};

// The marks phones put into survey texts that the report prints plainly or not at all; the rest
// of the way to the font's code page is the suite's own document text step.
std::string text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    tessary::text::Rune r = tessary::text::decodeRune(utf8, i);
    if (r.ok && r.cp == U'\u203A') {
      out += '>';
    } else if (!(r.ok && (r.cp == U'\u2B50' || r.cp == U'\U0001F527'))) {
      // Bytes that don't decode are copied as they are and left to pdfText. The star and the
      // wrench are dropped, and "A › B" becomes "A > B".
      out.append(utf8.substr(i, r.len));
    }
    i += r.len;
  }
  return pdftext::pdfText(out);
}

// Document information holds Unicode: the converted text read back from its code page.
std::string infoText(std::string_view utf8) {
  std::string out;
  // The cast matters where char is signed: codes from 128 up would otherwise be negative before
  // the lookup.
  for (char c : text(utf8)) tessary::text::appendRune(out, pdf::winAnsiToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string money(int64_t cents) { return pdftext::pMoney(static_cast<double>(cents)); }

// Holds the state of one report while it is built. An object serves for a single build, since the
// pages and the sums only grow.
class Report {
 public:
  Report(const std::string& dataDir, const json::Value& survey) : dir_(dataDir), survey_(survey) {}
  Result<std::string> build(std::string_view senderEmail, std::string_view logo);

 private:
  // Font changes in this class go through here, because footer restores from these members and
  // would bring back an older font if one were set on the document directly.
  void font(std::string_view style, double size, Rgb c) {
    style_ = std::string(style);
    size_ = size;
    color_ = c;
    doc_.setFont("Helvetica", style, size);
    doc_.setTextColor(c.r, c.g, c.b);
  }
  void footer();
  double letterhead(std::string_view senderEmail, std::string_view logo);
  void customerAndSurvey(double top);
  void plans();
  void opening(const json::Value& o, int number);
  double rowsEstimate(const std::vector<SvRow>& rows);
  void rowBlock(std::string_view heading, const std::vector<SvRow>& rows, double x, double y);
  double table(std::string_view heading, const SvItems& items, const std::vector<Column>& cols,
               std::string_view totalLabel, double start);
  void surveyTotal();
  void picture(const std::string& bytes, double x, double y, double w, double h);
  // s must already have been through text(): it then has one byte per character, so cutting a byte
  // can't split one. At least one character of a non-empty text stays, however narrow the column.
  std::string fit(std::string s, double w) const;
  std::string photoFile(std::string_view id) const { return svPhotoFile(dir_, surveyId_, id); }

  pdf::Document doc_;
  // Both references belong to the caller and must outlive the report.
  const std::string& dir_;
  const json::Value& survey_;
  std::string surveyId_;
  SvCustomer customer_;
  json::Value profile_;
  std::string company_;
  // Whether the recommended hardware is printed; taken from the survey once in build and read for
  // each opening.
  bool recOn_ = false;
  // In cents, added up by opening() as it goes, so they are complete only after the last opening.
  int64_t hardwareSum_ = 0, laborSum_ = 0;
  // Counts only the entries of the openings list that are objects, the same ones that get drawn.
  int openings_ = 0;
  // Numbers the pictures so that each is registered under a name of its own.
  int pictures_ = 0;
  // The drawing font, put back after the footer so a page break inside a cell keeps it.
  std::string style_;
  double size_ = 12;
  Rgb color_{0, 0, 0};
};

void Report::footer() {
  // Copies are needed because the font call below overwrites the members that hold the body's
  // font.
  std::string style = style_;
  double size = size_;
  Rgb color = color_;
  // On Letter this is y = 266.4, under the break line at 261.4, so the footer stays clear of the
  // body text.
  doc_.setXY(kLeft, doc_.pageHeight() - 13);
  font("", 8, kGrey130);
  doc_.cell(kWidth, 5,
            text(company_ + "  -  Door & lock survey  -  " + customer_.name + "  -  page " +
                 std::to_string(doc_.pageNo())),
            pdf::Border::none(), pdf::Next::Right, pdf::Align::Center);
  font(style, size, color);
}

// Logo, company block, title and header rows; gives the y of the header rule.
double Report::letterhead(std::string_view senderEmail, std::string_view logo) {
  double companyBottom = company::pdfCompanyBlock(doc_, kLeft, kTop, logo, company_,
                                                  company::companyLinesAs(profile_, senderEmail), text);

  // The right-hand column is 85 mm wide, from 114.9 to the right edge at 199.9; the label and
  // value cells below split it into 40 and 45.
  doc_.setXY(114.9, kTop);
  font("B", 17, kNavy);
  doc_.cell(85, 9, text("DOOR & LOCK SURVEY"), pdf::Border::none(), pdf::Next::Below, pdf::Align::Right);
  std::vector<std::pair<std::string, std::string>> rows{
      {"Date", pdftext::pDate(svS(&survey_, "created"), false)},
      {"Surveyed by", svS(&survey_, "createdBy")},
      {"Openings", std::to_string(openings_)}};
  for (const auto& [label, value] : rows) {
    // A survey without a date or surveyor loses the whole row, not just the value.
    if (value.empty()) continue;
    doc_.setX(114.9);
    font("", 9, kGrey110);
    doc_.cell(40, 5.2, text(label), pdf::Border::none(), pdf::Next::Right, pdf::Align::Right);
    font("B", 10, kDark);
    doc_.cell(45, 5.2, text(value), pdf::Border::none(), pdf::Next::Below, pdf::Align::Right);
  }
  // The lowest of the title column, the company block and a minimum of 44 mm, so that a tall logo
  // or a long address pushes the page down instead of being overprinted. build draws the rule 5 mm
  // below this.
  return std::max({doc_.y(), companyBottom, kTop + 30});
}

void Report::customerAndSurvey(double top) {
  doc_.setXY(kLeft, top);
  font("B", 8, kGrey110);
  doc_.cell(91.95, 4, text("CUSTOMER"));
  doc_.cell(91.95, 4, text("SURVEY"), pdf::Border::none(), pdf::Next::NextLine);
  // Kept because the left column is written to its end first; the right one then starts again from
  // this height.
  double blockTop = doc_.y();

  const SvCustomer& c = customer_;
  font("B", 12, kInk);
  doc_.multiCell(87.95, 6, text(c.name));
  // The separator is put in first and trimmed after, which covers a missing half: no city gives ",
  // MA" and then "MA", no state gives "Salem, " and then "Salem", and with neither only the zip is
  // left.
  std::string city = c.city + ", " + c.state;
  std::size_t a = city.find_first_not_of(", "), b = city.find_last_not_of(", ");
  city = a == std::string::npos ? "" : city.substr(a, b - a + 1);
  city = std::string(tessary::text::trimSpace(city + " " + c.zip));
  font("", 10, kInk);
  for (const std::string& line : {c.site, c.addr1, c.addr2, city, svJoin(" - ", {c.contact, c.phone}), c.email}) {
    if (tessary::text::trimSpace(line).empty()) continue;
    doc_.setX(kLeft);
    doc_.multiCell(87.95, 5, text(line));
  }
  double leftBottom = doc_.y();

  doc_.setXY(107.95, blockTop);
  font("B", 12, kInk);
  std::string title = svS(&survey_, "title");
  doc_.multiCell(91.95, 6, text(title.empty() ? "Door & lock survey" : title));
  font("", 9.5, kGrey60);
  for (const auto& [work, n] : svWorkSummary(survey_)) {
    doc_.setX(107.95);
    doc_.multiCell(91.95, 4.8, text(work + ": " + std::to_string(n)));
  }
  // Goes on below whichever column is longer.
  doc_.setY(std::max(leftBottom, doc_.y()) + 3);
}

void Report::plans() {
  const json::Value& list = survey_.get("plans");
  // The survey id names the photo folder and each plan id names a file in it, so both must pass
  // svFieldID before they are used for a lookup.
  if (!list.isArray() || !svFieldID(surveyId_)) return;
  store::Coll folder = store::SurveyPhotos.Sub(surveyId_);
  std::vector<std::string> pdfPlans;
  for (const json::Value& p : list.array()) {
    if (!p.isObject()) continue;
    std::string id = svS(&p, "id");
    if (!svFieldID(id)) continue;
    // A stored PDF wins over a picture with the same id. Its pages aren't drawn here; it is only
    // named in the line after the loop.
    if (store::HasBlob(dir_, folder, id + ".pdf")) {
      pdfPlans.push_back(svJoin(" - ", {svS(&p, "name"), svS(&p, "caption")}));
      continue;
    }
    auto bytes = store::GetBlob(dir_, folder, id + ".jpg");
    if (!bytes || bytes->empty()) continue;
    // Height left for the picture once 12 mm is set aside for the heading and spacing, at most
    // 150. At y = 180 that is 69.4, under the 70 mm minimum, so the plan moves to a new page with
    // the full 150.
    double box = std::min(150.0, kBreak - doc_.y() - 12);
    if (box < 70) {
      doc_.addPage();
      box = 150;
    }
    doc_.setX(kLeft);
    font("B", 10, kNavy);
    doc_.cell(kWidth, 6, text(svJoin(" - ", {"Floor plan", svS(&p, "caption")})), pdf::Border::none(),
              pdf::Next::NextLine);
    // A wide plan needs less height than the box: 2000 by 1000 pixels at full width is 91.95 mm
    // high. Shrinking the box keeps a gap from opening below it.
    if (auto size = company::pictureSize(*bytes); size && size->first > 0 && size->second > 0)
      box = std::min(box, size->second * kWidth / size->first);
    double y = doc_.y();
    picture(*bytes, kLeft, y, kWidth, box);
    doc_.setY(y + box + 4);
  }
  if (!pdfPlans.empty()) {
    std::string joined;
    for (const std::string& p : pdfPlans) joined += (joined.empty() ? "" : "; ") + p;
    doc_.setX(kLeft);
    font("", 9, kGrey90);
    doc_.multiCell(kWidth, 4.6, text("Floor plans sent as separate PDF files: " + joined));
    doc_.ln(2);
  }
}

// The picture fitted and centred in the box; left out when it can't be read or is refused.
void Report::picture(const std::string& bytes, double x, double y, double w, double h) {
  auto size = company::pictureSize(bytes);
  if (!size || size->first <= 0 || size->second <= 0) return;
  // The type is read from the bytes, since plans come from files named .jpg whatever they hold.
  bool png = bytes.starts_with("\x89PNG");
  std::string name = "p" + std::to_string(++pictures_);
  // The writer checks the pixel limits before any pixel is decoded.
  if (!doc_.registerImage(name, bytes, png ? "PNG" : "JPG")) {
    // The refused picture's error is cleared from the document so that the rest of the report can
    // still be written.
    doc_.clearError();
    return;
  }
  double pw = size->first, ph = size->second;
  // Fitted to the width first, then to the height if that is too tall. A 3000 by 4000 photo in a
  // 34.78 by 26.085 frame would be 46.37 high, so it becomes 19.56 by 26.085 with about 7.6 mm
  // free on each side.
  double dw = w, dh = ph * w / pw;
  if (dh > h) {
    dh = h;
    dw = pw * h / ph;
  }
  doc_.image(name, x + (w - dw) / 2, y + (h - dh) / 2, dw, dh);
}

double Report::rowsEstimate(const std::vector<SvRow>& rows) {
  if (rows.empty()) return 0;
  // lineCount measures in the current font, so this must be the font rowBlock uses for the values.
  font("", 9, kInk);
  // rowBlock uses 6 mm above its first row (0.8 + 4.2 + 1); the other 0.5 is slack.
  double h = 6.5;
  // Wraps 1 mm narrower than rowBlock does, so the estimate errs on the tall side. One row of one
  // line and one of two give 6.5 + 4.6 + 8.8 = 19.9.
  for (const SvRow& r : rows) h += 4.2 * std::max(1, doc_.lineCount(text(r.v), 57.95)) + 0.4;
  return h;
}

void Report::rowBlock(std::string_view heading, const std::vector<SvRow>& rows, double x, double y) {
  if (rows.empty()) return;
  doc_.setXY(x, y + 0.8);
  font("B", 7.5, kAccent);
  doc_.cell(kRowBlockW, 4.2, text(heading), pdf::Border::none(), pdf::Next::Below);
  doc_.setDrawColor(kRule.r, kRule.g, kRule.b);
  doc_.setLineWidth(0.2);
  doc_.line(x, doc_.y(), x + kRowBlockW, doc_.y());
  double ry = doc_.y() + 1;
  for (const SvRow& r : rows) {
    // The y is set again for each row because a value may have wrapped over several lines; the
    // label stands beside its first line.
    doc_.setXY(x, ry);
    font("", 8, kGrey110);
    doc_.cell(30, 4.2, text(r.k));
    font("", 9, kInk);
    doc_.multiCell(58.95, 4.2, text(r.v));
    ry = doc_.y() + 0.4;
  }
}

// Cut from the end, one character at a time, until the text fits the column less 2 mm.
std::string Report::fit(std::string s, double w) const {
  while (s.size() > 1 && doc_.stringWidth(s) > w - 2) s.pop_back();
  return s;
}

// The rows follow one another, so a table that passes the break line goes on at the next page.
double Report::table(std::string_view heading, const SvItems& items, const std::vector<Column>& cols,
                     std::string_view totalLabel, double start) {
  doc_.setXY(kLeft, start + 0.8);
  font("B", 7.5, kAccent);
  doc_.cell(kWidth, 4.2, text(heading), pdf::Border::none(), pdf::Next::NextLine);
  const pdf::Border tb = pdf::Border::sides("TB");
  // Draws with whatever font and fill colour are set at the time, so these are set before each
  // group of rows. cells needs one entry for each column.
  auto row = [&](const std::vector<std::string>& cells, bool fill) {
    for (std::size_t i = 0; i < cols.size(); ++i) {
      bool last = i + 1 == cols.size();
      doc_.cell(cols[i].w, 5.6, fit(text(" " + cells[i] + " "), cols[i].w), tb,
                last ? pdf::Next::NextLine : pdf::Next::Right, cols[i].align, fill);
    }
  };
  font("B", 8, kGrey60);
  doc_.setFillColor(kHeaderFill.r, kHeaderFill.g, kHeaderFill.b);
  doc_.setDrawColor(kRule.r, kRule.g, kRule.b);
  doc_.setLineWidth(0.2);
  std::vector<std::string> titles;
  for (const Column& c : cols) titles.emplace_back(c.title);
  row(titles, true);
  font("", 8.5, kInk);
  // The column count is what tells the two tables apart: five means hardware with a part number,
  // four means labor. A fifth labor column would be taken for a part number.
  bool partNo = cols.size() == kHardwareCols.size();
  for (const SvItem& it : items.items) {
    std::vector<std::string> cells{it.text};
    if (partNo) cells.push_back(it.no);
    cells.insert(cells.end(), {it.qty, it.each, it.amount});
    row(cells, false);
  }
  if (items.priced) {
    double lastW = cols.back().w;
    font("B", 8.5, kInk);
    doc_.setX(kLeft);
    // The label spans all columns but the last, which puts the total under the amounts.
    doc_.cell(kWidth - lastW, 5.6, text(std::string(totalLabel) + " "), pdf::Border::none(), pdf::Next::Right,
              pdf::Align::Right);
    doc_.cell(lastW, 5.6, text(money(items.total) + " "), pdf::Border::sides("B"), pdf::Next::NextLine,
              pdf::Align::Right);
  }
  // Read from the cursor, so after a page break it is a height on the new page. Heading, title
  // row, total row and margins come to 16.7 mm; opening() reserves 18.4 for them with the 1.5 gap
  // that follows.
  return doc_.y() + 0.5;
}

void Report::opening(const json::Value& o, int number) {
  std::string doorLine = svDoorLine(o);
  std::vector<SvRow> installed = svHwRows(o, "");
  std::vector<SvRow> recommended = recOn_ ? svHwRows(o, "rec") : std::vector<SvRow>{};
  std::vector<SvRow> work = svWorkRows(o);
  SvItems hardware = svHardware(o), labor = svLabor(survey_, o);
  // Added before any drawing, whether or not the tables end up priced.
  hardwareSum_ += hardware.total;
  laborSum_ += labor.total;
  bool bothTables = !hardware.items.empty() && !labor.items.empty();
  // With a single table its own total already says it, so the combined line appears only when
  // there are both.
  bool openingTotal = bothTables && hardware.total + labor.total > 0;

  // Heights first, so that the opening starts on a new page when it doesn't fit.
  font("", 9, kInk);
  double doorH = doorLine.empty() ? 0 : 1 + 4.2 * doc_.lineCount(text(doorLine), kWidth);
  // The two blocks stand side by side, so only the taller one counts.
  double hwH = std::max(rowsEstimate(installed), rowsEstimate(recommended));
  double workH = rowsEstimate(work);
  double tablesH = 0;
  for (const SvItems* t : {&hardware, &labor})
    if (!t->items.empty()) tablesH += 5.6 * static_cast<double>(t->items.size()) + 18.4;
  if (openingTotal) tablesH += 6.6;
  double lowerH = tablesH + workH;
  // The 11 covers the title bar (7), the gap under it (1.5) and some slack; the last 1.5 is the
  // gap between the hardware rows and what follows.
  double blockH = 11 + doorH + hwH + lowerH + (hwH > 0 && lowerH > 0 ? 1.5 : 0);

  std::vector<std::string> photos;
  const json::Value& list = o.get("photos");
  if (list.isArray()) {
    for (const json::Value& p : list.array()) {
      if (!p.isObject()) continue;
      std::string bytes = photoFile(svS(&p, "id"));
      // Photos without a readable file are left out here, so they count neither as shown nor as
      // "more".
      if (!bytes.empty()) photos.push_back(std::move(bytes));
    }
  }
  int count = static_cast<int>(photos.size());
  // Rounded up: 7 photos need (7 + 4) / 5 = 2 rows. Rows are then dropped until the opening fits
  // on one page, with 5 mm held back for the "more" line. With blockH = 200 two rows would need
  // 264.2 of the 247.4 available, one needs 235.6, so 5 photos are shown and 2 are only counted.
  int rows = (count + kPhotosPerRow - 1) / kPhotosPerRow;
  while (rows > 0 && blockH + kPhotoStepY * rows + 2 + 5 > kPageRoom) --rows;
  int shown = std::min(count, kPhotosPerRow * rows);
  double need = blockH + (rows > 0 ? kPhotoStepY * rows + 2 : 0) + (shown < count ? 5 : 0);
  if (doc_.y() + need > kBreak) doc_.addPage();
  double top = doc_.y();
  // Remembered to tell later whether the drawing ran over onto another page, where heights from
  // this page no longer mean anything.
  int topPage = doc_.pageNo();

  doc_.setX(kLeft);
  font("B", 11, kWhite);
  doc_.setFillColor(kNavy.r, kNavy.g, kNavy.b);
  std::string door = svS(&o, "door"), location = svS(&o, "location");
  // The running number is only used when the opening has no door name.
  std::string title = " " + (door.empty() ? "Opening " + std::to_string(number) : "Door " + door);
  if (!location.empty()) title += "  -  " + location;
  doc_.cell(kWidth, 7, text(title), pdf::Border::none(), pdf::Next::NextLine, pdf::Align::Left, true);
  doc_.setY(doc_.y() + 1.5);
  if (!doorLine.empty()) {
    font("", 9, kInk);
    doc_.multiCell(kWidth, 4.2, text(doorLine));
    doc_.setY(doc_.y() + 1);
  }
  double rowsTop = doc_.y();
  rowBlock("CURRENTLY INSTALLED", installed, kLeft, rowsTop);
  rowBlock("RECOMMENDED HARDWARE", recommended, kRecX, rowsTop);
  // Moved by the estimate, not the cursor, because the cursor only knows where the block drawn
  // last ended, and that may be the shorter one.
  if (hwH > 0) rowsTop += hwH + 1.5;
  rowBlock("CONDITION & WORK", work, kLeft, rowsTop);
  if (!hardware.items.empty() || !labor.items.empty()) {
    double at = rowsTop + workH + (workH > 0 ? 1.5 : 0);
    // Each table starts where the one before ended, so at has to be carried through in this order.
    if (!hardware.items.empty()) at = table("HARDWARE NEEDED", hardware, kHardwareCols, "Hardware total", at) + 1.5;
    if (!labor.items.empty()) at = table("LABOR NEEDED", labor, kLaborCols, "Labor total", at) + 1.5;
    if (openingTotal) {
      // Pulled up by 0.5 to sit closer to the table. The line ends at at + 5.1, which leaves 1.5
      // of the 6.6 mm reserved for it.
      doc_.setXY(kLeft, at - 0.5);
      font("B", 9, kInk);
      doc_.cell(159.9, 5.6, text("Total for this opening "), pdf::Border::none(), pdf::Next::Right,
                pdf::Align::Right);
      doc_.cell(24, 5.6, text(money(hardware.total + labor.total) + " "), pdf::Border::sides("TB"),
                pdf::Next::NextLine, pdf::Align::Right);
    }
  }
  // An opening taller than a page has flowed on; it goes on from where it ended.
  if (doc_.pageNo() == topPage) doc_.setY(rowsTop + lowerH);

  if (shown > 0) {
    double grid = doc_.y() + 2;
    doc_.setDrawColor(kFrame.r, kFrame.g, kFrame.b);
    for (int k = 0; k < shown; ++k) {
      // Column from the remainder, row from the quotient: k = 6 is the second photo of the second
      // row, at x = 53.28 and y = grid + 28.585.
      double x = kLeft + kPhotoStepX * (k % kPhotosPerRow), y = grid + kPhotoStepY * (k / kPhotosPerRow);
      // The frame is drawn first and on its own, so a picture that is refused leaves an empty
      // frame and the others keep their places.
      doc_.rect(x, y, kPhotoW, kPhotoH, pdf::Paint::Draw);
      picture(photos[k], x, y, kPhotoW, kPhotoH);
    }
    doc_.setY(grid + kPhotoStepY * rows);
  }
  if (shown < count) {
    int more = count - shown;
    doc_.setX(kLeft);
    font("I", 8.5, kGrey110);
    doc_.cell(kWidth, 5,
              text("+ " + std::to_string(more) + " more photo" + (more == 1 ? "" : "s") + " of this door on file"),
              pdf::Border::none(), pdf::Next::NextLine);
  }
  // The 6 mm may carry the cursor past the break line; the next opening's own height check then
  // starts a new page.
  doc_.setY((doc_.pageNo() == topPage ? std::max(doc_.y(), top) : doc_.y()) + 6);
}

void Report::surveyTotal() {
  // With one opening the totals above already say it, and a survey without prices has no total to
  // give.
  if (openings_ < 2 || hardwareSum_ + laborSum_ <= 0) return;
  std::vector<std::pair<std::string, int64_t>> rows;
  if (hardwareSum_ > 0) rows.emplace_back("Hardware", hardwareSum_);
  if (laborSum_ > 0) rows.emplace_back("Labor", laborSum_);
  rows.emplace_back("Survey total", hardwareSum_ + laborSum_);
  // The 8 covers the gap and the heading with some slack. Three rows need 24.8 mm, so from y =
  // 236.6 down the block moves to a new page as a whole.
  if (doc_.y() + 8 + 5.6 * static_cast<double>(rows.size()) > kBreak) doc_.addPage();
  doc_.setXY(kLeft, doc_.y() + 2);
  font("B", 7.5, kAccent);
  doc_.cell(kWidth, 4.2, text("SURVEY TOTAL - ALL OPENINGS"), pdf::Border::none(), pdf::Next::Below,
            pdf::Align::Right);
  doc_.setDrawColor(kRule.r, kRule.g, kRule.b);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    bool last = i + 1 == rows.size();
    pdf::Border border = last ? pdf::Border::sides("TB") : pdf::Border::none();
    doc_.setX(kLeft);
    font(last ? "B" : "", 9, kInk);
    // The widths 155.9 and 28 again make up kWidth.
    doc_.cell(155.9, 5.6, text(rows[i].first + " "), border, pdf::Next::Right, pdf::Align::Right);
    doc_.cell(28, 5.6, text(money(rows[i].second) + " "), border, pdf::Next::NextLine, pdf::Align::Right);
  }
}

// All data is loaded before the first page is added: letterhead prints the opening count, and the
// footer needs the company and customer names on each page.
Result<std::string> Report::build(std::string_view senderEmail, std::string_view logo) {
  surveyId_ = svS(&survey_, "id");
  customer_ = svCustomer(dir_, survey_);
  profile_ = company::companyInfo(dir_);
  company_ = company::companyName(profile_);
  recOn_ = svRecOn(survey_);
  const json::Value& openings = survey_.get("openings");
  if (openings.isArray())
    openings_ = static_cast<int>(std::count_if(openings.array().begin(), openings.array().end(),
                                               [](const json::Value& o) { return o.isObject(); }));

  doc_.setMargins(kLeft, kTop, 16);
  // The 18 mm at the bottom matches kBreak on Letter (279.4 - 18 = 261.4). The height checks rely
  // on the two agreeing.
  doc_.setAutoPageBreak(true, 18);
  doc_.setTitle(infoText("Door & lock survey - " + customer_.name));
  doc_.setAuthor(infoText(company_));
  // The footer keeps a pointer to this object, so the report must not be copied or moved once this
  // is set.
  doc_.setFooter([this] { footer(); });
  doc_.addPage();

  double a = letterhead(senderEmail, logo);
  doc_.setDrawColor(kNavy.r, kNavy.g, kNavy.b);
  doc_.setLineWidth(0.6);
  doc_.line(kLeft, a + 5, kLeft + kWidth, a + 5);
  customerAndSurvey(a + 9);

  std::string notes = svS(&survey_, "custNotes");
  if (!notes.empty()) {
    doc_.setX(kLeft);
    font("B", 8, kGrey110);
    doc_.cell(kWidth, 4, text("NOTES"), pdf::Border::none(), pdf::Next::NextLine);
    font("", 10, kInk);
    doc_.multiCell(kWidth, 5, text(notes));
    doc_.ln(2);
  }
  plans();
  if (openings.isArray()) {
    int number = 0;
    // Entries that aren't objects are skipped without using up a number, so the numbering has no
    // gaps.
    for (const json::Value& o : openings.array())
      if (o.isObject()) opening(o, ++number);
  }
  // Has to come after the openings, which fill the sums it prints.
  surveyTotal();
  return doc_.output();
}

}  // namespace

Result<std::string> buildSurveyPDF(const std::string& dataDir, const json::Value& survey,
                                   std::string_view senderEmail, std::string_view logo) {
  // A fresh Report for each call keeps sums and pages from carrying over, and it doesn't outlive
  // the arguments it refers to.
  Report r(dataDir, survey);
  return r.build(senderEmail, logo);
}

}  // namespace tessary::surveyreport
