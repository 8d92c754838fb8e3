// The statement cover and the merge of PDFs into one Letter document.

#include <stdexcept>

#include "shared/company/company.h"
#include "shared/company/pdfblock.h"
#include "shared/core/utf8.h"
#include "shared/invoicepdf/atts.h"
#include "shared/pdf/document.h"
#include "shared/pdftext/pdftext.h"
#include "shared/receivables/statement.h"

namespace tessary::receivables {
namespace {

// Page measures in millimetres, tied to each other: kLeft + kWidth is kRight (16 + 184 = 200), and
// kFactX leaves room for two cells of 40 that also end at 200. A change to one means changing the
// rest with it.
constexpr double kLeft = 16, kTop = 14, kRight = 200, kWidth = 184, kFactX = 120, kRowLimit = 255;

struct Rgb {
  int r, g, b;
};
constexpr Rgb kNavy{19, 35, 58}, kInk{20, 20, 20}, kDark{30, 30, 30}, kGrey90{90, 90, 90}, kGrey110{110, 110, 110},
    kFooter{130, 130, 130}, kRowRule{220, 220, 220}, kRed{180, 35, 24}, kWhite{255, 255, 255};

// Text that comes from records goes through here before it is drawn; the document's title and
// author take plainMarks instead.
std::string t(std::string_view utf8) { return pdftext::pdfText(utf8); }
std::string money(int64_t cents) { return pdftext::pMoney(static_cast<double>(cents)); }

// Who the statement is addressed to. address points into the key system or the order passed to
// billTo and owns nothing, so that record has to outlive this.
struct BillTo {
  std::string name, site, attention;
  const json::Value* address = nullptr;
  std::string workAt;
};

// Picks the addressee from the first row alone. With no key system the address is the order's own
// cust; a third party is used only when the row names one and the system has a billTo object;
// otherwise the signature card's contact gives both the name after "Attn:" and the address.
BillTo billTo(const ArRow& first, const json::Value& sys, const json::Value& order) {
  BillTo b;
  auto attn = [](const std::string& name) { return name.empty() ? std::string() : "Attn: " + name; };
  if (!sys.isObject()) {
    b = {first.customer, first.site, attn(order["cust"]["contact"].str()), &order["cust"], ""};
  } else if (!first.billTo.empty() && sys["billTo"].isObject()) {
    b = {first.billTo, "", attn(sys["billTo"]["attn"].str()), &sys["billTo"], ""};
  } else {
    const json::Value& contact = sys["sigCard"]["contact"];
    b = {first.customer, first.site, attn(contact["name"].str()), &contact, ""};
  }
  // When someone else pays, the place of the work is still named: customer "Oak School" with site
  // "Gym" gives "For work at: Oak School - Gym", and without a site the dash goes too.
  if (!first.billTo.empty()) b.workAt = "For work at: " + first.customer + (first.site.empty() ? "" : " - " + first.site);
  return b;
}

// Draws one cover, once: draw() lays out the page from top to bottom through a single document
// whose position, font and colours carry over from step to step. It keeps a reference to the
// caller's rows, which must live until draw() returns.
class Cover {
 public:
  Cover(const std::vector<ArRow>& rows, std::string_view asOf, const json::Value& profile)
      : rows_(rows), asOf_(asOf), company_(company::companyName(profile)) {}
  Result<std::string> draw(const json::Value& sys, const json::Value& order, std::string_view logo,
                           const json::Value& profile);

 private:
  // Font and text colour stay in force until the next call, so they are set together and no text
  // takes over the colour of what was drawn before it.
  void font(std::string_view style, double size, Rgb c) {
    doc_.setFont("Helvetica", style, size);
    doc_.setTextColor(c.r, c.g, c.b);
  }
  void navyRule(double x1, double x2, double y) {
    doc_.setDrawColor(kNavy.r, kNavy.g, kNavy.b);
    doc_.setLineWidth(0.6);
    doc_.line(x1, y, x2, y);
  }
  // One label and value pair, both right-aligned, ending at 160 and 200. Setting x first means the
  // pair doesn't depend on where the previous cell left off.
  void summary(std::string_view label, const std::string& value, Rgb valueColour) {
    doc_.setX(kFactX);
    font("", 9, kGrey110);
    doc_.cell(40, 5.2, t(label), {}, pdf::Next::Right, pdf::Align::Right);
    font("B", 10, valueColour);
    doc_.cell(40, 5.2, t(value), {}, pdf::Next::NextLine, pdf::Align::Right);
  }
  void header();
  void row(const ArRow& r);

