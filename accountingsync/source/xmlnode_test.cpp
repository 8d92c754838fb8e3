// The qbXML toolkit: text rules, writers, the lenient reader and the answers' status codes.
#include <gtest/gtest.h>

#include "accountingsync/source/xmlnode.h"
#include "shared/core/utf8.h"

namespace tessary::acctsync {
namespace {

TEST(QbText, AsciiEscapeAndElements) {
  // Literals are split where a hex digit follows a hex escape: "\x99" and "Brien" written together
  // would read the B as part of the escape.
  struct Case {
    std::string in, out;
  } ascii[] = {
      {"O\xE2\x80\x99" "Brien \xE2\x80\x9C" "big\xE2\x80\x9D 3\xE2\x80\x93" "4 2\xC3\x97" "4\xE2\x80\xA6", "O'Brien \"big\" 3-4 2x4..."},
      {"caf\xC3\xA9 \xC2\xA9", "caf&#233; (C)"},
      {"key \xF0\x9F\x94\x91!", "key !"},
      {"plain <ascii> & text", "plain <ascii> & text"},
      {"\xE2\x84\xA2\xC2\xAE\xE2\x84\x96" "5\xC2\xA0x", "(TM)(R)#5 x"},
      {"bad \xFF byte", "bad  byte"},
  };
  // Markup characters must come through untouched, because qbDoc runs qbASCII over finished
  // elements. The dropped byte leaves both of its neighbouring spaces.
  for (const auto& c : ascii) EXPECT_EQ(qbASCII(c.in), c.out) << c.in;

  EXPECT_EQ(xesc("a\"b'c&d<e>f"), "a&#34;b&#39;c&amp;d&lt;e&gt;f");
  EXPECT_EQ(xesc("line one\nline two\r\tend"), "line one&#xA;line two&#xD;&#x9;end");
  // Byte 01 is good UTF-8 but not allowed in XML, and FF isn't UTF-8 at all; both end as the three
  // bytes of U+FFFD.
  EXPECT_EQ(xesc(std::string("x\x01y\xFFz", 5)), "x\xEF\xBF\xBDy\xEF\xBF\xBDz");

  EXPECT_EQ(el("Memo", "   "), "");
  EXPECT_EQ(el("Memo", ""), "");
  // Blanks decide whether there is an element, but they are not trimmed from one that is written.
  EXPECT_EQ(el("Name", " Smith & Sons "), "<Name> Smith &amp; Sons </Name>");
}

TEST(QbText, Quantities) {
  // 10 and 100.1 guard the zeros before the point, 0.000006 rounds up in the fifth decimal, and
  // -0.000001 must not leave a "-0".
  struct Case {
    double v;
    const char* want;
  } cases[] = {{10, "10"},       {1.000004, "1"},   {0.000006, "0.00001"}, {0.333333, "0.33333"},
               {-0.000001, "0"}, {2.5, "2.5"},      {3, "3"},              {0, "0"},
               {-2.25, "-2.25"}, {100.1, "100.1"}};
  for (const auto& c : cases) EXPECT_EQ(qtyStr(c.v), c.want) << c.v;
  EXPECT_EQ(moneyStr(12.5), "12.50");
  // The double nearest 0.285 lies just below it, so printing with two decimals alone would give
  // 0.28.
  EXPECT_EQ(moneyStr(0.285), "0.29");
  EXPECT_EQ(moneyStr(-0.001), "0.00");
}

TEST(QbText, ReferencesAndAddresses) {
  EXPECT_EQ(refXML(QbRef{"80-1", "Acme"}, "CustomerRef"), "<CustomerRef><ListID>80-1</ListID></CustomerRef>");
  EXPECT_EQ(refXML(QbRef{"", "Acme"}, "CustomerRef"), "<CustomerRef><FullName>Acme</FullName></CustomerRef>");
  EXPECT_EQ(refXML(QbRef{}, "CustomerRef"), "");
  EXPECT_EQ(refXML(std::nullopt, "CustomerRef"), "");
  // A ListID of blanks still counts as present, so the tag is written, but el leaves out the blank
  // element inside it.
  EXPECT_EQ(refXML(QbRef{"  ", ""}, "CustomerRef"), "<CustomerRef></CustomerRef>");

  json::Value city = json::Value::newObject();
  std::string forty = "Llanfairpwllgwyngyllgogerychwyrndrobwll\xC3\xA9";  // 40 characters, 41 bytes
  ASSERT_EQ(text::runeCount(forty), 40u);
  city.set("city", forty);
  // The cut at 31 falls within the ASCII part, so a substr by bytes gives the same text as a cut
  // by characters.
  EXPECT_EQ(addrXML(city, "BillAddress"), "<BillAddress><City>" + forty.substr(0, 31) + "</City></BillAddress>");
  json::Value cut = json::Value::newObject();
  // Trimmed, this is 42 characters, and the limit of 41 keeps one of the two accented letters. A
  // cut at 41 bytes would split that letter in half.
  cut.set("addr1", "  " + std::string(40, 'a') + "\xC3\xA9\xC3\xA9  ");
  cut.set("postalCode", "12345-678901234");
  EXPECT_EQ(addrXML(cut, "ShipAddress"), "<ShipAddress><Addr1>" + std::string(40, 'a') +
                                             "\xC3\xA9</Addr1><PostalCode>12345-6789012</PostalCode></ShipAddress>");
  EXPECT_EQ(addrXML(json::Value::newObject(), "BillAddress"), "");
  EXPECT_EQ(addrXML(json::Value(), "BillAddress"), "");

  EXPECT_EQ(qbDoc("<CustomerQueryRq requestID=\"1\"><FullName>Ren\xC3\xA9</FullName></CustomerQueryRq>"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><?qbxml version=\"13.0\"?><QBXML><QBXMLMsgsRq "
            "onError=\"continueOnError\"><CustomerQueryRq requestID=\"1\"><FullName>Ren&#233;</FullName>"
            "</CustomerQueryRq></QBXMLMsgsRq></QBXML>");
}

TEST(XmlReader, TreeTextAndPaths) {
  // The prefix p sits on an element and on an attribute and must vanish from both; two kids named
  // b show that lookups take the first.
  auto root = parseXML(R"(<?xml version="1.0"?><!-- c --><p:a xmlns:p="urn:x"><b p:x="1">t</b><b>u</b></p:a>)");
  ASSERT_TRUE(root) << root.error().message();
  EXPECT_EQ(root->Name, "#root");
  ASSERT_EQ(root->Kids.size(), 1u);
  const xnode& a = root->Kids[0];
  EXPECT_EQ(a.Name, "a");
  ASSERT_EQ(a.Kids.size(), 2u);
  EXPECT_EQ(a.Kids[0].Attr.at("x"), "1");
  EXPECT_EQ(a.s({"b"}), "t");
  ASSERT_NE(root->find("b"), nullptr);
  // Comparing addresses shows that find returns the node in the tree itself, not an equal one
  // elsewhere.
  EXPECT_EQ(root->find("b"), &a.Kids[0]);
  EXPECT_EQ(root->find("a"), &a);
  EXPECT_EQ(a.find("a"), nullptr) << "the node itself is not tested";
  EXPECT_EQ(a.s({"c"}), "");
  EXPECT_EQ(root->s({"a", "b"}), "t");

  // One value to trim, one with trailing junk and one empty element; the last two and a missing
  // name all read as 0.
  auto nums = parseXML("<r><n> 12.5 </n><m>1x</m><e/></r>");
  ASSERT_TRUE(nums);
  EXPECT_EQ(nums->Kids[0].f({"n"}), 12.5);
  EXPECT_EQ(nums->Kids[0].f({"m"}), 0);
  EXPECT_EQ(nums->Kids[0].f({"e"}), 0);
  EXPECT_EQ(nums->Kids[0].f({"none"}), 0);
}

TEST(XmlReader, Leniency) {
  // In the entities case the ampersand of "&bogus" first pairs with the semicolon of "&#0;" and
  // fails as a name; then "&#0;" is tried by itself and refused as code point 0, so both stay
  // text.
  struct Case {
    const char* name;
    std::string doc;
    bool ok;
    std::string text;  // root's first kid's text, for ok cases
  } cases[] = {
      {"entities", "<a>&lt;&amp;&#233;&#x41;&nbsp;&bogus &#0;</a>", true, "<&\xC3\xA9" "A&nbsp;&bogus &#0;"},
      {"an end tag closes open children", "<a>x<b>y<c>z</a>", true, "x"},
      {"a stray end tag is ignored", "<a>x</q>y</a>", true, "xy"},
      {"no entity definitions", "<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>", true, "&e;"},
      {"cdata", "<a><![CDATA[<x>&amp;]]></a>", true, "<x>&amp;"},
      {"other encodings byte for byte", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\xE9</a>", true, "\xE9"},
      {"end inside an element", "<a><b>text", false, ""},
      {"end inside a tag", "<a><b x=\"1", false, ""},
      {"end inside a comment", "<a/><!-- never", false, ""},
  };
  for (const auto& c : cases) {
    auto root = parseXML(c.doc);
    EXPECT_EQ(root.has_value(), c.ok) << c.name;
    if (root && c.ok) {
      // Stops the test before Kids[0] is read from an empty vector.
      ASSERT_FALSE(root->Kids.empty()) << c.name;
      EXPECT_EQ(root->Kids[0].Text, c.text) << c.name;
    }
  }
  // The end tag must drop b and c along with a, or d would land inside one of them.
  auto closed = parseXML("<a>x<b>y<c>z</a><d/>");
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->Kids.size(), 2u) << "after </a> the next element is a top element again";
}

TEST(XmlReader, NestingCapKeepsTheStackSafe) {
  std::string ok, deep;
  // Exactly at the cap: when the last of the 256 start tags is read, the stack holds the root and
  // 255 elements, which still passes.
  for (size_t i = 0; i < kMaxXMLDepth; ++i) ok += "<a>";
  for (size_t i = 0; i < kMaxXMLDepth; ++i) ok += "</a>";
  EXPECT_TRUE(parseXML(ok));
  // No end tags here, so the depth error has to come at the 257th element, before the end of input
  // could be reported.
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  auto r = parseXML(deep);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("nested too deep"), std::string::npos) << r.error().message();
  // A wide tree searched without recursion.
  std::string wide = "<r>";
  // The siblings make r's Kids grow many times while r is open, and w, the last of them, is found
  // only after all the others.
  for (int i = 0; i < 100000; ++i) wide += "<k/>";
  wide += "<w>found</w></r>";
  auto w = parseXML(wide);
  ASSERT_TRUE(w);
  ASSERT_NE(w->find("w"), nullptr);
  EXPECT_EQ(w->find("w")->Text, "found");
}

TEST(QbAnswers, StatusCodesAndErrors) {
  // The second answer has a statusCode and nothing else, so its other fields must come back empty
  // rather than fail.
  auto two = answers(R"(<?xml version="1.0"?><QBXML><QBXMLMsgsRs>)"
                     R"(<CustomerQueryRs requestID="1" statusCode="0" statusSeverity="Info" statusMessage="Status OK">)"
                     R"(<CustomerRet><ListID>80-1</ListID></CustomerRet></CustomerQueryRs>)"
                     R"(<ItemQueryRs statusCode="1"/></QBXMLMsgsRs></QBXML>)");
  ASSERT_TRUE(two) << two.error().message();
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].n.Name, "CustomerQueryRs");
  EXPECT_TRUE((*two)[0].ok());
  EXPECT_EQ((*two)[0].sev, "Info");
  // n carries the answer's whole subtree, so data two levels down can be searched after the parsed
  // tree is gone.
  EXPECT_EQ((*two)[0].n.find("ListID")->Text, "80-1");
  EXPECT_TRUE((*two)[1].notFound());
  EXPECT_EQ((*two)[1].msg, "");

