/*
 * Draws a quote as a Letter PDF by moving one cursor down the page. build runs the sections in
 * print order, and each starts from the height the one before it left. One class serves two
 * layouts: the key shop flag changes the party blocks, the notes, the terms and the page break
 * before the totals, while letterhead, line table and acceptance are common. Shared wording and
 * line order come from the quotedoc functions. Measuring a text depends on the font set at that
 * moment, so the font is set before lineCount is called.
 */
#include "shared/quotedoc/pdf.h"

#include <algorithm>
#include <vector>

#include "shared/company/company.h"
#include "shared/company/pdfblock.h"
#include "shared/core/base64.h"
#include "shared/core/utf8.h"
#include "shared/pdf/document.h"
#include "shared/pdftext/pdftext.h"
#include "shared/quotedoc/parts.h"

namespace tessary::quotedoc {
namespace {

using pdftext::pStr;

// Page geometry in millimetres: Letter with margins 16 left and right, 14 on top; text flows onto
// a new page below kBreak, rows and blocks keep clear of kRowEnd.
constexpr double kPageW = 215.9, kPageH = 279.4;
// kWidth is kRight - kLeft, 200 - 16 = 184. kRowEnd lies 2.4 above kBreak, so what is kept clear
// of it ends before the automatic page break.
constexpr double kLeft = 16, kTop = 14, kRight = 200, kWidth = 184, kBreak = 261.4, kRowEnd = 259;
// The room on an empty page, 261.4 - 14 = 247.4. Something taller gains nothing from a new page
// and is left to flow.
constexpr double kPageRoom = kBreak - kTop;
// A signature picture larger than this is not a signature pad's; it is left out undecoded.
constexpr int kSignatureSide = 4000;

struct Rgb {
  int r, g, b;
};
constexpr Rgb kNavy{19, 35, 58}, kInk{30, 30, 30}, kLabel{110, 110, 110}, kCompanyGrey{90, 90, 90},
    kCompanyName{40, 40, 40}, kRed{190, 30, 30}, kGreen{30, 120, 60}, kRowRule{220, 220, 220}, kTerms{60, 60, 60},
    kBoxLine{210, 214, 220}, kBoxFill{247, 248, 250}, kAccept{21, 128, 61}, kDecline{185, 28, 28},
    kSignLine{120, 120, 120}, kParty{20, 20, 20}, kFooter{130, 130, 130}, kWhite{255, 255, 255};

struct Font {
  const char* style;
  double size;
  Rgb color;
};

// The marks the standard fonts lack, made plain ("->" for the arrow), then the fonts' code page.
std::string pdfText(std::string_view utf8) {
  std::string s;
  for (std::size_t i = 0; i < utf8.size();) {
    // Just a properly decoded arrow is replaced; other characters, and bytes that don't decode,
    // are copied as they stand and left to pdftext::pdfText.
    text::Rune r = text::decodeRune(utf8, i);
    if (r.ok && r.cp == U'\u2192') {
      s += "->";
    } else {
      s.append(utf8.substr(i, r.len));
    }
    i += r.len;
  }
  return pdftext::pdfText(s);
}

std::string trim(std::string_view s) { return std::string(text::trimSpace(s)); }

// One quote being drawn. It keeps references to the caller's values, so they must outlive it, and
// a document that build fills once.
class QuotePDF {
 public:
  QuotePDF(const json::Value& profile, const json::Value& quote, const json::Value* system, bool keyShop)
      : profile_(profile), q_(quote), sys_(system), keyShop_(keyShop) {}

