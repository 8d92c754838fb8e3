#pragma once
// The standard Type 1 fonts the documents use (never embedded) and their glyph widths in
// thousandths of the font size, indexed by Windows-1252 byte.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessary::pdf {

struct StandardFont {
  const char* baseFont;                     // the PostScript name, e.g. "Helvetica-Bold"
  const std::array<uint16_t, 256>* widths;  // advance widths, 1/1000 of the size
};

// The font for a family ("Helvetica" or "Courier"; any letter case)
// and a style made of "B" and "I" in any order and case; null when there is none.
const StandardFont* findStandardFont(std::string_view family, std::string_view style);

// The width of Windows-1252 text in thousandths of the font size.
int64_t textWidth1000(const StandardFont& font, std::string_view text);

}  // namespace tessary::pdf
