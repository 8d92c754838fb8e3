/*
 * Draws an invoice stored on a work order as a Letter PDF, from the letterhead down to the closing
 * line. buildInvoicePDF turns away an order without an invoice object, then a Drawing is made for
 * that one PDF and its draw() runs the steps in printing order. The steps share one document whose
 * cursor, font and colours carry over, so each starts where the one before it stopped and their
 * order matters. Amounts are printed as stored, with no sums worked out here. Whether the invoice
 * is paid or void is settled in the constructor and changes several steps: the facts, the stamp,
 * the pay button and the cancellation notice.
 */
#include <algorithm>
#include <optional>
#include <vector>

#include "shared/billto/billto.h"
#include "shared/company/company.h"
#include "shared/company/pdfblock.h"
#include "shared/core/base64.h"
#include "shared/core/utf8.h"
#include "shared/invoicepdf/invoicepdf.h"
#include "shared/paid/stamp.h"
#include "shared/pdf/document.h"
#include "shared/pdftext/pdftext.h"

namespace tessary::invoicepdf {
namespace {

using pdftext::pNum;
using pdftext::pStr;

// Page geometry in millimetres.
constexpr double kLeft = 16, kTop = 14, kRight = 200, kRowLimit = 259, kFactX = 130, kTotalsX = 120;

struct Rgb {
  int r, g, b;
};
constexpr Rgb kNavy{19, 35, 58}, kInk{20, 20, 20}, kDark{30, 30, 30}, kCompany{40, 40, 40},
    kGrey60{60, 60, 60}, kGrey110{110, 110, 110}, kFooter{130, 130, 130}, kRowRule{220, 220, 220},
    kRed{190, 30, 30}, kWhite{255, 255, 255};

// Categories in printing order; a line without one is labor.
constexpr std::string_view kCategories[] = {"labor", "part", "key", "service"};

// A member of another type, such as a string where an object belongs, counts as absent. The
// pointer leads into `v`, so it holds only while `v` lives and isn't changed.
const json::Value* objectOrNull(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m != nullptr && m->isObject() ? m : nullptr;
}

// A null object or an absent member counts as false, so callers can pass the customer pointer
// without a check.
bool isTrue(const json::Value* v, std::string_view key) {
  if (v == nullptr) return false;
  const json::Value* m = v->find(key);
  return m != nullptr && m->asBool();
}

std::string trimmed(const json::Value* v, std::string_view key) {
  return std::string(text::trimSpace(pStr(v, key)));
}

// The city line: "City, ST ZIP", "ST ZIP" without a city.
std::string cityLine(const json::Value* a) {
  std::string cs = pStr(a, "city");
  std::string st = pStr(a, "state");
  std::string joined = cs + ", " + st;
  // The set holds both comma and space, so a missing part takes its separator with it: no city and
  // "TX" joins to ", TX" and is cut to "TX". With neither, the join is all separators, `b` is
  // npos, and the last trim leaves just the ZIP.
  std::size_t b = joined.find_first_not_of(", ");
  std::size_t e = joined.find_last_not_of(", ");
  joined = b == std::string::npos ? "" : joined.substr(b, e - b + 1);
  return std::string(text::trimSpace(joined + " " + pStr(a, "zip")));
}

// The text a rate prints as: 0.0825 gives "8.25", 0.08 gives "8".
std::string ratePercent(double rate) { return pdftext::pQty(rate * 100); }

// One address column. `site` prints right under the name, and `attention` between the city line
// and the phone.
struct Party {
  std::string label, name, site, attention;
  json::Value address;  // an object with addr1, addr2, city, state, zip, phone, email
};

// Keeps references and pointers into the order and the customer, so both must outlive it. The
// profile is read only while constructing. Meant for one draw(): the document inside gathers pages
// and isn't reset.
class Drawing {
 public:
  // `inv_` is bound to the order's "invoice" member, which the caller must have checked to be an
  // object. A customer that isn't an object leaves `cust_` null, and parties() then reads the
  // order's own "cust" instead.
  Drawing(const json::Value& order, const json::Value& customer, const json::Value& profile, InvoiceLook look)
      : order_(order), inv_(order["invoice"]), cust_(customer.isObject() ? &customer : nullptr), look_(look) {
    company_ = company::companyName(profile);
    companyLines_ = company::companyLinesFor(profile, order);
    no_ = pStr(&inv_, "no");
    if (const json::Value* p = objectOrNull(order, "_paid")) paid_ = *p;
    // Unlike `paid_`, which is a copy, this points into the order.
    voided_ = objectOrNull(inv_, "void");
  }

