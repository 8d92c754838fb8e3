#pragma once
// Pieces of the PDF writer that its source files share; not for callers.

#include <string>
#include <string_view>
#include <vector>

#include "shared/pdf/document.h"
#include "shared/pdf/images.h"

namespace tessary::pdf {

struct Document::LinkAnnot {
  double x, y, w, h;  // points, PDF coordinates (lower-left corner)
  std::string url;
};

struct Document::Page {
  double wPt, hPt;
  std::string content;
  std::vector<LinkAnnot> links;
};

struct Document::ImageEntry {
  ImageData data;
  int index;
};

namespace detail {

// A literal PDF string: the bytes with the delimiters and the backslash escaped.
std::string pdfString(std::string_view s);
// A text string for the document information: plain when ASCII, else UTF-16BE with its mark.
std::string infoString(std::string_view utf8);

}  // namespace detail
}  // namespace tessary::pdf