  Result<std::string> build(std::string_view logo) {
    // Set before the first page, because the footer prints it.
    company_ = company::companyName(profile_);
    // The right margin is a width, not a position: 215.9 - 200 = 15.9.
    doc_.setMargins(kLeft, kTop, kPageW - kRight);
    // The bottom margin likewise: 279.4 - 261.4 = 18.
    doc_.setAutoPageBreak(true, kPageH - kBreak);
    // Document information is Unicode: only the marks are made plain.
    std::string no = pStr(&q_, "no");
    doc_.setTitle(pdftext::plainMarks(trim("Quote " + no + " " + pStr(&q_, "name"))));
    doc_.setAuthor(pdftext::plainMarks(company_));
    // Registered before the first page is added. The number is captured by value, so the footer
    // doesn't depend on the local variable here.
    doc_.setFooter([this, no] { footer(no); });
    doc_.addPage();

    double headEnd = letterhead(logo);
    doc_.setDrawColor(kNavy.r, kNavy.g, kNavy.b);
    doc_.setLineWidth(0.6);
    doc_.line(kLeft, headEnd + 6, kRight, headEnd + 6);
    if (keyShop_) {
      keyShopParties(headEnd + 10);
    } else {
      parties(headEnd + 10);
    }
    lines();
    totals();
    notes();
    doc_.setY(doc_.y() + 6);
    // Cancelled and declined quotes end with one red sentence. An accepted quote has none and
    // takes the other branch, where it skips the terms but still shows its acceptance.
    std::string closed = closedSentence(q_);
    if (!closed.empty()) {
      font({"B", 11, kRed});
      doc_.multiCell(0, 5.5, pdfText(closed));
    } else {
      if (pStr(&q_, "status") != "accepted") terms();
      acceptance();
    }
    doc_.setY(doc_.y() + 8);
    font({"I", 10, kTerms});
    doc_.cell(0, 5, pdfText(kThanks), pdf::Border::none(), pdf::Next::NextLine);
    return doc_.output();
  }

 private:
  // Font changes in this class go through here, so that font_ matches what the document uses. A
  // direct setFont would make the footer put back the wrong font.
  void font(Font f) {
    font_ = f;
    doc_.setFont("Helvetica", f.style, f.size);
    doc_.setTextColor(f.color.r, f.color.g, f.color.b);
  }
  void fill(Rgb c) { doc_.setFillColor(c.r, c.g, c.b); }
  void draw(Rgb c, double width) {
    doc_.setDrawColor(c.r, c.g, c.b);
    doc_.setLineWidth(width);
  }
  // Down by h from the current position, back at the left margin.
  void down(double h) { doc_.setY(doc_.y() + h); }
  bool fits(double h) const { return doc_.y() + h <= kBreak; }

  void footer(const std::string& no) {
    // font() overwrites font_, so the running font is copied first and set again at the end.
    Font was = font_;
    // At 266.4 this is below kBreak, in the strip that the bottom margin keeps free of body text.
    doc_.setXY(kLeft, kPageH - 13);
    font({"", 8, kFooter});
    doc_.cell(kPageW - 2 * kLeft, 5,
              pdfText(company_ + "  -  Quote " + no + "  -  page " + std::to_string(doc_.pageNo())),
              pdf::Border::none(), pdf::Next::Right, pdf::Align::Center);
    font(was);
  }

  // Logo, company block, QUOTE with its mark and the facts; gives the lowest of their ends.
  double letterhead(std::string_view logo) {
    double companyEnd = company::pdfCompanyBlock(doc_, kLeft, kTop, logo, company_,
                                                 company::companyLinesFor(profile_, q_), pdfText);

    // Back to the top for the right column, which starts at 130 and is 70 wide, ending at kRight.
    doc_.setXY(130, kTop);
    font({"B", 22, kNavy});
    doc_.cell(70, 10, "QUOTE", pdf::Border::none(), pdf::Next::Below, pdf::Align::Right);
    std::string mark = statusMark(q_);
    if (!mark.empty()) {
      font({"B", 14, mark == "ACCEPTED" ? kGreen : kRed});
      doc_.setX(130);
      doc_.cell(70, 7, mark, pdf::Border::none(), pdf::Next::Below, pdf::Align::Right);
    }
    // An empty value drops its row, which is how "Valid until" disappears from a closed quote.
    std::pair<const char*, std::string> facts[] = {
        {"Quote #", pStr(&q_, "no")},
        {"Date", pdftext::pDate(pStr(&q_, "created"), false)},
        {"Valid until", quoteClosed(q_) ? "" : pdftext::qDay(pStr(&q_, "validUntil"))},
        {"Work order #", pStr(&q_, "orderNo")},
        {"Prepared by", preparedBy(q_)},
    };
    for (const auto& [label, value] : facts) {
      if (value.empty()) continue;
      doc_.setX(130);
      font({"", 9, kLabel});
      doc_.cell(30, 5.2, label, pdf::Border::none(), pdf::Next::Right, pdf::Align::Right);
      font({"B", 10, kInk});
      doc_.cell(40, 5.2, pdfText(value), pdf::Border::none(), pdf::Next::NextLine, pdf::Align::Right);
    }
    // At least 30 below the top margin, so with a short letterhead the rule is drawn at 14 + 30 +
    // 6 = 50.
    return std::max({doc_.y(), companyEnd, kTop + 30});
  }

