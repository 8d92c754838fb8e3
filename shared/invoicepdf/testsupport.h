#pragma once
// Test fixtures of invoices and customers, and the readers of drawn PDFs the invoice tests share.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pagegraft/testsupport.h"

#include <gtest/gtest.h>

#include "shared/core/base64.h"
#include "shared/json/json.h"
#include "shared/pdf/testsupport.h"

namespace tessary::invoicepdf::testing {

inline json::Value parsed(const std::string& text) { return json::parse(text).value(); }

// A work order with a one-line invoice dated March 10, 2025 (Chicago).
inline json::Value order(const std::string& invoiceNo, const std::string& orderNo) {
  json::Value o =
      parsed(R"({"id":"o2510420","no":"","type":"Rekey","invoice":{"no":"","date":"2025-03-10T16:00:00Z",
      "tech":"Sam Tech","lines":[{"text":"Rekey cylinder","cat":"labor","qty":2,"price":2500,"amount":5000}],
      "subtotal":5000,"tax":0,"total":5000}})");
  o.set("no", orderNo);
  json::Value inv = o["invoice"];
  inv.set("no", invoiceNo);
  o.set("invoice", inv);
  return o;
}

inline json::Value ownCustomer(const std::string& terms) {
  json::Value c =
      parsed(R"({"customer":"Pat's Place","site":"Main store","sigCard":{"contact":{"name":"Pat Lee",
      "addr1":"5 Oak Ave","city":"Austin","state":"TX","zip":"78703","phone":"512-555-0111","email":"pat@example.com"}}})");
  c.set("terms", terms);
  return c;
}

inline json::Value thirdPartyCustomer(const std::string& terms) {
  json::Value c = ownCustomer(terms);
  c.set("customer", "Sunset Apartments");
  c.set("thirdParty", true);
  c.set("billTo",
        parsed(R"({"name":"Acme Property Mgmt","attn":"Dana Ruiz","addr1":"1 Center Plz","city":"Dallas",
      "state":"TX","zip":"75201"})"));
  return c;
}

inline json::Value signature() {
  json::Value s = parsed(R"({"name":"Pat Lee","at":"2025-03-05T20:07:00Z"})");
  s.set("image", "data:image/png;base64," + codec::base64Encode(pdf::testing::makePng(60, 20, true)));
  return s;
}

// The text with line breaks and runs of blanks folded to one blank.
inline std::string fold(const std::string& in) {
  std::string out;
  for (char c : in) {
    if (c == '\n' || c == '\f') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  return out;
}
inline std::string words(const std::string& pdf) { return pdf::testing::pdfWords(pdf); }
inline std::vector<std::string> pageTexts(const std::string& pdf) {
  std::vector<std::string> pages;
  std::string all = pdf::testing::pdftotext(pdf);
  std::size_t start = 0;
  for (std::size_t ff = all.find('\f'); ff != std::string::npos; ff = all.find('\f', start)) {
    pages.push_back(fold(all.substr(start, ff - start)));
    start = ff + 1;
  }
  return pages;
}

// One request of a table of refusals and the answer it must get.
struct Expect {
  std::string target;
  int status;
  std::string body;
};
// Asks each target through get (target -> an answer with status and body) and checks the answers.
template <class Get>
void expectAnswers(const Get& get, const std::vector<Expect>& cases) {
  for (const auto& c : cases) {
    auto a = get(c.target);
    EXPECT_EQ(a.status, c.status) << c.target;
    EXPECT_EQ(a.body, c.body) << c.target;
  }
}

// Where a word was drawn, in points from the page's top left corner.
struct Box {
  int page = 0;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::string word;
};
inline std::vector<Box> wordBoxes(const std::string& pdf) {
  std::string html = pdf::testing::runOn(pdf, {"pdftotext", "-bbox"}, {"-"}).out;
  std::vector<Box> out;
  int page = 0;
  auto attr = [&](std::size_t from, const char* name) {
    std::size_t p = html.find(std::string(name) + "=\"", from);
    return std::strtod(html.c_str() + p + std::string(name).size() + 2, nullptr);
  };
  for (std::size_t p = 0; (p = html.find('<', p)) != std::string::npos; ++p) {
    if (html.compare(p, 6, "<page ") == 0) ++page;
    if (html.compare(p, 6, "<word ") != 0) continue;
    std::size_t gt = html.find('>', p), end = html.find("</word>", gt);
    out.push_back({page, attr(p, "xMin"), attr(p, "yMin"), attr(p, "xMax"), attr(p, "yMax"),
                   html.substr(gt + 1, end - gt - 1)});
  }
  return out;
}
inline const Box* find(const std::vector<Box>& boxes, const std::string& word) {
  for (const auto& b : boxes)
    if (b.word == word) return &b;
  return nullptr;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A JPEG whose header claims 30000 x 30000 pixels, more than the PDF writer takes.
inline std::string hugeJpeg() {
  std::string b = pdf::testing::makeJpeg(8, 8);
  for (std::size_t i = 2; i + 9 < b.size(); ++i) {
    if (static_cast<unsigned char>(b[i]) == 0xFF && static_cast<unsigned char>(b[i + 1]) == 0xC0) {
      b[i + 5] = b[i + 7] = static_cast<char>(0x75);
      b[i + 6] = b[i + 8] = static_cast<char>(0x30);
      break;
    }
  }
  return b;
}

// A two-page PDF: a portrait page turned by /Rotate 90, then a landscape page.
inline std::string rotatedAndLandscapePdf() {
  namespace pg = pagegraft::testing;
  return pg::assemble(
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 6 0 R] /Count 2>>",
       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Resources <</Font <</F1 5 0 R>>>> "
       "/Contents 4 0 R>>",
       pg::flateBody("", "BT /F1 24 Tf 72 700 Td (Turned plan) Tj ET"),
       "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>",
       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 792 612] /Resources <</Font <</F1 5 0 R>>>> "
       "/Contents 7 0 R>>",
       pg::flateBody("", "BT /F1 24 Tf 72 500 Td (Wide plan) Tj ET")});
}

