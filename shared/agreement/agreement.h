#pragma once
// The standard key holder agreement: one text that the dispatch, key shop and portal programs
// all carry, so that an office text equal to it is recognised byte for byte.

#include <string_view>

namespace tessary::agreement {

// The standard text: plain text, paragraphs separated by blank lines, no trailing line break.
std::string_view standardText();

}  // namespace tessary::agreement
