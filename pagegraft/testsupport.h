#pragma once
// Test fixtures: small PDFs assembled from object bodies, with a classic table or a
// cross-reference stream.

#include <cstdint>
#include <map>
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

// The rows of a cross-reference stream (each already laid out by /W), with PNG "up" prediction
// when asked: each row gets the filter byte 2, each data byte less the byte above it.
inline std::string xrefRows(const std::vector<std::string>& rows, bool predicted) {
  std::string data;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (predicted) data += '\x02';
    for (std::size_t b = 0; b < rows[i].size(); ++b) {
      unsigned char above = i == 0 || !predicted ? 0 : static_cast<unsigned char>(rows[i - 1][b]);
      data += static_cast<char>(static_cast<unsigned char>(rows[i][b]) - above);
    }
  }
  return data;
}

// v as a big-endian number of `width` bytes, appended to s.
inline void bigEndian(std::string& s, uint64_t v, int width) {
  for (int b = width - 1; b >= 0; --b) s += static_cast<char>((v >> (8 * b)) & 255);
}

// The same objects with a cross-reference stream of widths 1 w2 w3 (entries of type 1 with
// generation `gen`), rows predicted from the row above when `columns` is above 0 (written as the
// stream's /Columns, whatever the rows' length).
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
  std::vector<std::string> rows;
  for (std::size_t i = 0; i <= xrefObj; ++i) {
    std::string r;
    if (i == 0) {
      r += '\0';
      bigEndian(r, 0, w2);
      bigEndian(r, 0, w3);
    } else {
      r += '\x01';
      bigEndian(r, off[i - 1], w2);
      bigEndian(r, i == xrefObj ? 0 : gen, w3);
    }
    rows.push_back(r);
  }
  std::string data = xrefRows(rows, columns > 0);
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

// The number written after the last `key` in pdf ("startxref", "/Size " ...).
inline uint64_t numberAfter(const std::string& pdf, const std::string& key) {
  std::size_t at = pdf.rfind(key) + key.size();
  while (pdf[at] == ' ' || pdf[at] == '\n' || pdf[at] == '\r') ++at;
  return std::stoull(pdf.substr(at, 20));
}

// "/Root N G R" of the last trailer or cross-reference stream in pdf.
inline std::string rootOf(const std::string& pdf) {
  std::size_t at = pdf.rfind("/Root ");
  return pdf.substr(at, pdf.find(" R", at) + 2 - at);
}

// base with an incremental update appended: the objects (number -> body) and a cross-reference
// stream that lists them with one /Index pair each (so the list has gaps), its rows predicted.
inline std::string appendStreamUpdate(const std::string& base, const std::map<int, std::string>& objects) {
  uint64_t size = numberAfter(base, "/Size "), prev = numberAfter(base, "startxref");
  std::string pdf = base;
  std::vector<std::string> rows;
  std::string index;
  auto entry = [&](uint64_t num) {
    std::string r = "\x01";
    bigEndian(r, pdf.size(), 4);
    bigEndian(r, 0, 1);
    rows.push_back(r);
    index += fmt::format("{} 1 ", num);
  };
  for (const auto& [num, body] : objects) {
    entry(static_cast<uint64_t>(num));
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", num, body);
  }
  std::size_t xref = pdf.size();
  entry(size);
  std::string z = pdf::zlibCompress(xrefRows(rows, true));
  pdf += fmt::format(
      "{} 0 obj\n<</Type /XRef /Size {} /Index [{}] /W [1 4 1] /DecodeParms <</Columns 6 /Predictor 12>> {} "
      "/Prev {} /Filter /FlateDecode /Length {}>>\nstream\n",
      size, size + 1, index, rootOf(base), prev, z.size());
  pdf += z + fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref);
  return pdf;
}

// A hybrid file made of a file with a cross-reference stream: a classic table appended that
// lists the objects stored plainly and marks those in object streams free, with /XRefStm
// pointing at the stream, which alone tells where the others are.
inline std::string hybridOf(const std::string& pdf) {
  uint64_t stm = numberAfter(pdf, "startxref");
  uint64_t size = numberAfter(pdf, "/Size ");
  std::string root = rootOf(pdf);
  std::map<uint64_t, std::size_t> plain;  // object number -> offset of "N 0 obj"
  for (std::size_t at = pdf.find(" 0 obj\n"); at != std::string::npos; at = pdf.find(" 0 obj\n", at + 1)) {
    std::size_t start = at;
    while (start > 0 && pdf[start - 1] >= '0' && pdf[start - 1] <= '9') --start;
    if (start == at || (start > 0 && pdf[start - 1] != '\n')) continue;
    plain[std::stoull(pdf.substr(start, at - start))] = start;
  }
  std::string out = pdf;
  std::size_t table = out.size();
  out += fmt::format("xref\n0 {}\n", size);
  for (uint64_t n = 0; n < size; ++n) {
    if (n == 0) {
      out += "0000000000 65535 f \n";
    } else if (auto it = plain.find(n); it != plain.end()) {
      out += fmt::format("{:010d} 00000 n \n", it->second);
    } else {
      out += "0000000000 00000 f \n";
    }
  }
  out += fmt::format("trailer\n<</Size {} {} /XRefStm {}>>\nstartxref\n{}\n%%EOF\n", size, root, stm, table);
  return out;
}

}  // namespace tessary::pagegraft::testing