  // A text in its own column: each line as wrapped cells with the left margin at x, so a line
  // that runs over the page goes on in the same column; a line that fits on an empty page but not
  // here starts a new page. The label goes above the first line.
  void paragraph(std::string_view body, std::string_view label, double x, double w, double lh, Font f) {
    // Carriage returns are dropped so that the split at line feeds also suits text with both.
    std::string s;
    for (char c : body)
      if (c != '\r') s += c;
    bool first = true;
    std::size_t start = 0;
    // With <= an empty text still makes one pass, as a blank line, and so does the empty piece
    // after a final line feed.
    while (start <= s.size()) {
      std::size_t end = s.find('\n', start);
      if (end == std::string::npos) end = s.size();
      std::string line = pdfText(s.substr(start, end - start));
      start = end + 1;
      // A blank line just moves down. It leaves first set, so the label waits for the first line
      // that has text.
      if (line.find_first_not_of(' ') == std::string::npos) {
        doc_.setXY(x, doc_.y() + lh);
        continue;
      }
      font(f);
      // Three wrapped rows of 5 need 15, or 19 with the label, whose 4 are counted here so that it
      // never stands alone at the foot of a page.
      double need = doc_.lineCount(line, w) * lh + (first && !label.empty() ? 4 : 0);
      if (!fits(need) && need <= kPageRoom) doc_.addPage();
      double y = doc_.y();
      if (first && !label.empty()) {
        font({"B", 8, kLabel});
        doc_.setXY(x, y);
        doc_.cell(w, 4, pdfText(label), pdf::Border::none(), pdf::Next::Below);
        font(f);
        // The label moved the cursor down, so the line's start is read again.
        y = doc_.y();
      }
      first = false;
      doc_.setLeftMargin(x);
      doc_.setXY(x, y);
      doc_.multiCell(w, lh, line);
      // The margin is put back after each line; otherwise later sections would start in this
      // column.
      doc_.setLeftMargin(kLeft);
      doc_.setX(x);
    }
  }

  void scope(double x, double w) {
    std::string title = trim(pStr(&q_, "title"));
    if (!title.empty()) paragraph(title, "SCOPE OF WORK", x, w, 5, {"", 10, kInk});
  }

  // One customer block at x, w wide, from y; gives where it ends.
  double block(const QdParty& p, double x, double w, double y) {
    doc_.setXY(x, y);
    if (!p.label.empty()) {
      font({"B", 8, kLabel});
      doc_.cell(w, 4, pdfText(p.label), pdf::Border::none(), pdf::Next::Below);
    }
    font({"B", 12, kParty});
    // Bold name and regular site share a line, which takes write() instead of a cell. write()
    // wraps at the page margins, so these are narrowed to the column and restored afterwards.
    if (!p.site.empty()) {
      doc_.setLeftMargin(x);
      // For the left column 216 - 16 - 87 = 113, which puts the right edge at about 103.
      doc_.setRightMargin(216 - x - w);
      doc_.setX(x);
      doc_.write(6, pdfText(p.name));
      font({"", 12, kParty});
      doc_.write(6, pdfText(" - " + p.site));
      doc_.ln(6);
      doc_.setLeftMargin(kLeft);
      doc_.setRightMargin(kPageW - kRight);
    } else {
      doc_.multiCell(w, 6, pdfText(p.name));
    }
    font({"", 10, kParty});
    for (const std::string& line : p.lines) {
      doc_.setX(x);
      doc_.multiCell(w, 5, pdfText(line));
    }
    return doc_.y();
  }

  void heading(double x, double w) {
    std::string name = trim(pStr(&q_, "name"));
    // Returns without moving, so a blank name leaves no gap.
    if (name.empty()) return;
    font({"B", 13, kNavy});
    doc_.setX(x);
    doc_.multiCell(w, 6, pdfText(name));
  }