// A data folder with the work orders the invoice tests use:
//   wo-open   own customer on net 30, unpaid, two job photos (a JPEG, and a PNG under the .jpg
//             name the phones use), a photo entry without its picture, and documents: a Word file,
//             a permit PDF with a turned and a landscape page, a damaged PDF and a PNG with a caption
//   wo-paid   billed to another company, paid by check
//   wo-void   cancelled
//   wo-noinv  no invoice yet
inline void writeDataFolder(const std::filesystem::path& dir) {
  json::Value open = order("25-1042", "25-1042");
  open.set("id", "wo-open");
  open.set("systemId", "sys-own");
  open.set("docs", parsed(R"([
      {"id":"docword1","ext":".DOCX","name":"Scope of work.docx","type":"Contract","by":"Office","added":"2025-03-01T15:00:00Z"},
      {"id":"docplan1","ext":"pdf","name":"site.pdf","type":"Permit","by":"Office","added":"2025-03-02T15:00:00Z"},
      {"id":"docbad01","ext":"pdf","name":"Floor plan (2).pdf","by":"Office"},
      {"id":"docpng01","ext":"png","name":"keyway.png","desc":"Keyway close-up","by":"Sam Tech","added":"2025-03-05T20:07:00Z"},
      {"id":"../evil","ext":"pdf","name":"escape.pdf"},
      {"id":"docgone1","ext":"pdf","name":"gone.pdf"},
      {"id":"doclong1","ext":"toolong7","name":"odd.file"}])"));
  writeFile(dir / "zuriredu/orders/wo-open.json", json::encode(open));
  writeFile(dir / "systems/sys-own.json", json::encode(ownCustomer("net30")));
  writeFile(dir / "rovarin/jobphotos/wo-open/photos.json",
            R"({"photos":[{"id":"ph1","caption":"Front door","by":"Sam Tech","at":"2025-03-05T20:07:00Z"},
                          {"id":"ph-missing","caption":"Never uploaded"},
                          {"id":"ph2","by":"Sam Tech"}, {"id":"../ph3"}]})");
  writeFile(dir / "rovarin/jobphotos/wo-open/ph1.jpg", pdf::testing::makeJpeg(400, 300));
  writeFile(dir / "rovarin/jobphotos/wo-open/ph2.jpg", pdf::testing::makePng(300, 400, false));
  writeFile(dir / "documents/docword1.docx", "PK\x03\x04 not really a word file");
  writeFile(dir / "documents/docplan1.pdf", rotatedAndLandscapePdf());
  writeFile(dir / "documents/docbad01.pdf", "%PDF-1.4\n1 0 obj\n<</Type /Catalog\n%%EOF\n");
  writeFile(dir / "documents/docpng01.png", pdf::testing::makePng(200, 100, false));
  writeFile(dir / "documents/doclong1.toolong7", "x");

  json::Value paidOrder = order("25-1050", "25-1050");
  paidOrder.set("id", "wo-paid");
  paidOrder.set("systemId", "sys-3p");
  writeFile(dir / "zuriredu/orders/wo-paid.json", json::encode(paidOrder));
  writeFile(dir / "systems/sys-3p.json", json::encode(thirdPartyCustomer("net30")));
  writeFile(
      dir / "zuriredu/paid/wo-paid.json",
      R"({"id":"wo-paid","invoiceNo":"25-1050","method":"check","checkNo":"1001","amount":5000,"date":"2025-03-12"})");

  json::Value voided = order("25-1060", "25-1060");
  voided.set("id", "wo-void");
  json::Value inv = voided["invoice"];
  inv.set("void", parsed(R"({"at":"2025-03-12T15:00:00Z","reason":"Duplicate"})"));
  voided.set("invoice", inv);
  writeFile(dir / "zuriredu/orders/wo-void.json", json::encode(voided));

  json::Value none = parsed(R"({"id":"wo-noinv","no":"25-1070"})");
  writeFile(dir / "zuriredu/orders/wo-noinv.json", json::encode(none));
}

}  // namespace tessary::invoicepdf::testing
