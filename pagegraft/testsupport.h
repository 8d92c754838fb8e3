#pragma once
// Test fixtures: small PDFs assembled from object bodies, with a classic table or a
// cross-reference stream.

#include <string>
#include <vector>

#include <fmt/format.h>

#include "shared/pdf/zlib.h"

namespace tessary::pagegraft::testing {

// objects[i] is the body of object i + 1 (what goes between "N 0 obj" and "endobj").
inline std::string assemble(const std::vector<std::string>& objects,
                            const std::string& trailer = "/Root 1 0 R",
                            std::vector<std::size_t>* offsets = nullptr) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> off;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    off.push_back(pdf.size());
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  std::size_t xref = pdf.size();
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (auto o : off) pdf += fmt::format("{:010d} 00000 n \n", o);
  pdf += fmt::format("trailer\n<</Size {} {}>>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, trailer, xref);
  if (offsets) *offsets = off;
  return pdf;
}

// A stream object body with the data as it is.
inline std::string streamBody(const std::string& dict, const std::string& data) {
  return fmt::format("<<{} /Length {}>>\nstream\n{}\nendstream", dict, data.size(), data);
}
inline std::string flateBody(const std::string& dict, const std::string& data) {
  return streamBody("/Filter /FlateDecode " + dict, pdf::zlibCompress(data));
}

// A one-page document: catalog 1, page tree 2, page 3, content 4, font 5, then `more`.
inline std::vector<std::string> onePage(const std::string& pageExtra, const std::string& text = "Hello",
                                        const std::string& treeExtra = "") {
  return {
      "<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1 " + treeExtra + ">>",
      "<</Type /Page /Parent 2 0 R /Resources <</Font <</F1 5 0 R>>>> /Contents 4 0 R " + pageExtra + ">>",
      flateBody("", "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET"),
      "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"};
}

// The same objects with a cross-reference stream of widths w1 w2 w3 (entries of type 1 with
// generation `gen`), rows predicted from the row above when `columns` is above 0.
inline std::string assembleXrefStream(const std::vector<std::string>& objects, int w2, int w3, int columns,
                                      unsigned gen = 0) {
  std::string pdf = "%PDF-1.5\n";
  std::vector<std::size_t> off;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    off.push_back(pdf.size());
    pdf += fmt::format("{} {} obj\n{}\nendobj\n", i + 1, gen, objects[i]);
  }
  std::size_t xrefObj = objects.size() + 1;
  off.push_back(pdf.size());
  auto big = [](std::string& s, uint64_t v, int width) {
    for (int b = width - 1; b >= 0; --b) s += static_cast<char>((v >> (8 * b)) & 255);
  };
  std::vector<std::string> rows;
  for (std::size_t i = 0; i <= xrefObj; ++i) {
    std::string r;
    if (columns > 0) r += '\x02';
    if (i == 0) {
      r += '\0';
      big(r, 0, w2);
      big(r, 0, w3);
    } else {
      r += '\x01';
      big(r, off[i - 1], w2);
      big(r, i == xrefObj ? 0 : gen, w3);
    }
    rows.push_back(r);
  }
  std::string data;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t b = 0; b < rows[i].size(); ++b) {
      unsigned char above = i == 0 ? 0 : static_cast<unsigned char>(rows[i - 1][b]);
      data += columns > 0 ? static_cast<char>(static_cast<unsigned char>(rows[i][b]) - above) : rows[i][b];
    }
  }
  std::string z = pdf::zlibCompress(data);
  std::string parms = columns > 0 ? fmt::format(" /DecodeParms <</Columns {} /Predictor 12>>", columns) : "";
  pdf += fmt::format(
      "{} 0 obj\n<</Type /XRef /Size {} /W [1 {} {}] /Root 1 {} R /Filter /FlateDecode{} /Length "
      "{}>>\nstream\n",
      xrefObj, xrefObj + 1, w2, w3, gen, parms, z.size());
  pdf += z;
  pdf += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", off.back());
  return pdf;
}

}  // namespace tessary::pagegraft::testing
