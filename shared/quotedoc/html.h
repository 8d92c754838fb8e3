#pragma once
// The customer's view of a quote as one HTML fragment with all its styling inline (layout tables,
// no style sheet, no script), so it looks the same in the phone app, in a web page and on paper.

#include <string>
#include <string_view>
#include <utility>

#include "shared/json/json.h"

namespace tessary::quotedoc {

// The document of a quote for the company profile, with the customer on file (null when none).
// logoSrc is the logo's address as the image source ("" for no logo), logoW and logoH its size
// in pixels. Every value from the records and the profile goes in as text.
std::string quoteDocHTML(const json::Value& profile, const json::Value& quote, const json::Value* system,
                         std::string_view logoSrc, int logoW, int logoH);

// The print logo's size in pixels for the document: its printed size (pdfLogoSize) at 96 dots per
// inch, rounded; a width of 0 stays 0 (from the height and the picture's ratio). No logo: 0 and 0.
std::pair<int, int> quoteDocLogoPx(std::string_view jpeg);
// The same for a quote e-mail's HTML body, where a width left to the ratio is worked out from the
// picture's own pixel size (0 when that can't be read).
std::pair<int, int> quoteMailLogoPx(std::string_view jpeg);

}  // namespace tessary::quotedoc