  void parties(double top) {
    QdParties ps = quoteDocParties(q_, sys_);
    bool hasName = !trim(pStr(&q_, "name")).empty(), hasScope = !trim(pStr(&q_, "title")).empty();
    // Two blocks side by side, 87 wide at 16 and at 113, both from the same top. The quote's name
    // and scope then run full width below the longer one.
    if (ps.thirdParty) {
      double a = block(ps.blocks[0], kLeft, 87, top);
      double b = block(ps.blocks[1], 113, 87, top);
      doc_.setY(std::max(a, b) + 4);
      if (hasName) {
        heading(kLeft, kWidth);
        down(2);
      }
      if (hasScope) {
        scope(kLeft, kWidth);
        down(3);
      }
      return;
    }
    double a = block(ps.blocks[0], kLeft, 87, top);
    // The block left the cursor at its end; the right column starts again at the top.
    doc_.setXY(113, top);
    if (hasName) {
      heading(113, 87);
      if (hasScope) doc_.setXY(113, doc_.y() + 2.5);
    }
    if (hasScope) scope(113, 87);
    // The next section starts below the longer column. Without name and scope the right one ends
    // at top, and the customer block decides.
    doc_.setY(std::max(a, doc_.y()) + 5);
  }

  // The key shop's blocks: labelled, the site as a line of its own, the phone list not read.
  void keyShopParties(double top) {
    static const json::Value kNone = json::Value::newObject();
    const json::Value& cust = q_.get("cust").isObject() ? q_.get("cust") : kNone;
    std::string name = sys_ != nullptr ? pStr(sys_, "customer") : "";
    if (name.empty()) name = pStr(&cust, "name");
    std::string site = sys_ != nullptr ? pStr(sys_, "site") : pStr(&cust, "site");
    json::Value contact = json::Value::newObject();
    if (sys_ != nullptr) {
      const json::Value& c = sys_->get("sigCard").get("contact");
      if (c.isObject()) contact = c;
    } else {
      // The typed customer already has the address under the keys read below. Its contact person
      // is put under "name", where a contact from the signature card has it, so both cases are
      // drawn alike.
      contact = cust;
      contact.set("name", pStr(&cust, "contact"));
    }
    // The site leads the lines here, and block gets "" for it, so the name is drawn as a plain
    // wrapped cell. Unlike quoteDocParties, this lists a site that equals the name too.
    auto lines = [](const json::Value& o, std::string_view site, std::string_view extra) {
      std::string cs = pStr(&o, "city") + ", " + pStr(&o, "state");
      std::size_t a = cs.find_first_not_of(", "), b = cs.find_last_not_of(", ");
      cs = a == std::string::npos ? "" : cs.substr(a, b - a + 1);
      std::vector<std::string> out;
      for (const std::string& s : {std::string(site), pStr(&o, "addr1"), pStr(&o, "addr2"),
                                   trim(cs + " " + pStr(&o, "zip")), std::string(extra), pStr(&o, "phone")}) {
        std::string t = trim(s);
        if (!t.empty()) out.push_back(std::move(t));
      }
      return out;
    };
    auto extra = [](std::string_view caption, std::string_view who) {
      std::string n = trim(who);
      return n.empty() ? std::string() : std::string(caption) + n;
    };
    const json::Value& billTo = sys_ != nullptr ? sys_->get("billTo") : kNone;
    double end;
    // The same test as in quoteDocParties, so both layouts agree on when a quote has two blocks.
    if (sys_ != nullptr && sys_->get("thirdParty").asBool() && !trim(pStr(&billTo, "name")).empty()) {
      double a = block({"JOB SITE", name, lines(contact, site, extra("Contact: ", pStr(&contact, "name"))), ""}, kLeft,
                       87, top);
      double b = block({"BILL TO", pStr(&billTo, "name"), lines(billTo, "", extra("Attn: ", pStr(&billTo, "attn"))), ""},
                       113, 87, top);
      end = std::max(a, b);
    } else {
      end = block({"PREPARED FOR", name, lines(contact, site, extra("Attn: ", pStr(&contact, "name"))), ""}, kLeft,
                  kWidth, top);
    }
    doc_.setY(end + 4);
    // A caption, its text in the given font and line height, then a gap of after below it.
    auto labelled = [&](const char* label, std::string_view body, Font f, double lh, double after) {
      font({"B", 8, kLabel});
      doc_.cell(0, 4, label, pdf::Border::none(), pdf::Next::NextLine);
      font(f);
      doc_.multiCell(kWidth, lh, pdfText(body));
      down(after);
    };
    std::string qname = trim(pStr(&q_, "name")), title = trim(pStr(&q_, "title"));
    if (!qname.empty()) labelled("QUOTE FOR", qname, {"B", 13, kNavy}, 6, 2);
    if (!title.empty()) labelled("SCOPE OF WORK", title, {"", 10, kInk}, 5, 3);
  }