  Result<std::string> draw(std::string_view logo);

 private:
  static std::string t(std::string_view utf8) { return pdftext::pdfText(utf8); }
  // Font and text colour stay set until the next call, so a step that follows another must set its
  // own before it writes.
  void font(std::string_view style, double size, Rgb c) {
    doc_.setFont("Helvetica", style, size);
    doc_.setTextColor(c.r, c.g, c.b);
  }
  void footer();
  double letterhead(std::string_view logo);
  void fact(std::string_view label, const std::string& value);
  double addressBlock(const Party& p, double x, double w, double top);
  void parties(double top);
  void tableHeader();
  void lines();
  void row(const json::Value& line);
  void totals();
  void payButton();
  void signature();
  void notes();
  void cancellation();

  const json::Value& order_;
  const json::Value& inv_;
  const json::Value* cust_;
  InvoiceLook look_;
  std::string company_, no_;
  std::vector<std::string> companyLines_;
  std::optional<json::Value> paid_;
  const json::Value* voided_ = nullptr;
  pdf::Document doc_{pdf::Orientation::Portrait, pdf::Unit::Mm, pdf::kLetter};
};

void Drawing::footer() {
  doc_.setXY(kLeft, 266.4);
  font("", 8, kFooter);
  doc_.cell(0, 5, t(company_ + "  -  Invoice " + no_ + "  -  page " + std::to_string(doc_.pageNo())), {},
            pdf::Next::Right, pdf::Align::Center);
}

// Logo, company block, title and facts; gives the y under the lowest of them.
double Drawing::letterhead(std::string_view logo) {
  double companyEnd = company::pdfCompanyBlock(doc_, kLeft, kTop, logo, company_, companyLines_, t);

  doc_.setXY(kFactX, kTop);
  font("B", 22, kNavy);
  doc_.cell(70, 10, "INVOICE", {}, pdf::Next::Below, pdf::Align::Right);
  if (voided_ != nullptr) {
    doc_.setX(kFactX);
    font("B", 14, kRed);
    doc_.cell(70, 7, "VOID - CANCELLED", {}, pdf::Next::Below, pdf::Align::Right);
  }
  fact("Invoice #", no_);
  fact("Date", pdftext::pDate(pStr(&inv_, "date"), false));
  std::string orderNo = pStr(&order_, "no");
  // Left out when the invoice carries the same number as its work order.
  if (!pdftext::invSameNo(no_, orderNo)) fact("Work order #", orderNo);
  if (const json::Value* edited = objectOrNull(inv_, "edited"))
    fact("Revised", pdftext::pDate(pStr(edited, "at"), false));
  fact("PO / job #", pStr(&order_, "po"));
  fact("Technician", pStr(&inv_, "tech"));
  if (cust_ != nullptr) {
    fact("Terms", std::string(billto::termsOf(*cust_).label));
    // A due date is shown only while money can still be owed: not on a void invoice, nor on one
    // with a payment record.
    if (voided_ == nullptr && !paid_) fact("Due", billto::termsDue(*cust_, pStr(&inv_, "date")));
  }
  // The facts on the right and the company block on the left grow separately, so the lower end
  // counts. The floor of 30 mm under the top margin keeps a short letterhead from pulling the rest
  // up.
  return std::max({doc_.y(), companyEnd, kTop + 30});
}

// An empty value draws nothing and leaves the cursor alone, so letterhead() can offer optional
// facts without gaps. Label and value take 30 + 40 mm, from 130 to the right edge at 200.
void Drawing::fact(std::string_view label, const std::string& value) {
  if (value.empty()) return;
  doc_.setX(kFactX);
  font("", 9, kGrey110);
  doc_.cell(30, 5.2, label, {}, pdf::Next::Right, pdf::Align::Right);
  font("B", 10, kDark);
  doc_.cell(40, 5.2, t(value), {}, pdf::Next::NextLine, pdf::Align::Right);
}

// Gives the y under its last line, so that parties() can compare two columns. Blank lines are
// skipped and leave no gap.
double Drawing::addressBlock(const Party& p, double x, double w, double top) {
  doc_.setXY(x, top);
  font("B", 8, kGrey110);
  doc_.cell(w, 4, p.label, {}, pdf::Next::Below);
  doc_.setX(x);
  font("B", 12, kInk);
  doc_.multiCell(w, 6, t(p.name));
  font("", 10, kInk);
  const json::Value* a = &p.address;
  for (const std::string& line : {p.site, pStr(a, "addr1"), pStr(a, "addr2"), cityLine(a), p.attention,
                                  pStr(a, "phone"), pStr(a, "email")}) {
    if (text::trimSpace(line).empty()) continue;
    doc_.setX(x);
    doc_.multiCell(w, 5, t(line));
  }
  return doc_.y();
}

void Drawing::parties(double top) {
  Party customer{.label = "BILL TO"};
  const json::Value* contact = nullptr;
  if (cust_ != nullptr) {
    customer.name = pStr(cust_, "customer");
    customer.site = pStr(cust_, "site");
    // With a customer, the address comes from the contact on its "sigCard". Without that contact
    // the column holds just the name and site.
    if (const json::Value* card = objectOrNull(*cust_, "sigCard")) contact = objectOrNull(*card, "contact");
    customer.address = contact != nullptr ? *contact : json::Value::newObject();
  } else {
    const json::Value* c = objectOrNull(order_, "cust");
    customer.name = pStr(c, "name");
    customer.site = pStr(c, "site");
    // The order's own customer is reshaped to the keys addressBlock() reads. Its "contact" becomes
    // "name", so the contact line below works the same for both sources.
    json::Value made = json::Value::newObject();
    made.set("name", pStr(c, "contact"));
    for (const char* k : {"addr1", "city", "state", "zip", "email"}) made.set(k, pStr(c, k));
    customer.address = std::move(made);
  }
  // Trimmed only to tell whether there is a name; the line itself prints the text as stored.
  std::string contactName = trimmed(&customer.address, "name");

  const json::Value* billTo = cust_ != nullptr ? objectOrNull(*cust_, "billTo") : nullptr;
  // Both the flag and a bill-to name that isn't blank are needed. Otherwise the customer is the
  // one billed and a single column is drawn.
  bool third = isTrue(cust_, "thirdParty") && !trimmed(billTo, "name").empty();
  double end = 0;
  if (third) {
    customer.label = "JOB SITE";
    if (!contactName.empty()) customer.attention = "Contact: " + pStr(&customer.address, "name");
    Party bt{.label = "BILL TO", .name = pStr(billTo, "name"), .address = *billTo};
    if (std::string attn = trimmed(billTo, "attn"); !attn.empty())
      bt.attention = "Attn: " + pStr(billTo, "attn");
    // Two columns of 87 mm cover 16 to 103 and 113 to 200. With a payment they shrink to 59,
    // covering 16 to 75 and 141 to 200, and the stamp goes at 108, the middle of the gap.
    double w = paid_ ? 59 : 87;
    // Each block sets its own start from `top`, so it doesn't matter which of the two is drawn
    // first.
    end = std::max(addressBlock(customer, kLeft, w, top), addressBlock(bt, kRight - w, w, top));
    if (paid_) {
      // Short addresses still leave 34 mm for the stamp, and the stamp's y is halfway down that
      // space: top 54 and end 80 give end 88 and y 71.
      end = std::max(end, top + 34);
      paid::paidStampPDF(doc_, pdftext::toWin1252, paid_, pNum(&inv_, "total"), 108, (end + top) / 2);
    }
  } else {
    if (!contactName.empty()) customer.attention = "Attn: " + pStr(&customer.address, "name");
    // The narrower 110 mm column ends at 126, which leaves the right side free for the stamp.
    end = addressBlock(customer, kLeft, paid_ ? 110 : 184, top);
    if (paid_) {
      end = std::max(end, top + 34);
      paid::paidStampPDF(doc_, pdftext::toWin1252, paid_, pNum(&inv_, "total"), 162, (end + top) / 2);
    }
  }
  // The cursor is wherever the last block or the stamp left it; the next step must start under the
  // lowest of them.
  doc_.setXY(kLeft, end);
}

// The widths 108 + 18 + 28 + 30 make 184 mm, the span from 16 to 200, and row() uses the same
// ones. It leaves the font bold and white, so what follows must set its own.
void Drawing::tableHeader() {
  doc_.setFillColor(kNavy.r, kNavy.g, kNavy.b);
  font("B", 9, kWhite);
  doc_.setX(kLeft);
  doc_.cell(108, 7, "Description", {}, pdf::Next::Right, pdf::Align::Left, true);
  doc_.cell(18, 7, "Qty", {}, pdf::Next::Right, pdf::Align::Right, true);
  doc_.cell(28, 7, "Price", {}, pdf::Next::Right, pdf::Align::Right, true);
  doc_.cell(30, 7, "Amount", {}, pdf::Next::NextLine, pdf::Align::Right, true);
}

void Drawing::lines() {
  const json::Value& all = inv_["lines"];
  if (!all.isArray()) return;
  // One line with a category is enough to group them all; with none, the lines print in stored
  // order.
  bool grouped = std::any_of(all.array().begin(), all.array().end(),
                             [](const json::Value& l) { return l.isObject() && !pStr(&l, "cat").empty(); });
  if (!grouped) {
    for (const json::Value& l : all.array())
      if (l.isObject()) row(l);
    return;
  }
  // Grouped: a line of a category the system doesn't write is not drawn (the stored totals stand).
  for (std::string_view cat : kCategories) {
    for (const json::Value& l : all.array()) {
      if (!l.isObject()) continue;
      std::string own = pStr(&l, "cat");
      // Stored order is kept inside a category. Lines stored as key, none, labor print as none,
      // labor, key, since a line without a category joins the first pass.
      if (own == cat || (own.empty() && cat == "labor")) row(l);
    }
  }
}

void Drawing::row(const json::Value& line) {
  std::string desc = pStr(&line, "text");
  if (std::string partNo = pStr(&line, "no"); !partNo.empty()) desc += "  (#" + partNo + ")";
  // Converted before it is measured, so the line count is taken on the text that gets printed.
  desc = t(desc);
  font("", 10, kDark);
  // Needs the font set just above, as the count depends on it. One line gives 5 + 2 = 7 mm, the
  // height of the number cells; three lines give 17.
  double h = std::max(7.0, doc_.lineCount(desc, 106) * 5.0 + 2);
  // The limit of 259 lies above the document's own break at 261.4, so a row that doesn't fit moves
  // whole to a new page under a repeated header, instead of leaving its numbers behind.
  if (doc_.y() + h > kRowLimit) {
    doc_.addPage();
    doc_.setXY(kLeft, kTop);
    tableHeader();
    // tableHeader() has just switched to bold white.
    font("", 10, kDark);
  }
  // The description moves the cursor down as it wraps. The saved corner puts the numbers level
  // with its first line, and the row then ends at y0 + h however many lines there were.
  double x0 = doc_.x(), y0 = doc_.y();
  doc_.multiCell(108, 5, desc);
  doc_.setXY(x0 + 108, y0);
  doc_.cell(18, 7, t(pdftext::pQty(pNum(&line, "qty"))), {}, pdf::Next::Right, pdf::Align::Right);
  doc_.cell(28, 7, t(pdftext::pMoney(pNum(&line, "price"))), {}, pdf::Next::Right, pdf::Align::Right);
  doc_.cell(30, 7, t(pdftext::pMoney(pNum(&line, "amount"))), {}, pdf::Next::Right, pdf::Align::Right);
  doc_.setXY(x0, y0 + h);
  // Uses the thin grey pen that draw() sets before lines().
  doc_.line(kLeft, y0 + h, kRight, y0 + h);
}

void Drawing::totals() {
  doc_.setY(doc_.y() + 3);
  auto totalRow = [&](const std::string& label, const std::string& value) {
    doc_.setX(kTotalsX);
    doc_.cell(50, 6.5, t(label), {}, pdf::Next::Right, pdf::Align::Right);
    doc_.cell(30, 6.5, t(value), {}, pdf::Next::NextLine, pdf::Align::Right);
  };
  font("", 10, kDark);
  totalRow("Subtotal", pdftext::pMoney(pNum(&inv_, "subtotal")));
  // A taxable invoice wins over the exempt mark. The other two cases print a fixed $0.00 and
  // ignore any stored tax.
  if (isTrue(&inv_, "taxable")) {
    totalRow("Sales tax " + ratePercent(pNum(&inv_, "taxRate")) + "%", pdftext::pMoney(pNum(&inv_, "tax")));
  } else if (isTrue(&inv_, "taxExempt")) {
    totalRow("Sales tax (tax exempt)", "$0.00");
  } else {
    totalRow("Sales tax", "$0.00");
  }
  // Changes the pen that the row rules use, so totals() has to come after lines().
  doc_.setDrawColor(kNavy.r, kNavy.g, kNavy.b);
  doc_.setLineWidth(0.5);
  doc_.line(kTotalsX, doc_.y() + 0.5, kRight, doc_.y() + 0.5);
  doc_.setY(doc_.y() + 1.5);
  font("B", 12, kDark);
  totalRow("Total", pdftext::pMoney(pNum(&inv_, "total")));
}

// Nothing is drawn without a pay link, or when the invoice is paid or void. The button and the
// address printed under it both carry the link.
void Drawing::payButton() {
  std::string url = pStr(&order_, "_payUrl");
  if (url.empty() || paid_ || voided_ != nullptr) return;
  doc_.setY(doc_.y() + 3);
  doc_.setX(kTotalsX);
  doc_.setFillColor(kNavy.r, kNavy.g, kNavy.b);
  font("B", 11, kWhite);
  doc_.cell(80, 8, "PAY ONLINE BY CARD", {}, pdf::Next::NextLine, pdf::Align::Center, true, url);
  doc_.setX(kTotalsX);
  font("", 8, kNavy);
  doc_.cell(80, 4.5, t(url), {}, pdf::Next::NextLine, pdf::Align::Center, false, url);
  doc_.setX(kTotalsX);
  font("", 8, kGrey110);
  doc_.cell(80, 4, "Secure online checkout", {}, pdf::Next::NextLine, pdf::Align::Center);
}

void Drawing::signature() {
  const json::Value* sig = objectOrNull(inv_, "signature");
  if (sig == nullptr) return;
  std::string_view image = (*sig)["image"].str();
  constexpr std::string_view kPrefix = "data:image/png;base64,";
  // The data URL prefix is optional; bare base64 is taken as well.
  if (image.starts_with(kPrefix)) image.remove_prefix(kPrefix.size());
  auto png = codec::base64Decode(image);
  // Data that doesn't decode, or is this short, leaves out the whole block, caption and name line
  // included.
  if (!png || png->size() <= 8) return;
  // Starts a new page unless 40 mm are free above the row limit, that is when the cursor is below
  // 219, to keep the caption with its picture.
  if (doc_.y() + 40 > kRowLimit) doc_.addPage();
  doc_.setY(doc_.y() + 6);
  font("", 8, kGrey110);
  doc_.cell(0, 4, "CUSTOMER SIGNATURE", {}, pdf::Next::NextLine);
  double y0 = doc_.y();
  if (auto size = doc_.registerImage("signature", *png, "PNG")) {
    // Fixed at 85 mm wide with the height in proportion: 600 by 150 pixels gives 21.25 mm. The
    // floor of 1 avoids dividing by a zero width.
    double h = 85.0 * size->height / std::max(size->width, 1);
    doc_.image("signature", kLeft, y0, 85, h);
    doc_.setY(y0 + h + 1);
  } else {
    // A picture the document can't take costs only the picture: its error is dropped so that it
    // doesn't stay on the document, and the name line still prints.
    doc_.clearError();
  }
  std::string name = pStr(sig, "name");
  font("", 9, kCompany);
  doc_.cell(0, 5,
            t((name.empty() ? "Customer" : name) + "  -  signed " + pdftext::pDate(pStr(sig, "at"), true)),
            {}, pdf::Next::NextLine);
}

void Drawing::notes() {
  std::string text(text::trimSpace(pStr(&inv_, "notes")));
  // Skipped when the look turns notes off or the text is blank.
  if (!look_.notes || text.empty()) return;
  doc_.setY(doc_.y() + 5);
  font("B", 10, kCompany);
  doc_.cell(0, 5, "Notes", {}, pdf::Next::NextLine);
  font("", 10, kCompany);
  doc_.multiCell(0, 5, t(text));
}

void Drawing::cancellation() {
  if (voided_ == nullptr) return;
  doc_.setY(doc_.y() + 6);
  font("B", 11, kRed);
  std::string notice = "This invoice was cancelled " + pdftext::pDate(pStr(voided_, "at"), false);
  // With a reason the sentence reads "cancelled <date> - entered twice. No payment is due on it.";
  // without one the dash is left out too.
  if (std::string reason = pStr(voided_, "reason"); !reason.empty()) notice += " - " + reason;
  doc_.multiCell(0, 5.5, t(notice + ". No payment is due on it."));
}

Result<std::string> Drawing::draw(std::string_view logo) {
  // The right margin equals the left, so cells of width 0 run to about 200 mm, in line with the
  // rules and the table.
  doc_.setMargins(kLeft, kTop, kLeft);
  doc_.setAutoPageBreak(true, 18);
  doc_.setTitle(pdftext::plainMarks("Invoice " + no_));
  doc_.setAuthor(pdftext::plainMarks(company_));
  // Margins, page break and footer are set before the first page is added, so they hold from page
  // one. The callback keeps `this`, which is fine as the document is a member and goes when the
  // Drawing does.
  doc_.setFooter([this] { footer(); });
  doc_.addPage();

  double y = letterhead(logo);
  doc_.setDrawColor(kNavy.r, kNavy.g, kNavy.b);
  doc_.setLineWidth(0.6);
  doc_.line(kLeft, y + 6, kRight, y + 6);
  parties(y + 10);

  if (std::string type = pStr(&order_, "type"); !type.empty()) {
    doc_.setY(doc_.y() + 1);
    font("", 9, kGrey110);
    doc_.cell(0, 5, t("Service: " + type), {}, pdf::Next::NextLine);
  }
  doc_.setY(doc_.y() + 4);
  tableHeader();
  // Set once for all row rules, after the thick navy line under the letterhead; tableHeader()
  // changes only the fill, so a repeated header leaves this pen as it is.
  doc_.setDrawColor(kRowRule.r, kRowRule.g, kRowRule.b);
  doc_.setLineWidth(0.2);
  lines();
  totals();
  payButton();
  signature();
  notes();
  cancellation();
  doc_.setY(doc_.y() + 8);
  font("I", 10, kGrey60);
  doc_.cell(0, 5, "Thank you for your business.", {}, pdf::Next::NextLine);
  return doc_.output();
}

}  // namespace

Result<std::string> buildInvoicePDF(const json::Value& order, const json::Value& customer,
                                    std::string_view logo, const json::Value& profile, InvoiceLook look) {
  // Has to come before the Drawing is made, because its constructor reads the invoice without
  // checking.
  if (!order.isObject() || objectOrNull(order, "invoice") == nullptr)
    return fail(Error::msg(std::string(kNoInvoice)));
  Drawing d(order, customer, profile, look);
  return d.draw(logo);
}

}  // namespace tessary::invoicepdf
