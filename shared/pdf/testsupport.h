#pragma once
// Test helpers: fixture pictures made in memory, and the command-line PDF tools run on bytes.

#include <string>
#include <string_view>
#include <vector>

namespace tessary::pdf::testing {

// A w x h picture in colour bands; with alpha the left half is see-through.
std::string makePng(int w, int h, bool alpha);
std::string makeJpeg(int w, int h);
// A GIF with a 4-colour palette; colour index 3 marked transparent when asked.
std::string makeGif(int w, int h, bool transparent);

struct ToolRun {
  int exitCode = -1;
  std::string out;  // stdout and stderr together
};
// Writes the bytes to a temporary file and runs the tool with the arguments, then the file's
// path, then the extra arguments after it.
ToolRun runOn(std::string_view pdf, std::vector<std::string> before, std::vector<std::string> after = {});
// "qpdf --check" passes without warnings.
bool qpdfClean(std::string_view pdf, std::string* report = nullptr);
std::string pdftotext(std::string_view pdf);
// The text of one page (0: all pages) with runs of blanks and line ends folded to one blank, as
// pdftotext spaces words by their place on the page.
std::string pdfWords(std::string_view pdf, int page = 0);
// How often needle occurs in hay.
int countOf(const std::string& hay, const std::string& needle);
// The PDF as qpdf rewrites it with the given options (e.g. "--object-streams=generate").
std::string qpdfRewrite(std::string_view pdf, const std::vector<std::string>& options);

}  // namespace tessary::pdf::testing