  // The widths 108 + 18 + 28 + 30 add up to kWidth. The white bold font stays set, so whoever
  // draws next has to choose a font.
  void tableHeader() {
    fill(kNavy);
    font({"B", 9, kWhite});
    doc_.setX(kLeft);
    doc_.cell(108, 7, "Description", pdf::Border::none(), pdf::Next::Right, pdf::Align::Left, true);
    doc_.cell(18, 7, "Qty", pdf::Border::none(), pdf::Next::Right, pdf::Align::Right, true);
    doc_.cell(28, 7, "Price", pdf::Border::none(), pdf::Next::Right, pdf::Align::Right, true);
    doc_.cell(30, 7, "Amount", pdf::Border::none(), pdf::Next::NextLine, pdf::Align::Right, true);
  }

  void lines() {
    tableHeader();
    auto rows = quoteDocLines(q_);
    if (rows.empty()) {
      font({"I", 10, kLabel});
      doc_.cell(kWidth, 8, "No line items yet.", pdf::Border::none(), pdf::Next::NextLine);
      return;
    }
    for (const json::Value* line : rows) {
      font({"", 10, kInk});
      std::string desc = pdfText(lineDescription(*line));
      // One line gives max(7, 1 * 5 + 2) = 7, three give 17. The text is measured 2 narrower than
      // its cell of 108.
      double h = std::max(7.0, doc_.lineCount(desc, 106) * 5 + 2.0);
      // The page is changed before the row, not within it: the number cells are placed at the
      // row's top and must be on the page where the description starts. The header changed the
      // font, so the row's is set again.
      if (doc_.y() + h > kRowEnd) {
        doc_.addPage();
        tableHeader();
        font({"", 10, kInk});
      }
      double top = doc_.y();
      doc_.setXY(kLeft, top);
      doc_.multiCell(108, 5, desc);
      // The wrapped description moved the cursor down; the numbers belong beside its first line.
      doc_.setXY(kLeft + 108, top);
      doc_.cell(18, 7, pdftext::pQty(pdftext::pNum(line, "qty")), pdf::Border::none(), pdf::Next::Right,
                pdf::Align::Right);
      doc_.cell(28, 7, pdftext::pMoney(pdftext::pNum(line, "price")), pdf::Border::none(), pdf::Next::Right,
                pdf::Align::Right);
      doc_.cell(30, 7, pdftext::pMoney(pdftext::pNum(line, "amount")), pdf::Border::none(), pdf::Next::Right,
                pdf::Align::Right);
      // The row's end comes from h, not from wherever the last cell left the cursor.
      doc_.setY(top + h);
      draw(kRowRule, 0.2);
      doc_.line(kLeft, top + h, kRight, top + h);
    }
  }

  void totals() {
    down(3);
    // The standard layout keeps the block together: three rows of 6.5 and the gap of 2 take 21.5
    // of the 28 asked for.
    if (!keyShop_ && !fits(28)) doc_.addPage();
    auto row = [&](std::string_view label, double cents) {
      doc_.setX(120);
      doc_.cell(50, 6.5, pdfText(label), pdf::Border::none(), pdf::Next::Right, pdf::Align::Right);
      doc_.cell(30, 6.5, pdftext::pMoney(cents), pdf::Border::none(), pdf::Next::NextLine, pdf::Align::Right);
    };
    font({"", 10, kInk});
    row("Subtotal", pdftext::pNum(&q_, "subtotal"));
    bool taxable = q_.get("taxable").asBool();
    // A quote that isn't taxable shows 0 here whatever tax is stored. The total below is printed
    // as stored, not added up from these rows.
    row(quoteDocTaxLabel(q_), taxable ? pdftext::pNum(&q_, "tax") : 0);
    double y = doc_.y();
    draw(kNavy, 0.5);
    doc_.line(120, y + 0.5, kRight, y + 0.5);
    doc_.setY(y + 2);
    font({"B", 12, kInk});
    row("Quote total", pdftext::pNum(&q_, "total"));
  }

