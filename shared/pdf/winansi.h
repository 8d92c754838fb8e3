#pragma once
// Text for the standard PDF fonts: UTF-8 in, the Windows-1252 code page out.

#include <string>
#include <string_view>

namespace tessary::pdf {

// Converts UTF-8 text to Windows-1252. ASCII stays; a character that the code page has takes
// its byte; any other character (and any byte that is not valid UTF-8) becomes ".".
std::string toWinAnsi(std::string_view utf8);

// The Unicode code point that a Windows-1252 byte stands for (0 for the five unused bytes).
char32_t winAnsiToUnicode(unsigned char b);

}  // namespace tessary::pdf
