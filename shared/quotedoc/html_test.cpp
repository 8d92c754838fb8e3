// The HTML quote document against golden files (an accepted quote with a PNG signature, a sent
// quote for a third-party customer, a cancelled one), and markup in any value coming out as text.
// QUOTEDOC_WRITE_GOLDEN=1 writes the golden files anew from the current output.

#include "shared/quotedoc/html.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "shared/quotedoc/testquotes.h"

namespace tessary::quotedoc {
namespace {

namespace tq = testing;

json::Value parsed(std::string_view text) { return json::parse(text).value(); }

int count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

void matchesGolden(const std::string& html, const std::string& name) {
  std::string path = std::string(QUOTEDOC_TESTDATA) + "/" + name;
  if (getenv("QUOTEDOC_WRITE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << html;
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(html, want.str()) << name;
}

TEST(QuoteDocHTML, GoldenFiles) {
  json::Value profile = parsed(tq::kProfile);
  json::Value sys = parsed(tq::kSystem), mall = parsed(tq::kThirdPartySystem);

  json::Value accepted = tq::quote(R"("status":"accepted","tech":"Bo Diaz")");
  accepted.set("signature", parsed(R"({"name":"Dr. Gray","at":"2026-03-06T21:15:00Z"})"));
  json::Value* sig = accepted.find("signature");
  sig->set("image", tq::pngSignature());
  accepted.set("_fromEmail", "bo@acme.test");
  matchesGolden(quoteDocHTML(profile, accepted, &sys, "data:image/jpeg;base64,/9j/AA==", 200, 44),
                "accepted.html");

  json::Value sent = tq::quote(R"("status":"sent","taxable":false,"taxExempt":true)");
  sent.set("systemId", "sys-mall");
  matchesGolden(quoteDocHTML(profile, sent, &mall, "", 0, 0), "sent-thirdparty.html");

  json::Value cancelled = tq::quote(R"("status":"cancel","lines":[])");
  cancelled.set("no", "");
  cancelled.set("systemId", "");
  matchesGolden(quoteDocHTML(profile, cancelled, nullptr, "data:image/jpeg;base64,/9j/AA==", 0, 0),
                "cancelled.html");
}

TEST(QuoteDocHTML, StatusParts) {
  json::Value profile = parsed(tq::kProfile);
  struct Case {
    const char* status;
    const char* badge;  // "" for none
    bool validUntil, terms, signature;
    const char* closing;
  };
  const Case cases[] = {
      {"draft", "", true, true, true, ""},
      {"sent", "", true, true, true, ""},
      {"someday", "", true, true, true, ""},
      {"accepted", ">ACCEPTED<", false, false, true, ""},
      {"declined", ">DECLINED<", false, false, false, "This quote was declined."},
      {"cancel", ">CANCELLED<", false, false, false, "This quote was cancelled."},
  };
  for (const auto& c : cases) {
    json::Value q = tq::quote(std::string(R"("status":")") + c.status + "\"");
    std::string html = quoteDocHTML(profile, q, nullptr, "", 0, 0);
    for (const char* mark : {">ACCEPTED<", ">DECLINED<", ">CANCELLED<"})
      EXPECT_EQ(count(html, mark), std::string_view(mark) == c.badge ? 1 : 0) << c.status << " " << mark;
    EXPECT_EQ(count(html, ">Valid until<"), c.validUntil) << c.status;
    EXPECT_EQ(count(html, "This quote is good until May 4, 2026. Prices"), c.terms) << c.status;
    EXPECT_EQ(count(html, "ACCEPTED BY THE CUSTOMER"), c.signature) << c.status;
    EXPECT_EQ(count(html, "Signature / printed name"), c.signature) << c.status;
    if (*c.closing != 0) {
      EXPECT_EQ(count(html, c.closing), 1) << c.status;
    }
  }
}

TEST(QuoteDocHTML, SignatureForms) {
  json::Value profile = parsed(tq::kProfile);
  struct Case {
    const char* name;
    std::string image;
    const char* at;
    bool picture, signedLine, blankLines;
  };
  const Case cases[] = {
      {"png", tq::pngSignature(), "2026-03-06T21:15:00Z", true, true, false},
      {"jpeg with a time: the signed line alone", tq::jpegSignature(), "2026-03-06T21:15:00Z", false, true, false},
      {"nothing: lines to sign on", "", "", false, false, true},
  };
  for (const auto& c : cases) {
    json::Value q = tq::quote(R"("status":"sent")");
    json::Value s = json::Value::newObject();
    s.set("image", c.image);
    s.set("at", c.at);
    q.set("signature", s);
    std::string html = quoteDocHTML(profile, q, nullptr, "", 0, 0);
    EXPECT_EQ(count(html, "alt=\"Customer signature\""), c.picture) << c.name;
    EXPECT_EQ(count(html, "Customer  -  signed Mar 6, 2026 3:15 PM"), c.signedLine) << c.name;
    EXPECT_EQ(count(html, "Signature / printed name"), c.blankLines) << c.name;
  }
}

TEST(QuoteDocHTML, MarkupComesOutAsText) {
  const std::string evil = R"(<b onclick="x">&'</b>)";
  const std::string shown = "&lt;b onclick=&#34;x&#34;&gt;&amp;&#39;&lt;/b&gt;";
  json::Value profile = parsed(tq::kProfile);
  for (const char* k : {"name", "addr1", "license"}) profile.set(k, evil);
  json::Value q = tq::quote(R"("status":"accepted")");
  for (const char* k : {"name", "title", "notes", "tech", "orderNo", "no"}) q.set(k, evil);
  q.set("lines", parsed(R"([{"cat":"labor","qty":1,"price":1,"amount":1}])"));
  q.find("lines")->array()[0].set("text", evil);
  q.find("lines")->array()[0].set("no", evil);
  json::Value sig = json::Value::newObject();
  sig.set("image", "data:image/png;base64,\"><script>alert(1)</script>");
  sig.set("name", evil);
  sig.set("at", "2026-03-06T21:15:00Z");
  q.set("signature", sig);
  json::Value sys = parsed(tq::kSystem);
  sys.set("customer", evil);
  sys.set("site", evil + "!");
  std::string html = quoteDocHTML(profile, q, &sys, "x\" onerror=\"alert(1)", 10, 10);
  EXPECT_EQ(html.find("<b "), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("\" onerror"), std::string::npos);
  // company name and two lines, heading, scope, notes, prepared by, work order, quote #, the line
  // text and part number, the signer, the customer and the site
  EXPECT_GE(count(html, shown), 14) << html;
}

TEST(QuoteDocHTML, LogoAttributesAndLineBreaks) {
  json::Value profile = parsed(tq::kProfile);
  json::Value q = tq::quote(R"("status":"draft")");
  std::string html = quoteDocHTML(profile, q, nullptr, "data:image/jpeg;base64,AA", 0, 0);
  EXPECT_NE(html.find(R"(<img src="data:image/jpeg;base64,AA" alt="" height="83" style=")"), std::string::npos);
  html = quoteDocHTML(profile, q, nullptr, "data:image/jpeg;base64,AA", 120, 30);
  EXPECT_NE(html.find(R"(alt="" width="120" height="30" style="display:block;border:0;max-width:100%;height:auto;max-height:30px)"),
            std::string::npos);
  EXPECT_NE(html.find("Rekey all doors<br>New keys for staff"), std::string::npos);
  EXPECT_EQ(quoteDocHTML(profile, q, nullptr, "", 0, 0).find("<img"), std::string::npos);

  // 22 mm high at 96 dots per inch; a wide logo 100 mm wide.
  EXPECT_EQ(quoteDocLogoPx(pdf::testing::makeJpeg(300, 100)), (std::pair{0, 83}));
  EXPECT_EQ(quoteDocLogoPx(pdf::testing::makeJpeg(600, 100)), (std::pair{378, 63}));
  EXPECT_EQ(quoteDocLogoPx(""), (std::pair{0, 0}));
  // The e-mail's size: the width from the picture's ratio, none from a picture that doesn't read.
  EXPECT_EQ(quoteMailLogoPx(pdf::testing::makeJpeg(300, 100)), (std::pair{249, 83}));
  EXPECT_EQ(quoteMailLogoPx(pdf::testing::makeJpeg(600, 100)), (std::pair{378, 63}));
  EXPECT_EQ(quoteMailLogoPx(std::string("\xff\xd8 not a picture")), (std::pair{0, 83}));
  EXPECT_EQ(quoteMailLogoPx(""), (std::pair{0, 0}));
}

}  // namespace
}  // namespace tessary::quotedoc
