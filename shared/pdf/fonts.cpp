/*
 * Looks up one of eight built-in fonts by family and style letters, and adds up glyph widths for a
 * run of text. The lookup hands out a pointer into a static table, so callers never free it, and
 * the width sum reads the table that entry points to.
 */
#include "shared/pdf/fonts.h"

#include <cctype>

namespace tessary::pdf {
namespace {

#include "shared/pdf/fonts_widths.inc"

constexpr std::array<uint16_t, 256> kCourier = [] {
  std::array<uint16_t, 256> a{};
  a.fill(600);
  return a;
}();

// The order matters: findStandardFont computes the index as 0 or 4 for the family, plus 1 for
// bold, plus 2 for italic.
const StandardFont kFonts[] = {
    {"Helvetica", &kHelvetica},
    {"Helvetica-Bold", &kHelveticaBold},
    {"Helvetica-Oblique", &kHelvetica},
    {"Helvetica-BoldOblique", &kHelveticaBold},
    {"Courier", &kCourier},
    {"Courier-Bold", &kCourier},
    {"Courier-Oblique", &kCourier},
    {"Courier-BoldOblique", &kCourier},
};

bool equalsLower(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != lower[i]) return false;
  }
  return true;
}

}  // namespace

const StandardFont* findStandardFont(std::string_view family, std::string_view style) {
  int base;
  if (equalsLower(family, "helvetica")) {
    base = 0;
  } else if (equalsLower(family, "courier")) {
    base = 4;
  } else {
    return nullptr;
  }
  bool bold = false, italic = false;
  for (char c : style) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'B':
        bold = true;
        break;
      case 'I':
        italic = true;
        break;
      default:
        return nullptr;
    }
  }
  // For example, "courier" with "BI" gives 4 + 1 + 2 = 7, Courier-BoldOblique; an empty style
  // gives the regular face.
  return &kFonts[base + (bold ? 1 : 0) + (italic ? 2 : 0)];
}

int64_t textWidth1000(const StandardFont& font, std::string_view text) {
  int64_t w = 0;
  for (unsigned char c : text) w += (*font.widths)[c];
  return w;
}

}  // namespace tessary::pdf