  void notes() {
    std::string notes = trim(pStr(&q_, "notes"));
    if (notes.empty()) return;
    down(5);
    if (!keyShop_) return paragraph(notes, "NOTES", kLeft, kWidth, 5, {"", 10, kInk});
    font({"B", 8, kLabel});
    doc_.cell(0, 4, "NOTES", pdf::Border::none(), pdf::Next::NextLine);
    font({"", 10, kInk});
    doc_.multiCell(kWidth, 5, pdfText(notes));
  }

  void terms() {
    Font f{"", 9, kTerms};
    // The key shop layout doesn't read the link, so its terms never mention a button and no answer
    // box follows.
    std::string link = keyShop_ ? "" : trim(pStr(&q_, "_respondLink"));
    std::string text = quoteTerms(q_, !link.empty());
    if (keyShop_) {
      font(f);
      doc_.multiCell(kWidth, 4.6, pdfText(text));
      return;
    }
    if (link.empty()) return paragraph(text, "", kLeft, kWidth, 4.6, f);
    // Set before measuring, as the line count below depends on it. The 24 stands for the gap of 4,
    // the box of 19 and 1 to spare; three lines of terms make it 37.8.
    font(f);
    // The terms and the answer box stay together.
    double need = 24 + doc_.lineCount(pdfText(text), kWidth) * 4.6;
    if (!fits(need) && need <= kPageRoom) doc_.addPage();
    paragraph(text, "", kLeft, kWidth, 4.6, f);
    // Checked again for the box alone: kRowEnd is stricter than the limit in fits, and terms
    // longer than a page may have ended anywhere. The box is drawn at fixed offsets from top and
    // has to be on one page.
    if (doc_.y() + 24 > kRowEnd) doc_.addPage();
    double top = doc_.y() + 4;
    draw(kBoxLine, 0.3);
    fill(kBoxFill);
    doc_.rect(kLeft, top, kWidth, 19, pdf::Paint::DrawFill);
    doc_.setXY(20, top + 3.5);
    font({"B", 10, kParty});
    doc_.cell(78, 5, "Answer online", pdf::Border::none(), pdf::Next::Below);
    font({"", 8.5, kCompanyGrey});
    // Makes the second wrapped line start inside the box too.
    doc_.setLeftMargin(20);
    doc_.multiCell(78, 4, "Click a button to open the secure quote page and confirm.");
    doc_.setLeftMargin(kLeft);
    // The buttons take 98 to 150 and 154 to 196, which leaves 4 between them and 4 to the box's
    // right edge.
    doc_.setXY(98, top + 4.5);
    fill(kAccept);
    font({"B", 11, kWhite});
    doc_.cell(52, 10, "ACCEPT QUOTE", pdf::Border::none(), pdf::Next::Right, pdf::Align::Center, true,
              link + "?a=accept");
    doc_.setXY(154, top + 4.5);
    fill(kWhite);
    draw(kDecline, 0.5);
    font({"B", 11, kDecline});
    doc_.cell(42, 10, "DECLINE", pdf::Border::frame(), pdf::Next::Right, pdf::Align::Center, true,
              link + "?a=decline");
    // The buttons left the cursor beside them; what follows starts from the bottom of the box.
    doc_.setY(top + 19);
  }

  // The stored signature's bytes; empty for none (fewer than 9 bytes, or not base64, as a
  // JPEG data address is).
  std::string signatureBytes() const {
    std::string_view image = q_.get("signature").get("image").str();
    constexpr std::string_view kPrefix = "data:image/png;base64,";
    // The prefix is optional: bare base64 is decoded as well.
    if (image.starts_with(kPrefix)) image.remove_prefix(kPrefix.size());
    auto bytes = codec::base64Decode(image);
    return bytes && bytes->size() >= 9 ? *bytes : "";
  }