  auto none = answers("<QBXML><Other/></QBXML>");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "QuickBooks sent back something unexpected");
  // Cut off inside an element, so the parser's own error is passed on before QBXMLMsgsRs is looked
  // for.
  EXPECT_FALSE(answers("<QBXML><QBXMLMsgsRs>"));
  // An empty QBXMLMsgsRs is a good response with no answers, unlike a missing one.
  auto empty = answers("<QBXML><QBXMLMsgsRs/></QBXML>");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // Built by hand with an empty node, since these methods read only code and msg. err doesn't look
  // at ok, so code "0" gets a text too.
  struct Case {
    rs r;
    bool ok, notFound;
    std::string err;
  } cases[] = {
      {{"500", "", "", {}}, false, true, "QuickBooks error 500"},
      {{"1", "", "", {}}, false, true, "QuickBooks error 1"},
      {{"3100", "Error", "The name is in use.", {}}, false, false, "The name is in use. (QuickBooks error 3100)"},
      {{"3100", "", "", {}}, false, false, "QuickBooks error 3100"},
      {{"0", "", "", {}}, true, false, "QuickBooks error 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.r.ok(), c.ok) << c.r.code;
    EXPECT_EQ(c.r.notFound(), c.notFound) << c.r.code;
    EXPECT_EQ(c.r.err(), c.err) << c.r.code;
  }
}

}  // namespace
}  // namespace tessary::acctsync
