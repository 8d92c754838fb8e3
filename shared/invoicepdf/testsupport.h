#pragma once
// Test fixtures of invoices and customers, and the readers of drawn PDFs the invoice tests share.

#include <cstdlib>
#include <string>
#include <vector>

#include "shared/core/base64.h"
#include "shared/json/json.h"
#include "shared/pdf/testsupport.h"

namespace tessary::invoicepdf::testing {

inline json::Value parsed(const std::string& text) { return json::parse(text).value(); }

// A work order with a one-line invoice dated March 10, 2025 (Chicago).
inline json::Value order(const std::string& invoiceNo, const std::string& orderNo) {
  json::Value o = parsed(R"({"id":"o2510420","no":"","type":"Rekey","invoice":{"no":"","date":"2025-03-10T16:00:00Z",
      "tech":"Sam Tech","lines":[{"text":"Rekey cylinder","cat":"labor","qty":2,"price":2500,"amount":5000}],
      "subtotal":5000,"tax":0,"total":5000}})");
  o.set("no", orderNo);
  json::Value inv = o["invoice"];
  inv.set("no", invoiceNo);
  o.set("invoice", inv);
  return o;
}

inline json::Value ownCustomer(const std::string& terms) {
  json::Value c = parsed(R"({"customer":"Pat's Place","site":"Main store","sigCard":{"contact":{"name":"Pat Lee",
      "addr1":"5 Oak Ave","city":"Austin","state":"TX","zip":"78703","phone":"512-555-0111","email":"pat@example.com"}}})");
  c.set("terms", terms);
  return c;
}

inline json::Value thirdPartyCustomer(const std::string& terms) {
  json::Value c = ownCustomer(terms);
  c.set("customer", "Sunset Apartments");
  c.set("thirdParty", true);
  c.set("billTo", parsed(R"({"name":"Acme Property Mgmt","attn":"Dana Ruiz","addr1":"1 Center Plz","city":"Dallas",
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
inline std::string words(const std::string& pdf) { return fold(pdf::testing::pdftotext(pdf)); }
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

}  // namespace tessary::invoicepdf::testing