  // The signature picture 85 wide at the position, moving below it; one that can't be read, or
  // too large to be a signature (checked before anything decodes it), is left out.
  void signaturePicture(const std::string& png) {
    auto px = company::pictureSize(png);
    if (!px || px->first > kSignatureSide || px->second > kSignatureSide) return;
    auto size = doc_.registerImage("signature", png, "PNG");
    // A picture the document refuses is dropped and its error cleared, so that the rest of the
    // quote can still be drawn.
    if (!size) return doc_.clearError();
    // Keeps the proportions: 600 by 200 pixels gives 85 * 200 / 600, about 28.3. Starting with
    // 85.0 avoids integer division, and max keeps a width of 0 from dividing.
    double h = 85.0 * size->height / std::max(1, size->width);
    doc_.image("signature", kLeft, doc_.y(), 85, h);
    down(h + 1);
  }

  void acceptance() {
    std::string png = signatureBytes();
    // The unsigned form takes 5 + 4 + 12 + 1 + 4 = 26 of these 40, so its caption, rules and
    // labels stay on one page.
    if (doc_.y() + 40 > kRowEnd) doc_.addPage();
    down(5);
    font({"B", 8, kLabel});
    doc_.cell(0, 4, "ACCEPTED BY THE CUSTOMER", pdf::Border::none(), pdf::Next::NextLine);
    // An answer on the quote page signs nothing: who accepted it there, and when, stands in for
    // the signature, so the printout never shows an accepted quote as unsigned.
    const json::Value& online = q_.get("online");
    // A stored signature goes before the online answer, and both the quote's status and the online
    // decision must say accepted; otherwise the empty signature lines are drawn.
    if (png.empty() && pStr(&q_, "status") == "accepted" && online.isObject() && pStr(&online, "decision") == "accepted") {
      std::string name = pStr(&online, "name");
      down(2);
      font({"", 9, kCompanyName});
      doc_.cell(0, 5,
                pdfText("Accepted online" + (name.empty() ? "" : " by " + name) + "  -  " +
                        pdftext::pDate(pStr(&online, "at"), true)),
                pdf::Border::none(), pdf::Next::NextLine);
      return;
    }
    // Two rules to sign on, 95 wide for the name and 79 for the date, each with its label 1 below.
    if (png.empty()) {
      down(12);
      double y = doc_.y();
      draw(kSignLine, 0.3);
      doc_.line(kLeft, y, 111, y);
      doc_.line(121, y, kRight, y);
      font({"", 8, kLabel});
      doc_.setXY(kLeft, y + 1);
      doc_.cell(95, 4, "Signature / printed name");
      doc_.setXY(121, y + 1);
      doc_.cell(79, 4, "Date", pdf::Border::none(), pdf::Next::NextLine);
      return;
    }
    // If the picture is left out, the line with name and time is still printed.
    signaturePicture(png);
    const json::Value& s = q_.get("signature");
    std::string name = pStr(&s, "name");
    font({"", 9, kCompanyName});
    doc_.cell(0, 5,
              pdfText((name.empty() ? "Customer" : name) + "  -  signed " + pdftext::pDate(pStr(&s, "at"), true)),
              pdf::Border::none(), pdf::Next::NextLine);
  }

  const json::Value& profile_;
  const json::Value& q_;
  // Null when no customer is on file; the code here tests it before each use or hands it to
  // quoteDocParties, which accepts null.
  const json::Value* sys_;
  bool keyShop_;
  pdf::Document doc_;
  std::string company_;
  // The drawing font, put back after the footer so that a page break inside a cell keeps it.
  Font font_{"", 10, kInk};
};

}  // namespace

// The standard layout; the object lives just for this call, so its references to the arguments
// hold.
Result<std::string> buildQuotePDF(const json::Value& profile, const json::Value& quote, const json::Value* system,
                                  std::string_view logo) {
  return QuotePDF(profile, quote, system, false).build(logo);
}

// Takes the same path with the flag set: labelled blocks, plain notes and terms without the answer
// box.
Result<std::string> buildKeyShopQuotePDF(const json::Value& profile, const json::Value& quote,
                                         const json::Value* system, std::string_view logo) {
  return QuotePDF(profile, quote, system, true).build(logo);
}

}  // namespace tessary::quotedoc
