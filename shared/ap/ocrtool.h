#pragma once
// The text reader on this platform: pdfinfo and pdftoppm draw up to three PDF pages, the picture
// module turns a photo upright and scales it, and tesseract gives the words with their boxes. It
// answers as the reader does everywhere: {"pages": [...]} or {"err": sentence} on its output.

#include <string>
#include <string_view>

#include "shared/ap/ocr.h"

namespace tessary::ap {

struct ReaderRun {
  bool timedOut = false;
  bool failed = false;   // a child failed; failure says how
  std::string failure;
  std::string out, err;  // what the reader printed; err: the failed child's standard error
};

// What a finished run gives: too long, a failure that printed nothing (with the first 300 bytes of
// standard error), else the decoded output (also of a run that failed but printed its answer).
Result<std::vector<OcrPage>> apReaderAnswer(const ReaderRun& r);

// Reads path of the kind with the tools, writing page pictures into workDir (a private folder
// that the caller removes).
ReaderRun ocrRead(const std::string& path, std::string_view kind, const OcrTools& tools, const std::string& workDir);

}  // namespace tessary::ap
