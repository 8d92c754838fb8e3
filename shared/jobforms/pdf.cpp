/*
 * Lays out a maintenance report from top to bottom on Letter pages, in millimetres, and returns
 * the PDF's bytes; helpers make its dates, its file name and the HTTP answer. buildMaintPDF sets
 * margins, title and footer before the first page, then draws through Page. The document's cursor
 * is shared state: below the letterhead each section starts from the y the one before it left, so
 * the drawing calls have to stay in page order. Text from records goes through T before it is
 * drawn.
 */
#include "shared/jobforms/pdf.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "shared/company/company.h"
#include "shared/company/pdfblock.h"
#include "shared/core/utf8.h"
#include "shared/pdf/document.h"
#include "shared/pdftext/pdftext.h"

namespace tessary::jobforms {
namespace {

using pdf::Align;
using pdf::Next;

// The body runs from x 16 to 16 + 184 = 200. The margins and ruled lines below repeat 16 and 200
// as plain numbers, so a change here has to be made there too.
constexpr double kLeft = 16, kWidth = 184;
const char* kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string T(std::string_view s) { return pdftext::pdfText(s); }

bool blank(std::string_view s) { return text::trimSpace(s).empty(); }

struct Field {
  std::string label, value;
};

struct Page {
  pdf::Document& d;

  // Leaves the cursor under the value, however many lines it wrapped to, and fieldRow reads d.y()
  // for that. The left margin is x only while the value is written; it is put back so later text
  // starts at the page's own margin.
  void fieldBox(double x, double y, double w, const Field& f) {
    d.setXY(x, y);
    d.setFont("Helvetica", "", 8);
    d.setTextColor(110, 110, 110);
    d.cell(w, 4, T(f.label), {}, Next::Below);
    d.setX(x);
    d.setFont("Helvetica", "", 10.5);
    d.setTextColor(20, 20, 20);
    double save = d.leftMargin();
    d.setLeftMargin(x);
    d.multiCell(w, 5.2, T(f.value));
    d.setLeftMargin(save);
  }

  // Only the fields with a value; a lone field of a two-column row takes the full width.
  void fieldRow(int n, double gap, const std::vector<Field>& all) {
    // Blank fields are dropped before the columns are dealt out, so later ones move up: with no
    // manufacturer, the lock type takes the first column and, being alone, the full width.
    std::vector<Field> shown;
    for (const Field& f : all)
      if (!blank(f.value)) shown.push_back(f);
    // Two columns with a gap of 8 are (184 - 8) / 2 = 88 wide, the second starting at 16 + 96 =
    // 112.
    double colW = (kWidth - (n - 1) * gap) / n;
    for (std::size_t at = 0; at < shown.size(); at += static_cast<std::size_t>(n)) {
      // Every box in the row starts at top, and low keeps the deepest end, so the next row clears
      // the tallest wrapped value.
      double top = d.y(), low = top;
      std::size_t inRow = std::min(shown.size() - at, static_cast<std::size_t>(n));
      for (std::size_t k = 0; k < inRow; ++k) {
        double w = (n == 2 && inRow == 1) ? kWidth : colW;
        fieldBox(kLeft + static_cast<double>(k) * (colW + gap), top, w, shown[at + k]);
        low = std::max(low, d.y());
      }
      d.setY(low + 1.5);
    }
  }

  // The line width is set on each call because a ticked box leaves it at 0.5 for the cross.
  void box(double x, double y, bool ticked) {
    d.setDrawColor(60, 60, 60);
    d.setLineWidth(0.3);
    d.rect(x, y, 3.6, 3.6, pdf::Paint::Draw);
    if (ticked) {
      d.setLineWidth(0.5);
      d.line(x + 0.6, y + 0.6, x + 3, y + 3);
      d.line(x + 3, y + 0.6, x + 0.6, y + 3);
    }
  }

  // An empty value draws nothing and leaves y alone, so the next line closes the gap. The two
  // cells, 42 + 38 from x 120, end at 200 with the ruled lines.
  void labelLine(double& y, std::string_view label, std::string_view value) {
    if (value.empty()) return;
    d.setXY(120, y);
    d.setFont("Helvetica", "", 9);
    d.setTextColor(110, 110, 110);
    d.cell(42, 5.2, T(label), {}, Next::Right, Align::Right);
    d.setFont("Helvetica", "B", 10);
    d.setTextColor(30, 30, 30);
    d.cell(38, 5.2, T(value), {}, Next::Right, Align::Right);
    y += 5.2;
  }
};

std::string cityLine(const json::Value* a) {
  std::string cs = pdftext::pStr(a, "city") + ", " + pdftext::pStr(a, "state");
  // Cuts the separator a missing part leaves at either end: no city and state "TX" gives ", TX",
  // then "TX". With both missing only ", " is there, b is npos, and the line is just the zip.
  std::size_t b = cs.find_first_not_of(", "), e = cs.find_last_not_of(", ");
  cs = b == std::string::npos ? "" : cs.substr(b, e - b + 1);
  return std::string(text::trimSpace(cs + " " + pdftext::pStr(a, "zip")));
}

}  // namespace

std::string maintShortDay(std::string_view ymd) {
  int y = 0, m = 0, day = 0;
  // sscanf needs a terminated string, which a string_view doesn't promise.
  std::string s(ymd);
  // Length and dashes are checked first because sscanf alone would also take "2026-3-5". The month
  // range keeps m - 1 inside kShortMonths.
  if (s.size() == 10 && s[4] == '-' && s[7] == '-' && std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &m, &day) == 3 &&
      m >= 1 && m <= 12 && day >= 1 && day <= 31)
    return std::string(kShortMonths[m - 1]) + " " + std::to_string(day) + ", " + std::to_string(y);
  return "";
}

