#pragma once
// The left side of every document's letterhead: the shop's print logo with the company block
// under it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/pdf/document.h"

namespace tessary::company {

// Draws the print logo (JPEG) at (x, top), sized by pdfLogoSize (one the writer can't read is left
// out and counts 0 high), then from 1 below it the company name in Helvetica bold 10 (40,40,40) and
// each line in Helvetica 8.5 (90,90,90), in cells 105 wide. text makes each text ready for the
// writer (its code page). Gives the y below the block.
double pdfCompanyBlock(pdf::Document& doc, double x, double top, std::string_view logo, std::string_view name,
                       const std::vector<std::string>& lines, const std::function<std::string(std::string_view)>& text);

}  // namespace tessary::company