  const std::vector<ArRow>& rows_;
  std::string asOf_, company_;
  pdf::Document doc_{pdf::Orientation::Portrait, pdf::Unit::Mm, pdf::kLetter};
};

// Column widths shared by header() and row(); they add up to kWidth (28 + 30 + 30 + 34 + 30 + 32 =
// 184), which keeps the last column flush with the rules.
constexpr double kCols[] = {28, 30, 30, 34, 30, 32};

void Cover::header() {
  doc_.setX(kLeft);
  doc_.setFillColor(kNavy.r, kNavy.g, kNavy.b);
  font("B", 9, kWhite);
  const char* names[] = {"Invoice #", "Date", "Work order #", "Terms", "Due", "Owed"};
  for (int i = 0; i < 6; ++i)
    doc_.cell(kCols[i], 7, names[i], {}, i == 5 ? pdf::Next::NextLine : pdf::Next::Right,
              i == 5 ? pdf::Align::Right : pdf::Align::Left, true);
  doc_.setDrawColor(kRowRule.r, kRowRule.g, kRowRule.b);
  doc_.setLineWidth(0.2);
}

void Cover::row(const ArRow& r) {
  // Breaks the page by hand so that the column heads are repeated, which the automatic break
  // wouldn't do. A row starting at 248 still fits (248 + 7 = 255); one starting at 249 moves to a
  // new page.
  if (doc_.y() + 7 > kRowLimit) {
    doc_.addPage();
    header();
  }
  doc_.setX(kLeft);
  // Has to come after the break above, because header() leaves the font bold and white.
  font("", 10, kDark);
  doc_.cell(kCols[0], 7, t(r.invoiceNo));
  doc_.cell(kCols[1], 7, t(arShortDate(r.date)));
  doc_.cell(kCols[2], 7, t(r.orderNo));
  doc_.cell(kCols[3], 7, t(r.terms));
  if (r.pastDue) {
    font("B", 10, kRed);
    doc_.cell(kCols[4], 7, "Past due");
  } else {
    doc_.cell(kCols[4], 7, t(r.termsDays > 0 ? arShortDate(r.due) : "On receipt"));
  }
  // A partly paid invoice shows both amounts: a balance of 4000 cents on a total of 10000 prints
  // the two joined by "of", one point smaller to fit the column.
  bool part = r.balance != r.total;
  font("B", part ? 9 : 10, kDark);
  doc_.cell(kCols[5], 7, t(part ? money(r.balance) + " of " + money(r.total) : money(r.balance)), {},
            pdf::Next::NextLine, pdf::Align::Right);
  doc_.setDrawColor(kRowRule.r, kRowRule.g, kRowRule.b);
  doc_.setLineWidth(0.2);
  doc_.line(kLeft, doc_.y(), kRight, doc_.y());
}

Result<std::string> Cover::draw(const json::Value& sys, const json::Value& order, std::string_view logo,
                                const json::Value& profile) {
  doc_.setMargins(kLeft, kTop, kLeft);
  doc_.setAutoPageBreak(true, 18);
  doc_.setTitle(pdftext::plainMarks("Open invoices - " + rows_.front().customer));
  doc_.setAuthor(pdftext::plainMarks(company_));
  // Set before the first page is added so that page has it too. The callback holds this, so the
  // Cover must stay in place until output() has run.
  doc_.setFooter([this] {
    // 13 mm from the bottom edge lies inside the 18 mm kept free by the page break and below
    // kRowLimit, so rows can't run into the footer.
    doc_.setXY(kLeft, doc_.pageHeight() - 13);
    font("", 8, kFooter);
    doc_.cell(0, 5, t(company_ + "  -  Statement of open invoices"), {}, pdf::Next::Right, pdf::Align::Center);
  });
  doc_.addPage();

  double companyEnd = company::pdfCompanyBlock(doc_, kLeft, kTop, logo, company_,
                                               company::companyLinesFor(profile, order), t);
  // Whole cents, so the sums are exact. Past due is a part of owed, not an addition to it:
  // balances of 5000 and 2500 with the second past due give 7500 and 2500.
  int64_t owed = 0, pastDue = 0;
  for (const ArRow& r : rows_) {
    owed += r.balance;
    if (r.pastDue) pastDue += r.balance;
  }
  doc_.setXY(kFactX, kTop);
  font("B", 22, kNavy);
  doc_.cell(80, 10, "STATEMENT", {}, pdf::Next::NextLine, pdf::Align::Right);
  summary("As of", arLongDate(asOf_), kDark);
  summary("Open invoices", std::to_string(rows_.size()), kDark);
  summary("Total owed", money(owed), kDark);
  if (pastDue > 0) summary("Past due", money(pastDue), kRed);

  // The rule goes below whichever column reaches lower, and never above 50. With a short company
  // block, three summary lines end at 39.6, so 44 + 6 = 50 counts; the past due line ends at 44.8
  // and moves the rule to 50.8.
  double y = std::max({doc_.y(), companyEnd, kTop + 30}) + 6;
  navyRule(kLeft, kRight, y);

  BillTo b = billTo(rows_.front(), sys, order);
  doc_.setXY(kLeft, y + 4);
  font("B", 8, kGrey110);
  doc_.cell(kWidth, 4, "BILL TO", {}, pdf::Next::Below);
  doc_.setX(kLeft);
  font("B", 12, kInk);
  doc_.multiCell(kWidth, 6, t(b.name));
  font("", 10, kInk);
  // One branch is a temporary, so the expression yields a value of its own, which the reference
  // keeps alive to the end of the function.
  const json::Value& a = b.address != nullptr ? *b.address : json::Value();
  for (const std::string& line :
       {b.site, b.attention, a["addr1"].str(), a["addr2"].str(), arCityLine(a)}) {
    // Blank parts are skipped so the address closes up instead of leaving gaps.
    if (text::trimSpace(line).empty()) continue;
    doc_.setX(kLeft);
    doc_.multiCell(kWidth, 5, t(line));
  }
  if (!b.workAt.empty()) {
    doc_.setX(kLeft);
    font("", 9, kGrey110);
    doc_.multiCell(kWidth, 5, t(b.workAt));
  }

  doc_.setY(doc_.y() + 6);
  header();
  for (const ArRow& r : rows_) row(r);

  y = doc_.y() + 3;
  navyRule(kFactX, kRight, y);
  doc_.setXY(kFactX, y + 1.5);
  font("B", 12, kInk);
  doc_.cell(40, 8, "Total owed", {}, pdf::Next::Right, pdf::Align::Right);
  doc_.cell(40, 8, t(money(owed)), {}, pdf::Next::NextLine, pdf::Align::Right);
  if (pastDue > 0) {
    doc_.setX(kFactX);
    font("B", 10, kRed);
    doc_.cell(40, 6, "Past due", {}, pdf::Next::Right, pdf::Align::Right);
    doc_.cell(40, 6, t(money(pastDue)), {}, pdf::Next::NextLine, pdf::Align::Right);
  }
  doc_.setXY(kLeft, doc_.y() + 8);
  font("I", 9.5, kGrey90);
  std::string close = rows_.size() == 1 ? "The invoice follows on the next page."
                                        : "Each invoice listed above follows on the next pages.";
  doc_.multiCell(kWidth, 5, t(close + " Please include the invoice #s with your payment. Thank you for your business."));
  return doc_.output();
}

}  // namespace

Result<std::string> arStatementCover(const std::vector<ArRow>& rows, std::string_view asOf, const json::Value& sys,
                                     const json::Value& order, std::string_view logo, const json::Value& profile) {
  // draw() reads rows_.front() for the title and the addressee, so an empty list has to stop here.
  if (rows.empty()) return std::unexpected(Error::msg("no open invoices"));
  Cover c(rows, asOf, profile);
  return c.draw(sys, order, logo, profile);
}

Result<std::string> arMergePDFs(const std::vector<std::string>& docs, std::string_view title) {
  auto merged = invoicepdf::mergeLetterPDFs(docs, title);
  if (merged) return merged;
  // An unreadable PDF gets a plain sentence; other failures keep their own message in brackets.
  if (merged.error().is(ErrUnreadable)) return std::unexpected(Error::msg("an invoice PDF couldn't be read"));
  return std::unexpected(Error::msg("the invoices couldn't be put together (" + merged.error().message() + ")"));
}

}  // namespace tessary::receivables