std::string maintWorkDate(std::string_view invoiceDate, std::string_view fallback) {
  std::string d = pdftext::pDate(invoiceDate, false);
  if (d.empty()) d = maintShortDay(invoiceDate);
  return d.empty() ? std::string(fallback) : d;
}

std::string maintPDFName(const MaintReport& r) {
  // Trimmed so that a report with neither number is "Maintenance Report.pdf", without a space
  // before the dot.
  std::string name(text::trimSpace("Maintenance Report " + (r.invoiceNo.empty() ? r.orderNo : r.invoiceNo)));
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative there, count
  // as below 32 and turn into "_".
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
      c = '_';
  return name + ".pdf";
}

// The name goes between the quotes as it is, so pass one from maintPDFName, which has replaced
// quotes, backslashes and line breaks.
void answerPDF(web::ResponseWriter& w, const web::Request& r, const std::string& name, const std::string& bytes) {
  w.header().set("Content-Type", "application/pdf");
  w.header().set("Content-Disposition",
                 std::string(r.query("download") == "1" ? "attachment" : "inline") + "; filename=\"" + name + "\"");
  w.writeHeader(200);
  (void)w.write(bytes);
}

// Locks, notes and technician come from r, but customer, site and invoice come from info, not from
// the copies r holds. The work date falls back to the day r was last updated.
Result<std::string> buildMaintPDF(const std::string& dataDir, const MaintReport& r, const json::Value& order,
                                  const std::optional<json::Value>& system, const json::Value& info,
                                  std::string_view logo) {
  json::Value profile = company::companyInfo(dataDir);
  std::string shop = company::companyName(profile);
  pdf::Document d(pdf::Orientation::Portrait, pdf::Unit::Mm, pdf::kLetter);
  d.setMargins(16, 14, 16);
  d.setAutoPageBreak(true, 18);
  d.setTitle(pdftext::plainMarks("Maintenance Report " + r.orderNo));
  d.setAuthor(pdftext::plainMarks(shop));
  // Runs for each page, so pageNo() is that page's own number. It holds references to d, shop and
  // r, which have to live until output() has returned.
  d.setFooter([&] {
    d.setXY(16, -13);
    d.setFont("Helvetica", "", 8);
    d.setTextColor(130, 130, 130);
    d.cell(0, 5, T(shop + "  -  Maintenance Report  -  work order " + r.orderNo + "  -  page " +
                   std::to_string(d.pageNo())),
           {}, Next::Right, Align::Center);
  });
  Page p{d};
  d.addPage();
  const double top = 14;
  double companyEnd = company::pdfCompanyBlock(d, 16, top, logo, shop, company::companyLinesFor(profile, info), T);
  d.setXY(120, top);
  d.setFont("Helvetica", "B", 17);
  d.setTextColor(19, 35, 58);
  d.cell(80, 9, "MAINTENANCE REPORT", {}, Next::Right, Align::Right);
  double y = top + 9;
  std::string workDate = maintWorkDate(info.memberText("invoiceDate"), pdftext::pDate(r.updated, false));
  std::string invNo = info.memberText("invoiceNo");
  // labelLine would skip an empty number, so a text stands in for it and the line stays on the
  // report.
  p.labelLine(y, "Invoice #", invNo.empty() ? "not made yet" : invNo);
  p.labelLine(y, "Date repaired / inspected", workDate);
  p.labelLine(y, "Work order #", r.orderNo);
  p.labelLine(y, "PO / job #", pdftext::pStr(&order, "po"));
  // The rule goes under the lower of the two header columns and no higher than 14 + 30 + 5 = 49.
  // Four label lines end at 23 + 4 * 5.2 = 43.8, still above 44, so only a long company block
  // moves it down.
  double rule = std::max({companyEnd, y, top + 30}) + 5;
  d.setDrawColor(19, 35, 58);
  d.setLineWidth(0.6);
  d.line(16, rule, 200, rule);

  d.setXY(16, rule + 4);
  d.setFont("Helvetica", "B", 8);
  d.setTextColor(110, 110, 110);
  d.cell(kWidth, 4, "CUSTOMER", {}, Next::Below);
  d.setFont("Helvetica", "B", 12);
  d.setTextColor(20, 20, 20);
  d.multiCell(kWidth, 6, T(info.memberText("customer")));
  // With a system the address is its signature card's contact; without one it is the order's cust,
  // and then addr2 is left out.
  const json::Value* addr = system ? system->get("sigCard").find("contact") : order.find("cust");
  std::vector<std::string> lines{info.memberText("site"), pdftext::pStr(addr, "addr1"),
                                 system ? pdftext::pStr(addr, "addr2") : "", cityLine(addr)};
  d.setFont("Helvetica", "", 10);
  for (const std::string& l : lines)
    if (!blank(l)) d.multiCell(kWidth, 5, T(l));
  d.setY(d.y() + 3);

  static const char* kClasses[] = {"One", "Two", "Three", "Four", "Five", "Six"};
  for (std::size_t i = 0; i < r.items.size(); ++i) {
    const MaintItem& it = r.items[i];
    // A Letter page is 279.4 high and breaks 18 from the bottom, at 261.4. Starting a lock no
    // lower than 230 leaves about 31 for its heading and first rows.
    if (d.y() > 230) d.addPage();
    d.setXY(16, d.y() + 2);
    d.setFillColor(234, 240, 246);
    d.setFont("Helvetica", "B", 10.5);
    d.setTextColor(19, 35, 58);
    d.cell(kWidth, 7, r.items.size() == 1 ? "  Lock" : "  Lock " + std::to_string(i + 1), {}, Next::Below,
           Align::Left, true);
    d.setY(d.y() + 1.5);
    p.fieldRow(2, 8, {{"Lock manufacturer", it.mfr}, {"Lock type", it.type}});
    p.fieldRow(2, 8, {{"Serial number", it.serial}, {"Location", it.location}});
    d.setY(d.y() + 0.5);
    if (it.kind == "container" || it.kind == "door") {
      double ky = d.y();
      d.setFont("Helvetica", "", 10);
      d.setTextColor(20, 20, 20);
      // 0.7 centres the 3.6 box in the 5 high text line.
      p.box(16, ky + 0.7, it.kind == "container");
      d.setXY(21, ky);
      d.cell(42, 5, "Security container");
      p.box(66, ky + 0.7, it.kind == "door");
      d.setXY(71, ky);
      d.cell(20, 5, "Door");
      d.setY(ky + 5);
      if (it.kind == "container" && !it.cls.empty()) {
        double cy = d.y() + 1;
        d.setXY(16, cy);
        d.setFont("Helvetica", "", 8);
        d.setTextColor(110, 110, 110);
        d.cell(28, 5, "Container class");
        d.setFont("Helvetica", "", 10);
        d.setTextColor(20, 20, 20);
        // Class "1" to "6" ticks its box; any other text leaves all six empty. The boxes stand 24
        // apart from x 44, the last at 164, and its label ends at 186, inside the body.
        for (int k = 0; k < 6; ++k) {
          double x = 44 + 24 * k;
          p.box(x, cy + 0.7, it.cls == std::to_string(k + 1));
          d.setXY(x + 5, cy);
          d.cell(17, 5, kClasses[k]);
        }
        d.setY(cy + 6);
      }
      d.setY(d.y() + 2);
    }
    p.fieldRow(1, 0, {{"Operating problems", it.problems}});
    p.fieldRow(1, 0, {{"Type of maintenance", it.maint}});
    d.setY(d.y() + 1.5);
  }
  if (!blank(r.notes)) {
    d.setX(16);
    d.setFont("Helvetica", "", 8);
    d.setTextColor(110, 110, 110);
    d.cell(kWidth, 4, "Notes", {}, Next::Below);
    d.setFont("Helvetica", "", 10.5);
    d.setTextColor(20, 20, 20);
    d.multiCell(kWidth, 5.2, T(r.notes));
    d.setY(d.y() + 3);
  }
  // The sign-off takes 26.4 when no value wraps, and starting no lower than 225 leaves 36.4 before
  // the page break, so its rule, names and date stay together.
  if (d.y() > 225) d.addPage();
  double sy = d.y() + 2;
  d.setDrawColor(19, 35, 58);
  d.setLineWidth(0.4);
  d.line(16, sy, 200, sy);
  d.setY(sy + 3);
  p.fieldRow(3, 6, {{"Date repaired / inspected", workDate}, {"Technician name", r.tech}, {"GSA Technician #", r.gsa}});
  p.fieldRow(1, 0, {{"Organization name", r.org}});
  return d.output();
}

}  // namespace tessary::jobforms
