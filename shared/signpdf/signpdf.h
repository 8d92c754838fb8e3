#pragma once
// The signed copy of a work-order document as a PDF: the customer's marks stamped onto the
// document's own pages, or the phone's pictures of every page bound into a new PDF; and the
// pictures the phone sends, as data URLs.

#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"

namespace tessary::signpdf {

inline constexpr std::size_t kMarkMax = 4 << 20;   // decoded bytes of one mark
inline constexpr std::size_t kPageMax = 15 << 20;  // decoded bytes of one page picture

struct Picture {
  std::string bytes;
  std::string kind;  // "JPG" or "PNG", from the bytes, whatever the label said
};
// "data:image/png|jpeg|jpg;base64,..." within limit decoded bytes; the content decides the kind.
Result<Picture> decodeDataURL(std::string_view text, std::size_t limit);

// A mark placed by the phone: page from 1, and its frame as fractions of the upright page.
struct SignMark {
  int page = 0;
  double x = 0, y = 0, w = 0, h = 0;
  std::string img;  // data URL
};

// Pages of a PDF; 0 when the importer can't read it.
int pdfPageCount(const std::string& bytes);

struct PageInfo {
  int rotation = 0;
  std::string box = "/MediaBox";  // "/CropBox" when the page has one of some size
};
// Pages 1 to n; a page that can't be read keeps rotation 0 and the media box.
std::vector<PageInfo> pdfPageInfo(const std::string& bytes, int n);

// The document's pages upright with the marks drawn on them.
Result<std::string> stampPDF(const std::string& bytes, const std::vector<SignMark>& marks);
// One page per picture, sized by sizes[i] ([w, h] in points) when that is sensible.
Result<std::string> pagesPDF(const std::vector<std::string>& pages, const std::vector<std::pair<double, double>>& sizes);

}  // namespace tessary::signpdf
