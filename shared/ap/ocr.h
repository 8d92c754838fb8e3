#pragma once
// A vendor's invoice (PDF or picture) turned into words with their boxes, page by page. The
// reader answers in one form, {"pages": [...]} or {"err": sentence}, and apOCRDecode is the one
// decoder of it. Callers get at least one word, or one sentence for the user saying why not.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "shared/ap/rows.h"
#include "shared/core/error.h"

namespace tessary::ap {

// The programs behind the reader and its limits; tests point them elsewhere.
struct OcrTools {
  std::string pdfinfo = "/usr/bin/pdfinfo";
  std::string pdftoppm = "/usr/bin/pdftoppm";
  std::string tesseract = "/usr/bin/tesseract";
  // One deadline for all the children of one read.
  std::chrono::milliseconds deadline{std::chrono::seconds(90)};
  // Where the private folder of each read is made; empty: the system's temporary folder.
  std::string tempRoot;
  // A picture with a longer side is scaled to 98 % of it.
  int largestSide = 4200;
};
OcrTools& ocrTools();

inline constexpr const char* kOcrTooLong = "Reading the invoice took too long - try a smaller file or a clearer picture.";
inline constexpr const char* kOcrNoWords =
    "No words could be read on it. If it's a photo, take it again flat, in good light and filling the screen.";
inline constexpr const char* kOcrPdfLocked = "That PDF couldn't be opened (it may have a password).";

// Reads the file's bytes of kind "pdf", "jpg" or "png".
Result<std::vector<OcrPage>> apOCRBytes(std::string_view b, std::string_view ext);
// Reads a file that exists.
Result<std::vector<OcrPage>> apOCR(const std::string& path, std::string_view kind);
// The reader's standard output decoded.
Result<std::vector<OcrPage>> apOCRDecode(std::string_view out);

}  // namespace tessary::ap
