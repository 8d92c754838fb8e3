// The quote PDF and the key shop's variant, read back with the command-line PDF tools: texts per
// page, link annotations, pictures placed, and what each status prints.

#include "shared/quotedoc/pdf.h"

#include <gtest/gtest.h>

#include "shared/quotedoc/testquotes.h"

namespace tessary::quotedoc {
namespace {

namespace tq = testing;
namespace pt = pdf::testing;

// For fixture texts known to be valid JSON: the parse result is unwrapped with no check of its
// own, so a typo in a fixture stops the test here instead of giving a readable failure.
json::Value parsed(std::string_view text) { return json::parse(text).value(); }

// The text comes back with its blanks folded, so one expected string can span table cells, wrapped
// lines and neighbouring blocks. "Sales tax 8.25% $14.85", for example, matches a label and an
// amount that sit in different columns.
std::string words(const std::string& pdf) { return pt::pdfWords(pdf); }
std::string pageWords(const std::string& pdf, int page) { return pt::pdfWords(pdf, page); }
// Reads the count from pdfinfo's "Pages:" line: the offset of 6 skips the label, and stoi passes
// over the padding and stops at the line's end. Without such a line the answer is 0, which fails a
// caller's lower bound instead of throwing.
int pages(const std::string& pdf) {
  std::string info = pt::runOn(pdf, {"pdfinfo"}).out;
  auto at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}
// pdfimages -list prints two heading lines and then a line per picture, so two is taken off the
// line count: four lines mean two pictures. If the tool prints nothing the result is -2, which
// can't pass for a document without pictures.
int drawnPictures(const std::string& pdf) {
  pt::ToolRun r = pt::runOn(pdf, {"pdfimages", "-list"});
  int lines = 0;
  for (char c : r.out) lines += c == '\n';
  return lines - 2;
}
// The link targets of the document's annotations, as qpdf's JSON view lists them.
std::vector<std::string> links(const std::string& pdf) {
  // qpdf's JSON marks a text string with a leading "u:", and that mark is kept here, so expected
  // targets have to be written with it.
  std::string json = pt::runOn(pdf, {"qpdf", "--json", "--json-key=qpdf"}).out;
  std::vector<std::string> out;
  // The searched text includes the colon and the opening quote, so it finds /URI as a key with a
  // string value and not the action type, where /URI is itself the value. It is 9 characters long,
  // hence the step to the start of the target, which then runs to the next quote mark.
  for (std::size_t p = json.find("\"/URI\": \""); p != std::string::npos; p = json.find("\"/URI\": \"", p + 1)) {
    std::size_t start = p + 9, end = json.find('"', start);
    out.push_back(json.substr(start, end - start));
  }
  return out;
}
int count(const std::string& hay, const std::string& needle) { return pt::countOf(hay, needle); }

class QuotePDFTest : public ::testing::Test {
 protected:
  // Draws the office layout and has qpdf check the file's structure, so each test that draws
  // through here also proves the document well formed. A function that returns a value can't use
  // ASSERT, so a failed build is recorded and an empty string goes on to the caller's own checks.
  std::string draw(const json::Value& q, const json::Value* sys = nullptr, std::string_view logo = "") {
    auto pdf = buildQuotePDF(profile_, q, sys, logo);
    EXPECT_TRUE(pdf.has_value());
    std::string report;
    EXPECT_TRUE(pt::qpdfClean(pdf.value_or(""), &report)) << report;
    return pdf.value_or("");
  }
  // GoogleTest builds a new fixture object for each test, so a change to these members in one test
  // can't reach another.
  json::Value profile_ = parsed(tq::kProfile);
  json::Value sys_ = parsed(tq::kSystem);
};

TEST_F(QuotePDFTest, AnswerButtonsOnlyWithAnAnswerLink) {
  json::Value q = tq::quote(R"("status":"draft")");
  std::string plain = draw(q, &sys_);
  EXPECT_TRUE(links(plain).empty());
  EXPECT_EQ(count(words(plain), "To go ahead, sign below and return it, or call us."), 1);
  EXPECT_EQ(count(words(plain), "ACCEPT QUOTE"), 0);

  // The same quote is drawn again with just this member added, so any difference from the first
  // drawing comes from the link.
  q.set("_respondLink", "https://quotes.acme.test/q/Q-26-1042/abcdefghijklmnopqrstuvwxyz012345");
  std::string mailed = draw(q, &sys_);
  // The order matters as well as the targets: accept comes before decline, and each is the stored
  // link with its own answer appended as the query.
  EXPECT_EQ(links(mailed),
            (std::vector<std::string>{"u:https://quotes.acme.test/q/Q-26-1042/abcdefghijklmnopqrstuvwxyz012345?a=accept",
                                      "u:https://quotes.acme.test/q/Q-26-1042/abcdefghijklmnopqrstuvwxyz012345?a=decline"}));
  std::string w = words(mailed);
  for (const char* t : {"Answer online", "ACCEPT QUOTE", "DECLINE",
                        "To go ahead, click Accept quote below, sign below and return it, or call us."})
    EXPECT_EQ(count(w, t), 1) << t;

  // The key shop never draws the answer box, whatever the quote carries.
  auto keyShop = buildKeyShopQuotePDF(profile_, q, &sys_, "");
  // Stops the test here, since the lines below dereference the result.
  ASSERT_TRUE(keyShop);
  EXPECT_TRUE(links(*keyShop).empty());
  EXPECT_EQ(count(words(*keyShop), "ACCEPT QUOTE"), 0);
  EXPECT_EQ(count(words(*keyShop), "To go ahead, sign below and return it, or call us."), 1);
}

// Checks the table's page break: the column headings are repeated above the rows on the second
// page, the footer counts on, and a row's opening words turn up just once.
TEST_F(QuotePDFTest, LongRowsStartPageTwoWithTheHeaderRow) {
  json::Value q = tq::quote(R"("status":"sent")");
  json::Value lines = json::Value::newArray();
  for (int i = 1; i <= 26; ++i) {
    json::Value l = json::Value::newObject();
    l.set("cat", "labor");
    // Long enough to wrap, so that 26 rows overflow a Letter page. The number at the front
    // identifies the row in the page texts.
    l.set("text", "Door " + std::to_string(i) + ": rekey the cylinder, set the closer and adjust the strike plate so "
                  "the latch catches every time the door swings shut on its own");
    l.set("qty", 1), l.set("price", 100), l.set("amount", 100);
    lines.push(l);
  }
  q.set("lines", lines);
  std::string pdf = draw(q, &sys_);
  // The page texts are compared next, which means nothing unless a second page exists.
  ASSERT_GE(pages(pdf), 2);
  std::string p1 = pageWords(pdf, 1), p2 = pageWords(pdf, 2);
  EXPECT_EQ(count(p1, "Description Qty Price Amount"), 1);
  EXPECT_EQ(count(p2, "Description Qty Price Amount"), 1);
  // The repeated headings must come before the first row of page two in reading order, not merely
  // somewhere on the page.
  EXPECT_LT(p2.find("Description Qty Price Amount"), p2.find("Door "));
  EXPECT_EQ(count(p1, "Acme Lock & Key - Quote Q-26-1042 - page 1"), 1);
  EXPECT_EQ(count(p2, "Acme Lock & Key - Quote Q-26-1042 - page 2"), 1);
  // No row is cut between the pages.
  for (int i = 1; i <= 26; ++i) {
    // The colon keeps "Door 1:" from also matching doors 10 to 19, which would spoil the count of
    // one. Page 3 is searched too, so a row pushed that far is still found.
    std::string door = "Door " + std::to_string(i) + ":";
    EXPECT_EQ(count(p1, door) + count(p2, door) + count(pageWords(pdf, 3), door), 1) << door;
  }
}

TEST_F(QuotePDFTest, StatusesAndFacts) {
  // The bools double as expected counts: true compares equal to one occurrence and false to none.
  struct Case {
    const char* status;
    const char* mark;
    bool validUntil, terms, acceptance;
    const char* closing;
  };
  const Case cases[] = {
      {"draft", nullptr, true, true, true, nullptr},
      {"accepted", "ACCEPTED", false, false, true, nullptr},
      {"cancel", "CANCELLED", false, false, false, "This quote was cancelled."},
      {"declined", "DECLINED", false, false, false, "This quote was declined."},
  };
  for (const auto& c : cases) {
    std::string w = words(draw(tq::quote(std::string(R"("status":")") + c.status + "\""), &sys_));
    // "ACCEPTED" also begins the caption "ACCEPTED BY THE CUSTOMER", so captions are subtracted to
    // leave just the status mark. An accepted quote gives 2 - 1 = 1 and a draft 1 - 1 = 0. The
    // closing sentences are in lower case and don't count.
    int marks = count(w, "ACCEPTED") - count(w, "ACCEPTED BY") + count(w, "CANCELLED") + count(w, "DECLINED");
    EXPECT_EQ(marks, c.mark != nullptr) << c.status;
    if (c.mark != nullptr) {
      // The company's license line follows the mark directly in the folded text, which pins where
      // the mark is placed.
      EXPECT_EQ(count(w, std::string(c.mark) + " License #"), 1) << c.status << ": under QUOTE";
    }
    EXPECT_EQ(count(w, "Valid until May 4, 2026"), c.validUntil) << c.status;
    EXPECT_EQ(count(w, "This quote is good until May 4, 2026."), c.terms) << c.status;
    EXPECT_EQ(count(w, "ACCEPTED BY THE CUSTOMER"), c.acceptance) << c.status;
    EXPECT_EQ(count(w, "Signature / printed name"), c.acceptance) << c.status;
    if (c.closing != nullptr) {
      EXPECT_EQ(count(w, c.closing), 1) << c.status;
    }
    // The stored creator is "Ann Lee (dispatch)"; the name must print without the part in
    // brackets.
    EXPECT_EQ(count(w, "Prepared by Ann Lee "), 1) << c.status;
    EXPECT_EQ(count(w, "(dispatch)"), 0) << c.status;
    EXPECT_EQ(count(w, "Thank you for the opportunity."), 1) << c.status;
  }
}

// The amounts show that the stored tax is printed and not worked out again: 1485 cents is 8.25% of
// the 18000 part line alone, while 3225 is 10% of the whole 32250 subtotal, so no single base
// gives both.
TEST_F(QuotePDFTest, TaxRows) {
  struct Case {
    const char* members;
    const char* row;
  };
  const Case cases[] = {
      {R"("taxable":true,"taxRate":0.0825,"tax":1485)", "Sales tax 8.25% $14.85"},
      {R"("taxable":true,"taxRate":0.1,"tax":3225)", "Sales tax 10% $32.25"},
      {R"("taxable":false,"taxExempt":true,"tax":1485)", "Sales tax (tax exempt) $0.00"},
      {R"("taxable":false,"tax":1485)", "Sales tax $0.00"},
  };
  for (const auto& c : cases) {
    json::Value q = tq::quote(R"("status":"draft")");
    json::Value m = parsed(std::string("{") + c.members + "}");
    // These members replace the fixture's own. In the two untaxed cases a tax of 1485 stays on the
    // quote, yet the row must show $0.00, because `taxable` decides.
    for (const auto& [k, v] : m.object()) q.set(k, v);
    std::string w = words(draw(q));
    EXPECT_EQ(count(w, c.row), 1) << c.row << "\n" << w;
  }
  json::Value neg = tq::quote(R"("status":"draft")");
  // Amounts are in cents, and the minus sign goes before the dollar sign.
  neg.set("total", -12345);
  EXPECT_EQ(count(words(draw(neg)), "Quote total -$123.45"), 1);
}

TEST_F(QuotePDFTest, MarksMadePlainAndSenderInTheCompanyBlock) {
  json::Value q = tq::quote(R"("status":"draft")");
  // Curly quotes, a long dash, a curly apostrophe and an arrow must come out as plain ASCII, both
  // on the page and in the document's title.
  q.set("name", "\u201CFront\u201D door \u2014 Bo\u2019s \u2192 back");
  q.set("_fromEmail", "bo@acme.test");
  std::string w = words(draw(q));
  EXPECT_EQ(count(w, "\"Front\" door - Bo's -> back"), 1) << w;
  EXPECT_EQ(count(w, "555-0100 - bo@acme.test"), 1);
  EXPECT_EQ(count(w, "office@acme.test"), 0);
  std::string info = pt::runOn(draw(q), {"pdfinfo"}).out;
  // The run of blanks is pdfinfo's own column padding. This output is not folded, so the expected
  // text has to carry it exactly.
  EXPECT_NE(info.find("Author:          Acme Lock & Key"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Quote Q-26-1042 \"Front\" door - Bo's"), std::string::npos) << info;
}

// A picture that can't be used must not fail the drawing. Each case checks how many pictures were
// placed and whether the acceptance block shows blank lines to sign on or the signer's line, never
// both.
TEST_F(QuotePDFTest, PicturesAndWhatCantBeRead) {
  struct Case {
    const char* name;
    std::string signature;
    std::string logo;
    int pictures;
    bool blankLines;
  };
  // Wider than any signature pad: left out before the writer decodes it.
  std::string widePng = pt::makePng(4001, 2, false);
  const Case cases[] = {
      {"png signature and a logo", tq::pngSignature(), pt::makeJpeg(300, 100), 2, false},
      {"jpeg signature counts as none", tq::jpegSignature(), "", 0, true},
      {"fewer than 9 bytes count as none", "data:image/png;base64,iVBORw0KGgo=", "", 0, true},
      {"a logo that isn't a JPEG", "", "not a picture", 0, true},
      {"a signature too large is left out, the signer line stays",
       "data:image/png;base64," + codec::base64Encode(widePng), "", 0, false},
  };
  for (const auto& c : cases) {
    json::Value q = tq::quote(R"("status":"accepted")");
    json::Value s = json::Value::newObject();
    s.set("image", c.signature);
    // With an empty name the signer's line falls back to "Customer".
    s.set("name", "");
    // Stored in UTC and printed in local time: 21:15 becomes 3:15 PM, six hours earlier on this
    // date.
    s.set("at", "2026-03-06T21:15:00Z");
    q.set("signature", s);
    std::string pdf = draw(q, &sys_, c.logo);
    std::string w = words(pdf);
    EXPECT_EQ(drawnPictures(pdf), c.pictures) << c.name;
    EXPECT_EQ(count(w, "Signature / printed name"), c.blankLines) << c.name;
    EXPECT_EQ(count(w, "Customer - signed Mar 6, 2026 3:15 PM"), !c.blankLines) << c.name;
  }
}

// A quote accepted on the quote page has no signature picture: who accepted it and when print in
// its place, in both variants; a signature picture, or a quote no longer accepted, keeps its own.
TEST_F(QuotePDFTest, AcceptedOnlineSaysWhoAndWhen) {
  struct Case {
    const char* name;
    const char* status;
    const char* online;
    std::string signature;
    const char* line;  // the line under the caption; nullptr: the blank lines to sign on
  };
  const Case cases[] = {
      {"accepted online by name", "accepted", R"({"decision":"accepted","name":"Pat Doe","at":"2026-03-06T21:15:00Z"})", "",
       "Accepted online by Pat Doe - Mar 6, 2026 3:15 PM"},
      {"accepted online without a name", "accepted", R"({"decision":"accepted","name":"","at":"2026-03-06T21:15:00Z"})", "",
       "Accepted online - Mar 6, 2026 3:15 PM"},
      {"signed on the phone as well", "accepted", R"({"decision":"accepted","name":"Pat Doe","at":"2026-03-06T21:15:00Z"})",
       tq::pngSignature(), "Customer - signed Mar 6, 2026 3:15 PM"},
      {"set back to sent by the office", "sent", R"({"decision":"accepted","name":"Pat Doe","at":"2026-03-06T21:15:00Z"})", "", nullptr},
      {"accepted at the office", "accepted", "null", "", nullptr},
  };
  for (const auto& c : cases) {
    json::Value q = tq::quote(std::string(R"("status":")") + c.status + "\"");
    // For the quote accepted at the office this sets the member to a JSON null, so a null must be
    // handled like no online answer.
    q.set("online", parsed(c.online));
    // Without a picture the member is left off altogether, unlike the picture test above, which
    // stores an empty image.
    if (!c.signature.empty()) {
      json::Value s = json::Value::newObject();
      s.set("image", c.signature);
      s.set("at", "2026-03-06T21:15:00Z");
      q.set("signature", s);
    }
    for (bool keyShop : {false, true}) {
      auto pdf = keyShop ? buildKeyShopQuotePDF(profile_, q, &sys_, "") : buildQuotePDF(profile_, q, &sys_, "");
      ASSERT_TRUE(pdf) << c.name;
      std::string w = words(*pdf);
      EXPECT_EQ(count(w, "ACCEPTED BY THE CUSTOMER"), 1) << c.name;
      EXPECT_EQ(count(w, "Signature / printed name"), c.line == nullptr) << c.name;
      // Looks for the bare phrase, so the signed and set-back cases prove that the online line is
      // absent even though the quote still carries its online answer.
      EXPECT_EQ(count(w, "Accepted online"), c.line != nullptr && std::string_view(c.line).starts_with("Accepted online")) << c.name;
      if (c.line != nullptr) {
        EXPECT_EQ(count(w, c.line), 1) << c.name << (keyShop ? " (key shop)" : "") << "\n" << w;
      }
    }
  }
}

TEST_F(QuotePDFTest, KeyShopVariantLaysOutItsOwnBlocks) {
  json::Value q = tq::quote(R"("status":"draft")");
  // Changed on a copy, which keeps the fixture's system as it was.
  json::Value sys = sys_;
  sys.set("site", "Oak Clinic");  // the site prints as a line even when it is the customer's name
  auto pdf = buildKeyShopQuotePDF(profile_, q, &sys, "");
  ASSERT_TRUE(pdf);
  std::string w = words(*pdf);
  // One folded string checks both the content and the order of the block. The name appears twice:
  // first as the customer, then as the site.
  EXPECT_EQ(count(w, "PREPARED FOR Oak Clinic Oak Clinic 400 Oak Ave Austin, TX 78702 Attn: Dr. Gray"), 1) << w;
  EXPECT_EQ(count(w, "555-0400"), 0) << "the phones list is not read";
  // The line break in the quote's title separates two scope lines, which folding joins with a
  // blank.
  EXPECT_EQ(count(w, "QUOTE FOR Rekey the clinic SCOPE OF WORK Rekey all doors New keys for staff"), 1) << w;
  EXPECT_EQ(count(w, "NOTES Work during office hours."), 1);

  // A third-party customer splits the single "PREPARED FOR" block into a job site with its contact
  // and a bill-to with its attention line.
  json::Value mall = parsed(tq::kThirdPartySystem);
  auto third = buildKeyShopQuotePDF(profile_, q, &mall, "");
  ASSERT_TRUE(third);
  w = words(*third);
  EXPECT_EQ(count(w, "JOB SITE"), 1);
  EXPECT_EQ(count(w, "BILL TO"), 1);
  EXPECT_EQ(count(w, "PREPARED FOR"), 0);
  EXPECT_EQ(count(w, "Contact: Cy Park"), 1);
  EXPECT_EQ(count(w, "Attn: Accounts payable"), 1);
}

}  // namespace
}  // namespace tessary::quotedoc
